#include "app/export_hooks.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/shell.h"
#include "edit/selection.h"
#include "export/level_info.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/mesh_builder.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

class ExportHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetLevelScene();
    gHooks = ShellHooks{};
    ASSERT_TRUE(dir_.Ok());
    gShell.workingDirectory = dir_.Path();
    Level().inputs.levelName = "sample";
  }
  void TearDown() override {
    gHooks = ShellHooks{};
    ResetLevelScene();
    ResetShellState();
  }
  bool AllFilesWritten() const {
    for (const char* suffix : kLevelInfoSuffixes)
      if (!dir_.Exists(std::string("sample") + suffix)) return false;
    return true;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
};

TEST_F(ExportHooksTest, ExtractLevelInfoWritesTheFiveFilesOfALoadedLevel) {
  InstallExportHooks();
  gShell.levelState = LevelState::Loaded;
  HandleCommand(cmd::ExtractLevelInfo);
  EXPECT_TRUE(AllFilesWritten());
}

TEST_F(ExportHooksTest, NothingIsWrittenWithoutALevel) {
  InstallExportHooks();
  gShell.levelState = LevelState::NoLevel;
  HandleCommand(cmd::ExtractLevelInfo);
  EXPECT_FALSE(dir_.Exists("sample_region.txt.csv"));
}

TEST_F(ExportHooksTest, OtherCommandsReachTheHandlerInstalledBefore) {
  int seen = 0;
  gHooks.command = [&seen](int id) {
    seen = id;
    return true;
  };
  InstallExportHooks();
  EXPECT_TRUE(gHooks.command(cmd::Undo));
  EXPECT_EQ(seen, cmd::Undo);
  EXPECT_TRUE(gHooks.command(cmd::ExtractLevelInfo));
  EXPECT_EQ(seen, cmd::Undo);
}

class ExportSelectionCommandTest : public ExportHooksTest {
 protected:
  void SetUp() override {
    ExportHooksTest::SetUp();
    SetSettingsPath(dir_.File("quored.ini"));
    mesh_ = MakeCubeMesh(1.0f, "crate");
    instance_.name = "crate-00";
    instance_.mesh = mesh_.get();
    instance_.UpdateBounds();
    gShell.levelState = LevelState::Loaded;
    InstallExportHooks();
  }
  void TearDown() override {
    TheSelection().Clear();
    ExportHooksTest::TearDown();
  }
  std::unique_ptr<Mesh> mesh_;
  Instance instance_;
};

TEST_F(ExportSelectionCommandTest, WritesTheChosenFileAndRemembersWhere) {
  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  platform_.AnswerSaveFile(dir_.File("out"));
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].spec.title, "Export .3DS file");
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialFile, "crate.3ds");
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialDirectory, "/");
  EXPECT_TRUE(dir_.Exists("out.3ds"));
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "", 260), dir_.File("out.3ds"));

  // The next export starts in the directory of the last one.
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  platform_.AnswerSaveFile("");
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.FileDialogs().size(), 2u);
  EXPECT_EQ(platform_.FileDialogs()[1].spec.initialDirectory, dir_.Path() + "/");
}

TEST_F(ExportSelectionCommandTest, NothingWithoutAPrimaryOrWhenCancelled) {
  HandleCommand(cmd::ExportSelection);
  EXPECT_TRUE(platform_.ModalDialogs().empty());

  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdCancel; });
  HandleCommand(cmd::ExportSelection);
  EXPECT_TRUE(platform_.FileDialogs().empty());
  EXPECT_FALSE(dir_.Exists("out.3ds"));
}

TEST_F(ExportSelectionCommandTest, GltfExportWritesTheChosenFile) {
  TheSelection().SelectOnly(&instance_);
  platform_.AnswerSaveFile(dir_.File("scene"));
  HandleCommand(cmd::ExportSelectionGltf);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].spec.title, "Export glTF file");
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialFile, "crate.glb");
  // No options dialog: the .3ds export's "centre" option applies.
  EXPECT_TRUE(platform_.ModalDialogs().empty());
  ASSERT_TRUE(dir_.Exists("scene.glb"));
  EXPECT_EQ(dir_.Read("scene.glb").substr(0, 4), "glTF");
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "", 260), dir_.File("scene.glb"));

  // A .gltf name keeps its form; a failed write says so in a box.
  platform_.AnswerSaveFile(dir_.File("text.gltf"));
  HandleCommand(cmd::ExportSelectionGltf);
  EXPECT_TRUE(dir_.Exists("text.gltf"));
  EXPECT_TRUE(dir_.Exists("text.bin"));
  platform_.AnswerSaveFile(dir_.File("missing/x.glb"));
  HandleCommand(cmd::ExportSelectionGltf);
  ASSERT_FALSE(platform_.MessageBoxes().empty());
  EXPECT_EQ(platform_.MessageBoxes().back().title, "ERROR");
}

}  // namespace
}  // namespace qe
