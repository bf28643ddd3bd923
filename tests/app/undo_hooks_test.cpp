// Undo and redo wired into the shell: the menu commands and their keys, the
// menu's greyed items and status-bar labels, the history's clearing from the
// auto-move toggle and Close Level, and the shell's modified flag. Other
// parts' commands and hooks installed before keep working.
#include "app/undo_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/level_commands.h"
#include "app/menu_state.h"
#include "app/shell.h"
#include "base/log.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

// Checks how InstallUndoHooks joins the undo history to menu commands, keys, status texts and
// level events. Most tests build history with CommittedMove, and PendingMove leaves a drag open to
// see who commits it. The install keeps handlers that were there before, so a test sets its own
// hook first and installs afterwards. The undo stack, edit state, selection and seams are global
// and are reset around each test.
class UndoHooksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform_.SetHasStatusBar(true);
    SceneInstances().Clear();
    TheSelection().Clear();
    // The install keeps a seam that is already set, so one left from another test would stop it
    // from adding its own.
    TheSelectionSeams() = SelectionSeams();
    // Unbinds the history from any flag; the install binds it to the shell's.
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
  }

  void TearDown() override {
    // Ends the status hint these tests leave, so the next test starts
    // without one.
    ShowStatus(nullptr);
    ResetEditState();
    BindLevelModifiedFlag(nullptr);
    TheSelection().Clear();
    SceneInstances().Clear();
    TheSelectionSeams() = SelectionSeams();
    ShellTest::TearDown();
  }

  // One selected instance "Crate" moved by a committed drag.
  Instance* CommittedMove() {
    mesh_.name = "crate.model";
    Instance* i = NewInstance();
    i->name = "Crate";
    i->mesh = &mesh_;
    i->position = Vector3(1, 2, 3);
    TheSelection().Clear();
    TheSelection().Insert(i);
    TheSelection().primary = i;
    // Moves the crate from (1, 2, 3) to (5, 2, 3); the tests check for these two positions after
    // undo and redo.
    PendingMove(i, Vector3(4, 0, 0));
    // Leaving the drag mode with a commit turns the pending offset into one history entry.
    SetEditMode(EditMode::Idle, true);
    return i;
  }

  // Does by hand what a drag step does: moves the instance and adds the same offset to the pending
  // edit. The two must match, or Undo would not return to the start. Repeated calls stay in one
  // drag and add up.
  void PendingMove(Instance* i, const Vector3& d) {
    SetEditMode(EditMode::DragMove, true);
    i->TranslateBy(d);
    AddPendingOffset(d);
  }

  // Shared by the instances through a raw pointer; it outlives them, since TearDown clears the
  // scene before the fixture is destroyed.
  Mesh mesh_;
};

TEST_F(UndoHooksTest, UndoAndRedoCommandsReachTheHistoryOthersGoOn) {
  std::vector<int> earlier;
  InstallUndoHooks();
  // Comes after the install, so Undo and Redo already have rows and are not recorded.
  RecordCommandsWithoutRows(earlier);
  Instance* crate = CommittedMove();

  HandleCommand(cmd::Undo);
  EXPECT_EQ(crate->position, Vector3(1, 2, 3));
  EXPECT_EQ(platform_.StatusText(), "Undo Move of 'Crate'");
  HandleCommand(cmd::Redo);
  EXPECT_EQ(crate->position, Vector3(5, 2, 3));
  EXPECT_EQ(platform_.StatusText(), "Redo Move of 'Crate'");
  // The one undone step is already redone, so this changes the status text and nothing else.
  HandleCommand(cmd::Redo);
  EXPECT_EQ(platform_.StatusText(), "Nothing (more) to redo");

  // The transform hooks are not installed in this test, so Warp has no row and goes to the
  // recorder like Clone.
  HandleCommand(cmd::Warp);
  HandleCommand(cmd::Clone);
  EXPECT_EQ(earlier, (std::vector<int>{cmd::Warp, cmd::Clone}));
}

TEST_F(UndoHooksTest, CtrlZCtrlYAndCtrlShiftZ) {
  InstallUndoHooks();
  Instance* crate = CommittedMove();
  platform_.SetKeyHeld(vk::Control, true);
  OnKeyDown('Z');
  EXPECT_EQ(crate->position, Vector3(1, 2, 3));
  OnKeyDown('Y');
  EXPECT_EQ(crate->position, Vector3(5, 2, 3));
  // Undoes again, to give Ctrl+Shift+Z below a step to redo. With Shift held the same key redoes.
  OnKeyDown('Z');
  platform_.SetKeyHeld(vk::Shift, true);
  OnKeyDown('Z');
  EXPECT_EQ(crate->position, Vector3(5, 2, 3));
  platform_.ReleaseAllKeys();
}

TEST_F(UndoHooksTest, MenuGreysUndoAndRedoAndNamesTheNextSteps) {
  InstallUndoHooks();
  InitMenuState();
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Undo));
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Redo));
  // Highlighting the greyed Undo shows the blank help text.
  MenuSelectHelp(cmd::Undo, mf::Grayed);
  EXPECT_EQ(platform_.StatusSimpleText(), " ");

  CommittedMove();
  // The greying is worked out when the menu opens, so InitMenuState is repeated after each change
  // to the history.
  InitMenuState();
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::Undo));
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Redo));
  MenuSelectHelp(cmd::Undo, 0);
  EXPECT_TRUE(platform_.StatusSimple());
  EXPECT_EQ(platform_.StatusSimpleText(), "Undo Move of 'Crate'");

  HandleCommand(cmd::Undo);
  InitMenuState();
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Undo));
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::Redo));
  MenuSelectHelp(cmd::Redo, 0);
  EXPECT_EQ(platform_.StatusSimpleText(), "Redo Move of 'Crate'");
}

TEST_F(UndoHooksTest, OpeningTheMenuCommitsAPendingDrag) {
  InstallUndoHooks();
  Instance* crate = CommittedMove();
  PendingMove(crate, Vector3(0, 1, 0));
  PendingMove(crate, Vector3(0, 1, 0));
  InitMenuState();
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
  // The committed move plus one entry for both pending steps.
  EXPECT_EQ(TheUndoStack().Size(), 2u);
  MenuSelectHelp(cmd::Undo, 0);
  EXPECT_EQ(platform_.StatusSimpleText(), "Undo Move of 'Crate'");
  // Takes back both steps at once, from (5, 4, 3) to (5, 2, 3).
  HandleCommand(cmd::Undo);
  EXPECT_EQ(crate->position, Vector3(5, 2, 3));
}

TEST_F(UndoHooksTest, EditsMarkTheShellsModifiedFlag) {
  InstallUndoHooks();
  EXPECT_FALSE(gShell.levelModified);
  // Entering this mode marks the level as modified though no instance changed.
  SetEditMode(EditMode::Select, false);  // a click in empty space
  EXPECT_TRUE(gShell.levelModified);
  // The edit side and the shell read the same bound flag, so they must agree.
  EXPECT_TRUE(LevelModified());
}

TEST_F(UndoHooksTest, ClearHistoryHookKeepsTheEarlierOne) {
  int earlierCalls = 0;
  // Set before the install, which has to call it after clearing the history instead of replacing
  // it.
  LevelHooks().historyCleared = [&] {
    // The history is already gone when the earlier handler runs.
    EXPECT_EQ(TheUndoStack().Size(), 0u);
    ++earlierCalls;
  };
  InstallUndoHooks();
  CommittedMove();
  // Queued ahead, because the command asks its question and waits for the answer inside the call.
  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::AutoMoveSubobjects);  // "this action will commit all undoable actions"
  EXPECT_EQ(earlierCalls, 1);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  HandleCommand(cmd::Undo);
  EXPECT_EQ(platform_.StatusText(), "Nothing (more) to undo");
}

TEST_F(UndoHooksTest, AnsweringNoToTheAutoMoveQuestionKeepsTheHistory) {
  InstallUndoHooks();
  CommittedMove();
  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::AutoMoveSubobjects);
  // The entry from CommittedMove is still there, so the clearing depends on the answer.
  EXPECT_EQ(TheUndoStack().Size(), 1u);
}

TEST_F(UndoHooksTest, CloseLevelCommitsThenClearsTheHistoryBeforeTheEditState) {
  std::vector<std::string> order;
  // Notes what the edit state and history look like when the level's edit state is about to be
  // cleared. A drag still open would be noted as pending.
  LevelHooks().editStateClearing = [&] {
    order.push_back(TheEditState().mode == EditMode::Idle ? "idle" : "pending");
    order.push_back(TheUndoStack().Size() == 0 ? "no history" : "history");
    TheSelection().SelectOnly(nullptr);
  };
  InstallUndoHooks();
  Start();
  Instance* crate = CommittedMove();
  // Leaves a drag open on top of a committed one, so the close has both something to commit and a
  // history to clear.
  PendingMove(crate, Vector3(0, 0, 1));
  // No level was really loaded; the state and the modified flag are set by hand so that closing
  // asks about saving.
  gShell.levelState = LevelState::Loaded;
  gShell.levelModified = true;
  platform_.AnswerMessageBox(IdNo);  // do not save
  EXPECT_TRUE(CloseLevel());
  EXPECT_EQ(order, (std::vector<std::string>{"idle", "no history"}));
  EXPECT_FALSE(gShell.levelModified);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
}

TEST_F(UndoHooksTest, SelectionCommitsThroughTheSelectMode) {
  InstallUndoHooks();
  ASSERT_TRUE(static_cast<bool>(TheSelectionSeams().enterSelectMode));
  Instance* crate = CommittedMove();
  PendingMove(crate, Vector3(0, 0, 1));
  TheSelection().SelectOnlyCommitted(nullptr);  // a jump commits the drag
  EXPECT_EQ(TheEditState().mode, EditMode::Select);
  // The earlier move and the pending one. The commit went through the select mode, so the mode
  // ends as Select and not Idle.
  EXPECT_EQ(TheUndoStack().Size(), 2u);

  // A seam someone installed before is kept.
  static int calls;
  // The counter is static so that the lambda needs no capture, and it is zeroed here because it
  // would keep its value if the test ran again.
  calls = 0;
  TheSelectionSeams().enterSelectMode = [](bool) { ++calls; };
  // A second install finds the seam taken and leaves it, so the selection change reaches the
  // counter once.
  InstallUndoHooks();
  TheSelection().SelectOnlyCommitted(nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qe
