// The command table as the editor wires it: every item of the menu resource
// has a row, each row's help is the resource's text, and the rows' enabled
// and checked states with no level, with a level and with a selection. Also
// the tables' own rules: one row per id, mouse handlers in stage order.
#include <stdlib.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bookmark_hooks.h"
#include "app/camera_hooks.h"
#include "app/commands.h"
#include "app/create_hooks.h"
#include "app/export_hooks.h"
#include "app/frame.h"
#include "app/level_commands.h"
#include "app/menu_state.h"
#include "app/select_hooks.h"
#include "app/terrain_hooks.h"
#include "app/transform_hooks.h"
#include "app/undo_hooks.h"
#include "app/value_hooks.h"
#include "app/wiring.h"
#include "demo/demo_level.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// Menu items that no row handles in the wired editor (none today); an item
// listed here is greyed whenever the menu opens.
const std::set<int> kKnowinglyUnhandled = {};

// Gives an empty list when the menu resource is missing. Loops over it would then check nothing,
// so EveryMenuItemHasARowOrIsKnowinglyUnhandled asserts that it is not empty.
std::vector<int> MenuIds() {
  std::vector<int> ids;
  const MenuResource* menu = FindMenuResource(res::MainMenu);
  if (!menu) return ids;
  for (const MenuEntry* item : MenuItems(*menu)) ids.push_back(item->id);
  return ids;
}

// Resets the level hooks, models, scene, edit state and load options before and after each test,
// so that no test sees what another left. It installs no editor hooks: a test that needs the full
// tables calls InstallEditorHooks itself, and the others start from what the shell brings.
class CommandTableTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    // oldPrefix_ stays empty when the variable was not set, so TearDown can tell unset from set to
    // an empty value.
    if (const char* prefix = getenv("WINEPREFIX")) oldPrefix_ = prefix;
    setenv("WINEPREFIX", Path("no-prefix").c_str(), 1);  // no game registry
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
  }
  void TearDown() override {
    gShell.document->ReleaseLevel();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
    if (oldPrefix_)
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    else
      unsetenv("WINEPREFIX");
    ShellTest::TearDown();
  }

  // The demo level through File > Load Level, with its non-visible objects.
  void LoadDemo() {
    DemoOptions options;
    options.objects = 20;
    options.models = 3;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(Path("level"), options, demo_, &error)) << error;
    // The file answer and the dialog script are in place before the command is sent, because the
    // load asks for them while it runs.
    platform_.AnswerOpenFile(demo_.swpPath);
    platform_.ScriptDialog(108, [](ScriptedDialog& d) {
      d.ClickCheck(ctl::LoadAllInstances, true);
      return IdOk;
    });
    HandleCommand(cmd::LoadLevel);
    // The Loaded state is expected only after three frames, so a load that came to need more would
    // fail here.
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
  }

  DemoManifest demo_;
  std::optional<std::string> oldPrefix_;
};

TEST_F(CommandTableTest, EveryMenuItemHasARowOrIsKnowinglyUnhandled) {
  InstallEditorHooks();
  const std::vector<int> ids = MenuIds();
  ASSERT_FALSE(ids.empty());
  for (int id : ids) {
    SCOPED_TRACE(id);
    const bool hasRow = gShell.hooks.commands.Find(id) != nullptr;
    // An exclusive or: an item must have a row or be listed, but not both. While the set is empty
    // every menu item needs a row, and a listed item that gains one fails until it is taken off
    // the list.
    EXPECT_NE(hasRow, kKnowinglyUnhandled.count(id) != 0);
  }
  // And no row for a command the menu does not have.
  for (const auto& row : gShell.hooks.commands.Rows())
    EXPECT_NE(std::find(ids.begin(), ids.end(), row.first), ids.end()) << row.first;
}

TEST_F(CommandTableTest, TheWiredEditorAddsEveryRowAndHandlerOnce) {
  InstallEditorHooks();
  EXPECT_TRUE(gShell.hooks.commands.Duplicates().empty());
  EXPECT_TRUE(gShell.hooks.keys.Duplicates().empty());
  EXPECT_TRUE(gShell.hooks.mouse.Duplicates().empty());
  EXPECT_TRUE(gShell.hooks.consoleButtons.Duplicates().empty());
  // A set drops repeats and order, so the Duplicates checks above are what catch a key or button
  // added twice. The expected sets are exact: a new key or button handler has to be added here
  // too.
  std::set<int> keys;
  for (const auto& k : gShell.hooks.keys.All()) keys.insert(k.first);
  EXPECT_EQ(keys, (std::set<int>{'B', 'U', 'V', vk::Add, vk::Subtract}));
  std::set<int> buttons;
  for (const auto& b : gShell.hooks.consoleButtons.All()) buttons.insert(b.first);
  EXPECT_EQ(buttons, (std::set<int>{ctl::UpdateValues, ctl::JumpToObject, ctl::JumpToPrevious}));
  std::vector<int> stages;
  for (const auto& m : gShell.hooks.mouse.All()) stages.push_back(m.first);
  EXPECT_EQ(stages, (std::vector<int>{kMouseSelection, kMouseCamera}));
}

TEST_F(CommandTableTest, InstallingAHookSetTwiceIsCaught) {
  InstallUndoHooks();
  EXPECT_TRUE(gShell.hooks.commands.Duplicates().empty());
  InstallUndoHooks();
  // The refused ids are listed in the order the second installation tried them.
  EXPECT_EQ(gShell.hooks.commands.Duplicates(), (std::vector<int>{cmd::Undo, cmd::Redo}));
  InstallCameraHooks();
  InstallCameraHooks();
  EXPECT_EQ(gShell.hooks.keys.Duplicates(), std::vector<int>{'U'});
  EXPECT_EQ(gShell.hooks.mouse.Duplicates(), std::vector<int>{kMouseCamera});
}

TEST_F(CommandTableTest, ASecondRowForAnIdIsRefusedAndTheFirstKept) {
  int first = 0, second = 0;
  // This test installs no hook set, yet Fog is refused because the shell already has a row for it.
  EXPECT_FALSE(gShell.hooks.commands.Add(Command(cmd::Fog, [&] { ++second; })));  // the shell's
  EXPECT_TRUE(gShell.hooks.commands.Add(Command(cmd::Clone, [&] { ++first; })));
  EXPECT_FALSE(gShell.hooks.commands.Add(Command(cmd::Clone, [&] { ++second; })));
  EXPECT_EQ(gShell.hooks.commands.Duplicates(), (std::vector<int>{cmd::Fog, cmd::Clone}));
  // Fog toggles a flag, so a changed flag together with second still at 0 shows that the shell's
  // row ran and not the refused one.
  const bool fog = gShell.options.Fog;
  EXPECT_TRUE(RunCommand(cmd::Clone));
  EXPECT_TRUE(RunCommand(cmd::Fog));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_NE(gShell.options.Fog, fog);

  // The same rule on a bare table, outside the shell. first already stands at 1 from Clone, so the
  // kept handler brings it to 2.
  HandlerTable<void()> table;
  EXPECT_TRUE(table.Add(3, [&] { ++first; }));
  EXPECT_FALSE(table.Add(3, [&] { ++second; }));
  ASSERT_NE(table.Find(3), nullptr);
  (*table.Find(3))();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(table.Find(4), nullptr);
}

TEST_F(CommandTableTest, ACommandWithoutRowIsNotRunAndIsGreyed) {
  Start();
  EXPECT_FALSE(RunCommand(cmd::Clone));
  EXPECT_FALSE(RunCommand(12345));
  EXPECT_TRUE(RunCommand(cmd::ViewerSpeed));  // a row that does nothing
  // Greying happens when the menu opens, so this has to run before the item states are read. Clone
  // is greyed for want of a row, while ViewerSpeed stays enabled.
  InitMenuState();
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Clone));
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::ViewerSpeed));
}

TEST_F(CommandTableTest, MouseHandlersRunInStageOrderWhateverTheOrderTheyWereAdded) {
  Start();
  std::vector<std::string> seen;
  // A table that kept the order of adding would give third, camera, selection. One mouse message
  // has to reach all three handlers.
  gShell.hooks.mouse.Add(30, [&](const Message&) { seen.push_back("third"); });
  gShell.hooks.mouse.Add(kMouseCamera, [&](const Message&) { seen.push_back("camera"); });
  gShell.hooks.mouse.Add(kMouseSelection, [&](const Message&) { seen.push_back("selection"); });
  Message m;
  m.type = MsgType::MouseMove;
  WindowProc(m);
  EXPECT_EQ(seen, (std::vector<std::string>{"selection", "camera", "third"}));
}

TEST_F(CommandTableTest, EachRowsHelpIsTheResourcesText) {
  InstallEditorHooks();
  Start();
  for (int id : MenuIds()) {
    SCOPED_TRACE(id);
    if (id == cmd::Undo || id == cmd::Redo) continue;  // the next step's name, below
    std::string expected;
    FindStringResource(id, expected);
    const CommandRow* row = gShell.hooks.commands.Find(id);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->help) << "only Undo and Redo have a help of their own";
    EXPECT_EQ(CommandHelp(id), expected);
    // Takes the path of a highlighted menu item, so the text is also checked where the user sees
    // it, in the status bar.
    MenuSelectHelp(id, 0);
    EXPECT_EQ(platform_.StatusSimpleText(), expected);
  }
  // Undo and Redo name their next step: none yet.
  EXPECT_EQ(CommandHelp(cmd::Undo), UndoLabel());
  EXPECT_EQ(CommandHelp(cmd::Redo), RedoLabel());
  MenuSelectHelp(cmd::Undo, 0);
  EXPECT_EQ(platform_.StatusSimpleText(), UndoLabel());
}

// What a row says and what the menu shows after it opened.
struct ItemState {
  int id;
  bool noLevel, level, selection;  // enabled in the three situations
};

// Every item whose enabled state is not simply "always".
const ItemState kConditional[] = {
    {cmd::CloseLevel, false, true, true},
    {cmd::SaveLevel, false, true, true},
    {cmd::ExtractLevelInfo, false, true, true},
    {cmd::ExportSelection, false, false, true},
    {cmd::ExportSelectionGltf, false, false, true},
    {cmd::Delete, false, false, true},
    {cmd::Clone, false, false, true},
    {cmd::Warp, false, false, true},
    {cmd::CenterOnSelection, false, false, true},
    {cmd::SelectSubobjects, false, false, true},
    {cmd::DeleteMeshes, false, false, true},
    {cmd::CopyMesh, false, false, true},
    {cmd::Undo, false, false, false},  // nothing done yet
    {cmd::Redo, false, false, false},
    {cmd::NextBookmark, false, false, false},   // no bookmark
    {cmd::ToggleMenubar, false, false, false},  // windowed
};

// The marks the menu's opening sets from the flags, at their start values
// (the load options keep the non-visible geometry types shown).
const std::pair<int, bool> kRefreshedMarks[] = {
    {cmd::RotateAroundLocal, true},
    {cmd::DisplayFPS, false},
    {cmd::DisplayLocation, true},
    {cmd::FullscreenMode, false},
    {cmd::Fog, true},
    {cmd::TerrainShadows, true},
    {cmd::ObjectShadows, false},
    {cmd::DrawTerrainObjects, false},
    {cmd::AlternateSelection, false},
    {cmd::GeomNormal, true},
    {cmd::GeomClasses, false},
    {cmd::GeomInvisible, false},
    {cmd::GeomPhysics, false},
    {cmd::GeomOcclusion, false},
    {cmd::GeomOther, false},
};

// Toggles whose mark only choosing them sets; their rows still report the
// flag.
const std::pair<int, bool> kToggleStates[] = {
    {cmd::ConstrainToTerrain, false},  {cmd::HighlightSelection, true},
    {cmd::ZBufferSelection, true},     {cmd::WalkingMode, false},
    {cmd::NonVisibleWireframe, false}, {cmd::FreezeFrustum, false},
    {cmd::DrawOutline, false},         {cmd::FreezeUpdate, false},
    {cmd::AutoMoveSubobjects, true},
};

TEST_F(CommandTableTest, EnabledAndCheckedWithNoLevelALevelAndASelection) {
  InstallEditorHooks();
  Start();
  // Splits the menu in two: items in kConditional are checked against their own columns, and all
  // others must be enabled in every situation. A new item with a condition therefore has to be
  // added to that table.
  std::set<int> conditional;
  for (const ItemState& s : kConditional) conditional.insert(s.id);

  // Inside this test the enumerator Level hides the Level() function that the fixture uses.
  enum Situation { NoLevel, Level, Selected };
  // The order matters because the situations build on each other: the level loaded in the second
  // round stays open for the third, which only adds a selection. The menu is opened again in each
  // round.
  for (Situation situation : {NoLevel, Level, Selected}) {
    SCOPED_TRACE(situation);
    if (situation == Level) LoadDemo();
    if (situation == Selected) {
      ASSERT_FALSE(SceneInstances().Empty());
      TheSelection().SelectOnly(SceneInstances().At(0));
    }
    // Shift is released in each round before the menu opens, so the result does not depend on a
    // key state left over.
    platform_.SetKeyHeld(vk::Shift, false);
    InitMenuState();
    for (const ItemState& s : kConditional) {
      SCOPED_TRACE(s.id);
      // Picks the column for the round: ExportSelection expects false, false, true and CloseLevel
      // false, true, true. The row's own answer and what the menu shows must both match it.
      const bool expected =
          situation == NoLevel ? s.noLevel : (situation == Level ? s.level : s.selection);
      EXPECT_EQ(CommandEnabled(s.id), expected);
      EXPECT_EQ(platform_.IsMenuItemEnabled(s.id), expected);
    }
    for (int id : MenuIds()) {
      if (conditional.count(id)) continue;
      SCOPED_TRACE(id);
      EXPECT_TRUE(CommandEnabled(id));
      EXPECT_TRUE(platform_.IsMenuItemEnabled(id));
    }
    // The expected marks are the same in all three rounds, so loading a level or selecting an
    // object must not change these flags.
    for (const auto& mark : kRefreshedMarks) {
      SCOPED_TRACE(mark.first);
      const CommandRow* row = gShell.hooks.commands.Find(mark.first);
      ASSERT_NE(row, nullptr);
      ASSERT_TRUE(row->checked);
      EXPECT_TRUE(row->refreshCheck);
      EXPECT_EQ(row->checked(), mark.second);
      EXPECT_EQ(platform_.IsMenuItemChecked(mark.first), mark.second);
    }
    // The start-up help shows until a level is loaded.
    EXPECT_EQ(platform_.IsMenuItemChecked(cmd::OnscreenHelp), situation == NoLevel);
    for (const auto& toggle : kToggleStates) {
      SCOPED_TRACE(toggle.first);
      const CommandRow* row = gShell.hooks.commands.Find(toggle.first);
      ASSERT_NE(row, nullptr);
      ASSERT_TRUE(row->checked);
      // With refreshCheck off, opening the menu does not set these marks, so only the row's answer
      // is compared and not the mark in the menu.
      EXPECT_FALSE(row->refreshCheck);
      EXPECT_EQ(row->checked(), toggle.second);
    }
  }
}

TEST_F(CommandTableTest, TheInstallOrderGivesTheSameTables) {
  InstallEditorHooks();
  // The ids are collected in the order the tables list them, so the comparison at the end covers
  // order as well as content. It holds only if that order does not depend on when an entry was
  // added.
  std::vector<int> commands, keys, buttons, stages;
  for (const auto& r : gShell.hooks.commands.Rows()) commands.push_back(r.first);
  for (const auto& k : gShell.hooks.keys.All()) keys.push_back(k.first);
  for (const auto& b : gShell.hooks.consoleButtons.All()) buttons.push_back(b.first);
  for (const auto& m : gShell.hooks.mouse.All()) stages.push_back(m.first);

  // A fresh ShellHooks drops the first installation, whose entries would otherwise turn the second
  // one's into duplicates.
  gShell.hooks = ShellHooks();
  // Has to name the hook sets that InstallEditorHooks installs; the entries of one left out would
  // be missing from the second lists.
  const std::vector<std::function<void()>> reversed = {
      InstallCreateHooks, InstallTerrainShellHooks, InstallTransformHooks, InstallBookmarkHooks,
      InstallValueHooks,  InstallUndoHooks,         InstallExportHooks,    InstallSelectHooks,
      InstallCameraHooks, InstallLevelHooks};
  for (const auto& install : reversed) install();
  std::vector<int> commands2, keys2, buttons2, stages2;
  for (const auto& r : gShell.hooks.commands.Rows()) commands2.push_back(r.first);
  for (const auto& k : gShell.hooks.keys.All()) keys2.push_back(k.first);
  for (const auto& b : gShell.hooks.consoleButtons.All()) buttons2.push_back(b.first);
  for (const auto& m : gShell.hooks.mouse.All()) stages2.push_back(m.first);
  EXPECT_EQ(commands, commands2);
  EXPECT_EQ(keys, keys2);
  EXPECT_EQ(buttons, buttons2);
  EXPECT_EQ(stages, stages2);
  EXPECT_TRUE(gShell.hooks.commands.Duplicates().empty());
}

}  // namespace
}  // namespace qe
