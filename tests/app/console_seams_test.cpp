// The editor's and the jump commands' access to the console window, as the
// hook installers connect it.
#include <gtest/gtest.h>

#include "app/bookmark_hooks.h"
#include "app/jump_commands.h"
#include "app/shell.h"
#include "app/value_hooks.h"
#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/selection.h"
#include "edit/value_editor.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_edit.h"
#include "support/current_level.h"

namespace qe {
namespace {

// The scripted platform is a member, so it exists before SetUp runs and is still there when
// TearDown destroys the console.
class ConsoleSeamsTest : public ::testing::Test {
 protected:
  // The hooks are replaced before the two installers run, so no row from an earlier test stays
  // connected.
  void SetUp() override {
    ResetShellState();
    gShell.hooks = ShellHooks{};
    InstallBookmarkHooks();
    InstallValueHooks();
  }
  void TearDown() override {
    ConsoleDestroy();
    gShell.hooks = ShellHooks{};
    ResetShellState();
  }
  ScriptedPlatform platform_;
};

TEST_F(ConsoleSeamsTest, WithoutAConsoleNothingIsReadOrCreated) {
  EXPECT_EQ(ConsoleSelection(), "");
  EXPECT_EQ(ReadConsoleText(), "");
  // The selection and the caption call must do nothing without a console; the checks below would
  // fail if either created one.
  SelectConsoleText(0, 3);
  SetUpdateButtonCaption("Update Values");
  EXPECT_FALSE(ConsoleOpen());
  EXPECT_EQ(platform_.ModelessCreated(res::ConsoleDialog), 0);
}

TEST_F(ConsoleSeamsTest, JumpReadsTheSelectedTextAndFocusesTheView) {
  ConsolePrint("Object 'tree-01' near 'rock-02'");
  ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(console, nullptr);
  // Offsets count from 0 and the end is exclusive: "Object '" fills 0 to 7, so tree-01 is 8 to 14.
  console->SetSelection(kConsoleEditId, 8, 15);
  EXPECT_EQ(ConsoleSelection(), "tree-01");
  // Part of a name, or the caret in one, stands for the whole name.
  console->SetSelection(kConsoleEditId, 8, 12);
  EXPECT_EQ(ConsoleSelection(), "tree-01");
  // Offset 26 is a bare caret before the k of rock-02, which spans 23 to 29.
  console->SetSelection(kConsoleEditId, 26, 26);
  EXPECT_EQ(ConsoleSelection(), "rock-02");
  console->SetSelection(kConsoleEditId, 7, 7);  // between a blank and a quote
  EXPECT_EQ(ConsoleSelection(), "");
  // The printed line has 31 characters, so this range lies wholly past it and must give an empty
  // string.
  console->SetSelection(kConsoleEditId, 400, 410);
  EXPECT_EQ(ConsoleSelection(), "");
  const int before = platform_.MainWindowFocusCount();
  Plat().FocusMainWindow();
  EXPECT_EQ(platform_.MainWindowFocusCount(), before + 1);
}

TEST_F(ConsoleSeamsTest, JumpTakesTheWholeNameADoubleClickStartedOn) {
  // Both names exist in the scene. The selection made below is exactly "cottage19", nine
  // characters, so a jump that took it literally would land on the other instance.
  Instance* copy = SceneInstances().NewInstance();
  copy->name = "cottage19-03";
  Instance* main = SceneInstances().NewInstance();
  main->name = "cottage19";
  ConsolePrint("\"cottage19-03\" instance of \"cottage19\"");
  ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(console, nullptr);
  const int start = static_cast<int>(console->GetText(kConsoleEditId).find("cottage19-03"));
  // A double click stops at the dash.
  console->SetSelection(kConsoleEditId, start, start + 9);
  JumpToObject();
  EXPECT_EQ(TheSelection().primary, copy);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  // The selection's primary points at an instance, so it is cleared before the scene's instances
  // are.
  TheSelection().Clear();
  ThePreviousSelections().Clear();
  SceneInstances().Clear();
}

TEST_F(ConsoleSeamsTest, TheValueEditorWorksOnTheConsoleControls) {
  ConsolePrint("GROUP Root\n{\n}\n");
  ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(console, nullptr);
  // The edit control holds each line feed as a carriage return and line feed pair.
  EXPECT_EQ(ReadConsoleText(), "GROUP Root\r\n{\r\n}\r\n");
  SelectConsoleText(3, 7);
  int start = -1;
  int end = -1;
  console->GetSelection(kConsoleEditId, start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 7);
  SetUpdateButtonCaption("Add New Values");
  EXPECT_EQ(console->GetText(ctl::UpdateValues), "Add New Values");
}

}  // namespace
}  // namespace qe
