#pragma once
// A test window with the demo level loaded and its ground wired as quored
// wires it: the terrain generated at the load around the viewer, the texture
// quads baked by the terrain update and drawn by the scene pass. Frames are
// drawn into a viewport at the window's lower left and read back.
#include <GL/gl.h>
#include <gtest/gtest.h>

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
#include "support/current_level.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"

namespace qe {
namespace gltest {

// A frame read back, and the ground leaves it drew.
struct GroundShot {
  std::vector<uint8_t> rgba;  // bottom row first
  int width = 0, height = 0;
  int leaves = 0;
};

class GroundViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    Plat().GetClientSize(width_, height_);
    ReleaseExtensionCache();
    InitGL();
    startDir_ = std::filesystem::current_path().string();
    savedAspect_ = gShell.window.aspect;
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
    CloseTestWindow();
  }

  inline static Ground* drawnGround = nullptr;
  static void DrawGround(RenderContext& context, const SceneView& view) {
    if (drawnGround != nullptr) drawnGround->DrawTerrain(context, view);
  }

  // Frames (terrain update, then the pass) until nothing is left to bake.
  void Settle(const SceneView& view, int w, int h) {
    for (int i = 0; i < 200; ++i) {
      ground_->UpdateTerrain();
      DrawDemoFrame(view, w, h);
      if (i > 2 && ground_->LastGroundStats().bakes == 0 &&
          ground_->GroundTree().Count().dirty == 0)
        break;
    }
  }

  GroundShot Draw(const SceneView& view, int w, int h) {
    ground_->UpdateTerrain();
    DrawDemoFrame(view, w, h);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GroundShot s;
    s.leaves = ground_->LastGroundStats().leavesDrawn;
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

}  // namespace gltest
}  // namespace qe
