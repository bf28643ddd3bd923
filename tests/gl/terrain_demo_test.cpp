// The whole program on the demo level with the terrain connected as quored's
// main connects it: the load builds the ground from the demo's objects over
// its land, "Re-generate terrain" centres it on the viewer, walking mode
// holds the eye 1.4 units above that ground, and walking far away makes the
// grid follow the viewer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shell.h"
#include "app/terrain_hooks.h"
#include "app/viewer.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

TEST(TerrainDemo, GroundFromTheDemoLevelCarriesTheWalkingViewer) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_terrain_XXXXXX", runDir));

  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));

  gltest::AnswerOk answer;

  int loadedFrame = -1;
  bool activeAfterLoad = false;
  int raisedSamples = 0;
  Vector3 walkPoint;
  float walkEyeZ = 0.0f, groundUnderWalk = 0.0f;
  Vector3 originBefore, originAfter, farPoint;
  TestFrames().presented = [&](int frame) {
    if (gShell.levelState == LevelState::Loaded && loadedFrame < 0) {
      loadedFrame = frame;
      activeAfterLoad = gShell.terrain->TerrainActive();
      for (float h : gShell.terrain->Map().heights)
        if (h > 0.01f) ++raisedSamples;
      // Walk from the middle of the land.
      walkPoint = Vector3(m.areaSize * 0.5f, m.areaSize * 0.5f, 200.0f);
      gShell.viewer.position = walkPoint;
      gShell.options.walking = true;
      HandleCommand(cmd::RegenerateTerrain);
    } else if (loadedFrame >= 0 && frame == loadedFrame + 3) {
      walkEyeZ = gShell.viewer.position.z;
      groundUnderWalk =
          gShell.terrain->TerrainHeightAt(gShell.viewer.position.x, gShell.viewer.position.y);
      originBefore = gShell.terrain->Map().origin;
      farPoint = Vector3(gShell.viewer.position.x + 700.0f, gShell.viewer.position.y,
                         gShell.viewer.position.z);
      gShell.viewer.position = farPoint;
    } else if (loadedFrame >= 0 && frame == loadedFrame + 6) {
      originAfter = gShell.terrain->Map().origin;
      gltest::PostExitCommand();
    } else if (frame > 3000) {
      gltest::PostExitCommand();  // the level never loaded: stop rather than hang
    }
  };

  // As quored's main does.
  InstallLevelHooks();
  InstallCameraHooks();
  InstallTerrainShellHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  SetGroundHeightQuery(nullptr);
  gShell.options.walking = false;
  std::filesystem::current_path(artifactDir);

  ASSERT_GE(loadedFrame, 0) << "the level was never loaded";
  EXPECT_TRUE(activeAfterLoad);
  EXPECT_GT(raisedSamples, 0) << "the demo's objects left no mark on the ground";
  EXPECT_NEAR(walkEyeZ, groundUnderWalk + 1.4f, 1e-3f);
  EXPECT_EQ(originBefore.x, std::trunc(walkPoint.x) - 1024);
  EXPECT_EQ(originAfter.x, std::trunc(farPoint.x) - 1024);
  // Closing at exit ended the terrain.
  EXPECT_FALSE(gShell.terrain->TerrainActive());
  gShell.ground.reset();
  gShell.terrain.reset();

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

}  // namespace
}  // namespace qe
