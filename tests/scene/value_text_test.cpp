// Value texts: the names and texts of value nodes view the store's text
// storage when read from a block and own a copy once anything sets them.
// These tests hold the lifetime rules of value_table.h: trees stay readable
// while their store holds them, whatever else is read into the store; a
// copy outlives the store; an edit never writes into what others view.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "demo/value_table_builder.h"
#include "scene/value_table.h"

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

TEST(ValueText, ANodeIsSeventyTwoBytes) {
  EXPECT_EQ(sizeof(ValueText), 16u);
  EXPECT_LE(sizeof(ValueNode), 72u);
}

}  // namespace
}  // namespace qe
