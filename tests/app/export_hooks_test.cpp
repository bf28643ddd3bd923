#include "app/export_hooks.h"

#include <gtest/gtest.h>

#include "app/shell.h"
#include "export/level_info.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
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

}  // namespace
}  // namespace qe
