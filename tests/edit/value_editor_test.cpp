// The value editor: what the console shows, Update Values with its four
// failures and the highlight of a parse error, the undoable edit, Add New
// Values, the deep copy and the shell wiring of the console button.
#include "edit/value_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/value_hooks.h"
#include "base/log.h"
#include "demo/value_table_builder.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "edit/value_text.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/value_trees.h"

namespace qe {
namespace {

using S = ValueSpec;

// The console's text control has "\r\n" line ends.
std::string Console(const std::string& text) {
  // Each bare "\n" gains a "\r", so "a\nb" becomes "a\r\nb". Input that already has "\r\n" would
  // end up with a doubled "\r".
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Changes just the first match. When `from` is absent the test is marked as failed and the text
// comes back unedited, so a change in the shown format can't quietly turn an edit into a no-op.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A tree with one value of each kind; 1/3 shows that floats come back
// rounded to the six decimals of the text.
S TreeRoot() {
  // The order of the children matters: tests reach Count as children[1], Height as children[2] and
  // Inner as children[4].
  return S::Group(
      "Tree", {S::String("Class", "CInstance"), S::Int("Count", 3), S::Float("Height", 1.0f / 3.0f),
               S::Bool("Visible", true), S::Group("Inner", {S::String("Model00", "Box-00")})});
}

// Fixture for tests that run the editor against the global selection, level and undo stack, with a
// scripted platform standing in for the dialogs and message boxes.
class ValueEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // Has to follow Reset, which puts default seams back. Without this hook the selection's values
    // mode would not reach ShowValues.
    TheSelectionSeams().showValues = [](Instance& i) { ShowValues(i); };
    Level().observers.Subscribe(&changes_);
  }

  // The recorder is a member of the fixture while the level is global, so it is unsubscribed
  // before the fixture goes away. The console is closed while platform_ still exists.
  void TearDown() override {
    Level().observers.Unsubscribe(&changes_);
    ConsoleDestroy();
    Reset();
  }

  // Returns the shared globals to an empty state between tests and between the cases of a loop.
  // The selection is emptied before the instances are cleared, and the instances before the value
  // tables they point to.
  static void Reset() {
    ResetEditState();
    BindLevelModifiedFlag(nullptr);
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    SceneInstances().Clear();
    Level().values.Clear();
  }

  // Null while no console is open; callers that may run in that state have to check.
  ScriptedDialog* ConsoleDialog() const { return platform_.ModelessDialog(res::ConsoleDialog); }

  // The vector owns the meshes through unique_ptr, so a returned pointer stays valid when later
  // meshes make the vector grow.
  Mesh* NewMesh(const std::string& name) {
    meshes_.push_back(std::make_unique<Mesh>());
    meshes_.back()->name = name;
    return meshes_.back().get();
  }

  // A root of the level's value store made from `spec`.
  ValueNode* AddRoot(const S& spec) {
    // The 7 ends up as both rowIndex and saveCounter of the nodes. Nodes made by the editor have
    // -1, so a test can tell a loaded table from a rewritten one.
    Level().values.roots.push_back(NodeFromSpec(spec, 7));
    return Level().values.roots.back().get();
  }

  Instance* Add(const std::string& name, Mesh* mesh, ValueNode* values) {
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = mesh;
    i->values = values;
    // The index is the position in the scene list, which works because NewInstance has already put
    // the instance there: the first one added gets 0. Tests that need another number in the header
    // overwrite it.
    i->index = static_cast<int32_t>(SceneInstances().Size() - 1);
    return i;
  }

  // Selects the instance alone with the console showing its values, as a
  // click followed by key V leaves it.
  void ShowOnly(Instance* instance) {
    TheSelection().SelectOnly(instance);
    TheSelection().ShowValuesMode();
  }

  std::string ConsoleText() const { return platform_.ConsoleText(); }
  void SetConsoleText(const std::string& text) {
    // A failed ASSERT leaves just this helper, so the calling test goes on after the failure is
    // recorded.
    ASSERT_NE(ConsoleDialog(), nullptr);
    ConsoleDialog()->SetText(ctl::ConsoleText, text);
  }
  // Gives an empty string when there is no console, so a caption check fails cleanly instead of
  // following a null pointer.
  std::string Caption() const {
    ScriptedDialog* d = ConsoleDialog();
    return d ? d->GetText(ctl::UpdateValues) : std::string();
  }
  // Needs an open console, since the dialog pointer is used without a check.
  void ConsoleSelection(int& start, int& end) const {
    ConsoleDialog()->GetSelection(ctl::ConsoleText, start, end);
  }

  // The standard scene: "Tree-01" (index 0) with the TreeRoot table, shared
  // with "Tree-02".
  void MakeTrees() {
    // Both instances point at the same node, so an edit made through one must show through the
    // other, and an edit that swapped the pointer instead of the contents would separate them.
    Mesh* mesh = NewMesh("Tree");
    table_ = AddRoot(TreeRoot());
    tree1_ = Add("Tree-01", mesh, table_);
    tree2_ = Add("Tree-02", mesh, table_);
  }

  ScriptedPlatform platform_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
  // Declared before changes_, which holds a reference to it, so the list outlives the recorder.
  std::vector<std::string> changed_;
  // Records each instance whose values changed, as the level announces it.
  struct ValueChanges final : LevelObserver {
    explicit ValueChanges(std::vector<std::string>& into) : names(into) {}
    // Repeats are kept, which lets a test count the announcements as well as see whose values
    // changed.
    void valuesChanged(Instance& instance) override { names.push_back(instance.name); }
    std::vector<std::string>& names;
  } changes_{changed_};
  ValueNode* table_ = nullptr;
  Instance* tree1_ = nullptr;
  Instance* tree2_ = nullptr;
};

// --- Show values ---------------------------------------------------------------------

TEST_F(ValueEditorTest, ShowsTheTableWithItsHeader) {
  MakeTrees();
  // The list position would be 1, so 41 in the header proves that the number comes from the index
  // field.
  tree2_->index = 41;
  ShowOnly(tree2_);
  EXPECT_EQ(ConsoleText(),
            Console("\nValueTable for instance 41 \"Tree-02\" :\n" + ValueTableText(*table_)));
  EXPECT_EQ(Caption(), kUpdateValuesCaption);
  int start = 0, end = 0;
  ConsoleSelection(start, end);
  EXPECT_EQ(start, 1);  // scrolled to the top
  EXPECT_EQ(end, 1);
}

TEST_F(ValueEditorTest, InstanceWithoutTableOffersToAddOne) {
  Instance* rock = Add("Rock-07", NewMesh("Rock"), nullptr);
  rock->index = 3;
  ShowOnly(rock);
  // With no table the console shows a notice instead of values, and the button caption switches to
  // the adding action.
  EXPECT_EQ(ConsoleText(), Console("\nNo valuetable entry for instance 3 \"Rock-07\".\n"));
  EXPECT_EQ(Caption(), kAddNewValuesCaption);
}

TEST_F(ValueEditorTest, LongTablesAreShownWhole) {
  std::vector<S> children;
  for (int i = 0; i < 400; ++i) children.push_back(S::Int("Value" + std::to_string(i), i));
  Instance* big = Add("Big", NewMesh("Big"), AddRoot(S::Group("Big", children)));
  ShowOnly(big);
  const std::string text = ValueTableText(*big->values);
  // Guards the test itself: if the table text became shorter, the check below would no longer
  // prove anything about long texts.
  ASSERT_GT(text.size(), 4096u * 2);
  EXPECT_EQ(ConsoleText(), Console("\nValueTable for instance 0 \"Big\" :\n" + text));
}

// --- Update Values ---------------------------------------------------------------------

// The console text is read whole: a table longer than any text buffer
// comes back complete instead of losing its last values.
TEST_F(ValueEditorTest, LongTablesUpdateWhole) {
  std::vector<S> children;
  for (int i = 0; i < 400; ++i) children.push_back(S::Int("Value" + std::to_string(i), i));
  const S spec = S::Group("Big", children);
  Instance* big = Add("Big", NewMesh("Big"), AddRoot(spec));
  ShowOnly(big);
  // The edit is made to the last of the 400 values, the first thing a shortened text would lose.
  SetConsoleText(Replace(ConsoleText(), "int Value399 = 399", "int Value399 = -1"));
  ASSERT_GT(ConsoleText().size(), 4096u * 2);
  UpdateValuesButton();
  S expected = spec;
  expected.children.back() = S::Int("Value399", -1);
  EXPECT_EQ(SpecFromNode(*big->values), expected);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(ValueEditorTest, UnchangedTextSucceedsAndRecordsAnEdit) {
  MakeTrees();
  ShowOnly(tree1_);
  UpdateValuesButton();

  EXPECT_TRUE(platform_.MessageBoxes().empty());
  // An update counts as an edit even when the user typed nothing, so it is recorded and marks the
  // level as modified.
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(TheUndoStack().At(0)->commandName(), "Edit Values of 'Tree-01'");
  EXPECT_TRUE(LevelModified());
  EXPECT_EQ(changed_, std::vector<std::string>{"Tree-01"});
  // Same table object, shared as before; the float comes back as its six
  // decimals.
  EXPECT_EQ(tree1_->values, table_);
  EXPECT_EQ(tree2_->values, table_);
  S expected = TreeRoot();
  // The text holds 1/3 as 0.333333, and parsing it back gives that rounded float. An update
  // therefore alters Height though nobody touched it.
  expected.children[2] = S::Float("Height", 0.333333f);
  EXPECT_EQ(SpecFromNode(*table_), expected);
  // Nodes made by the editor carry no rows.
  EXPECT_EQ(table_->rowIndex, -1);
  // The console shows the values again.
  EXPECT_EQ(ConsoleText(),
            Console("\nValueTable for instance 0 \"Tree-01\" :\n" + ValueTableText(*table_)));
}

TEST_F(ValueEditorTest, EditIsUndoneAndRedoneInPlace) {
  MakeTrees();
  ShowOnly(tree1_);
  // Taken before the update, so it holds the exact 1/3. Undo can match it because the saved state
  // is a copy of the nodes and not their rounded text.
  const S before = SpecFromNode(*table_);
  SetConsoleText(Replace(ConsoleText(), "int Count = 3", "int Count = 5"));
  ASSERT_TRUE(UpdateValues(*tree1_, ConsoleText()));
  S after = before;
  after.children[1] = S::Int("Count", 5);
  after.children[2] = S::Float("Height", 0.333333f);
  EXPECT_EQ(SpecFromNode(*table_), after);
  EXPECT_EQ(SpecFromNode(*tree2_->values), after);  // sharing instances see it

  Undo();
  EXPECT_EQ(tree1_->values, table_);
  EXPECT_EQ(SpecFromNode(*table_), before);
  EXPECT_EQ(table_->rowIndex, 7);  // the copy keeps both numbers
  EXPECT_EQ(table_->children[0]->saveCounter, 7);
  Redo();
  EXPECT_EQ(SpecFromNode(*table_), after);
  // The second undo shows that redo put the old state back into the command when it swapped the
  // tables.
  Undo();
  EXPECT_EQ(SpecFromNode(*table_), before);
  // One announcement each for the update, the undo, the redo and the second undo.
  EXPECT_EQ(changed_, (std::vector<std::string>{"Tree-01", "Tree-01", "Tree-01", "Tree-01"}));
}

TEST_F(ValueEditorTest, AcceptedEdits) {
  struct Case {
    const char* from;
    const char* to;
    S expected;  // the table afterwards
  };
  S rounded = TreeRoot();
  rounded.children[2] = S::Float("Height", 0.333333f);
  // Empty quotes are a valid value and give an empty string, not a parse error.
  S emptyClass = rounded;
  emptyClass.children[0] = S::String("Class", "");
  S glued = rounded;
  // Blanks around "=" are optional: "int Count=9" reads the same as "int Count = 9".
  glued.children[1] = S::Int("Count", 9);
  S added = rounded;
  added.children.push_back(S::Bool("Shadow", false));
  // In the last case the match is the first brace that starts a line, which closes the root;
  // Shadow is thus expected as a sixth child of Tree and not inside Inner.
  const Case cases[] = {
      {"group Tree", "GROUP Tree", rounded},
      {"\"CInstance\"", "\"\"", emptyClass},
      {"int Count = 3", "int Count=9", glued},
      {"\r\n}", "\r\n    bool Shadow = false\r\n}", added},
  };
  for (const Case& c : cases) {
    // All cases share one fixture object, so the scene is rebuilt for each. MakeTrees has to come
    // after, because resetting clears instances and tables.
    Reset();
    SetUp();
    MakeTrees();
    ShowOnly(tree1_);
    SetConsoleText(Replace(ConsoleText(), c.from, c.to));
    EXPECT_TRUE(UpdateValues(*tree1_, ConsoleText())) << c.to;
    EXPECT_EQ(SpecFromNode(*table_), c.expected) << c.to;
    EXPECT_TRUE(platform_.MessageBoxes().empty()) << c.to;
  }
}

TEST_F(ValueEditorTest, DeletedLastBraceIsAccepted) {
  MakeTrees();
  ShowOnly(tree1_);
  std::string text = ConsoleText();
  // Erasing with just a position cuts everything from the last brace to the end of the text, so
  // the root group is left unclosed while Inner keeps its brace.
  text.erase(text.rfind('}'));
  SetConsoleText(text);
  EXPECT_TRUE(UpdateValues(*tree1_, text));
  EXPECT_EQ(SpecFromNode(*table_).children.size(), TreeRoot().children.size());
}

TEST_F(ValueEditorTest, FailuresChangeNothing) {
  struct Case {
    std::string name;
    std::string from, to;  // edit of the shown text; from empty: whole text is `to`
    const char* message;
  };
  // Each edit breaks one thing and leaves the rest intact, so the message identifies the check
  // that stopped it. The root's name is compared with case, unlike the word "group".
  const Case cases[] = {
      {"no brace", "", "group Tree = nothing here", kMissingBraceText},
      {"no group word", "group Tree", "grp Tree", kMissingGroupText},
      {"group without its blank", "group Tree", "group\tTree", kMissingGroupText},
      {"renamed root", "group Tree", "group Bush", kRootRenamedText},
      {"renamed root, other case", "group Tree", "group tree", kRootRenamedText},
      {"parse error", "int Count = 3", "int Count = 1.5", kParseErrorText},
      {"bad bool", "bool Visible = true", "bool Visible = maybe", kParseErrorText},
  };
  for (const Case& c : cases) {
    Reset();
    SetUp();
    MakeTrees();
    ShowOnly(tree1_);
    const S before = SpecFromNode(*table_);
    SetConsoleText(c.from.empty() ? c.to : Replace(ConsoleText(), c.from, c.to));
    // The platform keeps its message boxes from one case to the next, so the check is for one more
    // than before and not for a total.
    const size_t boxes = platform_.MessageBoxes().size();
    EXPECT_FALSE(UpdateValues(*tree1_, ConsoleText())) << c.name;
    ASSERT_EQ(platform_.MessageBoxes().size(), boxes + 1) << c.name;
    EXPECT_EQ(platform_.LastMessageBox()->text, c.message) << c.name;
    EXPECT_EQ(platform_.LastMessageBox()->title, "ERROR") << c.name;
    EXPECT_EQ(SpecFromNode(*table_), before) << c.name;
    // A rewritten table would have -1 here, so 7 shows that the nodes were left alone even when
    // parsing failed partway through.
    EXPECT_EQ(table_->rowIndex, 7) << c.name;
    EXPECT_EQ(TheUndoStack().Size(), 0u) << c.name;
    EXPECT_FALSE(LevelModified()) << c.name;
    EXPECT_TRUE(changed_.empty()) << c.name;
  }
}

TEST_F(ValueEditorTest, ParseErrorHighlightsTheFailingPoint) {
  MakeTrees();
  ShowOnly(tree1_);
  const std::string text = Replace(ConsoleText(), "int Count = 3", "int Count = 1.5");
  SetConsoleText(text);
  EXPECT_FALSE(UpdateValues(*tree1_, text));
  int start = 0, end = 0;
  ConsoleSelection(start, end);
  const size_t at = text.find("1.5") + 1;  // reads 1, fails on ".5"
  EXPECT_EQ(start, static_cast<int>(at));
  // The highlight stops before the "\r", so exactly ".5" is selected.
  EXPECT_EQ(end, static_cast<int>(text.find('\r', at)));
}

TEST_F(ValueEditorTest, ParseErrorAtTheEndOfALineHighlightsWhatCameBefore) {
  MakeTrees();
  ShowOnly(tree1_);
  const std::string text = Replace(ConsoleText(), "bool Visible = true", "bool Visible = x");
  SetConsoleText(text);
  EXPECT_FALSE(UpdateValues(*tree1_, text));
  int start = 0, end = 0;
  ConsoleSelection(start, end);
  // The x is the last character on its line, so the bare range would be one character wide.
  // Starting five earlier selects "le = x", which is easier to see.
  const size_t x = text.find("= x") + 2;
  EXPECT_EQ(start, static_cast<int>(x - 5));
  EXPECT_EQ(end, static_cast<int>(x + 1));
}

TEST(ParseErrorHighlightTest, RangesOnTheLine) {
  struct Case {
    std::string text;
    size_t group;
    size_t stop;
    int start, end;
  };
  // `stop` counts from `group`, while the results count from the start of the text. In the first
  // case 3 + 23 = 26 is the "a" of "abc", and the line's "\r" is at 29. For "grp" the start would
  // be 3 - 5 = -2 and is held at 0.
  const Case cases[] = {
      // From the stop to the line break.
      {"xx group G = {\r\n  int A = abc\r\n}", 3, 23, 26, 29},
      {"group G = {\r\n  int A = abc\r\n}", 0, 24, 24, 26},
      // A stop within one character of the line's end starts five
      // characters earlier.
      {"group G = {\r\n  int A = abc\r\n}", 0, 25, 20, 26},
      {"group G = {\r\n  int A = abc\r\n}", 0, 26, 21, 26},
      // The end of the text ends the last line; never before the start.
      {"group G", 0, 7, 2, 7},
      {"grp", 0, 3, 0, 3},
      {"", 0, 0, 0, 0},
      // A stop past the text is held at its end.
      {"group", 0, 99, 0, 5},
  };
  for (const Case& c : cases) {
    int start = -1, end = -1;
    ParseErrorHighlight(c.text, c.group, c.stop, start, end);
    EXPECT_EQ(start, c.start) << c.text << " @" << c.stop;
    EXPECT_EQ(end, c.end) << c.text << " @" << c.stop;
  }
}

TEST_F(ValueEditorTest, GroupWordIsFoundBackwardsFromTheFirstBrace) {
  MakeTrees();
  // Words before the table (the header, a stray "group" mention) are
  // skipped: the root is the last "group " before the first "{".
  const std::string text = "notes about group things\r\nGroup Tree = {\r\n    int Count = 8\r\n}";
  EXPECT_TRUE(UpdateValues(*tree1_, text));
  // The text replaces the whole table: values it leaves out, such as Class and Height, are gone
  // afterwards and not merged.
  EXPECT_EQ(SpecFromNode(*table_), S::Group("Tree", {S::Int("Count", 8)}));
}

TEST_F(ValueEditorTest, ButtonActsOnlyOnOneInstanceShowingValues) {
  MakeTrees();
  ShowOnly(tree1_);
  SetConsoleText(Replace(ConsoleText(), "int Count = 3", "int Count = 4"));
  const std::string edited = ConsoleText();

  // The edited text stays in the console throughout, so the first two presses are ignored because
  // of the display mode and the second selected instance, not for lack of a change.
  TheSelection().displayMode = 'B';
  UpdateValuesButton();
  EXPECT_EQ(TheUndoStack().Size(), 0u);

  TheSelection().displayMode = 'V';
  TheSelection().Insert(tree2_);
  UpdateValuesButton();
  EXPECT_EQ(TheUndoStack().Size(), 0u);

  TheSelection().Erase(tree2_);
  UpdateValuesButton();
  // With one instance selected again the same text is accepted, which confirms that the earlier
  // presses were held back by the selection state.
  EXPECT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(table_->children[1]->IntValue(), 4);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(ValueEditorTest, WithoutAConsoleReaderTheButtonDoesNothing) {
  MakeTrees();
  ShowOnly(tree1_);
  ConsoleDestroy();  // nothing to read the text from
  UpdateValuesButton();
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(ValueEditorTest, UpdateCommitsAPendingTransformFirst) {
  MakeTrees();
  ShowOnly(tree1_);
  SetEditMode(EditMode::DragMove, true);
  AddPendingOffset(Vector3(1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(UpdateValues(*tree1_, ConsoleText()));
  // Entry 0 is the older one. The move is committed before the values are edited, so undoing takes
  // back the value edit first and the move after it.
  ASSERT_EQ(TheUndoStack().Size(), 2u);
  EXPECT_EQ(TheUndoStack().At(0)->commandName(), "Move of 'Tree-01'");
  EXPECT_EQ(TheUndoStack().At(1)->commandName(), "Edit Values of 'Tree-01'");
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
}

// --- The command -------------------------------------------------------------------------

TEST_F(ValueEditorTest, CommandOfAVanishedInstanceDoesNothing) {
  MakeTrees();
  ValueEditCommand command(TheSubobjectLinks(), Level(), TheNameIndex(), *tree1_);
  // The command finds its instance by the name it stored, so after the rename the lookup fails and
  // both directions must leave the level alone.
  tree1_->name = "Renamed";
  // Differs from the saved copy, where Count is 3, so a swap that did happen would show up in the
  // check below.
  table_->children[1]->SetInt(99);
  command.revert();
  command.apply();
  EXPECT_EQ(table_->children[1]->IntValue(), 99);
  EXPECT_TRUE(changed_.empty());
}

TEST_F(ValueEditorTest, CommandSavesACopyNotTheTable) {
  MakeTrees();
  ValueEditCommand command(TheSubobjectLinks(), Level(), TheNameIndex(), *tree1_);
  EXPECT_EQ(command.instanceName(), "Tree-01");
  EXPECT_NE(&command.savedTable(), table_);
  EXPECT_EQ(SpecFromNode(command.savedTable()), TreeRoot());
  Instance* bare = Add("Bare", NewMesh("Bare"), nullptr);
  // For an instance without a table the command saves an empty group, so savedTable() can still be
  // used.
  ValueEditCommand none(TheSubobjectLinks(), Level(), TheNameIndex(), *bare);
  EXPECT_EQ(none.savedTable().kind, kValueGroup);
  EXPECT_TRUE(none.savedTable().children.empty());
  none.apply();  // still no table: nothing to swap
  EXPECT_EQ(bare->values, nullptr);
}

// --- Add New Values ---------------------------------------------------------------------

TEST_F(ValueEditorTest, AddGivesEveryInstanceOfTheMeshOneNewTable) {
  Mesh* rock = NewMesh("Rock");
  Mesh* other = NewMesh("Other");
  ValueNode* old = AddRoot(S::Group("Old"));
  Instance* a = Add("Rock-01", rock, nullptr);
  Instance* b = Add("Rock-02", rock, nullptr);
  Instance* c = Add("Rock-03", rock, old);
  Instance* d = Add("Other-01", other, nullptr);
  ShowOnly(a);
  ASSERT_EQ(Caption(), kAddNewValuesCaption);
  const size_t roots = Level().values.roots.size();

  UpdateValuesButton();

  ASSERT_NE(a->values, nullptr);
  EXPECT_EQ(b->values, a->values);
  // Rock-03 already had a table, yet it is moved to the new one too: sharing the mesh decides, not
  // whether values were missing.
  EXPECT_EQ(c->values, a->values);
  EXPECT_EQ(d->values, nullptr);
  EXPECT_EQ(SpecFromNode(*a->values), S::Group("Rock"));
  EXPECT_EQ(a->values->rowIndex, -1);
  EXPECT_EQ(a->values->saveCounter, -1);
  // The store grows by one although three instances changed, and the old table stays in it even
  // though Rock-03 no longer points there.
  ASSERT_EQ(Level().values.roots.size(), roots + 1);
  EXPECT_EQ(Level().values.roots.back().get(), a->values);
  // Adding a table marks the level as modified but records nothing to undo, unlike an edit of
  // existing values.
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_TRUE(LevelModified());
  EXPECT_EQ(Caption(), kUpdateValuesCaption);
  EXPECT_EQ(ConsoleText(),
            Console("\nValueTable for instance 0 \"Rock-01\" :\n\ngroup Rock = {\n}"));
  // A second press edits the new table.
  EXPECT_FALSE(AddNewValues(*a));
  SetConsoleText(Replace(ConsoleText(), "{", "{\r\n    int Hp = 2"));
  UpdateValuesButton();
  EXPECT_EQ(SpecFromNode(*b->values), S::Group("Rock", {S::Int("Hp", 2)}));
}

// --- Deep copy -------------------------------------------------------------------------

TEST(CopyValueTreeTest, CopiesEveryFieldAndReplacesTheChildren) {
  auto source = NodeFromSpec(TreeRoot(), 5);
  // Different numbers for the two fields, and unlike the 5 of the other nodes, show that each is
  // copied per node and that they are not mixed up.
  source->children[1]->rowIndex = 11;
  source->children[1]->saveCounter = 12;
  auto destination = NodeFromSpec(S::Group("Old", {S::Int("A", 1), S::Int("B", 2)}), 3);
  CopyValueTree(*source, *destination);
  EXPECT_EQ(SpecFromNode(*destination), TreeRoot());
  EXPECT_EQ(destination->rowIndex, 5);
  EXPECT_EQ(destination->saveCounter, 5);
  EXPECT_EQ(destination->children[1]->rowIndex, 11);
  EXPECT_EQ(destination->children[1]->saveCounter, 12);
  // The copy must own its nodes; a shared child would let an edit of one tree leak into the other.
  EXPECT_NE(destination->children[0].get(), source->children[0].get());

  // Scalars lose any text and children they had.
  auto scalar = NodeFromSpec(S::Int("N", 4));
  // The destination is a group with five children at this point, so the copy has to clear them as
  // well as set the new kind and value.
  CopyValueTree(*scalar, *destination);
  EXPECT_EQ(SpecFromNode(*destination), S::Int("N", 4));
  EXPECT_TRUE(destination->text.empty());
}

TEST(CopyValueTreeTest, CopyFromInsideTheDestination) {
  auto tree = NodeFromSpec(TreeRoot());
  // Recorded first, because the copy below replaces the children of `tree`, and the source node is
  // one of them.
  const S inner = SpecFromNode(*tree->children[4]);
  // The source is owned by the destination. Freeing the old children before the copy is complete
  // would destroy what is being read.
  CopyValueTree(*tree->children[4], *tree);
  EXPECT_EQ(SpecFromNode(*tree), inner);
  // Source and destination are the same node here, so clearing the destination first would lose
  // the content.
  CopyValueTree(*tree, *tree);
  EXPECT_EQ(SpecFromNode(*tree), inner);
}

TEST(CopyValueTreeTest, VeryDeepTreesAreCopied) {
  ValueNode source;
  source.kind = kValueGroup;
  ValueNode* at = &source;
  // Builds a chain of 100000 nested groups, deep enough that a copy calling itself once per level
  // could run out of stack.
  for (int i = 0; i < 100000; ++i) {
    at->children.push_back(std::make_unique<ValueNode>());
    at = at->children.back().get();
    at->kind = kValueGroup;
  }
  // The innermost node becomes an int, so the value 17 proves that the copy reached the bottom.
  at->kind = kValueInt;
  at->SetInt(17);
  ValueNode copy;
  CopyValueTree(source, copy);
  const ValueNode* walk = &copy;
  int depth = 0;
  // Walks down with a loop, since a recursive comparison would meet the same depth problem as a
  // recursive copy.
  while (!walk->children.empty()) {
    walk = walk->children[0].get();
    ++depth;
  }
  EXPECT_EQ(depth, 100000);
  EXPECT_EQ(walk->IntValue(), 17);
}

// --- Shell wiring ------------------------------------------------------------------------

TEST_F(ValueEditorTest, ConsoleButtonReachesTheEditorAndOthersTheirOwn) {
  // The shell hooks are global and the fixture does not reset them. They are put back at the end,
  // also because the button added below refers to a local variable of this test.
  const ShellHooks savedHooks = gShell.hooks;
  std::vector<int> earlier;
  // Another part's button, added before the editor's.
  gShell.hooks.consoleButtons.Add(ctl::JumpToObject,
                                  [&earlier] { earlier.push_back(ctl::JumpToObject); });
  // Looks the handler up by control id and calls it, so a press goes through the registered hooks
  // and not straight to the editor.
  const auto press = [](int id) {
    const auto* button = gShell.hooks.consoleButtons.Find(id);
    ASSERT_NE(button, nullptr) << id;
    (*button)();
  };
  InstallValueHooks();
  MakeTrees();
  ShowOnly(tree1_);  // through the installed showValues
  EXPECT_EQ(Caption(), kUpdateValuesCaption);
  SetConsoleText(Replace(ConsoleText(), "int Count = 3", "int Count = 6"));

  press(ctl::JumpToObject);
  press(ctl::UpdateValues);
  // Exactly one entry: installing the editor's hooks kept the earlier button, and pressing Update
  // Values did not run it as well.
  EXPECT_EQ(earlier, std::vector<int>{ctl::JumpToObject});
  EXPECT_EQ(table_->children[1]->IntValue(), 6);
  EXPECT_EQ(TheUndoStack().Size(), 1u);
  gShell.hooks = savedHooks;
}

}  // namespace
}  // namespace qe
