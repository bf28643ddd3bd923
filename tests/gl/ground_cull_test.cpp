// The ground's texture quads are left out when their box lies outside the
// view volume's planes. On the demo level, in views of many shapes (the
// start view, very wide and very tall windows, looking down, up and
// sideways), the picture drawn with the view volume must be the same pixel
// for pixel as the one drawn with a volume whose planes accept everything
// (only the range still culls), and it must draw fewer leaves where much of
// the ground is off the screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "gl_test_util.h"
#include "ground_view_fixture.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"
#include "support/current_level.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

using Shot = gltest::GroundShot;
using GroundCullTest = gltest::GroundViewTest;

TEST_F(GroundCullTest, CulledQuadsLeaveThePictureAsItWas) {
  struct Case {
    const char* name;
    int width, height;  // the viewport, at the window's lower left
    float turn, pitch, rise;
    bool fewerLeaves;  // much of the ground in range is off the screen
  };
  const Case cases[] = {
      {"start view", 800, 600, 0.0f, 0.0f, 0.0f, true},
      {"looking down", 800, 600, 60.0f, 35.0f, 10.0f, true},
      {"looking up", 800, 600, 150.0f, -20.0f, 0.0f, true},
      {"high up, looking down steeply", 800, 600, 200.0f, 70.0f, 120.0f, true},
      {"wide, aspect 4", 800, 200, 30.0f, 10.0f, 0.0f, true},
      {"very wide, aspect 20", 800, 40, 90.0f, 5.0f, 0.0f, false},
      {"extremely wide, aspect 200", 800, 4, 270.0f, 20.0f, 5.0f, false},
      {"tall, aspect 1/3", 200, 600, 45.0f, 10.0f, 0.0f, true},
      {"very tall, aspect 1/15", 40, 600, 120.0f, 0.0f, 0.0f, true},
      {"extremely tall, aspect 1/150", 4, 600, 300.0f, 25.0f, 3.0f, true},
  };
  const Viewer start = gShell.viewer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.width, width_);
    ASSERT_LE(c.height, height_);
    gShell.viewer = start;
    gShell.viewer.yaw += c.turn;
    gShell.viewer.pitch = c.pitch;
    gShell.viewer.position.z += c.rise;
    DrawDemoFrame(CurrentSceneView(), c.width, c.height);  // the camera's aspect
    SceneView view = CurrentSceneView();
    view.time = 31.25;
    Settle(view, c.width, c.height);
    ASSERT_EQ(ground_->GroundTree().Count().dirty, 0);

    Draw(view, c.width, c.height);
    const Shot culled = Draw(view, c.width, c.height);
    // The same volume with planes that accept every sphere and box: only
    // its range culls.
    ViewVolume open = TerrainViewVolume(ShellRender());
    for (Plane& p : open.planes) p = Plane();
    SceneView all = view;
    all.terrainVolume = &open;
    Draw(all, c.width, c.height);
    const Shot unculled = Draw(all, c.width, c.height);
    ASSERT_EQ(culled.rgba.size(), unculled.rgba.size());
    ASSERT_GE(culled.width, c.width);
    ASSERT_GE(culled.height, c.height);

    int differing = 0, ground = 0;
    const float* fogColour = Level().fogColour;
    const int fog[3] = {static_cast<int>(std::lround(fogColour[0] * 255.0f)),
                        static_cast<int>(std::lround(fogColour[1] * 255.0f)),
                        static_cast<int>(std::lround(fogColour[2] * 255.0f))};
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const size_t i = (static_cast<size_t>(y) * culled.width + x) * 4;
        const uint8_t* a = &culled.rgba[i];
        const uint8_t* b = &unculled.rgba[i];
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differing;
        for (int k = 0; k < 3; ++k)
          if (std::abs(a[k] - fog[k]) > 6) {
            ++ground;
            break;
          }
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ground, 0);  // something besides the clear colour is drawn
    EXPECT_GT(culled.leaves, 0);
    EXPECT_LE(culled.leaves, unculled.leaves);
    if (c.fewerLeaves) {
      EXPECT_LT(culled.leaves, unculled.leaves);
    }
  }
  gShell.viewer = start;
  RebuildViewVolumes();
}

}  // namespace
}  // namespace qe
