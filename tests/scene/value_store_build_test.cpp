// BuildValueStore reads a block once for both the flat table and the trees:
// on every block, good or damaged, it must give what BuildFlatTable and
// BuildTrees give one after the other, with a damaged block reported once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"
#include "platform/platform.h"
#include "scene/value_table.h"

namespace qe {
namespace {

// Keeps each traced line in order so a test can compare the exact output. SetPlatform is given the
// address of a local object, so each test sets it back to null before that object goes away.
class TracePlatform : public Platform {
 public:
  void Trace(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

struct NamedBlock {
  std::string label;
  std::vector<uint8_t> bytes;
};

// Well-formed tables, the odd link samples, string ids that are sparse,
// repeated or not in ascending order, and a good table cut at many places.
std::vector<NamedBlock> Blocks() {
  std::vector<NamedBlock> out;
  for (const ValueTableSample& s : ValueTableSamples()) out.push_back({s.name, s.bytes});

  std::vector<ValueSpec> roots;
  for (int i = 0; i < 6; ++i) {
    roots.push_back(ValueSpec::Object(
        i % 2 ? "CAnimal" : "CInstance",
        {ValueSpec::Int("Id", i), ValueSpec::Float("Diffuse", 0.25f * i),
         ValueSpec::Bool("Visible", i != 3), ValueSpec::None("Nothing"),
         ValueSpec::Group("Inner", {ValueSpec::String("Mesh", "m" + std::to_string(i))})}));
  }
  const std::vector<uint8_t> good = BuildValueTableBlock(roots);
  out.push_back({"objects", good});
  // The string header is 20 bytes, so 19 cuts into it and 20 leaves the header with nothing behind
  // it; the later cuts fall further into the table.
  for (size_t cut : {size_t(0), size_t(19), size_t(20), good.size() / 3, good.size() / 2,
                     good.size() - 9, good.size() - 1}) {
    out.push_back({"objects cut to " + std::to_string(cut),
                   std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }

  // The ids given to A and B are 1000000 and 7 when sparse, 0 and 1 when repeated, with a second
  // string reusing 1, and 9 and 4 when descending.
  for (const char* order : {"sparse", "repeated", "descending"}) {
    RawValueBlock raw;
    const std::string o = order;
    const uint32_t a = raw.AddString("A", o == "sparse" ? 1000000u : o == "descending" ? 9u : 0u);
    const uint32_t b = raw.AddString("B", o == "sparse" ? 7u : o == "descending" ? 4u : 1u);
    if (o == "repeated") raw.AddString("B again", b);
    const uint32_t x = raw.AddNode(kValueInt, a, 5);
    const uint32_t y = raw.AddNode(kValueString, b, 0, "text");
    const uint32_t z = raw.AddNode(kValueFloat, 12345u, 0x7FC00001u);  // unknown name id
    // Row 99 lies outside the four nodes. The flat table does not follow it but the trees report
    // it, which gives blocks where the flat read succeeds and a trace line still appears.
    raw.AddGroup(a, {x, y, z, 99});
    out.push_back({std::string("string ids ") + order, raw.Bytes()});
  }
  return out;
}

void ExpectSameEntries(const ValueStore& a, const ValueStore& b) {
  EXPECT_EQ(a.strings, b.strings);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const ValueEntry& x = a.entries[i];
    const ValueEntry& y = b.entries[i];
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.boolValue, y.boolValue);
    EXPECT_EQ(x.intValue, y.intValue);
    // Compared as bytes because one of the blocks holds a NaN, which is not equal to itself.
    EXPECT_EQ(std::memcmp(&x.floatValue, &y.floatValue, sizeof(float)), 0);
    EXPECT_EQ(x.text, y.text);
    EXPECT_EQ(x.children, y.children);
  }
}

std::vector<int32_t> RootRows(const ValueStore& store) {
  std::vector<int32_t> rows;
  for (const auto& root : store.roots) rows.push_back(root->rowIndex);
  return rows;
}

TEST(BuildValueStore, GivesWhatTheTwoSeparateReadsGive) {
  TracePlatform platform;
  SetPlatform(&platform);
  for (const NamedBlock& block : Blocks()) {
    SCOPED_TRACE(block.label);
    // data() of an empty vector may be null, and null means a missing block. Pointing at a real
    // byte with length 0 keeps the empty block a malformed one.
    static const uint8_t kNothing = 0;
    const uint8_t* data = block.bytes.empty() ? &kNothing : block.bytes.data();

    ValueStore apart;
    std::string flatFault, treeFault;
    platform.lines.clear();
    // The reference result: the flat read and then the tree read into one store, each with its own
    // fault text and both adding to the same trace.
    const bool flatOk = BuildFlatTable(apart, data, block.bytes.size(), &flatFault);
    BuildTrees(apart, data, block.bytes.size(), &treeFault);
    const std::vector<std::string> apartLines = platform.lines;

    ValueStore together;
    // Starts non-empty so that a good block shows the fault text is cleared, since flatFault is
    // then empty.
    std::string fault = "left over";
    platform.lines.clear();
    // The result and fault follow the flat read alone: bad child rows, such as row 99 above, show
    // up in the trace lines but leave the return value true.
    EXPECT_EQ(BuildValueStore(together, data, block.bytes.size(), &fault), flatOk);
    EXPECT_EQ(fault, flatFault);

    ExpectSameEntries(together, apart);
    EXPECT_EQ(SpecsFromStore(together), SpecsFromStore(apart));
    EXPECT_EQ(RootRows(together), RootRows(apart));

    // The same trace lines, but a damaged block is reported once, not twice.
    std::vector<std::string> expected = apartLines;
    if (!flatOk) {
      const std::string line = "\nMalformed valuetable: " + flatFault;
      // The inner find stops at the first report and the outer one searches on from the line after
      // it, so the second report is the one dropped: two equal lines become one and the lines
      // around them keep their order.
      auto second =
          std::find(std::find(expected.begin(), expected.end(), line) + 1, expected.end(), line);
      ASSERT_NE(second, expected.end());
      expected.erase(second);
    }
    EXPECT_EQ(platform.lines, expected);
  }
  SetPlatform(nullptr);
}

TEST(BuildValueStore, MissingBlockLeavesTheStoreEmpty) {
  TracePlatform platform;
  SetPlatform(&platform);
  ValueStore store;
  // Pointer and length come from two blocks built from equal specs; both temporaries live until
  // the call has returned. This fills the store, so the null read below has something to clear.
  ASSERT_TRUE(BuildValueStore(store, BuildValueTableBlock({ValueSpec::Object("CInstance")}).data(),
                              BuildValueTableBlock({ValueSpec::Object("CInstance")}).size()));
  ASSERT_FALSE(store.roots.empty());
  platform.lines.clear();
  std::string fault;
  EXPECT_FALSE(BuildValueStore(store, nullptr, 0, &fault));
  EXPECT_EQ(fault, "Valuetable not found");
  EXPECT_TRUE(store.strings.empty());
  EXPECT_TRUE(store.entries.empty());
  EXPECT_TRUE(store.roots.empty());
  EXPECT_EQ(platform.lines, std::vector<std::string>{"\nValuetable not found"});
  SetPlatform(nullptr);
}

// Every lookup the record decoding makes, with every name the table holds
// and a few it does not, at every row and just past them.
struct Lookups {
  std::vector<std::string> strings;
  // Floats are kept as raw bits so that operator== treats two identical NaNs as equal.
  std::vector<uint32_t> floatBits;
  std::vector<int32_t> ints;
  std::vector<bool> bools;
  std::vector<bool> has;
  bool operator==(const Lookups& o) const {
    return strings == o.strings && floatBits == o.floatBits && ints == o.ints && bools == o.bools &&
           has == o.has;
  }
};

Lookups LookUp(const ValueStore& store, size_t rowCount, const std::vector<std::string>& names) {
  Lookups out;
  // Goes two rows past the end: a table of 4 rows is asked for rows 0 to 5. Results are appended
  // in row and name order, so equal vectors mean equal answers to each question.
  for (uint32_t row = 0; row < rowCount + 2; ++row) {
    for (const std::string& name : names) {
      out.strings.push_back(GetString(store, row, name));
      const float f = GetFloat(store, row, name);
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      out.floatBits.push_back(bits);
      out.ints.push_back(GetInt(store, row, name));
      out.bools.push_back(GetBool(store, row, name));
      out.has.push_back(HasProperty(store, row, name));
    }
  }
  return out;
}

// Compares rows without the string list, because packing empties strings while the rows stay
// readable through FlatRowsOf.
void ExpectSameRows(const std::vector<ValueEntry>& a, const std::vector<ValueEntry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].boolValue, b[i].boolValue);
    EXPECT_EQ(a[i].intValue, b[i].intValue);
    EXPECT_EQ(std::memcmp(&a[i].floatValue, &b[i].floatValue, sizeof(float)), 0);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].children, b[i].children);
  }
}

// Packed, the flat rows answer every lookup as before, keep their count and
// are made again as they were, on every block, good or damaged.
TEST(PackFlatRows, PackedRowsAnswerEveryLookupAsTheRowsDid) {
  TracePlatform platform;
  SetPlatform(&platform);
  size_t packedCount = 0;
  for (const NamedBlock& block : Blocks()) {
    SCOPED_TRACE(block.label);
    static const uint8_t kNothing = 0;
    const uint8_t* data = block.bytes.empty() ? &kNothing : block.bytes.data();
    ValueStore rows;
    ValueStore packed;
    BuildValueStore(rows, data, block.bytes.size());
    BuildValueStore(packed, data, block.bytes.size());
    std::vector<std::string> names = {"Class", "Diffuse", "Visible", "Shadow", "Nothing here", ""};
    for (const ValueEntry& e : rows.entries) names.emplace_back(e.name);

    const bool done = PackFlatRows(packed);
    // Packing succeeds whenever there is at least one row; cuts that end before the first node
    // leave nothing to pack and return false.
    EXPECT_EQ(done, !rows.entries.empty());
    EXPECT_EQ(FlatRowCount(packed), rows.entries.size());
    EXPECT_EQ(LookUp(packed, rows.entries.size(), names), LookUp(rows, rows.entries.size(), names));
    FlatRowsCopy copy;
    ExpectSameRows(FlatRowsOf(packed, copy), rows.entries);
    EXPECT_EQ(SpecsFromStore(packed), SpecsFromStore(rows));
    if (!done) continue;
    ++packedCount;
    EXPECT_TRUE(packed.entries.empty());
    EXPECT_EQ(packed.packedRows.size(), rows.entries.size());
    EXPECT_TRUE(packed.strings.empty());
    EXPECT_FALSE(PackFlatRows(packed));  // nothing left to pack
    // Reading the store again starts from plain rows.
    BuildFlatTable(packed, data, block.bytes.size());
    EXPECT_TRUE(packed.packedRows.empty());
    ExpectSameEntries(packed, rows);
  }
  // Blocks without rows skip the checks above, so this makes sure enough blocks really were
  // packed.
  EXPECT_GE(packedCount, 10u);
  SetPlatform(nullptr);
}

// Rows that view storage other than the store's own are not packed.
TEST(PackFlatRows, RowsMadeByHandStayAsTheyAre) {
  // Static arrays, because the rows view this memory and do not own it.
  static const char kName[] = "Id";
  static const uint32_t kChild[] = {1};
  ValueStore store;
  store.entries.resize(2);
  store.entries[0].kind = kValueGroup;
  store.entries[0].children = ValueRows(kChild, 1);
  store.entries[1].kind = kValueInt;
  store.entries[1].name = kName;
  store.entries[1].intValue = 7;
  EXPECT_FALSE(PackFlatRows(store));
  EXPECT_EQ(store.entries.size(), 2u);
  EXPECT_TRUE(store.packedRows.empty());
  // Row 0 is the group, whose child row 1 is the int named Id.
  EXPECT_EQ(GetInt(store, 0, "Id"), 7);
}

}  // namespace
}  // namespace qe
