// Value tables from damaged or hostile blocks: whatever the bytes say, the
// readers stay inside the block, keep what they could read, say what was
// wrong and leave a store that saves and reads back cleanly.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "demo/value_table_builder.h"
#include "platform/platform.h"
#include "scene/value_table.h"

namespace qe {
namespace {

class TracePlatform : public Platform {
 public:
  void Trace(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Installs a fresh recording platform for each test, so the trace starts out empty. TearDown also
// runs when an ASSERT ends a test early, so the installed pointer does not outlive platform_.
class ValueTableBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatform(&platform_); }
  void TearDown() override { SetPlatform(nullptr); }
  std::vector<std::string>& Traces() { return platform_.lines; }

  TracePlatform platform_;
};

// Writes v low byte first, so 0x40000000 becomes 00 00 00 40. at() throws when the four bytes do
// not fit, so callers pass an offset at least four bytes before the end.
void PatchU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Depth counts links below the root, so a lone node has depth 0 and a tree of depth 256 has 257
// levels.
struct TreeShape {
  size_t nodes = 0;
  int depth = 0;
};

TreeShape Shape(const ValueNode& root) {
  TreeShape shape;
  // An explicit work list instead of recursion, so a deep tree does not use up the call stack. The
  // visiting order does not matter for a count and a maximum.
  std::vector<std::pair<const ValueNode*, int>> work = {{&root, 0}};
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    ++shape.nodes;
    shape.depth = std::max(shape.depth, depth);
    for (const auto& c : node->children) work.emplace_back(c.get(), depth + 1);
  }
  return shape;
}

// Adds up the nodes of all root trees. Tests compare it with the number of flat rows, since each
// row that was read must land in exactly one tree; a child whose group was lost or whose link was
// refused becomes a root of its own.
size_t CountNodes(const ValueStore& store) {
  size_t n = 0;
  for (const auto& root : store.roots) n += Shape(*root).nodes;
  return n;
}

// After any read, a save must give a block that reads back without faults
// and holds the same group trees.
void ExpectSavesCleanly(ValueStore& store) {
  // Only group roots are written by a save, so loose values at the top are left out of the
  // comparison. The list is taken from the store before it is serialized.
  std::vector<ValueSpec> groups;
  for (const ValueSpec& s : SpecsFromStore(store)) {
    if (s.kind == kValueGroup) groups.push_back(s);
  }
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  ValueStore again;
  std::string fault;
  EXPECT_TRUE(BuildTrees(again, saved.data(), saved.size(), &fault)) << fault;
  EXPECT_EQ(SpecsFromStore(again), groups);
}

// Two strings and three nodes: an int, a string value and the group holding
// them. Its layout is what the cuts and patches below refer to.
RawValueBlock SmallTable() {
  // Rows are numbered in the order added: 0 is the int, 1 the string value, 2 the group. In bytes,
  // the 20-byte header is followed by string 0, which takes 14 bytes ("Group" with its zero is 6
  // of them), so string 1 starts at 34.
  RawValueBlock raw;
  const uint32_t g = raw.AddString("Group");
  const uint32_t v = raw.AddString("Value");
  raw.AddNode(kValueInt, v, 42);
  raw.AddNode(kValueString, v, 0, "text");
  raw.AddGroup(g, {0, 1});
  return raw;
}

struct MalformedCase {
  const char* label;
  std::function<std::vector<uint8_t>()> bytes;
  size_t strings;     // strings kept
  size_t entries;     // flat rows kept
  std::string fault;  // part of the reason
};

TEST_F(ValueTableBadInputTest, MalformedBlocksKeepWhatWasReadBeforeTheFault) {
  const RawValueBlock small = SmallTable();
  const std::vector<uint8_t> good = small.Bytes();
  const size_t node0 = small.NodeOffset(0);
  const size_t node1 = small.NodeOffset(1);
  const size_t node2 = small.NodeOffset(2);
  // Keeps the first n bytes. cut(24) leaves the header and "Grou" with no zero; cut(37) leaves
  // string 0 whole and "Val" of string 1, so one string is kept.
  auto cut = [good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };

  // A string or node counts only once it was read far enough: a string needs its zero and the
  // numbers after it, a node its head and value. A missing tail still keeps the row, so dropping
  // the last byte leaves all 3 rows while a cut inside the group's child list leaves 2.
  const MalformedCase cases[] = {
      {"empty block", [] { return std::vector<uint8_t>{}; }, 0, 0, "string header cut short"},
      {"header 19 bytes", [&] { return cut(19); }, 0, 0, "string header cut short"},
      {"first string without its zero", [&] { return cut(24); }, 0, 0,
       "string 0 of 2 at byte 20 has no end"},
      {"second string without its zero", [&] { return cut(20 + 14 + 3); }, 1, 0,
       "string 1 of 2 at byte 34 has no end"},
      {"string id cut short", [&] { return cut(20 + 6 + 2); }, 0, 0,
       "string 0 of 2 at byte 20 cut short"},
      {"more strings than the block holds",
       [&] {
         // The count promises over four billion strings but only two are there. Cutting the block
         // off after them makes the reader run out of bytes at string 2, instead of taking node
         // bytes for more strings.
         RawValueBlock r = small;
         r.stringCount = 0xFFFFFFFFu;
         auto b = r.Bytes();
         b.resize(small.StringPartSize());  // nothing after the strings
         return b;
       },
       2, 0, "string 2 of 4294967295"},
      {"node header cut short", [&] { return cut(node0 - 1); }, 2, 0, "node header"},
      {"more nodes than the block holds",
       [&] {
         RawValueBlock r = small;
         r.nodeCount = 0xFFFFFFFFu;
         return r.Bytes();
       },
       2, 3, "node 3 of 4294967295"},
      {"head of the second node cut short", [&] { return cut(node1 + 26); }, 2, 1,
       "node 1 of 3 at byte " + std::to_string(node1) + ": head cut short"},
      {"int value cut short", [&] { return cut(node0 + 27 + 3); }, 2, 0,
       "value of kind 259 cut short"},
      {"string value without its zero", [&] { return cut(node1 + 27 + 4); }, 2, 1,
       "node 1 of 3 at byte " + std::to_string(node1) + ": value of kind 261 cut short"},
      {"child count larger than the block",
       [&] {
         // The child count sits right after the 27-byte node head. A count of 0x40000000, about a
         // billion rows, must be refused against the bytes left, and rows 0 and 1 stay.
         auto b = good;
         PatchU32(b, node2 + 27, 0x40000000u);
         return b;
       },
       2, 2, "node 2 of 3"},
      {"child list cut short", [&] { return cut(node2 + 27 + 4 + 8 + 3); }, 2, 2,
       "value of kind 262 cut short"},
      {"tail of the last node cut short", [&] { return cut(good.size() - 1); }, 2, 3,
       "tail cut short"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.label);
    Traces().clear();
    const std::vector<uint8_t> block = c.bytes();
    ValueStore store;
    std::string fault;
    EXPECT_FALSE(BuildFlatTableFromBlock(store, &block, &fault));
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_EQ(store.strings.size(), c.strings);
    EXPECT_EQ(store.entries.size(), c.entries);
    ASSERT_EQ(Traces().size(), 1u);
    EXPECT_EQ(Traces()[0], "\nMalformed valuetable: " + fault);
    // The rows that were read are intact.
    if (c.entries > 0) {
      EXPECT_EQ(store.entries[0].intValue, 42);
    }
    if (c.entries > 1) {
      EXPECT_EQ(store.entries[1].text, "text");
    }

    std::string treeFault;
    // The tree read stops at the same place with the same text. When the group row was lost, the
    // int and the string come out as roots, so the node count still equals the rows kept.
    EXPECT_FALSE(BuildTreesFromBlock(store, &block, &treeFault));
    EXPECT_EQ(treeFault, fault);
    EXPECT_EQ(CountNodes(store), c.entries);
    ExpectSavesCleanly(store);
  }
}

// A block that exists but is empty is malformed, not missing.
TEST_F(ValueTableBadInputTest, EmptyBlockIsNotAMissingBlock) {
  const std::vector<uint8_t> empty;
  ValueStore store;
  std::string fault;
  EXPECT_FALSE(BuildFlatTableFromBlock(store, &empty, &fault));
  EXPECT_EQ(fault, "string header cut short (0 of 20 bytes)");
  EXPECT_FALSE(BuildFlatTableFromBlock(store, nullptr, &fault));
  EXPECT_EQ(fault, "Valuetable not found");
  ASSERT_EQ(Traces().size(), 2u);
  EXPECT_EQ(Traces()[0], "\nMalformed valuetable: string header cut short (0 of 20 bytes)");
  EXPECT_EQ(Traces()[1], "\nValuetable not found");

  const std::vector<uint8_t> good =
      BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Int("I", 3)})});
  EXPECT_TRUE(BuildTreesFromBlock(store, &good, &fault));
  EXPECT_EQ(fault, "");
  EXPECT_EQ(store.roots.size(), 1u);
  EXPECT_FALSE(BuildTreesFromBlock(store, nullptr, &fault));
  EXPECT_TRUE(store.roots.empty());
  EXPECT_TRUE(BuildFlatTableFromBlock(store, &good));
  EXPECT_EQ(GetInt(store, 1, "I"), 3);
}

// Every cut of a well-formed table fails cleanly, and the longer the cut the
// more rows survive.
TEST_F(ValueTableBadInputTest, EveryTruncationFailsWithoutLosingEarlierRows) {
  // Nine nodes: A with its five values makes 6, and B, C and the string inside make 3.
  const std::vector<ValueSpec> roots = {
      ValueSpec::Group("A",
                       {ValueSpec::Bool("b", true), ValueSpec::None("n"), ValueSpec::Int("i", -5),
                        ValueSpec::Float("f", 0.5f), ValueSpec::String("s", "hello")}),
      ValueSpec::Group("B", {ValueSpec::Group("C", {ValueSpec::String("s", "")})})};
  const std::vector<uint8_t> good = BuildValueTableBlock(roots);
  size_t lastRows = 0;
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const std::vector<uint8_t> block(good.begin(), good.begin() + n);
    ValueStore store;
    std::string fault;
    ASSERT_FALSE(BuildFlatTable(store, block.data(), block.size(), &fault));
    EXPECT_FALSE(fault.empty());
    // Each cut keeps one byte more than the one before, so a drop in the row count would mean an
    // earlier row was lost.
    EXPECT_GE(store.entries.size(), lastRows);
    lastRows = store.entries.size();
    EXPECT_FALSE(BuildTrees(store, block.data(), block.size()));
    EXPECT_EQ(CountNodes(store), store.entries.size());
    ExpectSavesCleanly(store);
  }
  EXPECT_EQ(lastRows, 9u);  // only the last tail was missing
  ValueStore store;
  EXPECT_TRUE(BuildFlatTable(store, good.data(), good.size()));
  EXPECT_EQ(store.entries.size(), 9u);
}

// --- Links between nodes ---------------------------------------------------------------

struct LinkCase {
  const char* label;
  std::function<RawValueBlock()> table;
  std::vector<ValueSpec> roots;  // what the trees must come out as
  size_t faults;                 // trace lines
  // The fault string carries the first fault only; later ones appear in the trace. It is empty
  // when there is none, and then BuildTrees returns true.
  const char* firstFault;
};

TEST_F(ValueTableBadInputTest, BadChildRowsAreNotFollowed) {
  const LinkCase cases[] = {
      {"row outside the node list",
       [] {
         // Rows 0 and 1 exist. The group names 0, 2 and 0xFFFFFFFF, so two links are refused and
         // the good one is kept.
         RawValueBlock r;
         const uint32_t g = r.AddString("G");
         r.AddNode(kValueInt, g, 1);
         r.AddGroup(g, {0, 2, 0xFFFFFFFFu});
         return r;
       },
       {ValueSpec::Group("G", {ValueSpec::Int("G", 1)})},
       2,
       "node 1: child row 2 is outside the 2 nodes"},
      {"child shared by two groups goes to the first",
       [] {
         // Groups claim children in row order: B is row 1 and takes the int, so A at row 2 stays
         // empty.
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         const uint32_t b = r.AddString("B");
         r.AddNode(kValueInt, a, 7);
         r.AddGroup(b, {0});
         r.AddGroup(a, {0});
         return r;
       },
       {ValueSpec::Group("B", {ValueSpec::Int("A", 7)}), ValueSpec::Group("A")},
       1,
       "node 2: child row 0 is already in group 1"},
      {"child named twice by one group",
       [] {
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         r.AddNode(kValueInt, a, 7);
         r.AddGroup(a, {0, 0});
         return r;
       },
       {ValueSpec::Group("A", {ValueSpec::Int("A", 7)})},
       1,
       "node 1: child row 0 is already in group 1"},
      {"group naming itself",
       [] {
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         r.AddGroup(a, {0});
         return r;
       },
       {ValueSpec::Group("A")},
       1,
       "node 0: child row 0 would close a loop"},
      {"two groups naming each other",
       [] {
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         const uint32_t b = r.AddString("B");
         r.AddGroup(a, {1});
         r.AddGroup(b, {0});
         return r;
       },
       {ValueSpec::Group("A", {ValueSpec::Group("B")})},
       1,
       "node 1: child row 0 would close a loop"},
      {"loop through three groups, listed backwards",
       [] {
         // The links 0 -> 2 and 1 -> 0 are accepted, so refusing 2 -> 1 leaves row 1 as the root
         // of the chain 1, 0, 2.
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         r.AddGroup(a, {2});  // 0 -> 2
         r.AddGroup(a, {0});  // 1 -> 0
         r.AddGroup(a, {1});  // 2 -> 1 closes 0 -> 2 -> 1 -> 0
         return r;
       },
       {ValueSpec::Group("A", {ValueSpec::Group("A", {ValueSpec::Group("A")})})},
       1,
       "node 2: child row 1 would close a loop"},
      {"a value that is not a group names nothing",
       [] {
         RawValueBlock r;
         const uint32_t a = r.AddString("A");
         r.AddNode(kValueInt, a, 0);
         r.nodes.back().children = {0};  // not written for an int
         return r;
       },
       {ValueSpec::Int("A", 0)},
       0,
       ""},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    Traces().clear();
    const std::vector<uint8_t> block = c.table().Bytes();
    ValueStore store;
    std::string fault;
    EXPECT_EQ(BuildTrees(store, block.data(), block.size(), &fault), c.faults == 0);
    EXPECT_EQ(fault, c.firstFault);
    EXPECT_EQ(SpecsFromStore(store), c.roots);
    EXPECT_EQ(Traces().size(), c.faults);
    // The flat table does not follow links, so it has nothing to say.
    Traces().clear();
    EXPECT_TRUE(BuildFlatTable(store, block.data(), block.size()));
    EXPECT_TRUE(Traces().empty());
    ExpectSavesCleanly(store);
  }
}

// A flat lookup skips child rows that lie outside the table and keeps looking.
TEST_F(ValueTableBadInputTest, FlatLookupsSkipRowsOutsideTheTable) {
  RawValueBlock r;
  const uint32_t g = r.AddString("G");
  const uint32_t h = r.AddString("Height");
  r.AddNode(kValueInt, h, 9);
  // The only good child comes last, so the lookup has to pass over both bad rows to reach it.
  r.AddGroup(g, {5, 0xFFFFFFFFu, 0});
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  EXPECT_EQ(GetInt(store, 1, "Height"), 9);
  EXPECT_TRUE(HasProperty(store, 1, "Height"));
}

TEST_F(ValueTableBadInputTest, TooDeepNestingStartsANewRoot) {
  // A chain of 300 groups, each holding the next; the innermost holds an int.
  constexpr uint32_t kChain = 300;
  RawValueBlock r;
  const uint32_t g = r.AddString("G");
  // Group i names row i + 1, so row r would lie at depth r, and the last group, row 299, names the
  // int added next as row 300.
  for (uint32_t i = 0; i < kChain; ++i) r.AddGroup(g, {i + 1});
  r.AddNode(kValueInt, g, 5);
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  std::string fault;
  EXPECT_FALSE(BuildTrees(store, block.data(), block.size(), &fault));
  // Row 256 sits at the depth limit, so its link to row 257 is cut. The first tree keeps rows 0 to
  // 256, which is 257 nodes; rows 257 to 300 make a second tree of 44.
  EXPECT_EQ(fault, "node 256: child row 257 nests deeper than 256");
  ASSERT_EQ(store.roots.size(), 2u);
  EXPECT_EQ(Shape(*store.roots[0]).depth, kMaxValueDepth);
  EXPECT_EQ(Shape(*store.roots[0]).nodes, 257u);
  EXPECT_EQ(store.roots[1]->rowIndex, 257);
  EXPECT_EQ(Shape(*store.roots[1]).nodes, kChain + 1 - 257);
  EXPECT_EQ(CountNodes(store), kChain + 1);
  ExpectSavesCleanly(store);
}

TEST_F(ValueTableBadInputTest, TooDeepNestingFarBelowTheLimitCutsEveryTime) {
  // 2000 nested groups: cut into pieces of at most 257 levels.
  constexpr uint32_t kChain = 2000;
  RawValueBlock r;
  const uint32_t g = r.AddString("G");
  // Listed innermost first, so every group names the one before it.
  r.AddGroup(g, {});
  for (uint32_t i = 1; i < kChain; ++i) r.AddGroup(g, {i - 1});
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  EXPECT_FALSE(BuildTrees(store, block.data(), block.size()));
  EXPECT_EQ(CountNodes(store), kChain);
  // Rounds 2000 / 257 up: 2256 / 257 is 8, as seven pieces of 257 hold only 1799 nodes.
  EXPECT_EQ(store.roots.size(), (kChain + 256) / 257);
  for (const auto& root : store.roots) EXPECT_LE(Shape(*root).depth, kMaxValueDepth);
  // Only a handful of trace lines however many links were cut.
  EXPECT_LE(Traces().size(), 9u);
}

TEST_F(ValueTableBadInputTest, ManyBadLinksGiveABoundedNumberOfTraceLines) {
  RawValueBlock r;
  const uint32_t g = r.AddString("G");
  std::vector<uint32_t> rows;
  for (uint32_t i = 0; i < 1000; ++i) rows.push_back(5000 + i);
  r.AddGroup(g, rows);
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  EXPECT_FALSE(BuildTrees(store, block.data(), block.size()));
  // The first 8 faults get a line each and one last line sums up the other 1000 - 8 = 992.
  ASSERT_EQ(Traces().size(), 9u);
  EXPECT_EQ(Traces()[0], "\nMalformed valuetable: node 0: child row 5000 is outside the 1 nodes");
  EXPECT_EQ(Traces()[8], "\nMalformed valuetable: 992 more child rows not followed");
  ASSERT_EQ(store.roots.size(), 1u);
  EXPECT_TRUE(store.roots[0]->children.empty());
}

// --- Odd values --------------------------------------------------------------------------

TEST_F(ValueTableBadInputTest, UnknownKindsHaveNoValueAndKindsAreSignExtended) {
  RawValueBlock r;
  const uint32_t a = r.AddString("A");
  // An unknown kind takes no value bytes. If the reader skipped any for it, the nodes after it
  // would be misread and the int would not come out as 77.
  r.AddNode(1000, a);
  r.AddNode(-1, a);  // 0xFFFF on disk
  r.AddNode(kValueInt, a, 77);
  r.AddGroup(a, {0, 1, 2});
  // All four nodes use the name A. A save writes that count, so the block must hold 4 for the byte
  // comparison at the end to match.
  r.strings[0].refCount = 4;  // as a save counts them
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  ASSERT_EQ(store.entries.size(), 4u);
  EXPECT_EQ(store.entries[0].kind, 1000);
  EXPECT_EQ(store.entries[1].kind, -1);
  EXPECT_EQ(store.entries[2].intValue, 77);
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 1u);
  EXPECT_EQ(store.roots[0]->children[1]->kind, -1);
  // Written back as they came.
  const std::vector<uint8_t> saved = SerializeValueTables(store);
  EXPECT_EQ(saved, block);
}

TEST_F(ValueTableBadInputTest, BoolBytesOtherThanOneReadAsTrueAndSaveAsOne) {
  RawValueBlock r;
  const uint32_t b = r.AddString("B");
  const uint32_t g = r.AddString("G");
  // The byte 0x7F reads as true and is held as 1 in the tree, so the save equals a table built
  // from a plain true.
  r.AddNode(kValueBool, b, 0x7F);
  r.AddGroup(g, {0});
  const std::vector<uint8_t> block = r.Bytes();
  ValueStore store;
  ASSERT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  EXPECT_TRUE(GetBool(store, 1, "B"));
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  EXPECT_EQ(store.roots[0]->children[0]->value, 1u);
  EXPECT_EQ(SerializeValueTables(store),
            BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Bool("B", true)})}));
}

// Bytes after the last node are not part of the table.
TEST_F(ValueTableBadInputTest, TrailingBytesAreIgnored) {
  std::vector<uint8_t> block =
      BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Int("I", 1)})});
  const std::vector<uint8_t> good = block;
  block.insert(block.end(), {1, 2, 3, 4, 5});
  ValueStore store;
  EXPECT_TRUE(BuildFlatTable(store, block.data(), block.size()));
  EXPECT_TRUE(BuildTrees(store, block.data(), block.size()));
  EXPECT_EQ(SerializeValueTables(store), good);
}

// Damaged copies of the shared samples (bytes changed, cut, inserted, counts
// and rows overwritten with large numbers): the readers agree on how many
// nodes there are, trees stay within the depth limit, and a save reads back
// into the same groups. A fixed seed keeps the run repeatable.
TEST_F(ValueTableBadInputTest, RandomDamageNeverBreaksTheReaders) {
  // The output of mt19937 is fixed by the C++ standard, and taking plain remainders keeps the
  // edits the same across libraries, which the standard distributions do not promise.
  std::mt19937 rng(20261222);
  const uint32_t bigValues[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, 0, 1, 2, 3};
  for (const ValueTableSample& sample : ValueTableSamples()) {
    SCOPED_TRACE(sample.name);
    for (int round = 0; round < 500; ++round) {
      std::vector<uint8_t> block = sample.bytes;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // Stops once a cut or erase has emptied the block, since the remainder by its size would
      // divide by zero.
      for (int e = 0; e < edits && !block.empty(); ++e) {
        const size_t at = rng() % block.size();
        switch (rng() % 5) {
          case 0:
            block[at] = static_cast<uint8_t>(rng());
            break;
          case 1:
            block.resize(at);
            break;
          case 2:
            block.insert(block.begin() + at, static_cast<uint8_t>(rng()));
            break;
          case 3:
            block.erase(block.begin() + at);
            break;
          default:
            // A spot less than four bytes from the end is left alone, because PatchU32 would throw
            // there.
            if (at + 4 <= block.size()) PatchU32(block, at, bigValues[rng() % 8]);
            break;
        }
      }
      ValueStore store;
      BuildFlatTableFromBlock(store, &block);
      const size_t rows = store.entries.size();
      // Includes one row past the end. The answers are ignored; the lookups only have to return.
      for (uint32_t r = 0; r <= rows; ++r) {
        GetString(store, r, "Class");
        GetFloat(store, r, "Diffuse");
        HasProperty(store, r, "Visible");
      }
      BuildTreesFromBlock(store, &block);
      ASSERT_EQ(CountNodes(store), rows);
      for (const auto& root : store.roots) ASSERT_LE(Shape(*root).depth, kMaxValueDepth);
      ExpectSavesCleanly(store);
      // Failures inside the helper do not stop this test by themselves, so the loops end at the
      // first one, with SCOPED_TRACE naming the sample.
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace qe
