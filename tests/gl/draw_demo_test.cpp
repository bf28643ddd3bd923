// The demo level drawn from its player start as the program draws it
// (the shell's scene view, the viewer's camera and volumes), checked through
// the pixels read back: the clear in the level's fog colour, the sky above
// the horizon, an object where the camera should see it, the ground of
// terrain objects with "Draw Terrain Objects" on; the counters agree with
// what culling let through; lists are built once per mesh and never for
// the scrolling water. The view is saved next to the test as draw_demo.png.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/viewer.h"
#include "app/window.h"
#include "base/counters.h"
#include "base/log.h"
#include "gl_test_util.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/view_volume.h"
#include "scene/instance.h"
#include "scene/material.h"
#include "scene/mesh_cache.h"
#include "support/current_level.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"
#include "texture/texture.h"

namespace qe {
namespace {

struct Shot {
  std::vector<uint8_t> rgba;  // bottom row first
  int width = 0, height = 0;
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  bool Save(const std::string& path) const {
    return gltest::SavePicture(rgba, width, height, path);
  }
};

bool Near(const uint8_t* px, const int rgb[3], int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(px[c] - rgb[c]) > tolerance) return false;
  return true;
}

class DrawDemoTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    Plat().GetClientSize(width_, height_);
    ReleaseExtensionCache();
    InitGL();
    // The load makes the level's directory current; the picture goes where
    // the test started and the directory is put back afterwards.
    startDir_ = std::filesystem::current_path().string();
    savedAspect_ = gShell.window.aspect;
    std::string error;
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(LoadDemoView(dir_.Path(), DemoOptions(), manifest_, &error)) << error;
    for (int c = 0; c < 3; ++c)
      fog_[c] = static_cast<int>(std::lround(Level().fogColour[c] * 255.0f));
  }
  void TearDown() override {
    KillModels(Level());
    std::error_code ec;
    std::filesystem::current_path(startDir_, ec);
    ResetViewer();
    gShell.window.aspect = savedAspect_;
    ReleaseExtensionCache();
    gltest::CloseTestWindow();
  }

  Shot Draw(const SceneView& view) {
    DrawDemoFrame(view, width_, height_);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Shot s;
    EXPECT_TRUE(Plat().ReadPixels(s.rgba, s.width, s.height));
    return s;
  }

  // The instances DrawObjects lets through for this view.
  std::vector<Instance*> Drawn(const SceneView& view) const {
    std::vector<Instance*> out;
    for (Instance* i : *view.objects)
      if (ShownByMask(i->drawClass, view.displayMask) &&
          CullObject(view.viewer, i->position, i->sphereRadius, ObjectViewVolume(ShellRender())) ==
              ObjectCull::Drawn)
        out.push_back(i);
    return out;
  }

  std::string startDir_;
  float savedAspect_ = 1.0f;
  ScratchDir dir_;
  DemoManifest manifest_;
  int width_ = 0, height_ = 0;
  int fog_[3] = {0, 0, 0};
};

TEST_F(DrawDemoTest, StartViewShowsSkyGroundAndObjects) {
  SceneView view = CurrentSceneView();
  view.drawTerrainInsts = true;
  Draw(view);
  // The first frame made the textures, and the pass ended their hint.
  EXPECT_LT(StatusExpiry(), 0.0);
  EXPECT_FALSE(TexturesLoadedThisFrame(Level().textures));
  size_t made = 0;
  for (const auto& m : SceneMeshes().Meshes())
    for (const Material& mat : m->materials)
      if (mat.textured && mat.texture && mat.texture->glName != 0) ++made;
  EXPECT_GT(made, 0u);
  const Shot s = Draw(view);
  ASSERT_EQ(s.width, width_);
  EXPECT_TRUE(s.Save(startDir_ + "/draw_demo.png"));
  EXPECT_GT(LastScenePassStats(ShellRender()).objectsDrawn, 0);
  EXPECT_GT(LastScenePassStats(ShellRender()).terrainObjectsDrawn, 0);
  if (manifest_.hasSky) {
    // Above the horizon the sky, not the bare fog colour.
    int sky = 0;
    for (int x = 0; x < width_; x += 8)
      if (!Near(s.At(x, height_ - 3), fog_, 6)) ++sky;
    EXPECT_GT(sky, width_ / 8 / 2);
  }
  // Below the horizon the terrain objects cover the view.
  int ground = 0, samples = 0;
  for (int y = 5; y < height_ / 4; y += 8)
    for (int x = 0; x < width_; x += 8, ++samples)
      if (!Near(s.At(x, y), fog_, 6)) ++ground;
  EXPECT_GT(ground, samples / 2);
}

TEST_F(DrawDemoTest, ClearIsTheLevelFogColour) {
  EXPECT_NEAR(Level().fogColour[0], manifest_.fogColour[0], 1e-6f);
  EXPECT_NEAR(Level().fogColour[2], manifest_.fogColour[2], 1e-6f);
  SceneView view = CurrentSceneView();
  view.sky = nullptr;
  SceneObjectList none;
  view.objects = &none;
  const Shot s = Draw(view);
  for (int y = 0; y < height_; y += 50)
    for (int x = 0; x < width_; x += 50) EXPECT_TRUE(Near(s.At(x, y), fog_, 1)) << x << "," << y;
  if (manifest_.hasSky) {
    // With the sky, its top differs from the clear.
    view.sky = Level().skyTexture.get();
    const Shot withSky = Draw(view);
    EXPECT_FALSE(Near(withSky.At(width_ / 2, height_ - 3), fog_, 6));
  }
}

TEST_F(DrawDemoTest, AnObjectAppearsWhereTheCameraSeesIt) {
  SceneView view = CurrentSceneView();
  view.sky = nullptr;
  view.fog = false;
  SceneObjectList none;
  view.objects = &none;
  const Shot empty = Draw(view);  // also sets the camera and the volumes
  view.objects = &Level().objects;
  std::vector<Instance*> drawn = Drawn(view);
  ASSERT_FALSE(drawn.empty());
  GLdouble model[16], proj[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The drawn object with the largest apparent size among those well away
  // from the eye (so that its sphere projects close to a circle) whose
  // centre is in the picture.
  Instance* best = nullptr;
  GLdouble cx = 0, cy = 0;
  for (Instance* i : drawn) {
    const float d = Distance(view.viewer, i->position);
    if (d < 4.0f * i->sphereRadius || i->sphereRadius <= 0.0f) continue;
    GLdouble x = 0, y = 0, z = 0;
    if (!gluProject(i->position.x, i->position.y, i->position.z, model, proj, viewport, &x, &y,
                    &z) ||
        z <= 0 || z >= 1 || x < 0 || y < 0 || x >= width_ || y >= height_)
      continue;
    if (!best || i->sphereRadius / d > best->sphereRadius / Distance(view.viewer, best->position)) {
      best = i;
      cx = x;
      cy = y;
    }
  }
  ASSERT_NE(best, nullptr);
  SceneObjectList one{best};
  view.objects = &one;
  const Shot s = Draw(view);
  const double d = Distance(view.viewer, best->position);
  const double pixelsPerUnit = (height_ / 2.0) / std::tan(30.0 * 3.14159265 / 180.0) / d;
  const double reach = best->sphereRadius * pixelsPerUnit * 1.5 + 4;
  int inside = 0, outside = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const uint8_t* a = s.At(x, y);
      const uint8_t* b = empty.At(x, y);
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 6) continue;
      if (std::hypot(x - cx, y - cy) <= reach)
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 20) << best->name << " at " << cx << "," << cy;
  EXPECT_EQ(outside, 0) << best->name;
}

TEST_F(DrawDemoTest, CountersMatchWhatCullingLetThrough) {
  SceneView view = CurrentSceneView();
  Draw(view);
  Draw(view);  // every list is built now
  int tris = 0, verts = 0, lists = 0;
  for (Instance* i : Drawn(view)) {
    const Mesh& m = *i->mesh;
    if (m.scrolling || m.hasBumpMaps) {
      const bool hidden = DrawsHiddenFaces(m);
      for (const MeshFace& f : m.faces)
        if (FaceInPass(m, f, FacePass::Textured, hidden) ||
            FaceInPass(m, f, FacePass::Untextured, hidden))
          ++tris;
    } else {
      tris += static_cast<int>(m.faces.size());
      verts += static_cast<int>(m.vertices.size());
      ++lists;
    }
  }
  EXPECT_GT(lists, 0);
  EXPECT_EQ(gVisibleTris.value, tris);
  EXPECT_EQ(gVisibleVerts.value, verts);
  EXPECT_EQ(gVisibleDisplayLists.value, lists);
}

TEST_F(DrawDemoTest, ListsBuiltOncePerMeshScrollingWaterNone) {
  SceneView view = CurrentSceneView();
  view.drawTerrainInsts = true;
  const size_t before = DisplayListsBuilt(ShellRender());
  Draw(view);
  const size_t afterFirst = DisplayListsBuilt(ShellRender());
  std::map<const Mesh*, unsigned> lists;
  for (const auto& m : SceneMeshes().Meshes())
    if (m->listBuilt) lists[m.get()] = m->displayList;
  Draw(view);
  Draw(view);
  EXPECT_EQ(DisplayListsBuilt(ShellRender()), afterFirst);
  EXPECT_EQ(afterFirst - before, lists.size());
  size_t scrolling = 0;
  for (const auto& m : SceneMeshes().Meshes()) {
    if (m->scrolling) {
      ++scrolling;
      EXPECT_FALSE(m->listBuilt) << m->name;
    }
    if (m->listBuilt) {
      EXPECT_EQ(lists[m.get()], m->displayList) << m->name;
      EXPECT_TRUE(glIsList(m->displayList));
    }
  }
  EXPECT_EQ(scrolling, manifest_.loadAll.scrollingMeshes);
}

// The sky waits behind the opaque part of the scene and fills only the
// pixels nothing covers; the picture must be the one the sky drawn first
// gives, pixel for pixel: at the start view, turned and tilted, over the
// terrain objects, with the position markers, without fog, and with the
// blended meshes (drawn after the sky in both orders) in view.
TEST_F(DrawDemoTest, SkyBehindTheSceneKeepsThePicture) {
  if (!manifest_.hasSky) GTEST_SKIP() << "the demo level has no sky";
  struct Case {
    const char* name;
    float turn, pitch, rise;
    bool terrainObjects, positions, fog;
  };
  const Case cases[] = {
      {"start view", 0.0f, 0.0f, 0.0f, false, false, true},
      {"start view over terrain objects", 0.0f, 0.0f, 0.0f, true, false, true},
      {"looking up", 30.0f, -35.0f, 0.0f, false, false, true},
      {"turned, looking down", 120.0f, 20.0f, 5.0f, true, false, true},
      {"turned back, markers", 200.0f, -5.0f, 0.0f, true, true, true},
      {"high, without fog", 290.0f, 10.0f, 40.0f, false, false, false},
  };
  const Viewer start = gShell.viewer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gShell.viewer = start;
    gShell.viewer.yaw += c.turn;
    gShell.viewer.pitch = c.pitch;
    gShell.viewer.position.z += c.rise;
    SetSkyDrawnFirst(ShellRender(), false);
    Draw(CurrentSceneView());  // the camera's aspect, then the volumes
    RebuildViewVolumes();
    SceneView view = CurrentSceneView();
    view.time = 12.5;
    view.drawTerrainInsts = c.terrainObjects;
    view.objectPositions = c.positions;
    view.fog = c.fog;
    SetSkyDrawnFirst(ShellRender(), true);
    Draw(view);
    const Shot first = Draw(view);
    SetSkyDrawnFirst(ShellRender(), false);
    Draw(view);
    const Shot behind = Draw(view);
    ASSERT_EQ(first.rgba.size(), behind.rgba.size());
    int differing = 0, sky = 0;
    for (int y = 0; y < first.height; ++y)
      for (int x = 0; x < first.width; ++x) {
        const uint8_t* a = first.At(x, y);
        const uint8_t* b = behind.At(x, y);
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differing;
        if (!Near(a, fog_, 6)) ++sky;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(sky, 0);  // something besides the clear is there to compare
  }
  SetSkyDrawnFirst(ShellRender(), false);
  gShell.viewer = start;
  RebuildViewVolumes();
}

}  // namespace
}  // namespace qe
