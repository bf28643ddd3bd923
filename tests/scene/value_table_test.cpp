// Value tables: reading the flat table and the trees, lookups with defaults,
// node upkeep and the serialiser's layout and round trips.

#include "scene/value_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "demo/value_table_builder.h"
#include "platform/platform.h"

namespace qe {
namespace {

// Collects the trace output so tests can check what was reported.
class TracePlatform : public Platform {
 public:
  void Trace(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class ValueTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatform(&platform_); }
  void TearDown() override { SetPlatform(nullptr); }
  const std::vector<std::string>& Traces() const { return platform_.lines; }

  TracePlatform platform_;
};

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
         (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::unique_ptr<ValueNode> MakeNode(int32_t kind, std::string name) {
  auto n = std::make_unique<ValueNode>();
  n->kind = kind;
  n->name = std::move(name);
  return n;
}

std::unique_ptr<ValueNode> MakeGroup(std::string name,
                                     std::vector<std::unique_ptr<ValueNode>> children) {
  auto g = MakeNode(kValueGroup, std::move(name));
  g->children = std::move(children);
  return g;
}

template <typename... T>
std::vector<std::unique_ptr<ValueNode>> Nodes(T... nodes) {
  std::vector<std::unique_ptr<ValueNode>> v;
  (v.push_back(std::move(nodes)), ...);
  return v;
}

// A typical object's values: one of every kind, plus a repeated name.
ValueSpec SampleObject() {
  return ValueSpec::Group(
      "tree01",
      {ValueSpec::String("Class", "CAnimal"), ValueSpec::Bool("Visible", false),
       ValueSpec::Float("Diffuse", 0.25f), ValueSpec::Int("Height", -40), ValueSpec::None("Marker"),
       ValueSpec::String("Mesh", "deer"), ValueSpec::Int("Height", 99)});
}

// --- The layout ------------------------------------------------------------------

// Every kind of value, texts with a zero byte inside included (written up to
// it): the placed save asks once for the exact size and writes the bytes the
// plain save returns, over whatever the place held before.
// A group's child list keeps its nodes in order through growth, moves,
// assignment from a vector and clearing, and owns them.
TEST(ValueChildrenTest, KeepsTheNodesInOrderAndOwnsThem) {
  for (const size_t count :
       {size_t(0), size_t(1), size_t(2), size_t(3), size_t(17), size_t(1000)}) {
    SCOPED_TRACE(count);
    ValueChildren list;
    for (size_t i = 0; i < count; ++i) {
      auto n = MakeNode(kValueInt, "n");
      n->value = static_cast<uint32_t>(i);
      list.push_back(std::move(n));
    }
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(list[i]->value, i);
    size_t seen = 0;
    for (const auto& n : list) EXPECT_EQ(n->value, seen++);
    EXPECT_EQ(seen, count);
    for (auto it = list.rbegin(); it != list.rend(); ++it) EXPECT_EQ((*it)->value, --seen);
    ValueChildren moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    ASSERT_EQ(moved.size(), count);
    if (count > 0) {
      EXPECT_EQ(moved.back()->value, count - 1);
    }
    std::vector<std::unique_ptr<ValueNode>> vector;
    for (size_t i = 0; i < count; ++i) vector.push_back(MakeNode(kValueBool, "b"));
    moved = std::move(vector);
    ASSERT_EQ(moved.size(), count);
    for (const auto& n : moved) EXPECT_EQ(n->kind, kValueBool);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.reserve(4);
    moved.push_back(MakeNode(kValueFloat, "f"));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->kind, kValueFloat);
  }
}

// The list is one pointer: a leaf's stays null (no allocation), room made
// by reserve holds its children without moving them, a move hands the
// allocation over as it is, and a list assigned over destroys what it held.
TEST(ValueChildrenTest, ALeafTakesNoAllocationAndAMoveHandsTheItemsOver) {
  EXPECT_EQ(sizeof(ValueChildren), sizeof(void*));
  ValueChildren leaf;
  leaf.reserve(0);
  leaf.clear();
  EXPECT_EQ(leaf.data(), nullptr);
  EXPECT_EQ(leaf.begin(), leaf.end());
  EXPECT_EQ(leaf.capacity(), 0u);
  EXPECT_TRUE(leaf.empty());

  const size_t liveBefore = ValueNode::AllocationPool().LiveCount();
  ValueChildren list;
  list.reserve(3);
  ASSERT_NE(list.data(), nullptr);
  EXPECT_EQ(list.capacity(), 3u);
  EXPECT_TRUE(list.empty());
  const auto* room = list.data();
  for (uint32_t i = 0; i < 3; ++i) {
    auto n = MakeNode(kValueInt, "n");
    n->value = i;
    list.push_back(std::move(n));
  }
  EXPECT_EQ(list.data(), room);  // the reserved room held them
  EXPECT_EQ(list.end() - list.begin(), 3);
  list.push_back(MakeNode(kValueInt, "n"));
  EXPECT_EQ(list.capacity(), 6u);  // doubled
  EXPECT_EQ(list[2]->value, 2u);

  const auto* items = list.data();
  ValueChildren moved(std::move(list));
  EXPECT_EQ(moved.data(), items);
  EXPECT_EQ(moved.size(), 4u);
  EXPECT_EQ(list.data(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(ValueNode::AllocationPool().LiveCount(), liveBefore + 4);

  ValueChildren other;
  other.push_back(MakeNode(kValueBool, "b"));
  other = std::move(moved);  // the bool node goes
  EXPECT_EQ(other.data(), items);
  EXPECT_EQ(other.size(), 4u);
  EXPECT_EQ(ValueNode::AllocationPool().LiveCount(), liveBefore + 4);
  other.clear();
  EXPECT_EQ(ValueNode::AllocationPool().LiveCount(), liveBefore);
  EXPECT_EQ(other.data(), items);  // the room stays for new children
  EXPECT_EQ(other.capacity(), 6u);
}

TEST_F(ValueTableTest, PlacedSaveAsksOnceForTheExactSizeAndWritesTheSameBytes) {
  auto fill = [](ValueStore& store) {
    store.roots.push_back(MakeGroup(
        "G", Nodes(MakeNode(kValueBool, "B"), MakeNode(kValueInt, "I"), MakeNode(kValueFloat, "F"),
                   MakeNode(kValueString, "S"), MakeNode(kValueNone, "N"),
                   MakeNode(kValueString, std::string("Z\0cut", 5)))));
    store.roots[0]->children[3]->text = "text";
    store.roots[0]->children[5]->text = std::string("ab\0cd", 5);
    store.roots.push_back(MakeNode(kValueInt, "loose"));  // not a group: not written
  };
  ValueStore plain;
  fill(plain);
  const std::vector<uint8_t> expected = SerializeValueTables(plain);

  ValueStore placed;
  fill(placed);
  std::vector<size_t> asked;
  std::vector<uint8_t> room(expected.size() + 16, 0xAB);
  const size_t written = SerializeValueTablesTo(placed, [&](size_t n) {
    asked.push_back(n);
    return room.data();
  });
  ASSERT_EQ(asked, (std::vector<size_t>{expected.size()}));
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(room.begin(), room.begin() + written), expected);
  EXPECT_EQ(room[written], 0xAB);  // nothing past the size asked for
  EXPECT_EQ(placed.nameMap, plain.nameMap);
  EXPECT_EQ(placed.saveRowCounter, plain.saveRowCounter);
}

// A group "G" holding bool "B" = true: the bool is row 0, the group row 1, and
// the names are sorted with "B" first. Offsets are worked out by hand.
TEST_F(ValueTableTest, SaveOfOneGroupWithOneBoolHasTheDocumentedBytes) {
  ValueStore store;
  store.roots.push_back(MakeGroup("G", Nodes(MakeNode(kValueBool, "B"))));
  store.roots[0]->children[0]->SetBool(true);

  const std::vector<uint8_t> bytes = SerializeValueTables(store);
  // 20 header + "B\0"+8 + "G\0"+8 + 18 header + bool node 27+1+8 + group 27+4+8+8.
  ASSERT_EQ(bytes.size(), 20u + 10 + 10 + 18 + 36 + 47);
  EXPECT_EQ(ReadU32(bytes, 6), 2u);
  EXPECT_EQ(ReadU32(bytes, 16), 2u);
  EXPECT_EQ(bytes[20], 'B');
  EXPECT_EQ(bytes[21], 0);
  EXPECT_EQ(ReadU32(bytes, 22), 0u);  // id of "B"
  EXPECT_EQ(ReadU32(bytes, 26), 1u);  // used once
  EXPECT_EQ(bytes[30], 'G');
  EXPECT_EQ(ReadU32(bytes, 32), 1u);  // id of "G"
  const size_t nodes = 40;
  EXPECT_EQ(ReadU32(bytes, nodes + 5), 2u);
  EXPECT_EQ(ReadU32(bytes, nodes + 14), 2u);
  const size_t b = nodes + 18;
  EXPECT_EQ(bytes[b] | (bytes[b + 1] << 8), kValueBool);
  EXPECT_EQ(ReadU32(bytes, b + 3), 0u);  // row
  EXPECT_EQ(ReadU32(bytes, b + 7), 1u);
  EXPECT_EQ(ReadU32(bytes, b + 11), 0u);  // name "B"
  EXPECT_EQ(bytes[b + 27], 1);            // true
  EXPECT_EQ(ReadU32(bytes, b + 28), 0u);  // tail row
  const size_t g = b + 36;
  EXPECT_EQ(bytes[g] | (bytes[g + 1] << 8), kValueGroup);
  EXPECT_EQ(ReadU32(bytes, g + 3), 1u);
  EXPECT_EQ(ReadU32(bytes, g + 11), 1u);  // name "G"
  EXPECT_EQ(ReadU32(bytes, g + 27), 1u);  // one child
  EXPECT_EQ(ReadU32(bytes, g + 31), 0u);  // ... at row 0
  EXPECT_EQ(ReadU32(bytes, g + 35), 1u);
  EXPECT_EQ(ReadU32(bytes, g + 39), 1u);  // tail row

  EXPECT_EQ(store.roots[0]->rowIndex, 1);
  EXPECT_EQ(store.roots[0]->children[0]->rowIndex, 0);
  EXPECT_EQ(store.saveRowCounter, 2);
  EXPECT_EQ(store.nameMap, (std::map<std::string, uint32_t>{{"B", 0}, {"G", 1}}));

  // The fixture builder, written separately, lays out the same bytes.
  EXPECT_EQ(bytes, BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Bool("B", true)})}));
}

// The string table lists the names in the byte order std::string gives:
// names alike in their first 16 bytes or more, prefixes of one another,
// upper and lower case and bytes above 0x7F each keep their place.
TEST_F(ValueTableTest, SaveSortsTheNamesByTheirUnsignedBytes) {
  const std::vector<std::string> names = {"abcdefghijklmnopqrst",
                                          "abcdefghijklmnop",
                                          "abcdefghijklmnopq",
                                          "abcdefghijklmnoq",
                                          "abcdefghijklmnopqrsu",
                                          "abcdefghijklmno",
                                          "ab",
                                          "abc",
                                          "B",
                                          "a",
                                          "\xC3\xA9t\xC3\xA9",
                                          "\x7F",
                                          "\x80",
                                          "\xFF\xFE",
                                          "tree1504-43",
                                          "tree1504-4",
                                          "tree150",
                                          " ",
                                          "0"};
  ValueStore store;
  for (const std::string& name : names)
    store.roots.push_back(MakeGroup(name, Nodes(MakeNode(kValueBool, "flag"))));
  const std::vector<uint8_t> bytes = SerializeValueTables(store);

  std::set<std::string> sorted(names.begin(), names.end());
  sorted.insert("flag");
  ASSERT_EQ(ReadU32(bytes, 6), sorted.size());
  size_t at = 20;
  uint32_t id = 0;
  for (const std::string& name : sorted) {
    const std::string stored(reinterpret_cast<const char*>(bytes.data() + at));
    EXPECT_EQ(stored, name) << "name " << id;
    at += stored.size() + 1;
    EXPECT_EQ(ReadU32(bytes, at), id);
    EXPECT_EQ(store.nameMap.at(name), id);
    at += 8;
    ++id;
  }
}

// After every save the name map holds the names just written with their
// ids, whatever the map held before: the same names, a renamed value (as
// many names as before), a name more, or a map from another table.
TEST_F(ValueTableTest, SaveLeavesTheNameMapOfTheNamesWritten) {
  struct Case {
    const char* label;
    const char* rename;  // new name of the first root; null: none
    bool extraRoot;
    std::map<std::string, uint32_t> before;  // the map before the second save
  } cases[] = {
      {"unchanged", nullptr, false, {}},
      {"renamed", "zeta", false, {}},
      {"renamed to a name before the others", "Aaa", false, {}},
      {"one name more", nullptr, true, {}},
      {"foreign map", nullptr, false, {{"alpha", 1}, {"beta", 0}, {"flag", 2}, {"x", 3}}},
  };
  for (const Case& c : cases) {
    ValueStore store;
    for (const char* name : {"alpha", "beta", "gamma"})
      store.roots.push_back(MakeGroup(name, Nodes(MakeNode(kValueBool, "flag"))));
    SerializeValueTables(store);
    if (c.rename) store.roots[0]->name = c.rename;
    if (c.extraRoot) store.roots.push_back(MakeGroup("delta", Nodes(MakeNode(kValueInt, "n"))));
    if (!c.before.empty()) store.nameMap = c.before;
    SerializeValueTables(store);

    std::set<std::string> names;
    for (const auto& root : store.roots) {
      names.insert(root->name);
      for (const auto& child : root->children) names.insert(child->name);
    }
    std::map<std::string, uint32_t> expected;
    for (const std::string& name : names)
      expected.emplace(name, static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(store.nameMap, expected) << c.label;
  }
}

struct ValueSizeCase {
  const char* label;
  ValueSpec value;
  size_t valueBytes;
};

// Each kind's value size, found by where the next node starts.
TEST_F(ValueTableTest, EachKindTakesItsValueSize) {
  const ValueSizeCase cases[] = {
      {"bool", ValueSpec::Bool("v", true), 1},
      {"none", ValueSpec::None("v"), 0},
      {"int", ValueSpec::Int("v", 5), 4},
      {"float", ValueSpec::Float("v", 1.5f), 4},
      {"string abc", ValueSpec::String("v", "abc"), 4},
      {"empty string", ValueSpec::String("v", ""), 1},
      {"empty group", ValueSpec::Group("v"), 4},
  };
  for (const ValueSizeCase& c : cases) {
    SCOPED_TRACE(c.label);
    ValueStore store;
    const std::vector<ValueSpec> roots = {ValueSpec::Group("G", {c.value})};
    const std::vector<uint8_t> block = BuildValueTableBlock(roots);
    ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
    const std::vector<uint8_t> saved = SerializeValueTables(store);
    // Strings "G" and "v": 20 + 2 * 10; node header 18; the value node; the group.
    EXPECT_EQ(saved.size(), 20u + 20 + 18 + (27 + c.valueBytes + 8) + (27 + 4 + 8 + 8));
    EXPECT_EQ(saved, block);
    EXPECT_EQ(SpecsFromStore(store), roots);
  }
}

// A node without a value is followed directly by its tail: the int after it
// must read correctly.
TEST_F(ValueTableTest, NoValueNodeIsFollowedByItsTail) {
  RawValueBlock raw;
  const uint32_t n = raw.AddString("N");
  const uint32_t i = raw.AddString("I");
  raw.AddNode(kValueNone, n);
  raw.AddNode(kValueInt, i, 1234);
  raw.AddGroup(n, {0, 1});
  EXPECT_EQ(raw.NodeOffset(1) - raw.NodeOffset(0), 35u);
  const std::vector<uint8_t> block = raw.Bytes();

  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  ASSERT_EQ(store.entries.size(), 3u);
  EXPECT_EQ(store.entries[0].kind, kValueNone);
  EXPECT_EQ(store.entries[1].kind, kValueInt);
  EXPECT_EQ(store.entries[1].intValue, 1234);
  EXPECT_EQ(GetInt(store, 2, "I"), 1234);
}

// --- The flat table ----------------------------------------------------------------

TEST_F(ValueTableTest, FlatTableHoldsEveryRowWithItsValueInItsOwnField) {
  const std::vector<uint8_t> block = BuildValueTableBlock({SampleObject()});
  ValueStore store;
  std::string fault = "stale";
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size(), &fault));
  EXPECT_EQ(fault, "");
  ASSERT_EQ(store.entries.size(), 8u);  // seven values, then the group
  const ValueEntry& group = store.entries[7];
  EXPECT_EQ(group.kind, kValueGroup);
  EXPECT_EQ(group.name, "tree01");
  EXPECT_EQ(group.children, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(store.entries[0].text, "CAnimal");
  EXPECT_FALSE(store.entries[1].boolValue);
  EXPECT_EQ(store.entries[1].kind, kValueBool);
  EXPECT_EQ(store.entries[2].floatValue, 0.25f);
  EXPECT_EQ(store.entries[2].intValue, 0);
  EXPECT_EQ(store.entries[3].intValue, -40);
  EXPECT_EQ(store.entries[3].floatValue, 0.0f);
  EXPECT_EQ(store.entries[4].kind, kValueNone);
  EXPECT_EQ(store.entries[4].name, "Marker");
  // Strings sorted: Class Diffuse Height Marker Mesh Visible tree01.
  EXPECT_EQ(store.strings.size(), 7u);
  EXPECT_EQ(store.strings.at(0), "Class");
  EXPECT_EQ(store.strings.at(6), "tree01");
  EXPECT_TRUE(Traces().empty());
}

TEST_F(ValueTableTest, StringIdsInAnyOrderKeepTheLastTextOfEachId) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, uint32_t>> strings;  // text, id, in block order
    std::map<uint32_t, std::string> expected;
  };
  const std::vector<Case> cases = {
      {"ascending", {{"a", 1}, {"b", 2}, {"c", 3}}, {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"descending", {{"c", 3}, {"b", 2}, {"a", 1}}, {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"repeats apart",
       {{"x", 9}, {"y", 3}, {"x2", 9}, {"y2", 3}, {"z", 1}},
       {{1, "z"}, {3, "y2"}, {9, "x2"}}},
      {"repeat at the end", {{"p", 4}, {"q", 2}, {"p2", 4}}, {{2, "q"}, {4, "p2"}}},
  };
  for (const Case& c : cases) {
    RawValueBlock raw;
    for (const auto& [text, id] : c.strings) raw.AddString(text, id);
    // One int named by every id that is present, in a group named by the first.
    std::vector<uint32_t> rows;
    for (const auto& [id, text] : c.expected) rows.push_back(raw.AddNode(kValueInt, id, id * 10));
    raw.AddGroup(c.strings[0].second, rows);
    const std::vector<uint8_t> block = raw.Bytes();
    ValueStore store;
    ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size())) << c.label;
    EXPECT_EQ(store.strings, c.expected) << c.label;
    const uint32_t group = static_cast<uint32_t>(store.entries.size() - 1);
    for (const auto& [id, text] : c.expected) {
      EXPECT_EQ(store.strings.at(id), text) << c.label;
      EXPECT_EQ(GetInt(store, group, text), static_cast<int32_t>(id * 10)) << c.label;
    }
    EXPECT_EQ(store.strings.Find(12345), nullptr) << c.label;
    EXPECT_THROW(store.strings.at(12345), std::out_of_range) << c.label;
  }
}

TEST_F(ValueTableTest, FlatTableUsesTheLastTextOfARepeatedIdAndEmptyNamesForMissingIds) {
  RawValueBlock raw;
  raw.AddString("first", 5);
  raw.AddString("second", 5);
  raw.AddNode(kValueInt, 5, 1);
  raw.AddNode(kValueInt, 77, 2);  // no string with id 77
  raw.AddGroup(5, {0, 1});
  const std::vector<uint8_t> block = raw.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  EXPECT_EQ(store.strings.size(), 1u);
  EXPECT_EQ(store.entries[0].name, "second");
  EXPECT_EQ(store.entries[1].name, "");
  EXPECT_EQ(GetInt(store, 2, "second"), 1);
  EXPECT_EQ(GetInt(store, 2, ""), 2);
}

TEST_F(ValueTableTest, BuildingReplacesWhatWasThere) {
  ValueStore store;
  const std::vector<uint8_t> big = BuildValueTableBlock({SampleObject()});
  ASSERT_TRUE(BuildFlatTable(store, big.data(), big.size()));
  ASSERT_TRUE(BuildTrees(store, big.data(), big.size()));
  const std::vector<uint8_t> small =
      BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Int("I", 3)})});
  ASSERT_TRUE(BuildFlatTable(store, small.data(), small.size()));
  ASSERT_TRUE(BuildTrees(store, small.data(), small.size()));
  EXPECT_EQ(store.entries.size(), 2u);
  EXPECT_EQ(store.strings.size(), 2u);
  EXPECT_EQ(SpecsFromStore(store),
            std::vector<ValueSpec>{ValueSpec::Group("G", {ValueSpec::Int("I", 3)})});
}

TEST_F(ValueTableTest, MissingBlockLeavesBothTablesEmpty) {
  ValueStore store;
  const std::vector<uint8_t> block = BuildValueTableBlock({SampleObject()});
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));

  EXPECT_FALSE(BuildFlatTable(store, nullptr, 0));
  EXPECT_TRUE(store.entries.empty());
  EXPECT_TRUE(store.strings.empty());
  ASSERT_EQ(Traces().size(), 1u);
  EXPECT_EQ(Traces()[0], "\nValuetable not found");

  EXPECT_FALSE(BuildTrees(store, nullptr, 0));
  EXPECT_TRUE(store.roots.empty());
  EXPECT_EQ(Traces().size(), 1u);  // the trees say nothing more
  // Lookups on an empty table give the defaults.
  EXPECT_EQ(GetString(store, 0, "Class"), "CInstance");
  EXPECT_TRUE(GetBool(store, 0, "Visible"));
}

// --- Flat lookups --------------------------------------------------------------------

struct DefaultCase {
  const char* name;
  std::string str;
  float flt;
  int32_t integer;
  bool boolean;
};

// The per-name defaults, asked of a group without the property, of a row
// that does not exist and of a row that is not a group.
TEST_F(ValueTableTest, LookupsOfAbsentPropertiesGiveTheirDefaults) {
  const DefaultCase cases[] = {
      {"Class", "CInstance", 0.0f, 0, false}, {"Diffuse", "", 1.0f, 0, false},
      {"Visible", "", 0.0f, 0, true},         {"Shadow", "", 0.0f, 0, true},
      {"Tangible", "", 0.0f, 0, false},       {"AlwaysFace", "", 0.0f, 0, false},
      {"Unlit", "", 0.0f, 0, false},          {"Height", "", 0.0f, 0, false},
      {"class", "", 0.0f, 0, false},          {"visible", "", 0.0f, 0, false},
      {"Mesh", "", 0.0f, 0, false},
  };
  const std::vector<uint8_t> block = BuildValueTableBlock(
      {ValueSpec::Group("Empty"), ValueSpec::Group("Other", {ValueSpec::Int("Unrelated", 5)})});
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  ASSERT_EQ(store.entries.size(), 3u);  // Empty, Unrelated, Other
  for (const DefaultCase& c : cases) {
    for (uint32_t row : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(row));
      EXPECT_EQ(GetString(store, row, c.name), c.str);
      EXPECT_EQ(GetFloat(store, row, c.name), c.flt);
      EXPECT_EQ(GetInt(store, row, c.name), c.integer);
      EXPECT_EQ(GetBool(store, row, c.name), c.boolean);
      EXPECT_FALSE(HasProperty(store, row, c.name));
    }
  }
}

TEST_F(ValueTableTest, LookupsFindTheFirstChildWithTheExactName) {
  const std::vector<uint8_t> block = BuildValueTableBlock({SampleObject()});
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  const uint32_t row = 7;
  EXPECT_EQ(GetString(store, row, "Class"), "CAnimal");
  EXPECT_EQ(GetString(store, row, "Mesh"), "deer");
  EXPECT_FALSE(GetBool(store, row, "Visible"));
  EXPECT_EQ(GetFloat(store, row, "Diffuse"), 0.25f);
  EXPECT_EQ(GetInt(store, row, "Height"), -40);  // the first of the two
  EXPECT_TRUE(HasProperty(store, row, "Marker"));
  EXPECT_TRUE(HasProperty(store, row, "Height"));
  EXPECT_FALSE(HasProperty(store, row, "height"));
  EXPECT_FALSE(HasProperty(store, row, "Class "));
  // The group's own name is not one of its properties.
  EXPECT_FALSE(HasProperty(store, row, "tree01"));
}

struct CrossKindCase {
  const char* label;
  ValueSpec property;  // named "P"
  std::string str;
  float flt;
  int32_t integer;
  bool boolean;
};

// A property of another kind than the lookup's: each lookup reads its own
// field, which only an entry of its kind fills; GetFloat alone converts ints.
TEST_F(ValueTableTest, LookupsOfAnotherKindGiveTheirOwnEmptyField) {
  const CrossKindCase cases[] = {
      {"bool", ValueSpec::Bool("P", true), "", 0.0f, 0, true},
      {"int", ValueSpec::Int("P", 2), "", 2.0f, 2, false},
      {"negative int", ValueSpec::Int("P", -7), "", -7.0f, -7, false},
      {"float", ValueSpec::Float("P", 2.5f), "", 2.5f, 0, false},
      {"string", ValueSpec::String("P", "x"), "x", 0.0f, 0, false},
      {"none", ValueSpec::None("P"), "", 0.0f, 0, false},
      {"group", ValueSpec::Group("P", {ValueSpec::Int("Q", 1)}), "", 0.0f, 0, false},
  };
  for (const CrossKindCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> block = BuildValueTableBlock({ValueSpec::Group("G", {c.property})});
    ValueStore store;
    ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
    const uint32_t row = static_cast<uint32_t>(store.entries.size() - 1);
    EXPECT_EQ(GetString(store, row, "P"), c.str);
    EXPECT_EQ(GetFloat(store, row, "P"), c.flt);
    EXPECT_EQ(GetInt(store, row, "P"), c.integer);
    EXPECT_EQ(GetBool(store, row, "P"), c.boolean);
    EXPECT_TRUE(HasProperty(store, row, "P"));
  }
}

TEST_F(ValueTableTest, DiffuseDefaultsToOneAndConvertsAnInt) {
  struct Case {
    const char* label;
    std::vector<ValueSpec> props;
    float expected;
  } cases[] = {
      {"absent", {ValueSpec::Int("Other", 5)}, 1.0f},
      {"int 2", {ValueSpec::Int("Diffuse", 2)}, 2.0f},
      {"float", {ValueSpec::Float("Diffuse", 0.5f)}, 0.5f},
      {"bool", {ValueSpec::Bool("Diffuse", true)}, 0.0f},
      {"string", {ValueSpec::String("Diffuse", "3")}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> block = BuildValueTableBlock({ValueSpec::Group("G", c.props)});
    ValueStore store;
    ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
    EXPECT_EQ(GetFloat(store, static_cast<uint32_t>(store.entries.size() - 1), "Diffuse"),
              c.expected);
  }
}

// --- Trees ------------------------------------------------------------------------------

TEST_F(ValueTableTest, TreesKeepStoredRowsAndStartWithNoSaveCounter) {
  std::vector<int32_t> rows;
  const std::vector<ValueSpec> roots = {SampleObject(),
                                        ValueSpec::Group("Second", {ValueSpec::Bool("B", true)})};
  const std::vector<uint8_t> block = BuildValueTableBlock(roots, &rows);
  ASSERT_EQ(rows, (std::vector<int32_t>{7, 9}));
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 2u);
  EXPECT_EQ(SpecsFromStore(store), roots);
  EXPECT_EQ(store.roots[0]->rowIndex, 7);
  EXPECT_EQ(store.roots[1]->rowIndex, 9);
  EXPECT_EQ(store.roots[1]->children[0]->rowIndex, 8);
  EXPECT_EQ(store.roots[0]->children[3]->IntValue(), -40);
  EXPECT_EQ(store.roots[0]->children[2]->FloatValue(), 0.25f);
  for (const auto& root : store.roots) {
    EXPECT_EQ(root->saveCounter, -1);
    for (const auto& child : root->children) EXPECT_EQ(child->saveCounter, -1);
  }
  EXPECT_EQ(FindRoot(store, 7), store.roots[0].get());
  EXPECT_EQ(FindRoot(store, 9), store.roots[1].get());
  EXPECT_EQ(FindRoot(store, 8), nullptr);  // a child, not a root
  EXPECT_EQ(FindRoot(store, -1), nullptr);
}

// Tree rows come from the stored row field, not the position; FindRoot takes
// the first root in list order with that number.
TEST_F(ValueTableTest, FindRootUsesTheStoredRowAndTheFirstMatch) {
  RawValueBlock raw;
  const uint32_t a = raw.AddString("A");
  const uint32_t b = raw.AddString("B");
  raw.AddNode(kValueGroup, a);
  raw.nodes.back().row = 40;
  raw.AddNode(kValueGroup, b);
  raw.nodes.back().row = 40;
  const std::vector<uint8_t> block = raw.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 2u);
  ASSERT_NE(FindRoot(store, 40), nullptr);
  EXPECT_EQ(FindRoot(store, 40)->name, "A");
  EXPECT_EQ(FindRoot(store, 0), nullptr);
}

// Single values that no group names are roots too, in node order.
TEST_F(ValueTableTest, UnreferencedNodesBecomeRootsInNodeOrder) {
  RawValueBlock raw;
  const uint32_t n = raw.AddString("N");
  raw.AddNode(kValueInt, n, 1);              // 0: loose
  raw.AddNode(kValueInt, n, 2);              // 1: in group 3
  raw.AddNode(kValueString, n, 0, "loose");  // 2: loose
  raw.AddGroup(n, {1});                      // 3
  const std::vector<uint8_t> block = raw.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 3u);
  EXPECT_EQ(store.roots[0]->IntValue(), 1);
  EXPECT_EQ(store.roots[1]->text, "loose");
  EXPECT_EQ(store.roots[2]->kind, kValueGroup);
  ASSERT_EQ(store.roots[2]->children.size(), 1u);
  EXPECT_EQ(store.roots[2]->children[0]->IntValue(), 2);
}

// A group may name a child stored after it, and a group stored before its
// parent is still placed inside it.
TEST_F(ValueTableTest, ChildRowsMayPointForwardOrBackward) {
  RawValueBlock raw;
  const uint32_t n = raw.AddString("Inner");
  const uint32_t o = raw.AddString("Outer");
  const uint32_t v = raw.AddString("V");
  raw.AddGroup(n, {2});           // 0: inner, its child after it
  raw.AddGroup(o, {0, 3});        // 1: outer
  raw.AddNode(kValueInt, v, 5);   // 2
  raw.AddNode(kValueBool, v, 1);  // 3
  const std::vector<uint8_t> block = raw.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 1u);
  EXPECT_EQ(SpecFromNode(*store.roots[0]),
            ValueSpec::Group("Outer", {ValueSpec::Group("Inner", {ValueSpec::Int("V", 5)}),
                                       ValueSpec::Bool("V", true)}));
}

// --- Saving -------------------------------------------------------------------------------

TEST_F(ValueTableTest, RoundTripGivesTheSameTreesRenumberedInPostOrder) {
  const std::vector<ValueSpec> roots = {
      SampleObject(),
      ValueSpec::Group(
          "Root", {ValueSpec::Group("Inner", {ValueSpec::Group("Deep", {ValueSpec::Int("X", 1)}),
                                              ValueSpec::String("S", "")}),
                   ValueSpec::Bool("B", true)}),
      ValueSpec::Group("EmptyGroup")};
  // Store the nodes out of order (groups first, children after) so the save
  // has to renumber every row.
  RawValueBlock raw;
  std::map<std::string, uint32_t> ids;
  auto id = [&](const std::string& name) {
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    return ids[name] = raw.AddString(name, static_cast<uint32_t>(100 + ids.size() * 3));
  };
  // Breadth-first: a group's row is known before its children are added.
  struct Pending {
    const ValueSpec* spec;
    size_t row;
  };
  std::vector<Pending> queue;
  for (const ValueSpec& r : roots) {
    queue.push_back({&r, raw.AddNode(r.kind, id(r.name), r.value, r.text)});
  }
  for (size_t q = 0; q < queue.size(); ++q) {
    const Pending p = queue[q];
    for (const ValueSpec& c : p.spec->children) {
      const uint32_t row = raw.AddNode(c.kind, id(c.name), c.value, c.text);
      raw.nodes[p.row].children.push_back(row);
      queue.push_back({&c, row});
    }
  }
  const std::vector<uint8_t> block = raw.Bytes();

  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(SpecsFromStore(store), roots);
  EXPECT_EQ(store.roots[0]->rowIndex, 0);
  EXPECT_EQ(store.roots[1]->rowIndex, 1);

  const std::vector<uint8_t> saved = SerializeValueTables(store);
  std::vector<int32_t> rootRows;
  EXPECT_EQ(saved, BuildValueTableBlock(roots, &rootRows));
  ASSERT_EQ(store.roots.size(), 3u);
  for (size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(store.roots[i]->rowIndex, rootRows[i]);
  EXPECT_EQ(rootRows, (std::vector<int32_t>{7, 13, 14}));
  // Post-order inside the second root: X, Deep, S, Inner, B, Root.
  const ValueNode& root = *store.roots[1];
  EXPECT_EQ(root.children[0]->children[0]->children[0]->rowIndex, 8);
  EXPECT_EQ(root.children[0]->children[0]->rowIndex, 9);
  EXPECT_EQ(root.children[0]->children[1]->rowIndex, 10);
  EXPECT_EQ(root.children[0]->rowIndex, 11);
  EXPECT_EQ(root.children[1]->rowIndex, 12);
  EXPECT_EQ(store.saveRowCounter, 15);

  ValueStore again;
  ASSERT_TRUE(BuildTrees(again, saved.data(), saved.size()));
  EXPECT_EQ(SpecsFromStore(again), roots);
  for (size_t i = 0; i < roots.size(); ++i) {
    EXPECT_EQ(again.roots[i]->rowIndex, store.roots[i]->rowIndex);
  }
  // And the flat table of the saved block finds the same values by the new rows.
  ASSERT_TRUE(BuildFlatTable(again, saved.data(), saved.size()));
  EXPECT_EQ(GetString(again, 7, "Class"), "CAnimal");
  EXPECT_TRUE(GetBool(again, 13, "B"));
  EXPECT_EQ(SerializeValueTables(again), saved);
}

TEST_F(ValueTableTest, SaveCountsEachNameInPreOrder) {
  ValueStore store;
  store.roots.push_back(MakeGroup(
      "X", Nodes(MakeNode(kValueInt, "A"), MakeGroup("X", Nodes(MakeNode(kValueInt, "A"))),
                 MakeNode(kValueInt, "A"))));
  store.roots.push_back(MakeGroup("A", {}));
  SerializeValueTables(store);
  const ValueNode& r = *store.roots[0];
  EXPECT_EQ(r.saveCounter, 0);                            // X first use
  EXPECT_EQ(r.children[0]->saveCounter, 0);               // A first use
  EXPECT_EQ(r.children[1]->saveCounter, 1);               // X second use
  EXPECT_EQ(r.children[1]->children[0]->saveCounter, 1);  // A second use
  EXPECT_EQ(r.children[2]->saveCounter, 2);
  EXPECT_EQ(store.roots[1]->saveCounter, 3);
  // After the save the name map holds the new ids; the counts went to the block.
  EXPECT_EQ(store.nameMap, (std::map<std::string, uint32_t>{{"A", 0}, {"X", 1}}));
}

TEST_F(ValueTableTest, SaveWritesTheUseCountOfEachName) {
  ValueStore store;
  store.roots.push_back(MakeGroup(
      "X", Nodes(MakeNode(kValueInt, "A"), MakeNode(kValueInt, "A"), MakeNode(kValueInt, "A"))));
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  // "A\0" id count, "X\0" id count.
  EXPECT_EQ(ReadU32(saved, 22), 0u);
  EXPECT_EQ(ReadU32(saved, 26), 3u);
  EXPECT_EQ(ReadU32(saved, 32), 1u);
  EXPECT_EQ(ReadU32(saved, 36), 1u);
}

TEST_F(ValueTableTest, NamesAreSortedAsUnsignedBytes) {
  ValueStore store;
  store.roots.push_back(MakeGroup(
      "\xC3\xA9t\xC3\xA9",
      Nodes(MakeNode(kValueInt, "a"), MakeNode(kValueInt, "B"), MakeNode(kValueInt, "_"))));
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  ValueStore again;
  ASSERT_TRUE(BuildFlatTable(again, saved.data(), saved.size()));
  EXPECT_EQ(again.strings, (std::map<uint32_t, std::string>{
                               {0, "B"}, {1, "_"}, {2, "a"}, {3, "\xC3\xA9t\xC3\xA9"}}));
}

TEST_F(ValueTableTest, SaveDropsRootsThatAreNotGroups) {
  RawValueBlock raw;
  const uint32_t n = raw.AddString("Loose");
  const uint32_t g = raw.AddString("G");
  raw.AddNode(kValueInt, n, 3);
  raw.AddNode(kValueInt, n, 4);
  raw.AddGroup(g, {1});
  const std::vector<uint8_t> block = raw.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 2u);
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  EXPECT_EQ(store.roots[0]->rowIndex, -1);  // not written, so it has no row
  EXPECT_EQ(store.roots[1]->rowIndex, 1);
  EXPECT_EQ(saved, BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Int("Loose", 4)})}));
  ValueStore again;
  ASSERT_TRUE(BuildTrees(again, saved.data(), saved.size()));
  EXPECT_EQ(SpecsFromStore(again),
            std::vector<ValueSpec>{ValueSpec::Group("G", {ValueSpec::Int("Loose", 4)})});
}

TEST_F(ValueTableTest, EmptyStoreSavesHeadersOnly) {
  ValueStore store;
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  EXPECT_EQ(saved, std::vector<uint8_t>(38, 0));
  EXPECT_EQ(store.saveRowCounter, 0);
  ValueStore again;
  EXPECT_TRUE(BuildTrees(again, saved.data(), saved.size()));
  EXPECT_TRUE(BuildFlatTable(again, saved.data(), saved.size()));
  EXPECT_TRUE(again.roots.empty());
  EXPECT_TRUE(again.entries.empty());
}

// Editor-made nodes (rows -1) get rows; raw float bits, odd ones included,
// come back unchanged.
TEST_F(ValueTableTest, SaveKeepsFloatBitsAndGivesNewNodesRows) {
  const uint32_t patterns[] = {0x7FC00001u, 0xFF800000u, 0x80000000u, 0x00000001u, Bits(-3.75f)};
  std::vector<ValueSpec> props;
  ValueStore store;
  auto group = MakeGroup("F", {});
  for (uint32_t bits : patterns) {
    auto n = MakeNode(kValueFloat, "f");
    n->value = bits;
    group->children.push_back(std::move(n));
    props.push_back(ValueSpec::FloatBits("f", bits));
  }
  store.roots.push_back(std::move(group));
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  EXPECT_EQ(store.roots[0]->rowIndex, 5);
  ValueStore again;
  ASSERT_TRUE(BuildTrees(again, saved.data(), saved.size()));
  EXPECT_EQ(SpecsFromStore(again), std::vector<ValueSpec>{ValueSpec::Group("F", props)});
  ASSERT_TRUE(BuildFlatTable(again, saved.data(), saved.size()));
  EXPECT_TRUE(std::isnan(GetFloat(again, 5, "f")));
  EXPECT_EQ(again.entries[4].floatValue, -3.75f);
}

// A save of a tree deeper than any file may hold must neither recurse nor
// lose nodes.
TEST_F(ValueTableTest, SaveHandlesVeryDeepTreesWithoutRecursion) {
  constexpr int kDepth = 200000;
  ValueStore store;
  auto root = MakeGroup("D", {});
  ValueNode* tip = root.get();
  for (int i = 0; i < kDepth; ++i) {
    tip->children.push_back(MakeGroup("D", {}));
    tip = tip->children.back().get();
  }
  store.roots.push_back(std::move(root));
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  EXPECT_EQ(ReadU32(saved, 20 + 10 + 5), static_cast<uint32_t>(kDepth + 1));
  EXPECT_EQ(tip->rowIndex, 0);
  EXPECT_EQ(store.roots[0]->rowIndex, kDepth);
  EXPECT_EQ(store.roots[0]->saveCounter, 0);
  EXPECT_EQ(tip->saveCounter, kDepth);
  // Destroying it (the store going away at the end) must not recurse either.
}

// --- Node upkeep -----------------------------------------------------------------------------

TEST_F(ValueTableTest, ClearNodeMakesAnIntZeroAndForgetsRows) {
  auto group = MakeGroup("Keep", Nodes(MakeNode(kValueInt, "a"), MakeNode(kValueString, "b")));
  group->rowIndex = 12;
  group->saveCounter = 3;
  ClearNode(*group);
  EXPECT_EQ(group->kind, kValueInt);
  EXPECT_EQ(group->IntValue(), 0);
  EXPECT_TRUE(group->children.empty());
  EXPECT_EQ(group->rowIndex, -1);
  EXPECT_EQ(group->saveCounter, -1);
  EXPECT_EQ(group->name, "Keep");

  auto str = MakeNode(kValueString, "s");
  str->text = "hello";
  ClearNode(*str);
  EXPECT_EQ(str->text, "");
  auto flt = MakeNode(kValueFloat, "f");
  flt->SetFloat(2.5f);
  ClearNode(*flt);
  EXPECT_EQ(flt->kind, kValueInt);
  EXPECT_EQ(flt->value, 0u);
}

TEST_F(ValueTableTest, DestroyNodeFreesDeepTrees) {
  auto root = MakeGroup("D", {});
  ValueNode* tip = root.get();
  for (int i = 0; i < 300000; ++i) {
    tip->children.push_back(MakeGroup("D", Nodes(MakeNode(kValueInt, "x"))));
    tip = tip->children.back().get();
  }
  DestroyNode(std::move(root));
  EXPECT_EQ(root, nullptr);
  DestroyNode(nullptr);  // nothing to do
}

TEST_F(ValueTableTest, ValueCellAccessors) {
  ValueNode n;
  n.SetInt(-2);
  EXPECT_EQ(n.value, 0xFFFFFFFEu);
  EXPECT_EQ(n.IntValue(), -2);
  n.SetFloat(1.0f);
  EXPECT_EQ(n.value, 0x3F800000u);
  EXPECT_EQ(n.FloatValue(), 1.0f);
  n.SetBool(true);
  EXPECT_EQ(n.value, 1u);
  EXPECT_TRUE(n.BoolValue());
  n.SetBool(false);
  EXPECT_FALSE(n.BoolValue());
}

TEST_F(ValueTableTest, StoreClearEmptiesEverything) {
  const std::vector<uint8_t> block = BuildValueTableBlock({SampleObject()});
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  SerializeValueTables(store);
  store.Clear();
  EXPECT_TRUE(store.strings.empty());
  EXPECT_TRUE(store.entries.empty());
  EXPECT_TRUE(store.roots.empty());
  EXPECT_TRUE(store.nameMap.empty());
  EXPECT_EQ(store.saveRowCounter, 0);
}

// The shared samples (fuzz seeds) read without surprises.
TEST_F(ValueTableTest, SamplesReadAndRoundTrip) {
  for (const ValueTableSample& sample : ValueTableSamples()) {
    SCOPED_TRACE(sample.name);
    ValueStore store;
    const bool odd = sample.name == "odd_links";
    EXPECT_TRUE(BuildFlatTable(store, sample.bytes.data(), sample.bytes.size()));
    EXPECT_EQ(BuildTrees(store, sample.bytes.data(), sample.bytes.size()), !odd);
    const std::vector<ValueSpec> read = SpecsFromStore(store);
    const std::vector<uint8_t> saved = SerializeValueTables(store);
    if (!odd) {
      EXPECT_EQ(saved, sample.bytes);
    }
    ValueStore again;
    ASSERT_TRUE(BuildTrees(again, saved.data(), saved.size()));
    std::vector<ValueSpec> groups;
    for (const ValueSpec& s : read) {
      if (s.kind == kValueGroup) groups.push_back(s);
    }
    EXPECT_EQ(SpecsFromStore(again), groups);
  }
}

// The fuzz seeds under fuzz/corpus/value_table are the shared samples. Run
// with QE_WRITE_SEEDS=1 to write them again after changing the samples.
TEST_F(ValueTableTest, FuzzSeedsAreTheSamples) {
  const std::string dir = std::string(QE_SOURCE_DIR) + "/fuzz/corpus/value_table/";
  const char* write = std::getenv("QE_WRITE_SEEDS");
  for (const ValueTableSample& sample : ValueTableSamples()) {
    SCOPED_TRACE(sample.name);
    const std::string path = dir + sample.name + ".valuetable";
    if (write && *write) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(sample.bytes.data()),
                static_cast<std::streamsize>(sample.bytes.size()));
      ASSERT_TRUE(out.good()) << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " is missing; run with QE_WRITE_SEEDS=1";
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ(seed, sample.bytes) << path << " is stale; run with QE_WRITE_SEEDS=1";
  }
}

}  // namespace
}  // namespace qe
