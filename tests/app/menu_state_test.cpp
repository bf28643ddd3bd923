// Menu commands, the menu state refreshed on opening, and the menu help.
#include "app/menu_state.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/export_hooks.h"
#include "demo/value_table_builder.h"
#include "edit/document.h"
#include "edit/subobjects.h"
#include "resources/menu_resource.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/shell_slots.h"
#include "support/value_trees.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// Runs each test against a started shell. The load options are a global outside the shell, so they
// are saved once the shell has started and put back before the base class tears it down.
class MenuTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Start();
    savedLoadOptions_ = gLoadOptions;
  }
  void TearDown() override {
    gLoadOptions = savedLoadOptions_;
    ShellTest::TearDown();
  }
  LoadOptions savedLoadOptions_;
};

// These need a level. Which other condition applies to an item is tested through its command row.
const int kLevelItems[] = {cmd::CloseLevel, cmd::SaveLevel, cmd::ExtractLevelInfo};
// These need a selection, which the tests stand in for with command rows whose enabled check
// returns true.
const int kSelectionItems[] = {
    cmd::ExportSelection,   cmd::ExportSelectionGltf, cmd::Delete,       cmd::Clone,   cmd::Warp,
    cmd::CenterOnSelection, cmd::SelectSubobjects,    cmd::DeleteMeshes, cmd::CopyMesh};
// Objects of these types are present only when non-visible objects are loaded, so the items follow
// gLoadOptions.loadAllInsts. Normal geometry is left out because it stays enabled either way.
const int kOtherGeometry[] = {cmd::GeomClasses, cmd::GeomInvisible, cmd::GeomPhysics,
                              cmd::GeomOcclusion, cmd::GeomOther};

TEST_F(MenuTest, NothingLoadedGreysTheLevelAndSelectionItems) {
  // Does the refresh that opening a menu triggers, without sending the message.
  InitMenuState();
  for (int id : kLevelItems) EXPECT_FALSE(platform_.IsMenuItemEnabled(id)) << id;
  for (int id : kSelectionItems) EXPECT_FALSE(platform_.IsMenuItemEnabled(id)) << id;
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Undo));
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Redo));
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::NextBookmark));
  // The menu bar can be toggled only in full screen, and the shell starts windowed.
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::ToggleMenubar));
  // Loading non-visible objects is on by default.
  for (int id : kOtherGeometry) EXPECT_TRUE(platform_.IsMenuItemEnabled(id)) << id;
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::GeomNormal));
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::LoadLevel));
}

TEST_F(MenuTest, StateFollowsLevelSelectionHistoryBookmarksAndMode) {
  gShell.levelState = LevelState::Loaded;
  // Full screen enables the menu bar toggle and ticks the full screen item.
  gShell.fullScreen = true;
  // Stand-in rows of the subsystems' commands: a selection, an undo step,
  // no redo step, a bookmark.
  for (int id : kSelectionItems)
    gShell.hooks.commands.Add(Command(id, nullptr, [] { return true; }));
  // The third argument is the row's enabled check. Undo answers true and Redo false, so the menu
  // must ask each row separately.
  gShell.hooks.commands.Add(Command(cmd::Undo, nullptr, [] { return true; }));
  gShell.hooks.commands.Add(Command(cmd::Redo, nullptr, [] { return false; }));
  gShell.hooks.commands.Add(Command(cmd::NextBookmark, nullptr, [] { return true; }));
  // This row has a live condition instead of a constant: it is enabled because the level state was
  // set to Loaded above.
  gShell.hooks.commands.Add(Command(cmd::ExtractLevelInfo, nullptr,
                                    [] { return gShell.levelState != LevelState::NoLevel; }));
  // Turning this off greys the other geometry types, while the normal type must stay available.
  gLoadOptions.loadAllInsts = false;
  InitMenuState();
  for (int id : kLevelItems) EXPECT_TRUE(platform_.IsMenuItemEnabled(id)) << id;
  for (int id : kSelectionItems) EXPECT_TRUE(platform_.IsMenuItemEnabled(id)) << id;
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::Undo));
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::Redo));
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::NextBookmark));
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::ToggleMenubar));
  for (int id : kOtherGeometry) EXPECT_FALSE(platform_.IsMenuItemEnabled(id)) << id;
  EXPECT_TRUE(platform_.IsMenuItemEnabled(cmd::GeomNormal));
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::FullscreenMode));
}

// The flags are changed directly, without a command, so only the refresh can bring the check marks
// into line.
TEST_F(MenuTest, ChecksAreRefreshedFromTheFlags) {
  ShellOptions& o = gShell.options;
  o.DisplayFPS = true;
  o.Fog = false;
  o.rotateAroundLocal = false;
  // Just two mask bits are set, so the items for the other types, the normal one included, must
  // lose their ticks.
  o.geometryMask = geom::Classes | geom::Other;
  gShell.helpVisible = false;
  InitMenuState();
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::DisplayFPS));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::Fog));
  // Terrain shadows and the location display are not touched by this test, so their ticks come
  // from the start values.
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::TerrainShadows));
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::DisplayLocation));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::RotateAroundLocal));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::OnscreenHelp));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::GeomNormal));
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::GeomClasses));
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::GeomOther));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::GeomPhysics));
}

// Each case pairs a command with the flag it must flip. The pointers refer to the live shell
// state, so the table reads the current value after each command.
TEST_F(MenuTest, TogglesFlipTheirFlagAndCheckMark) {
  ShellOptions& o = gShell.options;
  struct Case {
    int id;
    bool* flag;
  };
  const Case cases[] = {
      {cmd::ConstrainToTerrain, &o.constrainToTerrain},
      {cmd::HighlightSelection, &o.highlightSelection},
      {cmd::ZBufferSelection, &o.zBufferSelection},
      {cmd::RotateAroundLocal, &o.rotateAroundLocal},
      {cmd::WalkingMode, &o.walking},
      {cmd::NonVisibleWireframe, &o.nonVisibleWireframe},
      {cmd::DisplayFPS, &o.DisplayFPS},
      {cmd::DisplayLocation, &o.DisplayLocation},
      {cmd::Fog, &o.Fog},
      {cmd::TerrainShadows, &o.TerrainShadows},
      {cmd::ObjectShadows, &o.ObjectShadows},
      {cmd::FreezeFrustum, &o.freezeFrustum},
      {cmd::DrawTerrainObjects, &o.DrawTerrainInsts},
      {cmd::DrawOutline, &o.drawOutline},
      {cmd::FreezeUpdate, &o.freezeUpdate},
      {cmd::AlternateSelection, &o.AlternatePickingHack},
      {cmd::OnscreenHelp, &gShell.helpVisible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The expectations are relative to the starting value, so a case works for flags that start on
    // as well as off. The second command flips the flag back and leaves the state as it was for
    // the next case.
    const bool before = *c.flag;
    HandleCommand(c.id);
    EXPECT_EQ(*c.flag, !before);
    EXPECT_EQ(platform_.IsMenuItemChecked(c.id), !before);
    HandleCommand(c.id);
    EXPECT_EQ(*c.flag, before);
    EXPECT_EQ(platform_.IsMenuItemChecked(c.id), before);
  }
}

TEST_F(MenuTest, OnscreenHelpKeepsTheTopic) {
  // A topic other than the usual start shows that hiding and showing the help does not reset it.
  gShell.helpTopic = 3;
  HandleCommand(cmd::OnscreenHelp);
  HandleCommand(cmd::OnscreenHelp);
  EXPECT_TRUE(gShell.helpVisible);
  EXPECT_EQ(gShell.helpTopic, 3);
}

TEST_F(MenuTest, GeometryTypesFlipTheirMaskBits) {
  struct Case {
    int id;
    uint32_t bit;
  };
  // The bits are written as numbers, not geom constants, so that a changed constant makes the test
  // fail.
  const Case cases[] = {{cmd::GeomNormal, 0x1},     {cmd::GeomClasses, 0x8},
                        {cmd::GeomInvisible, 0x10}, {cmd::GeomPhysics, 0x4},
                        {cmd::GeomOcclusion, 0x20}, {cmd::GeomOther, 0x8000}};
  for (const Case& c : cases) {
    // The flips accumulate from case to case, so each one is compared with the mask just before
    // it.
    const uint32_t before = gShell.options.geometryMask;
    HandleCommand(c.id);
    EXPECT_EQ(gShell.options.geometryMask, before ^ c.bit) << c.id;
  }
  // The mask starts at 0x1, normal geometry only. The six bits together are 0x803D, and 0x1 ^
  // 0x803D = 0x803C: normal is now off and the other five are on.
  EXPECT_EQ(gShell.options.geometryMask, 0x803Cu);
}

TEST_F(MenuTest, FullscreenMenubarSpeedAndAbout) {
  HandleCommand(cmd::FullscreenMode);
  // The command only records a request. The shell is still windowed afterwards, which is why the
  // menu bar toggle that follows has no effect.
  EXPECT_TRUE(gShell.fullScreenRequest);
  HandleCommand(cmd::ToggleMenubar);  // windowed: nothing
  EXPECT_TRUE(platform_.IsMenuBarVisible());
  // A copy, so that the speed command can be compared with the options as they were before it.
  const ShellOptions before = gShell.options;
  HandleCommand(cmd::ViewerSpeed);
  EXPECT_EQ(gShell.options.geometryMask, before.geometryMask);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  HandleCommand(cmd::About);
  ASSERT_NE(platform_.LastModalDialog(), nullptr);
  EXPECT_EQ(platform_.LastModalDialog()->templateId, res::AboutDialog);
}

TEST_F(MenuTest, CommandsOfLaterWorkGoToTheirRowsOrDoNothing) {
  HandleCommand(cmd::Clone);  // no row: nothing happens
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  std::vector<int> seen;
  // From here on, commands that have no row of their own are noted in `seen` in the order they
  // arrive.
  RecordCommandsWithoutRows(seen);
  HandleCommand(cmd::Clone);
  HandleCommand(cmd::Undo);
  HandleCommand(cmd::RegenerateTerrain);
  EXPECT_EQ(seen, (std::vector<int>{cmd::Clone, cmd::Undo, cmd::RegenerateTerrain}));
}

TEST_F(MenuTest, SaveLevelOnlyWithALevel) {
  int saves = 0;
  // Counts the saves that get past the level check, without writing a level.
  TestSlots().saveLevel = [&] { ++saves; };
  HandleCommand(cmd::SaveLevel);
  EXPECT_EQ(saves, 0);
  gShell.levelState = LevelState::Loaded;
  HandleCommand(cmd::SaveLevel);
  EXPECT_EQ(saves, 1);
}

// Switching automatic movement of parts on or off clears the undo history, so the command asks
// first. No leaves everything alone; Yes clears the history and then empties or rebuilds the
// links. Recalculating rebuilds the links only while the option is on.
TEST_F(MenuTest, AutoMoveSubobjectsAsksFirst) {
  // A main instance whose values name one part: the document's links show
  // whether they were emptied ("clearLinks") or rebuilt ("recalculate").
  Mesh houseMesh;
  houseMesh.name = "house";
  Mesh boxMesh;
  boxMesh.name = "box";
  // The value Model00 holds the name "box", and that is how the rebuild finds the box instance as
  // a part of the house.
  const std::unique_ptr<ValueNode> values =
      NodeFromSpec(ValueSpec::Object("CInstance", {ValueSpec::String("Model00", "box")}));
  Instance* house = NewInstance();
  house->name = "house";
  house->mesh = &houseMesh;
  // The instance only borrows the tree; the unique_ptr above stays the owner until the test ends.
  house->values = values.get();
  Instance* box = NewInstance();
  box->name = "box";
  box->mesh = &boxMesh;
  SubobjectLinks& links = gShell.document->subobjects;
  // Makes the starting link. The check after it matters, since without a carrier the later
  // "clearLinks" results would prove nothing.
  links.RebuildAfterLoad();
  ASSERT_EQ(box->Carrier(), house);
  std::vector<std::string> events;
  // Reads the outcome from the link itself. It has to be called after each command, because no
  // callback reports a change of links.
  const auto linkEvent = [&] {
    // Emptied links carry nothing; rebuilt ones carry the part again.
    events.push_back(box->Carrier() == house ? "recalculate" : "clearLinks");
  };
  // Unlike the link check, this runs inside the command, so its entry comes before the one
  // linkEvent adds afterwards.
  LevelHooks().historyCleared = [&] { events.push_back("clearHistory"); };
  // The answer is queued before the command, which opens the message box and reads the answer
  // while it runs.
  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::AutoMoveSubobjects);
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text,
            "Note: this action will commit all undoable actions.\nDo you want to continue?");
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "Message");
  // The style may carry an icon or other bits, so only the button part is compared.
  EXPECT_EQ(platform_.MessageBoxes()[0].style & mb::ButtonMask, mb::YesNo);
  EXPECT_TRUE(gShell.options.autoMoveSubobjects);
  EXPECT_TRUE(events.empty());

  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::AutoMoveSubobjects);
  // The option was on, so this first Yes turns it off and the box must have lost its carrier.
  linkEvent();
  EXPECT_FALSE(gShell.options.autoMoveSubobjects);
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::AutoMoveSubobjects));
  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::AutoMoveSubobjects);
  linkEvent();
  EXPECT_TRUE(gShell.options.autoMoveSubobjects);
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::AutoMoveSubobjects));
  EXPECT_EQ(events, (std::vector<std::string>{"clearHistory", "clearLinks", "clearHistory",
                                              "recalculate"}));
  events.clear();
  // Cuts the link by hand, so that finding the carrier again proves that the command rebuilt it.
  LinkSubobject(*box, nullptr);
  HandleCommand(cmd::RecalculateSubobjects);
  EXPECT_EQ(platform_.GetStatusText(), "Ready");
  linkEvent();
  EXPECT_EQ(events, (std::vector<std::string>{"recalculate"}));
  // With the option off the same command must leave the cut link alone and must not clear the
  // history.
  gShell.options.autoMoveSubobjects = false;
  events.clear();
  LinkSubobject(*box, nullptr);
  HandleCommand(cmd::RecalculateSubobjects);
  EXPECT_EQ(box->Carrier(), nullptr);
  EXPECT_TRUE(events.empty());
  // The links were built from the local meshes and value tree, so they are dropped before those go
  // out of scope.
  links.Reset();
}

TEST_F(MenuTest, ExtractLevelInfoNamesTheWorkingDirectory) {
  InstallExportHooks();
  gShell.levelState = LevelState::Loaded;
  gLoadOptions.loadAllInsts = false;
  HandleCommand(cmd::ExtractLevelInfo);
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  const std::string first = platform_.MessageBoxes()[0].text;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is left unchecked.
  EXPECT_EQ(first.rfind("The following information will be saved to \"" + gShell.workingDirectory +
                            "\":\n- List of all models",
                        0),
            0u);
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "Export Level Info");
  EXPECT_EQ(platform_.MessageBoxes()[1].title, "NOTE");
}

// Highlighting an item puts the status bar in simple mode with the item's help. An item without a
// string shows an empty text, a greyed one a single blank, and closing the menu returns to the
// normal status text.
TEST_F(MenuTest, MenuHelpShowsTheStringOfTheHighlightedItem) {
  MenuSelectHelp(cmd::LoadLevel, 0);
  EXPECT_TRUE(platform_.StatusSimple());
  EXPECT_EQ(platform_.StatusSimpleText(), "Load level");
  MenuSelectHelp(cmd::DisplayFPS, 0);  // no help text of its own
  EXPECT_EQ(platform_.StatusSimpleText(), "");
  MenuSelectHelp(cmd::Delete, mf::Grayed);
  EXPECT_EQ(platform_.StatusSimpleText(), " ");
  // The Closed flag ends the help; the id that comes with it names no command.
  MenuSelectHelp(0xFFFF, mf::Closed);
  EXPECT_FALSE(platform_.StatusSimple());
  EXPECT_EQ(platform_.StatusText(), "Ready");
}

TEST_F(MenuTest, MenuHelpForUndoAndRedoNamesTheNextStep) {
  CommandRow undo = Command(cmd::Undo, nullptr);
  // A row's help function supplies the text at the time of highlighting, so it can name whichever
  // step is next in the history.
  undo.help = [] { return std::string("Move"); };
  gShell.hooks.commands.Add(std::move(undo));
  CommandRow redo = Command(cmd::Redo, nullptr);
  redo.help = [] { return std::string("Delete"); };
  gShell.hooks.commands.Add(std::move(redo));
  MenuSelectHelp(cmd::Undo, 0);
  EXPECT_TRUE(platform_.StatusSimple());
  EXPECT_EQ(platform_.StatusSimpleText(), "Move");
  MenuSelectHelp(cmd::Redo, 0);
  EXPECT_EQ(platform_.StatusSimpleText(), "Delete");
  // Greyed (empty history) shows the blank text, not a name.
  MenuSelectHelp(cmd::Undo, mf::Grayed);
  EXPECT_EQ(platform_.StatusSimpleText(), " ");
}

// Sends the messages through the window procedure to check the routing; the handlers themselves
// are tested above. One Message object is reused, so the fields a message needs are set before
// each call.
TEST_F(MenuTest, MenuMessagesReachTheHandlers) {
  Message m;
  m.type = MsgType::InitMenu;
  WindowProc(m);
  EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::CloseLevel));
  m.type = MsgType::MenuSelect;
  m.id = cmd::Exit;
  m.menuFlags = 0;
  WindowProc(m);
  std::string exitHelp;
  // The expected text is looked up in the resources, so rewording the string does not break this
  // test.
  ASSERT_TRUE(FindStringResource(cmd::Exit, exitHelp));
  EXPECT_EQ(platform_.StatusSimpleText(), exitHelp);
  m.type = MsgType::Command;
  m.id = cmd::Fog;
  WindowProc(m);
  // Fog starts on, so one command leaves it off.
  EXPECT_FALSE(gShell.options.Fog);
}

}  // namespace
}  // namespace qe
