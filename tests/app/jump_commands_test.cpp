// Bookmarks and viewer jumps through the shell: the bookmark commands and
// their menu query, Goto Location with the position dialog answered by the
// scripted platform, centring on the primary and on the selection, the
// console's Jump to object / Jump to Previous buttons, and the clean-up
// when the level closes. Also the name and distance rules on their own.

#include "app/jump_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/bookmark_hooks.h"
#include "app/level_commands.h"
#include "app/menu_state.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/selection.h"
#include "level/scene_state.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

// --- The name rule ---------------------------------------------------------------

struct NameCase {
  const char* selected;
  std::string expected;
};

// Leading blanks and one opening quote are dropped first. If a quote is still left, the name ends
// before the last one, otherwise trailing blanks are cut. So a"b"c has no opening quote to drop
// and is cut at its second quote, giving a"b. A lone quote, an empty pair of quotes and plain
// blanks give an empty name.
TEST(ObjectJumpNameTest, Table) {
  const NameCase cases[] = {
      {"Tree-01", "Tree-01"},
      {"  \"Tree-01\"  ", "Tree-01"},
      {"\t\"Tree-01", "Tree-01"},
      {"Tree-01 \t", "Tree-01"},
      // A whole line of the selection listing ends before its last quote.
      {"\"Tree-01\" instance of \"tree\"", "Tree-01\" instance of \"tree"},
      {"a\"b\"c", "a\"b"},
      {"\"", ""},
      {"\"\"", ""},
      {"   ", ""},
      {"", ""},
      {"x\"", "x"},
  };
  // The input is streamed as the failure message, because the rows carry no label of their own.
  for (const NameCase& c : cases) EXPECT_EQ(ObjectJumpName(c.selected), c.expected) << c.selected;
}

// The second check puts the quote exactly at index kJumpTextLimit, the first position out of
// reach. If the limit were one larger, the quote would be read.
TEST(ObjectJumpNameTest, LooksAtTheFirst255CharactersOnly) {
  const std::string longName(300, 'a');
  EXPECT_EQ(ObjectJumpName(longName), std::string(kJumpTextLimit, 'a'));
  // A quote past the limit is not seen.
  EXPECT_EQ(ObjectJumpName(std::string(kJumpTextLimit, 'b') + "\"c"),
            std::string(kJumpTextLimit, 'b'));
}

// The offsets are derived from the text: name is 1, just after the opening quote, and the name is
// 12 characters long, so name + 12 is the closing quote and name + 13 the blank after it. The
// first row ends at name + 9, the dash, and must still give the whole name.
TEST(ConsoleNameAroundTest, WidensToTheWholeNameAroundTheSelectionOrCaret) {
  const std::string line = "\"cottage19-03\" instance of \"cottage19\"\r\n$Box_2 near tree";
  const int name = static_cast<int>(line.find("cottage19-03"));
  const int box = static_cast<int>(line.find("$Box_2"));
  struct Case {
    int start, end;
    std::string expected;
  };
  // Both ends are widened outwards until a quote, blank, line break or the end of the text stops
  // them. Characters already inside the selection are kept, which is why a range that includes
  // quotes returns them. Offsets outside the text are brought back into it: far past the end lands
  // on "tree", and negative ones land before the first quote, where there is no name.
  const Case cases[] = {
      // What a double click takes: the word up to the dash.
      {name, name + 9, "cottage19-03"},
      {name + 10, name + 12, "cottage19-03"},
      {name + 4, name + 4, "cottage19-03"},    // a caret inside it
      {name + 12, name + 12, "cottage19-03"},  // a caret at its end
      {name, name + 12, "cottage19-03"},
      {name + 12, name + 3, "cottage19-03"},  // selected backwards
      {box + 1, box + 3, "$Box_2"},
      {box, box, "$Box_2"},
      // Quotes, blanks and line breaks end a name.
      {name - 1, name + 13, "\"cottage19-03\""},
      {0, static_cast<int>(line.find("\r")), "\"cottage19-03\" instance of \"cottage19\""},
      {name + 13, name + 13, ""},  // between the closing quote and the blank
      {static_cast<int>(line.size()) + 20, static_cast<int>(line.size()) + 30, "tree"},
      {-5, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConsoleNameAround(line, c.start, c.end), c.expected) << c.start << ".." << c.end;
  // Empty text leaves no character to look at on either side, and the result is empty rather than
  // an out-of-range read.
  EXPECT_EQ(ConsoleNameAround("", 0, 0), "");
}

// Two names that differ only in case pin down the tie: list order decides. "Tree-010" and the
// lookup of "Tree-0" guard against prefix matching in either direction.
TEST(FindInstanceNoCaseTest, MatchesWholeNamesRegardlessOfCase) {
  InstanceList list;
  Instance* tree = list.NewInstance();
  tree->name = "Tree-01";
  Instance* twin = list.NewInstance();
  twin->name = "TREE-01";
  list.NewInstance()->name = "Tree-010";
  EXPECT_EQ(FindInstanceNoCase(list, "tree-01"), tree);  // the first in list order
  EXPECT_EQ(FindInstanceNoCase(list, "TREE-010")->name, "Tree-010");
  EXPECT_EQ(FindInstanceNoCase(list, "Tree-0"), nullptr);
  // An empty name must return null, since a jump with nothing usable selected relies on this to
  // report that the object was not found.
  EXPECT_EQ(FindInstanceNoCase(list, ""), nullptr);
}

// --- Distances ---------------------------------------------------------------------

struct CentreCase {
  float radius;
  float expectedDistance;
};

// The distance is the larger of three radii and twice the near plane, here 2 x 0.1 = 0.2. Radius
// 0.0667 gives 0.2001, just over that floor, while 0.01 would give 0.03 and is raised to 0.2.
// Zero, negative and NaN radii also end at the floor, so the comparison must not let a NaN
// through.
TEST(CentreOnObjectPositionTest, ThreeRadiiBackButNeverNearerThanTwiceTheNearPlane) {
  const Vector3 pos(10, 20, 30);
  const Vector3 forward(0, 1, 0);
  const CentreCase cases[] = {
      {1.0f, 3.0f},  {0.01f, 0.2f},      {0.0f, 0.2f},
      {-5.0f, 0.2f}, {0.0667f, 0.2001f}, {std::numeric_limits<float>::quiet_NaN(), 0.2f},
  };
  for (const CentreCase& c : cases) {
    const Vector3 at = CentreOnObjectPosition(pos, c.radius, forward, 0.1f);
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    // Forward is +y, so backing away lowers y only; x and z must stay exactly those of the object.
    EXPECT_NEAR(at.y, 20.0f - c.expectedDistance, 1e-5f) << c.radius;
    EXPECT_FLOAT_EQ(at.z, 30.0f);
  }
}

// The reach is the largest value of distance from the mean plus sphere radius over the members,
// and the viewer backs off by twice that. It is not the distance rule used for a single object,
// which has a near plane floor; here a reach of zero gives a distance of zero.
TEST(CentreOnGroupPositionTest, BackFromTheMeanByTwiceTheReach) {
  Instance a, b;
  a.position = Vector3(0, 0, 0);
  a.sphereRadius = 1.0f;
  b.position = Vector3(4, 0, 0);
  b.sphereRadius = 3.0f;
  Vector3 at;
  ASSERT_TRUE(CentreOnGroupPosition({&a, &b}, Vector3(0, 1, 0), at));
  // Mean (2, 0, 0); reach max(2 + 1, 2 + 3) = 5.
  EXPECT_FLOAT_EQ(at.x, 2.0f);
  // Twice the reach of 5 along -y, starting from y = 0.
  EXPECT_FLOAT_EQ(at.y, -10.0f);
  EXPECT_FLOAT_EQ(at.z, 0.0f);

  // One point-sized member: the viewer stands on it.
  Instance c;
  c.position = Vector3(1, 2, 3);
  ASSERT_TRUE(CentreOnGroupPosition({&c}, Vector3(0, 1, 0), at));
  EXPECT_EQ(at, Vector3(1, 2, 3));

  // With no members there is no mean. The function returns false and must leave the output alone,
  // so a caller may pass the live position.
  Vector3 untouched(7, 7, 7);
  EXPECT_FALSE(CentreOnGroupPosition({}, Vector3(0, 1, 0), untouched));
  EXPECT_EQ(untouched, Vector3(7, 7, 7));
}

// A leading blank and trailing text are accepted, as in "4abc", but at least one digit must be
// read. Infinity and NaN are refused even though they parse as numbers, and 1e999 is refused
// because it overflows to infinity.
TEST(ParseDialogNumberTest, Table) {
  struct Row {
    const char* text;
    bool ok;
    float value;
  };
  const Row rows[] = {
      {"12.5", true, 12.5f},  {" -3", true, -3.0f}, {"4abc", true, 4.0f},
      {"1e3", true, 1000.0f}, {"", false, 0},       {"abc", false, 0},
      {"inf", false, 0},      {"nan", false, 0},    {"1e999", false, 0},
  };
  for (const Row& r : rows) {
    // The value starts at -99, which no row expects, so the second check shows that a refused text
    // leaves the output unwritten.
    float v = -99.0f;
    EXPECT_EQ(ParseDialogNumber(r.text, v), r.ok) << r.text;
    EXPECT_EQ(v, r.ok ? r.value : -99.0f) << r.text;
  }
}

// --- Through the shell ------------------------------------------------------------

class JumpCommandsTest : public ShellTest {
 protected:
  // The selection, bookmarks, history, hooks and viewer are globals that outlive a test, so each
  // is put back to a known state here. The base SetUp runs first because the lines after it use
  // the platform and shell it prepares.
  void SetUp() override {
    ShellTest::SetUp();
    platform_.SetHasStatusBar(true);
    ResetLevelScene();
    SceneInstances().Clear();
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    LevelHooks() = LevelLoadHooks();
    TheBookmarks().Clear();
    ThePreviousSelections().Clear();
    ResetViewer();
    gShell.viewer.position = Vector3(0, 0, 0);  // yaw 0, pitch 0: forward is +y
    gShell.levelState = LevelState::Loaded;
    // This comes after the seams and hooks are reset, because it fills some of them in,
    // centreOnSelection among them. Installed earlier, it would be wiped by the assignments above.
    InstallBookmarkHooks();
  }

  // The history and the selection hold Instance pointers, so they are emptied before the scene's
  // instances are cleared. The base TearDown runs last, as the reverse of SetUp.
  void TearDown() override {
    ConsoleDestroy();
    TheBookmarks().Clear();
    ThePreviousSelections().Clear();
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    LevelHooks() = LevelLoadHooks();
    ResetLevelScene();
    SceneInstances().Clear();
    ResetViewer();
    ShellTest::TearDown();
  }

  // The new instance joins SceneInstances(), which is where jumps look names up. Only the three
  // fields that the jump and centring rules read are set.
  Instance* Add(const std::string& name, const Vector3& position, float radius) {
    Instance* i = NewInstance();
    i->name = name;
    i->position = position;
    i->sphereRadius = radius;
    return i;
  }

  // The press goes through WindowProc as a message instead of calling a handler directly, so the
  // dispatch from control id to handler is covered as well.
  void ConsoleButton(int id) {
    Message m;
    m.type = MsgType::ConsoleCommand;
    m.id = id;
    WindowProc(m);
  }

  // The console shows `selected`, all of it selected, and the button is
  // pressed.
  void Jump(const std::string& selected) {
    // The console is emptied first so that offset 0 is the start of the new text. Older output
    // would otherwise end up in the selected range.
    ConsoleClear();
    // The text is passed as an argument and not as the format, so a percent sign in a name would
    // be printed as it is.
    ConsolePrint("%s", selected.c_str());
    ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
    ASSERT_NE(console, nullptr);
    console->SetSelection(ctl::ConsoleText, 0, static_cast<int>(selected.size()));
    ConsoleButton(ctl::JumpToObject);
  }

  // The tolerance absorbs the rounding of a position worked out from the camera's forward vector.
  // Tests where the viewer must not move compare exactly instead.
  void ExpectViewerAt(const Vector3& v) {
    EXPECT_NEAR(gShell.viewer.position.x, v.x, 1e-4f);
    EXPECT_NEAR(gShell.viewer.position.y, v.y, 1e-4f);
    EXPECT_NEAR(gShell.viewer.position.z, v.z, 1e-4f);
  }
};

// Pitch and yaw are changed along with the position before the jump, so a bookmark that stored
// only the place would fail here.
TEST_F(JumpCommandsTest, ToggleAndNextThroughTheMenuRestorePositionAndFacing) {
  ASSERT_NE(gShell.hooks.commands.Find(cmd::NextBookmark), nullptr);
  EXPECT_FALSE(CommandEnabled(cmd::NextBookmark));
  gShell.viewer.position = Vector3(1, 2, 3);
  gShell.viewer.pitch = 20.0f;
  gShell.viewer.yaw = 135.0f;
  HandleCommand(cmd::ToggleBookmark);
  EXPECT_TRUE(CommandEnabled(cmd::NextBookmark));
  EXPECT_EQ(platform_.StatusText(), kSetBookmarkText);

  gShell.viewer.position = Vector3(50, 60, 70);
  gShell.viewer.pitch = -5.0f;
  gShell.viewer.yaw = 10.0f;
  // With a single bookmark stored, Next goes to that one and reports it with a status text of its
  // own.
  HandleCommand(cmd::NextBookmark);
  EXPECT_EQ(gShell.viewer.position, Vector3(1, 2, 3));
  EXPECT_EQ(gShell.viewer.pitch, 20.0f);
  EXPECT_EQ(gShell.viewer.yaw, 135.0f);
  EXPECT_EQ(platform_.StatusText(), kMovedToOnlyBookmarkText);

  // Standing on it again, Toggle removes it.
  HandleCommand(cmd::ToggleBookmark);
  EXPECT_FALSE(CommandEnabled(cmd::NextBookmark));
  EXPECT_EQ(platform_.StatusText(), kRemovedBookmarkText);
}

// The same F2 message is sent twice. Only the held state of Control differs: with it the key sets
// a bookmark, without it the key jumps to the next one.
TEST_F(JumpCommandsTest, F2AndCtrlF2ReachTheBookmarks) {
  gShell.viewer.position = Vector3(4, 4, 4);
  platform_.SetKeyHeld(vk::Control, true);
  Message down;
  down.type = MsgType::KeyDown;
  down.key = vk::F2;
  WindowProc(down);
  platform_.SetKeyHeld(vk::Control, false);
  ASSERT_EQ(TheBookmarks().Count(), 1u);
  gShell.viewer.position = Vector3(0, 0, 0);
  WindowProc(down);
  EXPECT_EQ(gShell.viewer.position, Vector3(4, 4, 4));
}

// Both commands are tried without a level. For Next a bookmark is first stored while the level
// counts as loaded, so it is the level state, not an empty list, that stops the jump.
TEST_F(JumpCommandsTest, BookmarksNeedALoadedLevel) {
  gShell.levelState = LevelState::NoLevel;
  HandleCommand(cmd::ToggleBookmark);
  EXPECT_TRUE(TheBookmarks().Empty());
  gShell.levelState = LevelState::Loaded;
  HandleCommand(cmd::ToggleBookmark);
  gShell.levelState = LevelState::NoLevel;
  // The viewer is moved off the bookmark, otherwise a jump that wrongly took place could not be
  // seen.
  gShell.viewer.position = Vector3(9, 9, 9);
  HandleCommand(cmd::NextBookmark);
  EXPECT_EQ(gShell.viewer.position, Vector3(9, 9, 9));
}

TEST_F(JumpCommandsTest, CloseLevelEmptiesBookmarksAndJumpHistory) {
  Instance* a = Add("A", Vector3(0, 10, 0), 1.0f);
  Add("B", Vector3(0, 20, 0), 1.0f);
  TheSelection().SelectOnly(a);
  // Jumping from A to B pushes A, which gives the history the one entry that closing must remove.
  Jump("B");
  ASSERT_EQ(ThePreviousSelections().Size(), 1u);
  HandleCommand(cmd::ToggleBookmark);
  ASSERT_FALSE(TheBookmarks().Empty());
  ASSERT_TRUE(CloseLevel());
  EXPECT_TRUE(TheBookmarks().Empty());
  EXPECT_EQ(TheBookmarks().Index(), 0);
  EXPECT_TRUE(ThePreviousSelections().Empty());
}

// Two separate routes must empty the history, since its pointers belong to the level going away:
// releasing the document's level and the observers' notice that a load is starting.
TEST_F(JumpCommandsTest, ReleasingTheLevelOrStartingALoadEmptiesTheJumpHistory) {
  Instance* a = Add("A", Vector3(0, 10, 0), 1.0f);
  ThePreviousSelections().Push(a);
  ASSERT_NE(gShell.document, nullptr);
  gShell.document->ReleaseLevel();
  EXPECT_TRUE(ThePreviousSelections().Empty());
  ThePreviousSelections().Push(a);
  ASSERT_TRUE(LevelHasOtherSubscribers());
  // The notice is sent by hand, so the subscription is tested without any level files.
  Level().observers.Notify(&LevelObserver::levelLoadStarting);
  EXPECT_TRUE(ThePreviousSelections().Empty());
}

// The fields open with the current position to two decimals, so 1.234 shows as 1.23. The typed
// "3e1" shows that exponents are read, giving z = 30. Pitch and yaw are set beforehand to show
// that the command leaves the facing alone.
TEST_F(JumpCommandsTest, GotoLocationFillsTheDialogAndMovesTheViewerOnOk) {
  gShell.viewer.position = Vector3(1.234f, -5.0f, 100.0f);
  gShell.viewer.pitch = 12.0f;
  gShell.viewer.yaw = 34.0f;
  platform_.ScriptDialog(res::PositionDialog, [](ScriptedDialog& d) {
    d.Type(ctl::PositionX, "10.5");
    d.Type(ctl::PositionY, "-20");
    d.Type(ctl::PositionZ, "3e1");
    return IdOk;
  });
  HandleCommand(cmd::GotoLocation);
  const ModalDialogRecord* dlg = platform_.LastModalDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->templateId, res::PositionDialog);
  EXPECT_EQ(dlg->caption, kViewerPositionCaption);
  EXPECT_EQ(dlg->InitialState(ctl::PositionX).text, "1.23");
  EXPECT_EQ(dlg->InitialState(ctl::PositionY).text, "-5.00");
  EXPECT_EQ(dlg->InitialState(ctl::PositionZ).text, "100.00");
  EXPECT_EQ(dlg->result, IdOk);
  EXPECT_EQ(gShell.viewer.position, Vector3(10.5f, -20.0f, 30.0f));
  EXPECT_EQ(gShell.viewer.pitch, 12.0f);
  EXPECT_EQ(gShell.viewer.yaw, 34.0f);
}

// Only Y is overwritten; X and Z keep the valid numbers the dialog opened with, so one bad field
// is enough to refuse the whole input.
TEST_F(JumpCommandsTest, GotoLocationRefusesFieldsThatAreNotNumbers) {
  const char* bad[] = {"", "north", "inf", "nan"};
  for (const char* text : bad) {
    gShell.viewer.position = Vector3(1, 2, 3);
    bool stayedOpen = false;
    platform_.ScriptDialog(res::PositionDialog, [&](ScriptedDialog& d) {
      d.Type(ctl::PositionY, text);
      // OK is pressed inside the script so that the refusal can be observed while the dialog is
      // still up. The script then returns IdCancel, as the dialog would not end otherwise, and the
      // command reports false.
      d.Press(IdOk);
      stayedOpen = !d.Ended();
      return IdCancel;
    });
    // Message boxes pile up over the loop, so each pass compares against the count taken just
    // before the command.
    const size_t boxes = platform_.MessageBoxes().size();
    EXPECT_FALSE(GotoLocationCommand()) << text;
    EXPECT_TRUE(stayedOpen) << text;
    ASSERT_EQ(platform_.MessageBoxes().size(), boxes + 1) << text;
    EXPECT_EQ(platform_.LastMessageBox()->text, kNumericValuesText);
    EXPECT_EQ(platform_.LastMessageBox()->title, kNumericValuesCaption);
    EXPECT_EQ(gShell.viewer.position, Vector3(1, 2, 3)) << text;
  }
}

TEST_F(JumpCommandsTest, GotoLocationCancelledLeavesTheViewer) {
  gShell.viewer.position = Vector3(1, 2, 3);
  platform_.ScriptDialog(res::PositionDialog, [](ScriptedDialog& d) {
    d.Type(ctl::PositionX, "99");
    return IdCancel;
  });
  HandleCommand(cmd::GotoLocation);
  EXPECT_EQ(gShell.viewer.position, Vector3(1, 2, 3));
}

// Three radii would be 0.03, so the floor of 0.2 applies. The pitch of 7 tilts the view off the
// axis, which shows that the viewer backs off along the camera's real direction and not simply
// along y.
TEST_F(JumpCommandsTest, CentreOnPrimaryStopsJustInFrontOfATinyObject) {
  Instance* pebble = Add("pebble", Vector3(5, 50, 2), 0.01f);
  TheSelection().SelectOnly(pebble);
  gShell.viewer.pitch = 7.0f;
  HandleCommand(cmd::CenterOnPrimary);
  // Reading the basis after the command is fine because centring moves the viewer without turning
  // it; the pitch check below confirms that.
  const Vector3 forward = CameraBasis().forward;
  ExpectViewerAt(Vector3(5, 50, 2) - forward * 0.2f);
  EXPECT_NEAR(Distance(gShell.viewer.position, pebble->position), 0.2f, 1e-5f);
  EXPECT_EQ(gShell.viewer.pitch, 7.0f);
}

TEST_F(JumpCommandsTest, CentringWithoutASelectionDoesNothing) {
  gShell.viewer.position = Vector3(3, 3, 3);
  HandleCommand(cmd::CenterOnPrimary);
  HandleCommand(cmd::CenterOnSelection);
  EXPECT_EQ(gShell.viewer.position, Vector3(3, 3, 3));
}

// Centring on a alone would end at x = 0 and on b alone at x = 6, so x = 3 proves that both
// members count.
TEST_F(JumpCommandsTest, CentreOnSelectionSeesEveryMember) {
  Instance* a = Add("a", Vector3(0, 10, 0), 1.0f);
  Instance* b = Add("b", Vector3(6, 10, 0), 1.0f);
  TheSelection().SelectOnly(a);
  TheSelection().AddToSelection(b, false);
  HandleCommand(cmd::CenterOnSelection);
  // Mean (3, 10, 0), reach 3 + 1: eight units back along +y.
  ExpectViewerAt(Vector3(3, 2, 0));
}

// The radius tells the two rules apart: the group rule backs off 2 x 2 = 4 from y = 10 and ends at
// 6, while the single object rule would back off 3 x 2 and end at 4.
TEST_F(JumpCommandsTest, SelectSubobjectsCentresThroughTheSelectionSeam) {
  ASSERT_TRUE(TheSelectionSeams().centreOnSelection);
  Instance* a = Add("a", Vector3(0, 10, 0), 2.0f);
  TheSelection().SelectOnly(a);
  TheSelectionSeams().centreOnSelection();
  ExpectViewerAt(Vector3(0, 6, 0));
}

// The rock is added first, so a lookup that simply took the first instance would fail. The jump
// replaces the selection, centres with the single object rule and hands the focus back to the main
// window.
TEST_F(JumpCommandsTest, JumpToObjectSelectsByNameRegardlessOfCaseAndCentres) {
  Add("Rock-07", Vector3(0, 5, 0), 1.0f);
  Instance* tree = Add("Tree-01", Vector3(20, 30, 0), 2.0f);
  Jump("tree-01");
  EXPECT_EQ(TheSelection().primary, tree);
  EXPECT_EQ(TheSelection().Count(), 1u);
  ExpectViewerAt(Vector3(20, 24, 0));  // 3 x 2 back along +y
  EXPECT_EQ(platform_.MainWindowFocusCount(), 1);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  // Nothing was selected before, so there is nothing to go back to.
  EXPECT_TRUE(ThePreviousSelections().Empty());
}

// Trimming a whole listing line removes just the outer quotes and leaves Tree-01" instance of
// "tree, which matches no object. A failed jump shows a box and still returns the focus, but
// touches neither the selection nor the viewer.
TEST_F(JumpCommandsTest, AWholeListingLineFindsNothingButTheQuotedNameDoes) {
  Instance* tree = Add("Tree-01", Vector3(20, 30, 0), 2.0f);
  gShell.viewer.position = Vector3(1, 1, 1);
  Jump("\"Tree-01\" instance of \"tree\"");
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.LastMessageBox()->text, kObjectNotFoundText);
  EXPECT_EQ(platform_.LastMessageBox()->title, "QuorEd");
  EXPECT_EQ(platform_.MainWindowFocusCount(), 1);
  EXPECT_EQ(TheSelection().primary, nullptr);
  EXPECT_EQ(gShell.viewer.position, Vector3(1, 1, 1));

  Jump("\"Tree-01\"");
  EXPECT_EQ(TheSelection().primary, tree);
  // The count is still the one box from the failed jump, so the second jump raised none.
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

// Blanks and quotes trim down to an empty name, which would equal the unnamed instance's name if
// empty names were compared at all.
TEST_F(JumpCommandsTest, EmptySelectionTextIsNotFound) {
  Add("", Vector3(0, 0, 0), 1.0f);  // an unnamed instance is never a match
  Jump("  \"\"  ");
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.LastMessageBox()->text, kObjectNotFoundText);
  EXPECT_EQ(TheSelection().primary, nullptr);
}

// The two jumps push A, then B. Going back takes the newest entry first: B at 20 - 3 = 17, then A
// at 10 - 3 = 7. Going back does not push the object being left, or the third press would find C
// or B again.
TEST_F(JumpCommandsTest, JumpToPreviousWalksBackThroughTheJumps) {
  Instance* a = Add("A", Vector3(0, 10, 0), 1.0f);
  Instance* b = Add("B", Vector3(0, 20, 0), 1.0f);
  Instance* c = Add("C", Vector3(0, 30, 0), 1.0f);
  TheSelection().SelectOnly(a);
  Jump("B");
  Jump("C");
  ASSERT_EQ(TheSelection().primary, c);

  ConsoleButton(ctl::JumpToPrevious);
  EXPECT_EQ(TheSelection().primary, b);
  ExpectViewerAt(Vector3(0, 17, 0));
  ConsoleButton(ctl::JumpToPrevious);
  EXPECT_EQ(TheSelection().primary, a);
  ExpectViewerAt(Vector3(0, 7, 0));
  // Nothing left: the selection stays, the focus still goes back.
  const int focusBefore = platform_.MainWindowFocusCount();
  ConsoleButton(ctl::JumpToPrevious);
  EXPECT_EQ(TheSelection().primary, a);
  EXPECT_EQ(platform_.MainWindowFocusCount(), focusBefore + 1);
}

// B is the newest entry but has left the scene, so one press passes over it and lands on A. Both
// entries are used up by that press, which leaves the history empty.
TEST_F(JumpCommandsTest, JumpToPreviousSkipsInstancesThatNoLongerExist) {
  Instance* a = Add("A", Vector3(0, 10, 0), 1.0f);
  Add("B", Vector3(0, 20, 0), 1.0f);
  Instance* c = Add("C", Vector3(0, 30, 0), 1.0f);
  TheSelection().SelectOnly(a);
  Jump("B");
  Jump("C");  // history: A, B
  // B goes without the history being told.
  const long bIndex = SceneInstances().IndexOf(FindInstanceNoCase(SceneInstances(), "B"));
  ASSERT_GE(bIndex, 0);
  ASSERT_TRUE(SceneInstances().RemoveAt(static_cast<size_t>(bIndex)));
  ConsoleButton(ctl::JumpToPrevious);
  EXPECT_EQ(TheSelection().primary, a);
  EXPECT_TRUE(ThePreviousSelections().Empty());
  (void)c;
}

// The offsets are looked up in the control's own text, not in the printed string, because a
// selection counts the characters the control holds. The 7 is the length of Tree-01.
TEST_F(JumpCommandsTest, TheConsoleSelectionIsWhatTheJumpReads) {
  Instance* tree = Add("Tree-01", Vector3(0, 9, 0), 1.0f);
  ConsolePrint("Selected 2 instances:\n\n\"Tree-01\" instance of \"tree\"");
  ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(console, nullptr);
  const std::string text = console->State(ctl::ConsoleText).text;
  const int start = static_cast<int>(text.find("Tree-01"));
  console->SetSelection(ctl::ConsoleText, start, start + 7);
  ConsoleButton(ctl::JumpToObject);
  EXPECT_EQ(TheSelection().primary, tree);
}

// Menu items are refreshed by InitMenuState, so it has to run after each change before the enabled
// state is read.
TEST_F(JumpCommandsTest, NextBookmarkIsGreyedWhileThereAreNoBookmarks) {
  InitMenuState();
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::NextBookmark));
  HandleCommand(cmd::ToggleBookmark);
  InitMenuState();
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::NextBookmark));
  HandleCommand(cmd::ToggleBookmark);  // same place: removed again
  InitMenuState();
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::NextBookmark));
}

TEST_F(JumpCommandsTest, OtherCommandsAndButtonsReachTheirOwnHandlers) {
  std::vector<int> commands, buttons;
  // Fresh hooks drop what SetUp installed, which lets the test choose the order: a foreign button
  // first, then the bookmarks. Installing must add to the tables and not replace them.
  gShell.hooks = ShellHooks();
  // Another part's button, added before the bookmarks' own.
  gShell.hooks.consoleButtons.Add(ctl::UpdateValues, [&] { buttons.push_back(ctl::UpdateValues); });
  InstallBookmarkHooks();
  // Warp ends up in the record while ToggleBookmark does not, since the bookmarks' installed
  // handler takes it.
  RecordCommandsWithoutRows(commands);
  HandleCommand(cmd::Warp);
  HandleCommand(cmd::ToggleBookmark);
  ConsoleButton(ctl::UpdateValues);
  // With an empty history this press changes nothing, and it must not reach the other part's
  // button handler either.
  ConsoleButton(ctl::JumpToPrevious);
  EXPECT_EQ(commands, std::vector<int>{cmd::Warp});
  EXPECT_EQ(buttons, std::vector<int>{ctl::UpdateValues});
  EXPECT_EQ(TheBookmarks().Count(), 1u);
}

}  // namespace
}  // namespace qe
