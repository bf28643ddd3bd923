// The scene pass against a real GL context (Mesa under Xvfb), checked
// through the pixels read back: a small scene with fog, a sky, an
// untextured and a textured square straight ahead and a scrolling square,
// plus objects that culling must leave out. Also the counters after a frame,
// display lists built once per mesh and deleted with it, the picking names,
// the selection outline and the bump modes. The picture is saved next to
// the test as draw_scene.png.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/counters.h"
#include "gl_test_util.h"
#include "math/quaternion.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/render_context.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"
#include "support/current_level.h"
#include "support/draw_fixtures.h"
#include "texture/texture.h"

namespace qe {
namespace {

struct Picture {
  std::vector<uint8_t> rgba;  // bottom row first
  int width = 0, height = 0;

  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Pixels in [x0, x1) x [y0, y1) that pass `test`.
  template <typename Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        if (test(At(x, y))) ++n;
    return n;
  }
  bool Save(const std::string& path) const {
    return gltest::SavePicture(rgba, width, height, path);
  }
};

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

MaterialSpec Coloured(float r, float g, float b) {
  MaterialSpec m;
  m.colour[0] = r;
  m.colour[1] = g;
  m.colour[2] = b;
  return m;
}
MaterialSpec WithTexture(Texture* t) {
  MaterialSpec m;
  m.textured = true;
  m.texture = t;
  return m;
}

constexpr float kFog[4] = {0.4f, 0.5f, 0.6f, 1.0f};
const Vector3 kEye(0.0f, 0.0f, 5.0f);

class DrawSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    Plat().GetClientSize(width_, height_);
    ASSERT_GT(width_, 0);
    ReleaseExtensionCache();
    InitGL();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    BuildScene();
  }
  void TearDown() override {
    // Lists and textures go while their context is still there.
    for (auto& m : meshes_) m->Destroy();
    textures_.clear();
    sky_.reset();
    ReleaseExtensionCache();
    Plat().DestroyMainWindow();
    gltest::Drain();
  }

  Texture* MakeTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    auto t = std::make_unique<Texture>(a != 255);
    const std::vector<uint8_t> px = Solid(8, 8, r, g, b, a);
    EXPECT_TRUE(t->Create(8, 8, px.data()));
    textures_.push_back(std::move(t));
    return textures_.back().get();
  }
  Mesh* AddMesh(std::unique_ptr<Mesh> m) {
    meshes_.push_back(std::move(m));
    return meshes_.back().get();
  }
  Instance* Place(Mesh* mesh, const Vector3& at, bool listed = true) {
    instances_.push_back(MakeLooseInstance(mesh, at));
    Instance* i = instances_.back().get();
    if (listed) objects_.push_back(i);
    return i;
  }

  // Straight ahead along +y at eye height: red square in the middle, green
  // textured square to the left, a blue scrolling square to the right, all
  // 20 units away and 4 wide. Two far objects that culling must drop and
  // one hidden-in-game object the display mask leaves out.
  void BuildScene() {
    red_ = AddMesh(MakeSquareMesh(4.0f, Coloured(1.0f, 0.0f, 0.0f)));
    green_ = AddMesh(MakeSquareMesh(4.0f, WithTexture(MakeTexture(0, 255, 0))));
    water_ = AddMesh(MakeSquareMesh(4.0f, WithTexture(MakeTexture(0, 0, 255))));
    water_->scrolling = true;
    water_->scrollU = 0.1f;
    redInstance_ = Place(red_, Vector3(0, 20, 5));
    Place(green_, Vector3(-6, 20, 5));
    Place(water_, Vector3(6, 20, 5));
    // Radius sqrt(8) = 2.83 at 200 units: below 2 %, culled.
    Place(red_, Vector3(0, 200, 5));
    // Behind the viewer.
    Place(green_, Vector3(0, -20, 5));
    // Hidden in the game: not in the display mask 1.
    Instance* hidden = Place(red_, Vector3(0, 20, 9));
    hidden->drawClass = kDrawInvisible;
    hidden->loadedHidden = true;

    sky_ = std::make_unique<Texture>(false);
    const std::vector<uint8_t> px = Solid(8, 8, 20, 40, 230);
    ASSERT_TRUE(sky_->Create(8, 8, px.data()));

    view_.viewer = kEye;
    view_.sunDirection = Normalised(Vector3(-0.7f, 0.5f, -0.5f));
    view_.objectVolume = &volume_;
    view_.terrainVolume = &volume_;
    view_.time = 2.0;
    view_.levelName = "testscene";
    std::copy(kFog, kFog + 4, view_.fogColour);
    view_.sky = sky_.get();
    view_.objects = &objects_;
  }

  // The camera and the object volume as the viewer at kEye looking along +y
  // with a 60-degree vertical field of view would set them.
  void SetCamera() {
    glViewport(0, 0, width_, height_);
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    LoadPerspective(60.0f, aspect, 0.1f, 1050.0f);
    glLoadIdentity();
    gluLookAt(kEye.x, kEye.y, kEye.z, kEye.x, kEye.y + 1, kEye.z, 0, 0, 1);
    const float tv = 0.57735027f;
    const float th = std::tan(aspect * 30.0f * 3.14159265f / 180.0f);
    // Camera space here is world space: forward +y, up +z, right +x.
    const Vector3 n[5] = {Normalised(Vector3(1, -th, 0)), Normalised(Vector3(-1, -th, 0)),
                          Normalised(Vector3(0, -tv, 1)), Normalised(Vector3(0, -tv, -1)),
                          Vector3(0, -1, 0)};
    for (int i = 0; i < 5; ++i) volume_.planes[i] = Plane::Through(n[i], kEye);
    volume_.rangeCentre = kEye;
    volume_.rangeRadius = kObjectViewRange;
  }

  Picture Frame() {
    ClearColourDepth(kFog[0], kFog[1], kFog[2], 1.0f);
    SetCamera();
    PositionSunLights(view_.sunDirection.x, view_.sunDirection.y, view_.sunDirection.z);
    BeginScenePass(view_.lighting);
    DrawScene(context_, view_);
    EndScenePass();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Picture p;
    EXPECT_TRUE(Plat().ReadPixels(p.rgba, p.width, p.height));
    return p;
  }

  // Window position of a world point seen from kEye (x right, y up).
  void Project(const Vector3& p, int& x, int& y) const {
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    const float depth = p.y - kEye.y;
    const float ndcX = (p.x - kEye.x) / depth / (aspect * 0.57735027f);
    const float ndcY = (p.z - kEye.z) / depth / 0.57735027f;
    x = static_cast<int>((ndcX + 1) * 0.5f * width_);
    y = static_cast<int>((ndcY + 1) * 0.5f * height_);
  }

  int width_ = 0, height_ = 0;
  RenderContext context_;
  std::vector<std::unique_ptr<Texture>> textures_;
  std::unique_ptr<Texture> sky_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::vector<std::unique_ptr<Instance>> instances_;
  SceneObjectList objects_;
  ViewVolume volume_;
  SceneView view_;
  Mesh *red_ = nullptr, *green_ = nullptr, *water_ = nullptr;
  Instance* redInstance_ = nullptr;
};

bool Near(const uint8_t* px, int r, int g, int b, int tolerance) {
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
         std::abs(px[2] - b) <= tolerance;
}

TEST_F(DrawSceneTest, PictureShowsFogSkyAndTheObjectsAhead) {
  Frame();
  const Picture p = Frame();  // the second frame draws from the lists
  ASSERT_EQ(p.width, width_);
  EXPECT_TRUE(p.Save(std::filesystem::current_path().string() + "/draw_scene.png"));

  // Below the horizon nothing is drawn: the clear, in the fog colour.
  const uint8_t* bottom = p.At(10, 10);
  EXPECT_TRUE(Near(bottom, 102, 127, 153, 2))
      << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);
  // High above the horizon the sky texture (mostly blue) shows through the
  // thin fog; towards the horizon the fog takes over.
  const uint8_t* top = p.At(width_ / 2, height_ - 5);
  EXPECT_GT(top[2], 190) << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
  EXPECT_LT(top[0], 60);
  const uint8_t* horizon = p.At(10, height_ / 2 + 2);
  EXPECT_TRUE(Near(horizon, 102, 127, 153, 30))
      << int(horizon[0]) << " " << int(horizon[1]) << " " << int(horizon[2]);

  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);
  const uint8_t* centre = p.At(x, y);
  // Untextured red, lit by the sun from the front-right-above.
  EXPECT_GT(centre[0], 120) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  EXPECT_LT(centre[1], 40);
  EXPECT_LT(centre[2], 40);
  Project(Vector3(-6, 20, 5), x, y);
  const uint8_t* left = p.At(x, y);
  EXPECT_GT(left[1], 120) << int(left[0]) << " " << int(left[1]) << " " << int(left[2]);
  EXPECT_LT(left[0], 40);
  Project(Vector3(6, 20, 5), x, y);
  const uint8_t* right = p.At(x, y);
  EXPECT_GT(right[2], 120) << int(right[0]) << " " << int(right[1]) << " " << int(right[2]);
  EXPECT_LT(right[0], 40);
  // Clamped textures keep their colour up to the edge, and the scrolling
  // square repeats its texture instead of clamping it: blue all across.
  int ex = 0, ey = 0;
  Project(Vector3(-6 - 1.9f, 20, 5 - 1.9f), ex, ey);
  EXPECT_GT(p.At(ex, ey)[1], 120) << int(p.At(ex, ey)[1]);
  Project(Vector3(6 + 1.9f, 20, 5 + 1.9f), ex, ey);
  EXPECT_GT(p.At(ex, ey)[2], 120) << int(p.At(ex, ey)[2]);
  // The hidden-in-game square above the red one is not drawn: sky there.
  Project(Vector3(0, 20, 9.5f), x, y);
  EXPECT_LT(p.At(x, y)[0], 100);

  EXPECT_EQ(LastScenePassStats(context_).objectsConsidered, 5);
  EXPECT_EQ(LastScenePassStats(context_).objectsDrawn, 3);
}

TEST_F(DrawSceneTest, CountersAfterAFrame) {
  Frame();
  Frame();
  // Red and green from their lists (two faces, four vertices each), the
  // scrolling square face by face (two faces, no vertices counted).
  EXPECT_EQ(gVisibleTris.value, 6);
  EXPECT_EQ(gVisibleVerts.value, 8);
  EXPECT_EQ(gVisibleDisplayLists.value, 2);
  // The two faces of each square share their material: one bind saved per
  // square drawn face by face (only the scrolling one this frame).
  EXPECT_EQ(gNeighbourTriTex.value, 1);
}

TEST_F(DrawSceneTest, DisplayListBuiltOncePerMeshAndDeletedWithIt) {
  // A second red square in view shares the red mesh.
  Place(red_, Vector3(3, 25, 3));
  const size_t before = DisplayListsBuilt(context_);
  Frame();
  EXPECT_EQ(DisplayListsBuilt(context_) - before, 2u);  // red and green, once each
  ASSERT_TRUE(red_->listBuilt);
  const unsigned list = red_->displayList;
  EXPECT_TRUE(glIsList(list));
  Frame();
  Frame();
  EXPECT_EQ(DisplayListsBuilt(context_) - before, 2u);
  EXPECT_EQ(red_->displayList, list);
  // The scrolling mesh never gets one.
  EXPECT_FALSE(water_->listBuilt);
  EXPECT_EQ(water_->displayList, 0u);
  red_->Destroy();
  EXPECT_FALSE(glIsList(list));
}

TEST_F(DrawSceneTest, PickingNamesTheInstanceAndTheFace) {
  Frame();
  GLuint buffer[2048] = {};
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glSelectBuffer(2048, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  int x = 0, y = 0;
  // A point inside the lower right triangle (face 0) of the red square.
  Project(Vector3(1.5f, 20, 3.6f), x, y);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPickMatrix(x, y, 1, 1, viewport);
  MultPerspective(60.0f, static_cast<float>(width_) / height_, 0.1f, 1050.0f);
  glLoadIdentity();
  gluLookAt(kEye.x, kEye.y, kEye.z, kEye.x, kEye.y + 1, kEye.z, 0, 0, 1);
  view_.picking = true;
  BeginScenePass(true);
  DrawScene(context_, view_);
  EndScenePass();
  view_.picking = false;
  const GLint hits = glRenderMode(GL_RENDER);
  EXPECT_FALSE(context_.draw.picking);
  ASSERT_GT(hits, 0);
  int twoNameHits = 0;
  GLuint* rec = buffer;
  for (GLint h = 0; h < hits; ++h) {
    const GLuint names = rec[0];
    if (names == 2) {
      ++twoNameHits;
      EXPECT_EQ(InstanceFromPickName(context_, rec[3]), redInstance_);
      EXPECT_EQ(rec[4], 0u);
    }
    rec += 3 + names;
  }
  EXPECT_EQ(twoNameHits, 1);
}

TEST_F(DrawSceneTest, SelectionOutlineAroundThePrimary) {
  std::vector<Instance*> selected{redInstance_};
  view_.selected = &selected;
  view_.primary = redInstance_;
  const Picture p = Frame();
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Project(Vector3(-2, 20, 3), x0, y0);
  Project(Vector3(2, 20, 7), x1, y1);
  // Pink (1, 0.6, 0.85) lines along the square's edges.
  auto pink = [](const uint8_t* px) {
    return px[0] > 200 && px[1] > 110 && px[1] < 190 && px[2] > 170;
  };
  EXPECT_GT(p.Count(x0 - 3, y0 - 3, x1 + 3, y0 + 3, pink), 20);  // bottom edge
  // The axis marker: red, green and blue from the centre (z points up the screen).
  int cx = 0, cy = 0;
  Project(Vector3(0, 20, 5), cx, cy);
  auto blue = [](const uint8_t* px) { return px[2] > 200 && px[0] < 60 && px[1] < 60; };
  EXPECT_GT(p.Count(cx - 3, cy + 5, cx + 4, cy + 30, blue), 5);
  // Without the highlight option nothing pink.
  view_.highlightSelection = false;
  const Picture q = Frame();
  EXPECT_EQ(q.Count(x0 - 3, y0 - 3, x1 + 3, y1 + 3, pink), 0);
}

TEST_F(DrawSceneTest, DisplayMaskZeroDrawsNoObject) {
  view_.displayMask = 0;
  const Picture p = Frame();
  EXPECT_EQ(LastScenePassStats(context_).objectsDrawn, 0);
  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);
  EXPECT_LT(p.At(x, y)[0], 120);
}

TEST_F(DrawSceneTest, WithoutFogTheSkyHorizonIsTheSkyColour) {
  view_.fog = false;
  const Picture p = Frame();
  const uint8_t* horizon = p.At(10, height_ / 2 + 4);
  EXPECT_GT(horizon[2], 190) << int(horizon[0]) << " " << int(horizon[1]) << " " << int(horizon[2]);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(DrawSceneTest, BumpModesRecolourBumpedFaces) {
  if (!gBumpCapable) GTEST_SKIP() << "no dot3 bump mapping in this GL";
  // A square facing the viewer whose bump texture says "straight out of the
  // face" (128, 128, 255) over an orange colour texture.
  Texture* colour = MakeTexture(255, 128, 0);
  Texture* bump = MakeTexture(128, 128, 255);
  MaterialSpec m = WithTexture(colour);
  m.bumped = true;
  m.bumpTexture = bump;
  Mesh* bumped = AddMesh(MakeSquareMesh(4.0f, m));
  ASSERT_TRUE(bumped->hasBumpMaps);
  objects_.clear();
  Place(bumped, Vector3(0, 20, 5));
  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);

  context_.bumpMode = 1;  // the normal map itself
  Picture p = Frame();
  EXPECT_TRUE(Near(p.At(x, y), 128, 128, 255, 8))
      << int(p.At(x, y)[0]) << " " << int(p.At(x, y)[1]) << " " << int(p.At(x, y)[2]);
  EXPECT_FALSE(bumped->listBuilt);  // bump meshes are drawn face by face

  context_.bumpMode = 2;  // dot3 lighting only: grey of L.n
  p = Frame();
  const Vector3 L = -view_.sunDirection;
  const float ln = Dot(L, Vector3(0, -1, 0));
  const int grey = static_cast<int>(ln * 255.0f);
  EXPECT_TRUE(Near(p.At(x, y), grey, grey, grey, 12))
      << grey << ": " << int(p.At(x, y)[0]) << " " << int(p.At(x, y)[1]) << " "
      << int(p.At(x, y)[2]);

  context_.bumpMode = 3;  // three quarters lit texture, one quarter plain
  p = Frame();
  const int r = static_cast<int>(0.75f * ln * 255 + 0.25f * 255);
  const int g = static_cast<int>(0.75f * ln * 128 + 0.25f * 128);
  EXPECT_TRUE(Near(p.At(x, y), r, g, 0, 14)) << r << " " << g << ": " << int(p.At(x, y)[0]) << " "
                                             << int(p.At(x, y)[1]) << " " << int(p.At(x, y)[2]);
}

// Only the given instances in the object list, nothing in the sky.
void OnlyThese(SceneObjectList& objects, std::initializer_list<Instance*> keep) {
  objects.assign(keep.begin(), keep.end());
}

TEST_F(DrawSceneTest, DecalsWriteNoDepthAndSitOnTheirBase) {
  view_.sky = nullptr;
  // A decal square in front, then a wider blue square farther away: without
  // depth writes from the decal the blue one covers it.
  Mesh* decal = AddMesh(MakeSquareMesh(2.0f, WithTexture(MakeTexture(0, 255, 0))));
  decal->decal = true;
  decal->blended = true;
  Mesh* far = AddMesh(MakeSquareMesh(8.0f, Coloured(0, 0, 1)));
  Instance* d = Place(decal, Vector3(0, 15, 5), false);
  Instance* b = Place(far, Vector3(0, 25, 5), false);
  OnlyThese(objects_, {d, b});
  view_.lighting = false;
  Picture p = Frame();
  int x = 0, y = 0;
  Project(Vector3(0, 15, 5), x, y);
  EXPECT_TRUE(Near(p.At(x, y), 0, 0, 255, 4)) << int(p.At(x, y)[1]);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

  // Laid on a base in the same plane, drawn after it, the decal wins.
  Mesh* base = AddMesh(MakeSquareMesh(4.0f, Coloured(1, 0, 0)));
  Instance* under = Place(base, Vector3(0, 15, 5), false);
  OnlyThese(objects_, {under, d});
  p = Frame();
  EXPECT_TRUE(Near(p.At(x, y), 0, 255, 0, 4)) << int(p.At(x, y)[0]) << " " << int(p.At(x, y)[1]);
}

TEST_F(DrawSceneTest, UnlitInstancesShowTheirFullColour) {
  view_.sky = nullptr;
  redInstance_->unlit = true;
  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);
  Picture p = Frame();
  EXPECT_GT(p.At(x, y)[0], 245) << int(p.At(x, y)[0]);
  redInstance_->unlit = false;
  p = Frame();
  EXPECT_LT(p.At(x, y)[0], 230) << int(p.At(x, y)[0]);  // lit: ambient + half the diffuse
  EXPECT_GT(p.At(x, y)[0], 120);
}

TEST_F(DrawSceneTest, NonVisibleObjectsAsWireframe) {
  view_.sky = nullptr;
  Instance* ghost = Place(red_, Vector3(0, 12, 5), false);
  ghost->loadedHidden = true;
  ghost->drawClass = kDrawInvisible;
  OnlyThese(objects_, {ghost});
  view_.displayMask = kDrawNormal | kDrawInvisible;
  int x = 0, y = 0, ex = 0, ey = 0;
  Project(Vector3(0.5f, 12, 4.2f), x, y);  // inside a triangle, off its edges
  Project(Vector3(0, 12, 3), ex, ey);      // on the bottom edge
  auto red = [](const uint8_t* px) { return px[0] > 120 && px[1] < 60; };

  Picture p = Frame();  // option off: a filled square
  EXPECT_TRUE(red(p.At(x, y)));
  view_.nonVisibleWireframe = true;
  p = Frame();
  EXPECT_FALSE(red(p.At(x, y)));
  EXPECT_GT(p.Count(ex - 20, ey - 3, ex + 20, ey + 3, red), 10);
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  // Terrain-laid objects are never wire.
  ghost->drawClass = kDrawTerrain;
  view_.displayMask = kDrawTerrain;
  p = Frame();
  EXPECT_TRUE(red(p.At(x, y)));
}

TEST_F(DrawSceneTest, TransparentTexelsAreTestedOrBlended) {
  view_.sky = nullptr;
  view_.lighting = false;
  view_.fog = false;
  // White panes over the fog-coloured clear: alpha 0.63 on the left, 0.37
  // on the right; once alpha-tested, once blended.
  Texture* thickTexture = MakeTexture(255, 255, 255, 160);
  Texture* thinTexture = MakeTexture(255, 255, 255, 95);
  Mesh* meshes[4];
  for (int i = 0; i < 4; ++i) {
    meshes[i] = AddMesh(MakeSquareMesh(4.0f, WithTexture(i % 2 ? thinTexture : thickTexture)));
    meshes[i]->blended = i >= 2;
  }
  Instance* tested[2] = {Place(meshes[0], Vector3(-3, 20, 5), false),
                         Place(meshes[1], Vector3(3, 20, 5), false)};
  Instance* blended[2] = {Place(meshes[2], Vector3(-3, 20, 5), false),
                          Place(meshes[3], Vector3(3, 20, 5), false)};
  int lx = 0, ly = 0, rx = 0, ry = 0;
  Project(Vector3(-3, 20, 5), lx, ly);
  Project(Vector3(3, 20, 5), rx, ry);
  auto text = [](const uint8_t* px) {
    return std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]);
  };
  // Alpha test at 0.5, no blending: the thick pane opaque, the thin one gone.
  OnlyThese(objects_, {tested[0], tested[1]});
  Picture p = Frame();
  EXPECT_TRUE(Near(p.At(lx, ly), 255, 255, 255, 2)) << text(p.At(lx, ly));
  EXPECT_TRUE(Near(p.At(rx, ry), 102, 127, 153, 2)) << text(p.At(rx, ry));
  // Blended meshes mix with the clear.
  OnlyThese(objects_, {blended[0], blended[1]});
  p = Frame();
  const float a = 160.0f / 255.0f, b = 95.0f / 255.0f;
  EXPECT_TRUE(Near(p.At(lx, ly), int(a * 255 + (1 - a) * 102), int(a * 255 + (1 - a) * 127),
                   int(a * 255 + (1 - a) * 153), 3))
      << text(p.At(lx, ly));
  EXPECT_TRUE(Near(p.At(rx, ry), int(b * 255 + (1 - b) * 102), int(b * 255 + (1 - b) * 127),
                   int(b * 255 + (1 - b) * 153), 3))
      << text(p.At(rx, ry));
}

TEST_F(DrawSceneTest, DrawTerrainObjectsReplacesTheGround) {
  view_.sky = nullptr;
  static int groundCalls = 0;
  groundCalls = 0;
  SetTerrainDrawer(context_, [](RenderContext&, const SceneView&) { ++groundCalls; });
  TerrainObjectLayers layers;
  Instance* tile = Place(green_, Vector3(0, 20, 5), false);
  tile->drawClass = kDrawTerrain;
  layers[1].push_back(tile);
  view_.terrainLayers = &layers;
  objects_.clear();
  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);
  Picture p = Frame();
  EXPECT_EQ(groundCalls, 1);
  EXPECT_EQ(LastScenePassStats(context_).objectsDrawn, 0);
  EXPECT_LT(p.At(x, y)[1], 140);  // no tile: the clear
  view_.drawTerrainInsts = true;
  p = Frame();
  EXPECT_EQ(groundCalls, 1);
  EXPECT_EQ(LastScenePassStats(context_).terrainObjectsDrawn, 1);
  EXPECT_GT(p.At(x, y)[1], 140);
  SetTerrainDrawer(context_, nullptr);
}

TEST_F(DrawSceneTest, ObjectPositionMarkers) {
  view_.sky = nullptr;
  view_.lighting = false;
  view_.objectPositions = true;
  // Markers for every instance of the level, wherever the terrain volume
  // lets them through, drawn over everything: red for shown objects, green
  // for those hidden in the game.
  InstanceList all;
  Instance* shown = all.NewInstance();
  shown->SetPosition(Vector3(-8, 30, 9));
  Instance* hidden = all.NewInstance();
  hidden->SetPosition(Vector3(8, 30, 9));
  hidden->loadedHidden = true;
  Instance* behind = all.NewInstance();
  behind->SetPosition(Vector3(0, -30, 9));
  view_.allInstances = &all;
  objects_.clear();
  const Picture p = Frame();
  int x = 0, y = 0;
  Project(shown->position, x, y);
  EXPECT_GT(p.Count(x - 2, y - 2, x + 3, y + 3,
                    [](const uint8_t* px) { return px[0] > 200 && px[1] < 40 && px[2] < 40; }),
            3);
  Project(hidden->position, x, y);
  EXPECT_GT(p.Count(x - 2, y - 2, x + 3, y + 3,
                    [](const uint8_t* px) { return px[1] > 200 && px[0] < 40 && px[2] < 40; }),
            3);
}

TEST_F(DrawSceneTest, SumLevelIsLitInItsFogColours) {
  view_.levelName = "sum";
  Frame();
  GLfloat d1[4], a1[4], d2[4], a2[4];
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, d1);
  glGetLightfv(GL_LIGHT1, GL_AMBIENT, a1);
  glGetLightfv(GL_LIGHT2, GL_DIFFUSE, d2);
  glGetLightfv(GL_LIGHT2, GL_AMBIENT, a2);
  const float expected1[4] = {0.7f * kFog[0] + 0.07f, 0.7f * kFog[1] + 0.07f, 0.7f * kFog[2], 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(d1[i], expected1[i], 1e-6f) << i;
    EXPECT_NEAR(d2[i], i < 3 ? 0.3f * expected1[i] : 1.0f, 1e-6f) << i;
  }
  const float ambient[4] = {0.25f, 0.25f, 0.32f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a1[i], ambient[i], 1e-6f);
    EXPECT_NEAR(a2[i], ambient[i], 1e-6f);
  }
}

TEST_F(DrawSceneTest, PassLeavesTheStateAsItFoundIt) {
  std::vector<Instance*> selected{redInstance_};
  view_.selected = &selected;
  view_.primary = redInstance_;
  view_.objectPositions = true;
  GLint modelDepth = 0, textureDepth = 0;
  Frame();
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &textureDepth);
  EXPECT_EQ(modelDepth, 1);
  EXPECT_EQ(textureDepth, 1);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat texture[16];
  glGetFloatv(GL_TEXTURE_MATRIX, texture);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texture[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  // Fog is off again; its last mode is the one for the objects.
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP2);
  GLfloat density = 0;
  glGetFloatv(GL_FOG_DENSITY, &density);
  EXPECT_FLOAT_EQ(density, 0.0022f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLint polygon[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  EXPECT_EQ(polygon[0], GL_FILL);
  EXPECT_EQ(polygon[1], GL_FILL);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 2.0f);
}

// Pick at window point (x, y) through the scene pass; the two-name hits as
// (instance, face) pairs.
std::vector<std::pair<Instance*, unsigned>> PickAt(RenderContext& context, SceneView& view, int x,
                                                   int y, int width, int height,
                                                   const Vector3& eye) {
  static GLuint buffer[2048];
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glSelectBuffer(2048, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPickMatrix(x, y, 1, 1, viewport);
  MultPerspective(60.0f, static_cast<float>(width) / height, 0.1f, 1050.0f);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, eye.x, eye.y + 1, eye.z, 0, 0, 1);
  view.picking = true;
  BeginScenePass(true);
  DrawScene(context, view);
  EndScenePass();
  view.picking = false;
  const GLint hits = glRenderMode(GL_RENDER);
  std::vector<std::pair<Instance*, unsigned>> out;
  GLuint* rec = buffer;
  for (GLint h = 0; h < hits; ++h) {
    if (rec[0] == 2) out.emplace_back(InstanceFromPickName(context, rec[3]), rec[4]);
    rec += 3 + rec[0];
  }
  return out;
}

TEST_F(DrawSceneTest, HiddenFacesAmongOthersAreNotDrawnButCanBePicked) {
  view_.sky = nullptr;
  red_->materials[0].hidden = true;
  red_->materials.push_back(Material());  // a second material: the hidden rule applies
  int x = 0, y = 0;
  Project(Vector3(0, 20, 5), x, y);
  const Picture p = Frame();
  EXPECT_TRUE(Near(p.At(x, y), 102, 127, 153, 3))
      << int(p.At(x, y)[0]) << " " << int(p.At(x, y)[1]) << " " << int(p.At(x, y)[2]);
  Project(Vector3(-1.5f, 20, 6.5f), x, y);  // upper left: face 1
  const auto hits = PickAt(context_, view_, x, y, width_, height_, kEye);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].first, redInstance_);
  EXPECT_EQ(hits[0].second, 1u);
}

TEST_F(DrawSceneTest, OutlineThroughOtherObjectsOnlyWithoutTheDepthTest) {
  view_.sky = nullptr;
  // A wide green square in front hides the selected red one.
  Mesh* wall = AddMesh(MakeSquareMesh(10.0f, Coloured(0, 1, 0)));
  Place(wall, Vector3(0, 12, 5));
  std::vector<Instance*> selected{redInstance_};
  view_.selected = &selected;
  view_.primary = redInstance_;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Project(Vector3(-2, 20, 3), x0, y0);
  Project(Vector3(2, 20, 3), x1, y1);
  auto pink = [](const uint8_t* px) { return px[0] > 200 && px[1] > 110 && px[2] > 170; };
  Picture p = Frame();
  EXPECT_EQ(p.Count(x0 + 5, y0 - 3, x1 - 5, y0 + 3, pink), 0);
  view_.zBufferSelection = false;
  p = Frame();
  EXPECT_GT(p.Count(x0 + 5, y0 - 3, x1 - 5, y0 + 3, pink), 20);
}

// The sky in two fills: the fogged dome, then the fogged texture blended
// over it by its alpha. DrawSky must give the same picture in one.
void TwoPassSky(const SceneView& view, const float base[4]) {
  const float s = kSkyHalfWidth;
  const float rim[9][2] = {{s, 0},   {s, s},  {0, s},  {-s, s}, {-s, 0},
                           {-s, -s}, {0, -s}, {s, -s}, {s, 0}};
  auto fan = [&] {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0, 0, 40);
    for (const auto& p : rim) glVertex3f(p[0], p[1], -20);
    glEnd();
  };
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, view.sky->glName);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPushMatrix();
  glTranslatef(view.viewer.x, view.viewer.y, view.viewer.z);
  glColor4fv(base);
  fan();
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_2D);
  const GLfloat sPlane[4] = {0.0025f, 0, 0, 2.625f}, tPlane[4] = {0, 0.0025f, 0, 2.625f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glTranslatef(view.viewer.x * 0.0025f * 0.025f + SkyDrift(view.time),
               view.viewer.y * 0.0025f * 0.025f, 0);
  fan();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glPopMatrix();
}

TEST_F(DrawSceneTest, OnePassSkyMatchesTheTextureBlendedOverTheDome) {
  // A translucent sky: 8 x 8 texels, alpha and colour varying.
  std::vector<uint8_t> px;
  for (int i = 0; i < 64; ++i) {
    const uint8_t a = static_cast<uint8_t>((i % 3) * 127);  // 0, 127, 254
    px.insert(px.end(), {static_cast<uint8_t>(i * 4), 60, static_cast<uint8_t>(255 - i * 3), a});
  }
  Texture translucent(true);
  ASSERT_TRUE(translucent.Create(8, 8, px.data()));
  view_.sky = &translucent;
  view_.sunDirection = Vector3(0, 0, 1);  // the sun marker out of sight
  objects_.clear();
  for (const char* level : {"testscene", "sum"}) {
    view_.levelName = level;
    const float white[4] = {1, 1, 1, 1};
    const float sum[4] = {0.5647059f, 0.57254905f, 0.6901961f, 1.0f};
    auto draw = [&](bool reference) {
      ClearColourDepth(kFog[0], kFog[1], kFog[2], 1.0f);
      SetCamera();
      glEnable(GL_FOG);
      glFogi(GL_FOG_MODE, GL_EXP);
      glFogf(GL_FOG_DENSITY, kSkyFogDensity);
      glFogfv(GL_FOG_COLOR, kFog);
      if (reference)
        TwoPassSky(view_, view_.levelName == "sum" ? sum : white);
      else
        DrawSky(view_);
      glDisable(GL_FOG);
      Picture p;
      EXPECT_TRUE(Plat().ReadPixels(p.rgba, p.width, p.height));
      return p;
    };
    const Picture expected = draw(true);
    const Picture actual = draw(false);
    ASSERT_EQ(expected.rgba.size(), actual.rgba.size());
    int worst = 0, differing = 0;
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
      if (i % 4 == 3) continue;  // the frame's alpha is not shown
      const int d = std::abs(expected.rgba[i] - actual.rgba[i]);
      worst = std::max(worst, d);
      if (d > 2) ++differing;
    }
    EXPECT_LE(worst, 3) << level;
    EXPECT_EQ(differing, 0) << level;
    // And it is a sky: the texture shows above the horizon.
    EXPECT_FALSE(Near(actual.At(width_ / 2, height_ - 3), 102, 127, 153, 10)) << level;
  }
}

TEST_F(DrawSceneTest, AxisMarkerShowsLocalOrWorldAxesAndHighlightsHeldKeys) {
  view_.sky = nullptr;
  objects_.clear();
  std::vector<Instance*> selected{redInstance_};
  view_.selected = &selected;
  view_.primary = redInstance_;
  // A quarter turn about y takes the instance's own z axis to world +x.
  redInstance_->rotation = QuaternionFromAxisAngle(Vector3(0, 1, 0), 1.5707963f);
  int cx = 0, cy = 0;
  Project(Vector3(0, 20, 5), cx, cy);
  auto blue = [](const uint8_t* px) { return px[2] > 200 && px[0] < 60 && px[1] < 60; };
  auto yellow = [](const uint8_t* px) { return px[0] > 200 && px[1] > 200 && px[2] < 60; };
  // The marker is 2 units long at 20 units: about 50 pixels.
  const int up = 0, right = 1;
  auto along = [&](const Picture& p, int direction, auto test) {
    return direction == up ? p.Count(cx - 3, cy + 8, cx + 4, cy + 40, test)
                           : p.Count(cx + 8, cy - 3, cx + 40, cy + 4, test);
  };
  view_.rotateAroundLocal = true;
  Picture p = Frame();
  EXPECT_GT(along(p, right, blue), 5);
  EXPECT_EQ(along(p, up, blue), 0);
  view_.rotateAroundLocal = false;
  p = Frame();
  EXPECT_GT(along(p, up, blue), 5);
  EXPECT_EQ(along(p, right, blue), 0);
  view_.axisHeld[2] = true;  // key 3 or 6: the z arrow turns yellow
  p = Frame();
  EXPECT_GT(along(p, up, yellow), 5);
  EXPECT_EQ(along(p, up, blue), 0);
}

}  // namespace
}  // namespace qe
