// Value texts: the names and texts of value nodes view the store's text
// storage when read from a block and own a copy once anything sets them.
// These tests hold the lifetime rules of value_table.h: trees stay readable
// while their store holds them, whatever else is read into the store; a
// copy outlives the store; an edit never writes into what others view.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"
#include "scene/value_table.h"
#include "support/repeated_bytes.h"

namespace qe {
namespace {

// A block with one object table: names short and long, a string value.
std::vector<uint8_t> SampleBlock(const std::string& meshName) {
  return BuildValueTableBlock(
      {ValueSpec::Group("house_with_a_name_longer_than_sixteen",
                        {ValueSpec::String("Class", "CInstance"),
                         ValueSpec::String("Mesh", meshName), ValueSpec::Int("Height", 7)})});
}

// Every text keeps a zero byte after its bytes, and says what it holds.
void ExpectText(const ValueText& t, const std::string& expected) {
  EXPECT_EQ(t.size(), expected.size());
  EXPECT_EQ(std::string(t.data(), t.size()), expected);
  EXPECT_EQ(t.c_str()[t.size()], '\0');
  EXPECT_EQ(t.empty(), expected.empty());
}

TEST(ValueText, SettingTakesAnOwnedCopyOfWhatItIsGiven) {
  struct Case {
    const char* label;
    std::string given;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "Class"},
      {"past the short-string room", "a_name_of_forty_characters_or_so_______"},
      {"with a zero byte inside", std::string("ab\0cd", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string source = c.given;
    ValueText fromString;
    fromString = source;
    ValueText fromView;
    fromView = std::string_view(source);
    ValueText assigned;
    assigned.assign(source);
    // The source changing afterwards changes none of them.
    for (char& ch : source) ch = 'x';
    ExpectText(fromString, c.given);
    ExpectText(fromView, c.given);
    ExpectText(assigned, c.given);
    EXPECT_FALSE(fromString.IsView());
    // What a save writes: up to the first zero byte.
    EXPECT_EQ(assigned.CText(), std::string(c.given.c_str()));
  }
}

TEST(ValueText, CopiesOwnMovesCarryAndSelfAssignmentKeepsTheText) {
  const char stored[] = "stored_text";
  ValueText view = ValueText::Viewing(std::string_view(stored, sizeof stored - 1));
  EXPECT_TRUE(view.IsView());
  EXPECT_EQ(view.data(), stored);

  ValueText copy(view);
  EXPECT_FALSE(copy.IsView());
  EXPECT_NE(copy.data(), stored);
  ExpectText(copy, "stored_text");

  EXPECT_EQ(view.CText(), "stored_text");
  ValueText moved(std::move(view));
  EXPECT_TRUE(moved.IsView());
  EXPECT_EQ(moved.data(), stored);
  EXPECT_TRUE(view.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty

  ValueText& alias = copy;
  copy = alias;
  ExpectText(copy, "stored_text");
  // Assigning a piece of itself.
  copy = std::string_view(copy.data() + 7, 4);
  ExpectText(copy, "text");
  copy.clear();
  ExpectText(copy, "");
}

TEST(ValueText, ComparesPrintsAndJoinsLikeItsText) {
  ValueText t;
  t = "Mesh";
  EXPECT_TRUE(t == "Mesh");
  EXPECT_TRUE("Mesh" == t);
  EXPECT_TRUE(t == std::string("Mesh"));
  EXPECT_TRUE(t != "mesh");
  EXPECT_EQ(t + " = 1", "Mesh = 1");
  EXPECT_EQ(std::string("the ") + t, "the Mesh");
  std::string line = "name: ";
  line += t;
  EXPECT_EQ(line, "name: Mesh");
  const std::string asString = t;
  EXPECT_EQ(asString, "Mesh");
  std::ostringstream out;
  out << t;
  EXPECT_EQ(out.str(), "Mesh");
}

TEST(ValueText, LoadedTreesViewTheStoreAndAnEditCopiesInstead) {
  const std::vector<uint8_t> block = SampleBlock("cottage_model_with_a_long_name");
  ValueStore store;
  ASSERT_TRUE(BuildValueStore(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 1u);
  ValueNode& root = *store.roots[0];
  ASSERT_EQ(root.children.size(), 3u);
  ValueNode& mesh = *root.children[1];
  EXPECT_TRUE(root.name.IsView());
  EXPECT_TRUE(mesh.text.IsView());
  // The tree and the flat row share one copy of the text.
  const ValueEntry& row = store.entries[1];
  ASSERT_EQ(row.text, "cottage_model_with_a_long_name");
  EXPECT_EQ(mesh.text.data(), row.text.data());

  mesh.text = "barn";
  EXPECT_FALSE(mesh.text.IsView());
  ExpectText(mesh.text, "barn");
  EXPECT_EQ(row.text, "cottage_model_with_a_long_name");
  EXPECT_EQ(GetString(store, 3, "Mesh"), "cottage_model_with_a_long_name");
}

TEST(ValueText, TreesStayReadableWhenTheFlatTableIsReadAgain) {
  const std::vector<uint8_t> first = SampleBlock("first_mesh_name_of_some_length");
  const std::vector<uint8_t> second = SampleBlock("other_mesh_name_of_some_length");
  ValueStore store;
  ASSERT_TRUE(BuildValueStore(store, first.data(), first.size()));
  // A new flat read replaces the rows' storage; the trees keep theirs.
  ASSERT_TRUE(BuildFlatTable(store, second.data(), second.size()));
  ASSERT_EQ(store.roots.size(), 1u);
  ExpectText(store.roots[0]->children[1]->text, "first_mesh_name_of_some_length");
  ExpectText(store.roots[0]->name, "house_with_a_name_longer_than_sixteen");
  EXPECT_EQ(store.entries[1].text, "other_mesh_name_of_some_length");
}

TEST(ValueText, TreesReadAloneKeepTheirTextsAndCopiesOutliveTheStore) {
  const std::vector<uint8_t> block = SampleBlock("mesh_read_by_the_trees_alone");
  ValueStore store;
  ASSERT_TRUE(BuildTrees(store, block.data(), block.size()));
  ASSERT_EQ(store.roots.size(), 1u);
  // The rows BuildTrees read through are gone; what the trees view is not.
  EXPECT_TRUE(store.entries.empty());
  ExpectText(store.roots[0]->children[1]->text, "mesh_read_by_the_trees_alone");

  ValueText kept = store.roots[0]->children[1]->text;
  ValueText keptName(store.roots[0]->name);
  store.Clear();
  ExpectText(kept, "mesh_read_by_the_trees_alone");
  ExpectText(keptName, "house_with_a_name_longer_than_sixteen");
}

TEST(ValueText, ANodeIsFortyEightBytes) {
  EXPECT_EQ(sizeof(ValueText), 12u);
  EXPECT_EQ(alignof(ValueText), 4u);
  EXPECT_EQ(sizeof(ValueNode), 48u);
}

// A text is 12 bytes with 4-byte alignment, so in a node or a list of texts
// every other one holds its pointer at an address that is not a multiple of
// 8. Owned texts, texts with a zero byte inside and views all read back
// whole from there, and copies and moves between such places keep them.
TEST(ValueText, TextsAtAddressesOfAnyFourByteAlignmentKeepWhatTheyHold) {
  const char stored[] = "viewed_text";
  const std::string withZero("ab\0cd", 5);
  std::vector<ValueText> texts(6);
  for (size_t i = 0; i < texts.size(); i += 3) {
    texts[i] = "owned_text";
    texts[i + 1] = withZero;
    texts[i + 2] = ValueText::Viewing(std::string_view(stored, sizeof stored - 1));
  }
  bool sawOddPlace = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    sawOddPlace = sawOddPlace || reinterpret_cast<uintptr_t>(&texts[i]) % 8 != 0;
    switch (i % 3) {
      case 0:
        ExpectText(texts[i], "owned_text");
        EXPECT_FALSE(texts[i].IsView());
        break;
      case 1:
        ExpectText(texts[i], withZero);
        EXPECT_EQ(texts[i].CText(), "ab");
        EXPECT_FALSE(texts[i].IsView());
        break;
      default:
        EXPECT_EQ(texts[i].data(), stored);
        EXPECT_TRUE(texts[i].IsView());
        EXPECT_EQ(texts[i].CText(), "viewed_text");
    }
  }
  EXPECT_TRUE(sawOddPlace);

  ValueNode node;
  node.name = std::move(texts[1]);  // the name at one place, the text at another
  node.text = texts[2];             // a copy of a view owns its bytes
  ExpectText(node.name, withZero);
  EXPECT_EQ(node.name.CText(), "ab");
  ExpectText(node.text, "viewed_text");
  EXPECT_FALSE(node.text.IsView());
  EXPECT_TRUE(texts[1].empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  std::swap(node.name, node.text);
  ExpectText(node.name, "viewed_text");
  ExpectText(node.text, withZero);
  EXPECT_EQ(node.text.CText(), "ab");
}

// Bytes that are there to be read but never touched: a view of the largest
// size keeps its size and its flags apart, and setting a longer text throws
// before anything changes.
class LargeRegion {
 public:
  explicit LargeRegion(size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
  }
  ~LargeRegion() {
    if (data_) munmap(const_cast<char*>(data_), size_);
  }
  const char* data() const { return data_; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

TEST(ValueText, TheLargestSizeFitsAndALongerTextIsRefusedWithoutChange) {
  constexpr size_t kMax = ValueText::kMaxSize;
  EXPECT_EQ(kMax, (size_t(1) << 30) - 1);
  LargeRegion region(kMax + 1);
  ASSERT_NE(region.data(), nullptr);

  const ValueText largest = ValueText::Viewing(std::string_view(region.data(), kMax));
  EXPECT_EQ(largest.size(), kMax);
  EXPECT_EQ(largest.data(), region.data());
  EXPECT_TRUE(largest.IsView());
  EXPECT_EQ(largest.CText().size(), kMax);  // the size does not reach the flags
  EXPECT_TRUE(ValueText::Viewing(std::string_view(region.data(), kMax + 1)).empty());

  const std::string_view tooLong(region.data(), kMax + 1);
  ValueText owned("kept");
  EXPECT_THROW(owned.assign(tooLong), std::length_error);
  EXPECT_THROW(owned = tooLong, std::length_error);
  ExpectText(owned, "kept");
  EXPECT_FALSE(owned.IsView());
  EXPECT_THROW(ValueText{tooLong}, std::length_error);

  const char stored[] = "stored";
  ValueText view = ValueText::Viewing(std::string_view(stored, sizeof stored - 1));
  EXPECT_THROW(view = tooLong, std::length_error);
  EXPECT_EQ(view.data(), stored);
  EXPECT_TRUE(view.IsView());
}

// Block bytes of a table whose one name, or one string value, is a byte
// longer than a text holds: the reading stops there with a reason instead of
// keeping a size that does not fit. The long texts cost a few pages.
TEST(ValueText, ABlockWithANameOrStringTooLongForATextIsMalformed) {
  const size_t longer = ValueText::kMaxSize + 1;
  auto u32 = [](uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
    return out;
  };
  auto stringHeader = [&](uint32_t count) {
    return std::string(6, '\0') + u32(count) + std::string(6, '\0') + u32(count);
  };
  auto nodeHeader = [&](uint32_t count) {
    return std::string(5, '\0') + u32(count) + std::string(5, '\0') + u32(count);
  };
  struct Case {
    const char* label;
    std::string prefix;  // the bytes before the long text
    std::string suffix;  // after it, from its zero byte on
    std::string fault;
  };
  const std::string stringHead = std::string("\x05\x01", 2) + std::string(1, '\0') + u32(0) +
                                 u32(1) + u32(0) + std::string(12, '\0');
  const Case cases[] = {
      {"a name", stringHeader(1), std::string(1, '\0') + u32(0) + u32(1) + nodeHeader(0),
       "string 0 of 1 at byte 20 is longer than 1073741823 bytes"},
      {"a string value",
       stringHeader(1) + std::string("S", 2) + u32(0) + u32(1) + nodeHeader(1) + stringHead,
       std::string(1, '\0') + u32(0) + u32(0),
       "node 0 of 1 at byte 48: string longer than 1073741823 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RepeatedBytes block(c.prefix, 'a', longer, c.suffix);
    ASSERT_NE(block.data(), nullptr);
    ASSERT_EQ(block.size(), c.prefix.size() + longer + c.suffix.size());
    ValueStore store;
    std::string fault;
    EXPECT_FALSE(BuildValueStore(store, block.bytes(), block.size(), &fault));
    EXPECT_EQ(fault, c.fault);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_TRUE(store.roots.empty());
    EXPECT_FALSE(BuildTrees(store, block.bytes(), block.size(), &fault));
    EXPECT_EQ(fault, c.fault);
    EXPECT_TRUE(store.roots.empty());
  }
}

}  // namespace
}  // namespace qe
