// The demo level with its ground drawn as quored draws it (the terrain
// generated around the viewer, the texture quads baked), once with the sky
// drawn first and the pass flushed in batches (after the sky, after the
// ground) and once in one batch with the sky behind the opaque scene: the
// two pictures must be the same pixel for pixel, in views that show much
// ground, much sky, the ground's outline and the terrain objects instead
// of the ground. The start view of the batched order is kept next to the
// test as ground_sky_order.png.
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

class GroundSkyOrderTest : public gltest::GroundViewTest {
 protected:
  void TearDown() override {
    SetSkyDrawnFirst(ShellRender(), true);
    GroundViewTest::TearDown();
  }
  void Settle(const SceneView& view) { GroundViewTest::Settle(view, width_, height_); }
  Shot Draw(const SceneView& view) { return GroundViewTest::Draw(view, width_, height_); }
};

TEST_F(GroundSkyOrderTest, BatchesAndTheSkyBehindGiveTheSamePicture) {
  struct Case {
    const char* name;
    float turn, pitch, rise;
    bool outline, terrainObjects, fog;
  };
  const Case cases[] = {
      {"start view", 0.0f, 0.0f, 0.0f, false, false, true},
      {"looking down at the ground", 60.0f, 35.0f, 10.0f, false, false, true},
      {"looking up", 150.0f, -30.0f, 0.0f, false, false, true},
      {"turned, with the outline", 240.0f, 5.0f, 0.0f, true, false, true},
      {"terrain objects instead of the ground", 0.0f, 10.0f, 0.0f, false, true, true},
      {"high, without fog", 300.0f, 15.0f, 60.0f, false, false, false},
  };
  const Viewer start = gShell.viewer;
  const std::string artifactDir = startDir_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gShell.viewer = start;
    gShell.viewer.yaw += c.turn;
    gShell.viewer.pitch = c.pitch;
    gShell.viewer.position.z += c.rise;
    groundHost_.outline = c.outline;
    SetSkyDrawnFirst(ShellRender(), true);
    DrawDemoFrame(CurrentSceneView(), width_, height_);  // the camera's aspect
    RebuildViewVolumes();
    SceneView view = CurrentSceneView();
    view.time = 31.25;
    view.drawTerrainInsts = c.terrainObjects;
    view.fog = c.fog;
    Settle(view);
    ASSERT_EQ(ground_->GroundTree().Count().dirty, 0);

    SetSkyDrawnFirst(ShellRender(), true);
    Draw(view);
    const Shot batched = Draw(view);
    SetSkyDrawnFirst(ShellRender(), false);
    Draw(view);
    const Shot behind = Draw(view);
    ASSERT_EQ(batched.rgba.size(), behind.rgba.size());
    ASSERT_GT(batched.width, 0);

    // Both halves of the view hold something to compare: the ground (or the
    // terrain objects) below and the sky above, neither of them the clear.
    int differing = 0, lowerDrawn = 0, upperDrawn = 0;
    const float* fogColour = Level().fogColour;
    const int fog[3] = {static_cast<int>(std::lround(fogColour[0] * 255.0f)),
                        static_cast<int>(std::lround(fogColour[1] * 255.0f)),
                        static_cast<int>(std::lround(fogColour[2] * 255.0f))};
    for (int y = 0; y < batched.height; ++y)
      for (int x = 0; x < batched.width; ++x) {
        const size_t i = (static_cast<size_t>(y) * batched.width + x) * 4;
        const uint8_t* a = &batched.rgba[i];
        const uint8_t* b = &behind.rgba[i];
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differing;
        bool clear = true;
        for (int k = 0; k < 3; ++k)
          if (std::abs(a[k] - fog[k]) > 6) clear = false;
        if (clear) continue;
        if (y < batched.height / 4) ++lowerDrawn;
        if (y > batched.height * 3 / 4) ++upperDrawn;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lowerDrawn, 0);
    if (c.pitch <= 0.0f) {
      EXPECT_GT(upperDrawn, 0);
    }
    if (c.turn == 0.0f && c.pitch == 0.0f && !c.terrainObjects) {
      EXPECT_TRUE(gltest::SavePicture(batched.rgba, batched.width, batched.height,
                                      artifactDir + "/ground_sky_order.png"));
    }
  }
  groundHost_.outline = false;
  gShell.viewer = start;
  RebuildViewVolumes();
}

}  // namespace
}  // namespace qe
