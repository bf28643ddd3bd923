// The whole program on the demo level given on its command line, under a
// virtual display: the Level Load Options dialog is answered with OK, the
// level loads, and a picture of the view is kept next to the test for a
// person to look at (demo_start.png, and demo_terrain_objects.png with the
// terrain objects drawn).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shell.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

struct StartCase {
  const char* picture;
  bool terrainObjects;  // "Draw Terrain Objects" on
};

class DemoStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DemoStart, CommandLineLevelLoadsAndShows) {
  const StartCase& c = GetParam();
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_demo_XXXXXX", runDir));

  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  if (c.terrainObjects) {
    std::ofstream ini(runDir + "/quored.ini");
    ini << "[Options]\nDrawTerrainInsts=1\n";
  }

  // Presses OK in whatever modal dialog is open (the Level Load Options).
  gltest::AnswerOk answer;

  size_t instances = 0;
  std::string levelName;
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  int loadedFrame = -1;
  TestFrames().presented = [&](int frame) {
    if (gShell.levelState == LevelState::Loaded && loadedFrame < 0) loadedFrame = frame;
    // A few frames after the load the textures are made and the view settles.
    if (loadedFrame >= 0 && frame == loadedFrame + 5) {
      instances = SceneInstances().Size();
      levelName = Level().inputs.levelName;
      Plat().ReadPixels(rgba, width, height);
      gltest::PostExitCommand();
    } else if (frame > 3000) {
      gltest::PostExitCommand();  // the level never loaded: stop rather than hang
    }
  };

  // As quored's main does.
  InstallLevelHooks();
  InstallCameraHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  std::filesystem::current_path(artifactDir);

  EXPECT_EQ(answer.Answered(), 1);
  ASSERT_GE(loadedFrame, 0) << "the level was never loaded";
  EXPECT_EQ(levelName, "sample");
  EXPECT_EQ(instances, m.loadAll.instances);
  ASSERT_GT(width, 0);
  ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
  EXPECT_TRUE(gltest::SavePicture(rgba, width, height, artifactDir + "/" + c.picture));

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

INSTANTIATE_TEST_SUITE_P(Views, DemoStart,
                         ::testing::Values(StartCase{"demo_start.png", false},
                                           StartCase{"demo_terrain_objects.png", true}),
                         [](const auto& info) {
                           return std::string(info.param.terrainObjects ? "TerrainObjects"
                                                                        : "Plain");
                         });

}  // namespace
}  // namespace qe
