// The editor wired as `quored` wires it: a level loaded through File > Load
// Level, a clone, its undo and Close Level all go through the installed
// hooks into the shell's one document, whose subscribers hear each step.
// The same sequence runs with the installers in the opposite order, since
// none may depend on what was installed before it.
#include "app/wiring.h"

#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bookmark_hooks.h"
#include "app/camera_hooks.h"
#include "app/create_hooks.h"
#include "app/export_hooks.h"
#include "app/frame.h"
#include "app/level_commands.h"
#include "app/select_hooks.h"
#include "app/terrain_hooks.h"
#include "app/transform_hooks.h"
#include "app/undo_hooks.h"
#include "app/value_hooks.h"
#include "demo/demo_level.h"
#include "edit/bookmarks.h"
#include "edit/document.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// Counts the document's notifications that the sequence must cause.
class Watcher final : public LevelObserver {
 public:
  int loaded = 0, aboutToChange = 0, changed = 0, selection = 0, aboutToClose = 0, destroyed = 0;

  void levelLoaded() override { ++loaded; }
  void instancesAboutToChange() override { ++aboutToChange; }
  void instancesChanged() override { ++changed; }
  void selectionChanged() override { ++selection; }
  void levelAboutToClose() override { ++aboutToClose; }
  void instanceAboutToBeDestroyed(Instance&) override { ++destroyed; }
};

class WiringTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (const char* prefix = getenv("WINEPREFIX")) oldPrefix_ = prefix;
    setenv("WINEPREFIX", Path("no-prefix").c_str(), 1);  // no game registry
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
    DemoOptions options;
    options.objects = 40;
    options.models = 4;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(Path("level"), options, demo_, &error)) << error;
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

  // Load, clone, undo, close through the menu commands.
  void LoadEditUndoClose() {
    Start();
    EditorDocument& document = *gShell.document;
    Watcher watcher;
    LevelSubscription subscription(document.level.observers, &watcher);
    platform_.AnswerOpenFile(demo_.swpPath);
    platform_.ScriptDialog(108, [](ScriptedDialog& d) {
      d.ClickCheck(ctl::LoadAllInstances, true);
      return IdOk;
    });
    HandleCommand(cmd::LoadLevel);
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
    ASSERT_EQ(SceneInstances().Size(), demo_.loadAll.instances);
    // The level went into the shell's document.
    EXPECT_EQ(&Level(), &document.level);
    EXPECT_EQ(document.level.instances.Size(), demo_.loadAll.instances);
    EXPECT_EQ(document.level.inputs.swpPath, demo_.swpPath);
    EXPECT_EQ(watcher.loaded, 1);

    // A copy of a numbered object, then its undo.
    Instance* source = nullptr;
    for (const auto& inst : SceneInstances().Items())
      if (inst->mesh != nullptr && inst->name.find('-') != std::string::npos) source = inst.get();
    ASSERT_NE(source, nullptr);
    TheSelection().SelectOnly(source);
    EXPECT_GE(watcher.selection, 1);
    HandleCommand(cmd::Clone);
    EXPECT_EQ(SceneInstances().Size(), demo_.loadAll.instances + 1);
    EXPECT_TRUE(LevelModified());
    EXPECT_TRUE(gShell.levelModified);
    EXPECT_EQ(document.history.undoStack.Size(), 1u);
    EXPECT_EQ(watcher.aboutToChange, 1);
    EXPECT_EQ(watcher.changed, 1);
    HandleCommand(cmd::Undo);
    EXPECT_EQ(SceneInstances().Size(), demo_.loadAll.instances);
    EXPECT_EQ(document.history.undoStack.Position(), 0u);
    EXPECT_EQ(watcher.aboutToChange, 2);
    EXPECT_EQ(watcher.changed, 2);

    // A bookmark and a jump history entry, both belonging to the level.
    HandleCommand(cmd::ToggleBookmark);
    EXPECT_FALSE(TheBookmarks().Empty());
    ThePreviousSelections().Push(source);

    // Close without saving: nothing of the level is left anywhere.
    platform_.AnswerMessageBox(IdNo);
    HandleCommand(cmd::CloseLevel);
    EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
    EXPECT_TRUE(SceneInstances().Empty());
    EXPECT_TRUE(TheSelection().Empty());
    EXPECT_EQ(TheSelection().primary, nullptr);
    EXPECT_TRUE(ThePreviousSelections().Empty());
    EXPECT_TRUE(TheBookmarks().Empty());
    EXPECT_FALSE(LevelModified());
    EXPECT_TRUE(document.level.instances.Empty());
    EXPECT_EQ(watcher.aboutToClose, 1);
    // The undone copy, then every instance of the level.
    EXPECT_EQ(watcher.destroyed, static_cast<int>(demo_.loadAll.instances) + 1);

    // However the level is released (a failed load, Exit), the release hook
    // leaves nothing pointing at its instances.
    platform_.AnswerOpenFile(demo_.swpPath);
    platform_.ScriptDialog(108, [](ScriptedDialog&) { return IdOk; });
    HandleCommand(cmd::LoadLevel);
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
    Instance* any = SceneInstances().At(SceneInstances().Size() - 1);
    TheSelection().SelectOnly(any);
    ThePreviousSelections().Push(any);
    ASSERT_NE(gShell.document, nullptr);
    gShell.document->ReleaseLevel();
    EXPECT_TRUE(SceneInstances().Empty());
    EXPECT_TRUE(TheSelection().Empty());
    EXPECT_TRUE(ThePreviousSelections().Empty());
    EXPECT_EQ(watcher.loaded, 2);
    EXPECT_EQ(watcher.aboutToClose, 2);
  }

  DemoManifest demo_;
  std::optional<std::string> oldPrefix_;
};

TEST_F(WiringTest, LoadEditUndoAndCloseThroughTheInstalledHooks) {
  InstallEditorHooks();
  LoadEditUndoClose();
}

// The wiring fills the seams of the shell's document; a document made
// elsewhere keeps none of them.
TEST_F(WiringTest, TheWiringFillsTheSeamsOfTheShellsDocumentOnly) {
  InstallEditorHooks();
  const EditorDocument& shells = *gShell.document;
  EXPECT_NE(shells.createSeams.viewerRightPlusForward, nullptr);
  EXPECT_NE(shells.createSeams.askName, nullptr);
  EXPECT_EQ(shells.createSeams.makeCopy, nullptr);  // the record decoder's own path
  EXPECT_NE(shells.selection.seams.enterSelectMode, nullptr);
  EXPECT_NE(shells.selection.seams.showValues, nullptr);
  EXPECT_NE(shells.selection.seams.centreOnSelection, nullptr);

  const EditorDocument other;
  EXPECT_EQ(other.createSeams.viewerRightPlusForward, nullptr);
  EXPECT_EQ(other.createSeams.askName, nullptr);
  EXPECT_EQ(other.selection.seams.enterSelectMode, nullptr);
  EXPECT_EQ(other.selection.seams.showValues, nullptr);
  EXPECT_EQ(other.selection.seams.centreOnSelection, nullptr);
}

TEST_F(WiringTest, TheOrderOfTheInstallersDoesNotMatter) {
  const std::vector<std::function<void()>> installers = {
      InstallCreateHooks, InstallTerrainShellHooks, InstallTransformHooks, InstallBookmarkHooks,
      InstallValueHooks,  InstallUndoHooks,         InstallExportHooks,    InstallSelectHooks,
      InstallCameraHooks, InstallLevelHooks};
  for (const auto& install : installers) install();
  LoadEditUndoClose();
}

}  // namespace
}  // namespace qe
