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

struct Shot {
  std::vector<uint8_t> rgba;  // bottom row first
  int width = 0, height = 0;
};

class GroundSkyOrderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    Plat().GetClientSize(width_, height_);
    ReleaseExtensionCache();
    InitGL();
    startDir_ = std::filesystem::current_path().string();
    savedAspect_ = gShell.window.aspect;
    // The terrain and its ground as quored wires them: generated at the
    // load, around the viewer, drawn by the scene pass.
    terrain_ = std::make_unique<LevelTerrain>(Level(), &terrainHost_);
    ground_ = std::make_unique<Ground>(*terrain_, &groundHost_);
    terrain_->SetStages(ground_.get());
    drawnGround = ground_.get();
    gShell.hooks.render.drawTerrain = &DrawGround;
    std::string error;
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(LoadDemoView(dir_.Path(), DemoOptions(), manifest_, &error)) << error;
    // The viewer moved to the player start after the load: the grid follows.
    terrain_->GenerateTerrain(gShell.viewer.position);
  }
  void TearDown() override {
    SetSkyDrawnFirst(ShellRender(), true);
    KillModels(Level());
    if (ground_) ground_->ReleaseGroundTextures();
    gShell.hooks.render.drawTerrain = nullptr;
    drawnGround = nullptr;
    ground_.reset();
    terrain_.reset();
    std::error_code ec;
    std::filesystem::current_path(startDir_, ec);
    ResetViewer();
    gShell.window.aspect = savedAspect_;
    ReleaseExtensionCache();
    gltest::CloseTestWindow();
  }

  static Ground* drawnGround;
  static void DrawGround(RenderContext& context, const SceneView& view) {
    if (drawnGround != nullptr) drawnGround->DrawTerrain(context, view);
  }

  // Frames (terrain update, then the pass) until nothing is left to bake.
  void Settle(const SceneView& view) {
    for (int i = 0; i < 200; ++i) {
      ground_->UpdateTerrain();
      DrawDemoFrame(view, width_, height_);
      if (i > 2 && ground_->LastGroundStats().bakes == 0 &&
          ground_->GroundTree().Count().dirty == 0)
        break;
    }
  }

  Shot Draw(const SceneView& view) {
    ground_->UpdateTerrain();
    DrawDemoFrame(view, width_, height_);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Shot s;
    EXPECT_TRUE(Plat().ReadPixels(s.rgba, s.width, s.height));
    return s;
  }

  struct TerrainHost final : qe::TerrainHost {
    Vector3 ViewerPosition() const override { return gShell.viewer.position; }
  } terrainHost_;
  struct GroundHost final : qe::GroundHost {
    bool TerrainShadows() const override { return true; }
    bool DrawOutline() const override { return outline; }
    Vector3 Viewer() const override { return gShell.viewer.position; }
    Vector3 SunDirection() const override { return Normalised(Level().sunDirection); }
    RenderContext* Render() const override { return &ShellRender(); }
    bool outline = false;
  } groundHost_;

  std::unique_ptr<LevelTerrain> terrain_;
  std::unique_ptr<Ground> ground_;
  std::string startDir_;
  float savedAspect_ = 1.0f;
  ScratchDir dir_;
  DemoManifest manifest_;
  int width_ = 0, height_ = 0;
};

Ground* GroundSkyOrderTest::drawnGround = nullptr;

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
