// The whole program on the demo level given on its command line, wired as
// its main wires it, under a virtual display: the Level Load Options dialog
// is answered with OK, the level loads, and once the ground's textures are
// made a picture of the view is kept next to the test for a person to look
// at (demo_start.png, and demo_terrain_objects.png with the terrain objects
// drawn instead of the ground). Either way the lower part of the view is
// ground, not the fog colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/level_commands.h"
#include "app/shell.h"
#include "app/wiring.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "terrain/ground.h"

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
  bool groundSettled = false;
  uint8_t fog[3] = {0, 0, 0};
  TestFrames().presented = [&](int frame) {
    if (gShell.levelState == LevelState::Loaded && loadedFrame < 0) loadedFrame = frame;
    // A few frames after the load the textures are made; the ground's
    // texture quads are baked a dozen a frame, until none is left.
    const bool settled = gShell.ground != nullptr && gShell.ground->LastGroundStats().bakes == 0 &&
                         gShell.ground->GroundTree().Count().dirty == 0;
    if (loadedFrame >= 0 && frame >= loadedFrame + 5 && (settled || frame >= loadedFrame + 300)) {
      groundSettled = settled;
      instances = SceneInstances().Size();
      levelName = Level().inputs.levelName;
      for (int i = 0; i < 3; ++i)
        fog[i] = static_cast<uint8_t>(std::lround(Level().fogColour[i] * 255));
      Plat().ReadPixels(rgba, width, height);
      gltest::PostExitCommand();
    } else if (frame > 3000) {
      gltest::PostExitCommand();  // the level never loaded: stop rather than hang
    }
  };

  InstallEditorHooks();  // as quored's main does
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  gShell.ground.reset();
  gShell.terrain.reset();
  std::filesystem::current_path(artifactDir);

  EXPECT_EQ(answer.Answered(), 1);
  ASSERT_GE(loadedFrame, 0) << "the level was never loaded";
  EXPECT_EQ(levelName, "sample");
  EXPECT_EQ(instances, m.loadAll.instances);
  ASSERT_GT(width, 0);
  ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
  EXPECT_TRUE(gltest::SavePicture(rgba, width, height, artifactDir + "/" + c.picture));
  EXPECT_TRUE(groundSettled) << "the ground's textures were never all made";
  // The lowest quarter of the view (rows count from the bottom) is ground:
  // many colours and hardly any fog.
  std::set<int> colours;
  int fogPixels = 0;
  for (int y = 0; y < height / 4; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
      if (std::abs(p[0] - fog[0]) <= 2 && std::abs(p[1] - fog[1]) <= 2 &&
          std::abs(p[2] - fog[2]) <= 2)
        ++fogPixels;
    }
  EXPECT_GT(colours.size(), 12u);
  EXPECT_LT(fogPixels, width * (height / 4) / 20);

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
