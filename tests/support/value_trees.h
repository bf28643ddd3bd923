#pragma once
// In-memory script value trees for the value editor's tests: a ValueNode
// tree built from a readable ValueSpec description (value_table_builder.h),
// the inverse of SpecFromNode.

#include <cstdint>
#include <memory>

#include "demo/value_table_builder.h"

namespace qe {

struct ValueNode;

// A new tree with the description's kinds, names, value cells, texts and children;
// every node's rowIndex and saveCounter are `row` (the editor's -1 unless
// told).
std::unique_ptr<ValueNode> NodeFromSpec(const ValueSpec& spec, int32_t row = -1);

}  // namespace qe
