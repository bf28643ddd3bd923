// Object shadows against a real GL context (Mesa under Xvfb), checked
// through the pixels read back. Two boxes: a large grey one straight ahead
// and a small one between it and the sun, whose shadow falls on the large
// one's front face. With shadows on, that face is darker where the shadow
// falls and unchanged elsewhere; moving the small box moves the dark area;
// off gives the plain picture back. The pictures are kept next to the test
// as object_shadows_{fbo,back}_*.png.
#include "render/object_shadows.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_util.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/offscreen.h"
#include "render/render_context.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"
#include "scene/instance.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

constexpr float kFog[4] = {0.4f, 0.5f, 0.6f, 1.0f};
const Vector3 kEye(0.0f, 0.0f, 5.0f);
// The box ahead: side 8 (a cube of side 2 at scale 4) centred 30 units
// ahead, front face at y = 26.
const Vector3 kReceiverAt(0.0f, 30.0f, 5.0f);
// The small box (side 2) between it and the sun.
const Vector3 kCasterAt(-5.0f, 22.0f, 6.0f);
const Vector3 kSun = Normalised(Vector3(0.6f, 1.0f, -0.3f));

struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  int Brightness(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] + p[1] + p[2];
  }
};

// Where the sun line through p meets the receiver's front face.
Vector3 OnFrontFace(const Vector3& p) {
  const float t = (26.0f - p.y) / kSun.y;
  return p + t * kSun;
}

class ObjectShadowsGLTest : public testing::Test {
 protected:
  // The renderer's state for the test window's context.
  static RenderContext& Context() {
    static RenderContext context;
    return context;
  }
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    Plat().GetClientSize(width_, height_);
    ReleaseExtensionCache();
    InitGL();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    SetShadowedInstanceDrawer(Context(), &DrawShadowedInstance);
    // The off-screen buffer of this context (one made for an earlier
    // window's context is of no use here).
    InitPBuffer(Context());

    receiverMesh_ = MakeCubeMesh(2.0f, "receiver");
    SetColour(*receiverMesh_, 0.8f, 0.8f, 0.8f);
    casterMesh_ = MakeCubeMesh(2.0f, "caster");
    SetColour(*casterMesh_, 0.9f, 0.3f, 0.2f);
    receiver_ = Place(receiverMesh_.get(), kReceiverAt, 4.0f);
    caster_ = Place(casterMesh_.get(), kCasterAt, 1.0f);

    view_.viewer = kEye;
    view_.sunDirection = kSun;
    view_.objectVolume = &volume_;
    view_.terrainVolume = &volume_;
    view_.levelName = "shadowtest";
    view_.fog = false;
    std::copy(kFog, kFog + 4, view_.fogColour);
    view_.objects = &objects_;
  }
  void TearDown() override {
    for (Instance* i : objects_) ObjectShadows(Context()).Forget(*i);
    ObjectShadows(Context()).ForgetAll();
    ObjectShadows(Context()).Pool().DestroyAll();
    SetShadowedInstanceDrawer(Context(), nullptr);
    ReleasePBuffer(Context());
    Context().draw = DrawState();
    receiverMesh_->Destroy();
    casterMesh_->Destroy();
    ReleaseExtensionCache();
    Plat().DestroyMainWindow();
    gltest::Drain();
  }

  static void SetColour(Mesh& mesh, float r, float g, float b) {
    float* c = mesh.materials[0].colour;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = 1.0f;
  }
  Instance* Place(Mesh* mesh, const Vector3& at, float scale) {
    auto inst = std::make_unique<Instance>();
    inst->mesh = mesh;
    inst->position = at;
    inst->scale = scale;
    inst->castsShadow = true;
    inst->SetShadowInvalidator(
        [](Instance& instance) { ShadowCasterChanged(Context(), instance); });
    inst->UpdateBounds();
    instances_.push_back(std::move(inst));
    objects_.push_back(instances_.back().get());
    return objects_.back();
  }

  void SetCamera() {
    glViewport(0, 0, width_, height_);
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    LoadPerspective(60.0f, aspect, 0.1f, 1050.0f);
    glLoadIdentity();
    gluLookAt(kEye.x, kEye.y, kEye.z, kEye.x, kEye.y + 1, kEye.z, 0, 0, 1);
    const float tv = 0.57735027f;
    const float th = std::tan(aspect * 30.0f * 3.14159265f / 180.0f);
    const Vector3 n[5] = {Normalised(Vector3(1, -th, 0)), Normalised(Vector3(-1, -th, 0)),
                          Normalised(Vector3(0, -tv, 1)), Normalised(Vector3(0, -tv, -1)),
                          Vector3(0, -1, 0)};
    for (int i = 0; i < 5; ++i) volume_.planes[i] = Plane::Through(n[i], kEye);
    volume_.rangeCentre = kEye;
    volume_.rangeRadius = kObjectViewRange;
  }

  // One frame as the shell draws it: the near-object update (shadow
  // textures off-screen), the clear, the camera and the scene pass.
  Picture Frame(bool shadows) {
    ShadowFrame f;
    f.viewer = kEye;
    f.sunDirection = kSun;
    f.objects = &objects_;
    f.objectShadows = shadows;
    f.shadowsPossible = true;
    UpdateShadowCandidates(Context(), f);
    ClearColourDepth(kFog[0], kFog[1], kFog[2], 1.0f);
    SetCamera();
    PositionSunLights(kSun.x, kSun.y, kSun.z);
    BeginScenePass(true);
    DrawScene(Context(), view_);
    EndScenePass();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Picture p;
    EXPECT_TRUE(Plat().ReadPixels(p.rgba, p.width, p.height));
    return p;
  }
  void Save(const Picture& p, const char* name) {
    const std::string path = std::filesystem::current_path().string() + "/object_shadows_" + name;
    EXPECT_TRUE(gltest::SavePicture(p.rgba, p.width, p.height, path));
  }

  void Project(const Vector3& p, int& x, int& y) const {
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    const float depth = p.y - kEye.y;
    const float ndcX = (p.x - kEye.x) / depth / (aspect * 0.57735027f);
    const float ndcY = (p.z - kEye.z) / depth / 0.57735027f;
    x = static_cast<int>((ndcX + 1) * 0.5f * width_);
    y = static_cast<int>((ndcY + 1) * 0.5f * height_);
  }
  // Brightness of the receiver's front face at world point w.
  int FaceBrightness(const Picture& p, const Vector3& w) const {
    int x = 0, y = 0;
    Project(w, x, y);
    return p.Brightness(x, y);
  }
  // Pixels of the receiver's front face (x in -3.5 .. 3.5, z in 1.5 .. 8.5)
  // that differ between two pictures by more than `tolerance`.
  int FaceDifferences(const Picture& a, const Picture& b, int tolerance) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Project(Vector3(-3.5f, 26, 1.5f), x0, y0);
    Project(Vector3(3.5f, 26, 8.5f), x1, y1);
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (std::abs(a.Brightness(x, y) - b.Brightness(x, y)) > tolerance) ++n;
    return n;
  }

  int width_ = 0, height_ = 0;
  std::unique_ptr<Mesh> receiverMesh_, casterMesh_;
  std::vector<std::unique_ptr<Instance>> instances_;
  SceneObjectList objects_;
  ViewVolume volume_;
  SceneView view_;
  Instance* receiver_ = nullptr;
  Instance* caster_ = nullptr;
};

// Run with the framebuffer object (true) and with the back buffer (false)
// as the off-screen buffer.
class ObjectShadowsBufferTest : public ObjectShadowsGLTest,
                                public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ObjectShadowsGLTest::SetUp();
    ForceOffscreenBackBuffer(Context(), !GetParam());
    InitPBuffer(Context());
    ASSERT_EQ(Offscreen(Context()).pbufferAvailable, GetParam());
    ASSERT_TRUE(Offscreen(Context()).shadowsPossible);
  }
  void TearDown() override {
    ForceOffscreenBackBuffer(Context(), false);
    ReleasePBuffer(Context());
    ObjectShadowsGLTest::TearDown();
  }
  void Save(const Picture& p, const std::string& name) {
    ObjectShadowsGLTest::Save(p, (std::string(GetParam() ? "fbo_" : "back_") + name).c_str());
  }
};

TEST_P(ObjectShadowsBufferTest, ShadowFallsOnTheFaceMovesWithTheCasterAndGoesWhenOff) {
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  ASSERT_EQ(alphaBits, 8) << "the window needs 8 alpha bits for shadows";

  Frame(false);
  const Picture plain = Frame(false);
  Save(plain, "off.png");
  EXPECT_EQ(ObjectShadows(Context()).Stats().held, 0u);

  const Picture shadowed = Frame(true);
  Save(shadowed, "on.png");
  EXPECT_EQ(ObjectShadows(Context()).Stats().redrawn, 2u);
  ASSERT_NE(receiver_->Shadow(), nullptr);
  ASSERT_NE(caster_->Shadow(), nullptr);

  // Under the caster's shadow: darker. Away from it: as without shadows.
  const Vector3 dark = OnFrontFace(kCasterAt);
  const Vector3 lit(2.5f, 26.0f, 7.5f);
  EXPECT_LT(FaceBrightness(shadowed, dark), FaceBrightness(plain, dark) * 3 / 4)
      << FaceBrightness(shadowed, dark) << " vs " << FaceBrightness(plain, dark);
  EXPECT_NEAR(FaceBrightness(shadowed, lit), FaceBrightness(plain, lit), 3);
  const int changed = FaceDifferences(plain, shadowed, 6);
  EXPECT_GT(changed, 100);
  // The caster's shadow is about 2 x 2 of the 7 x 7 face measured.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Project(Vector3(-3.5f, 26, 1.5f), x0, y0);
  Project(Vector3(3.5f, 26, 8.5f), x1, y1);
  EXPECT_LT(changed, (x1 - x0) * (y1 - y0) / 4);

  // A still frame renders no texture again and draws the same picture.
  const Picture still = Frame(true);
  EXPECT_EQ(ObjectShadows(Context()).Stats().redrawn, 0u);
  EXPECT_EQ(FaceDifferences(shadowed, still, 0), 0);

  // Three units to the right: the dark area follows.
  caster_->MoveTo(kCasterAt + Vector3(3, 0, 0));
  EXPECT_EQ(caster_->Shadow(), nullptr);
  EXPECT_TRUE(receiver_->shadowDirty);
  const Picture moved = Frame(true);
  Save(moved, "moved.png");
  EXPECT_EQ(ObjectShadows(Context()).Stats().redrawn, 2u);
  const Vector3 newDark = OnFrontFace(kCasterAt + Vector3(3, 0, 0));
  EXPECT_LT(FaceBrightness(moved, newDark), FaceBrightness(plain, newDark) * 3 / 4);
  EXPECT_NEAR(FaceBrightness(moved, dark + Vector3(-0.5f, 0, 0)),
              FaceBrightness(plain, dark + Vector3(-0.5f, 0, 0)), 3);

  // Back where it was and shadows off: the plain picture again.
  caster_->MoveTo(kCasterAt);
  const Picture off = Frame(false);
  Save(off, "off_again.png");
  EXPECT_EQ(receiver_->Shadow(), nullptr);
  EXPECT_EQ(ObjectShadows(Context()).Pool().InUse(), 0u);
  EXPECT_EQ(FaceDifferences(plain, off, 0), 0);
  EXPECT_EQ(plain.rgba, off.rgba);
}

INSTANTIATE_TEST_SUITE_P(Buffers, ObjectShadowsBufferTest, testing::Bool());

TEST_F(ObjectShadowsGLTest, UnlitInstancesAreDrawnWithoutTheirShadowPasses) {
  Frame(true);
  ASSERT_NE(receiver_->Shadow(), nullptr);
  receiver_->unlit = true;
  const Picture p = Frame(true);
  const Vector3 dark = OnFrontFace(kCasterAt);
  // Unlit: the flat colour, the same on both sides of where the shadow was.
  EXPECT_NEAR(FaceBrightness(p, dark), FaceBrightness(p, Vector3(2.5f, 26, 7.5f)), 3);
  EXPECT_EQ(ObjectShadows(Context()).Times().objects, 1);  // only the caster
}

TEST_F(ObjectShadowsGLTest, CasterGeometryWritesOpacityOnlyWhereItCovers) {
  // The caster drawn alone into a cleared buffer from straight ahead: alpha
  // 1 inside its outline, 0 outside.
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetCamera();
  glColor4f(1, 1, 1, 1);
  DrawInstanceShadowCaster(Context(), *receiver_);
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  ASSERT_TRUE(Plat().ReadPixels(rgba, w, h));
  int x = 0, y = 0;
  Project(Vector3(0, 26, 5), x, y);
  EXPECT_EQ(rgba[(static_cast<size_t>(y) * w + x) * 4 + 3], 255);
  EXPECT_EQ(rgba[(static_cast<size_t>(5) * w + 5) * 4 + 3], 0);
}

}  // namespace
}  // namespace qe
