// Feeds arbitrary bytes to the ".valuetable" readers as a block, runs the
// flat lookups, then saves the trees and checks that the saved block reads
// back cleanly into the same trees and saves to the same bytes again.

#include "scene/value_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "value table fuzz check failed: %s\n", what);
    std::abort();
  }
}

void CheckShape(const qe::ValueNode& root, size_t& nodes) {
  std::vector<std::pair<const qe::ValueNode*, int>> work = {{&root, 0}};
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    ++nodes;
    Check(depth <= qe::kMaxValueDepth, "tree deeper than the limit");
    Check(node->kind == qe::kValueGroup || node->children.empty(), "children outside a group");
    for (const auto& c : node->children) work.emplace_back(c.get(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A present block is never a null pointer, even when it is empty.
  static const uint8_t kNothing = 0;
  const uint8_t* block = size ? data : &kNothing;

  qe::ValueStore store;
  qe::BuildFlatTable(store, block, size);
  const uint32_t rows = static_cast<uint32_t>(store.entries.size());
  for (uint32_t r = 0; r < rows && r < 64; ++r) {
    for (const char* name : {"Class", "Diffuse", "Visible", "Height", ""}) {
      qe::GetString(store, r, name);
      qe::GetFloat(store, r, name);
      qe::GetInt(store, r, name);
      qe::GetBool(store, r, name);
      qe::HasProperty(store, r, name);
    }
  }
  qe::GetInt(store, rows, "Height");
  qe::GetInt(store, 0xFFFFFFFFu, "Height");

  qe::BuildTrees(store, block, size);
  size_t nodes = 0;
  for (const auto& root : store.roots) CheckShape(*root, nodes);
  Check(nodes == rows, "trees and flat table read different numbers of nodes");

  std::vector<qe::ValueSpec> groups;
  for (const qe::ValueSpec& s : qe::SpecsFromStore(store)) {
    if (s.kind == qe::kValueGroup) groups.push_back(s);
  }
  const std::vector<uint8_t> saved = qe::SerializeValueTables(store);

  qe::ValueStore again;
  std::string fault;
  Check(qe::BuildTrees(again, saved.data(), saved.size(), &fault), "saved block does not read");
  Check(qe::SpecsFromStore(again) == groups, "saved trees differ");
  size_t g = 0;
  for (const auto& root : store.roots) {
    if (root->kind != qe::kValueGroup) continue;
    Check(again.roots[g++]->rowIndex == root->rowIndex, "root rows differ after the save");
  }
  Check(qe::BuildFlatTable(again, saved.data(), saved.size()), "saved block has no flat table");
  Check(qe::SerializeValueTables(again) == saved, "second save differs");
  return 0;
}
