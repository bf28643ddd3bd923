// Writing the value table's names: trees read from a block, whose names
// view the block's texts, are written exactly as the same trees with every
// name an owned copy (which are told apart and ordered by their bytes
// alone), whatever order, repeats or bytes the block's string table holds.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"
#include "scene/value_table.h"

namespace qe {
namespace {

// Every node of the store, parent first.
std::vector<ValueNode*> Nodes(ValueStore& store) {
  std::vector<ValueNode*> out, work;
  for (auto it = store.roots.rbegin(); it != store.roots.rend(); ++it) work.push_back(it->get());
  while (!work.empty()) {
    ValueNode* node = work.back();
    work.pop_back();
    out.push_back(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      work.push_back(it->get());
  }
  return out;
}

// Gives every node an owned copy of its name.
void OwnNames(ValueStore& store) {
  for (ValueNode* node : Nodes(store)) node->name = std::string(node->name.view());
}

// Three groups over `names` (the block's string table, ids in this order),
// each group naming its values by the ids in `uses`.
RawValueBlock Table(const std::vector<std::string>& names, const std::vector<uint32_t>& uses) {
  RawValueBlock raw;
  for (const std::string& n : names) raw.AddString(n);
  for (uint32_t g = 0; g < 3; ++g) {
    std::vector<uint32_t> rows;
    for (size_t i = 0; i < uses.size(); ++i)
      rows.push_back(raw.AddNode(kValueInt, uses[(i + g) % uses.size()], g * 10 + uint32_t(i)));
    rows.push_back(raw.AddNode(kValueString, uses[g % uses.size()], 0, "text"));
    raw.AddGroup(uses[(g + 1) % uses.size()], rows);
  }
  return raw;
}

struct Case {
  const char* label;
  std::vector<std::string> names;
  std::vector<uint32_t> uses;
  std::function<void(ValueStore&)> edit;  // after the load, before the save
};

TEST(ValueTableNameOrder, ViewedNamesAreWrittenAsOwnedOnesAre) {
  const std::vector<Case> cases = {
      {"in byte order", {"Alpha", "Beta", "Gamma", "Zed"}, {2, 0, 3, 1}, nullptr},
      {"out of order", {"Zeta", "Alpha", "Mid", "Beta"}, {0, 1, 2, 3}, nullptr},
      {"one text under two ids", {"Same", "Same", "Other"}, {0, 1, 2, 1}, nullptr},
      {"repeat out of order", {"b", "a", "b"}, {2, 1, 0}, nullptr},
      {"bytes above 127", {"a", "\xC3x", "z"}, {1, 0, 2}, nullptr},
      {"bytes above 127, reversed", {"\xC3x", "a"}, {0, 1}, nullptr},
      {"prefixes", {"a", "ab", "abc"}, {2, 1, 0}, nullptr},
      {"prefixes out of order", {"abc", "a", "ab"}, {0, 2, 1}, nullptr},
      {"long shared start",
       {"a_long_shared_start_of_names_1", "a_long_shared_start_of_names_2"},
       {1, 0},
       nullptr},
      {"empty name", {"", "x"}, {0, 1}, nullptr},
      {"one name edited",
       {"Alpha", "Beta", "Gamma"},
       {0, 1, 2},
       [](ValueStore& s) { Nodes(s)[2]->name = "Beta"; }},
      {"one name edited to a new one",
       {"Alpha", "Beta", "Gamma"},
       {0, 1, 2},
       [](ValueStore& s) { Nodes(s)[1]->name = "Aardvark"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> block = Table(c.names, c.uses).Bytes();
    ValueStore viewed, owned;
    ASSERT_TRUE(BuildValueStore(viewed, block.data(), block.size()));
    ASSERT_TRUE(BuildValueStore(owned, block.data(), block.size()));
    if (c.edit) {
      c.edit(viewed);
      c.edit(owned);
    }
    OwnNames(owned);
    // Twice: the second save finds the names of the first.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const std::vector<uint8_t> expected = SerializeValueTables(owned);
      EXPECT_EQ(SerializeValueTables(viewed), expected);
      EXPECT_EQ(viewed.nameMap, owned.nameMap);
      EXPECT_EQ(viewed.saveRowCounter, owned.saveRowCounter);
      const std::vector<ValueNode*> a = Nodes(viewed), b = Nodes(owned);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->saveCounter, b[i]->saveCounter) << i;
        EXPECT_EQ(a[i]->rowIndex, b[i]->rowIndex) << i;
      }
      ValueStore back;
      EXPECT_TRUE(BuildTrees(back, expected.data(), expected.size()));
    }
  }
}

}  // namespace
}  // namespace qe
