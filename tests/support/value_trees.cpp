/*
 * Turns a value description into a separately owned node tree, depth first.
 */
#include "support/value_trees.h"

#include "scene/value_table.h"

namespace qe {

std::unique_ptr<ValueNode> NodeFromSpec(const ValueSpec& spec, int32_t row) {
  auto node = std::make_unique<ValueNode>();
  node->kind = spec.kind;
  node->name = spec.name;
  node->value = spec.value;
  node->text = spec.text;
  node->rowIndex = row;
  node->saveCounter = row;
  // Children get the same row as their parent and keep their order.
  for (const ValueSpec& child : spec.children) node->children.push_back(NodeFromSpec(child, row));
  return node;
}

}  // namespace qe
