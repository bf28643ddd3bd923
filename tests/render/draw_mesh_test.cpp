// Mesh drawing decisions without GL: which faces each pass takes, where the
// texture batches open (one bind per run of a material), the transparency
// choice, scrolling texture coordinates and the bump light colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/quaternion.h"
#include "platform/scripted_platform.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/render_context.h"
#include "support/draw_fixtures.h"
#include "texture/load_options.h"

namespace qe {
namespace {

MaterialSpec Textured() {
  MaterialSpec m;
  m.textured = true;
  return m;
}
MaterialSpec Plain(float r = 1.0f, float g = 1.0f, float b = 1.0f) {
  MaterialSpec m;
  m.colour[0] = r;
  m.colour[1] = g;
  m.colour[2] = b;
  return m;
}
MaterialSpec Hidden(bool textured) {
  MaterialSpec m;
  m.textured = textured;
  m.hidden = true;
  return m;
}
MaterialSpec Bumped(bool textured) {
  MaterialSpec m;
  m.textured = textured;
  m.bumped = true;
  return m;
}

// Records the batch events as text: "B0" opens a batch of material 0,
// "f3" emits face 3 after a bind, "k3" face 3 kept in the open batch,
// "E" closes the batch.
struct Recorder {
  std::vector<std::string> events;
  void Begin(int32_t material) { events.push_back("B" + std::to_string(material)); }
  void Face(size_t i, bool kept) { events.push_back((kept ? "k" : "f") + std::to_string(i)); }
  void End() { events.push_back("E"); }
};

std::vector<std::string> Walk(const Mesh& mesh, FacePass pass) {
  Recorder r;
  WalkFaceBatches(mesh, pass, DrawsHiddenFaces(mesh), r);
  return r.events;
}

using Events = std::vector<std::string>;

TEST(DrawBatchesTest, OneBindPerRunOfAMaterial) {
  auto mesh = MakeFaceRowMesh({0, 0, 1, 1, 1, 0}, {Textured(), Textured()});
  EXPECT_EQ(Walk(*mesh, FacePass::Textured),
            (Events{"B0", "f0", "k1", "E", "B1", "f2", "k3", "k4", "E", "B0", "f5", "E"}));
}

TEST(DrawBatchesTest, FacesOfOneMaterialApartInTheListBindAgain) {
  // An untextured face between two faces of material 0 ends the run: the
  // face before the second one has another material.
  auto mesh = MakeFaceRowMesh({0, 1, 0}, {Textured(), Plain()});
  EXPECT_EQ(Walk(*mesh, FacePass::Textured), (Events{"B0", "f0", "E", "B0", "f2", "E"}));
  EXPECT_EQ(Walk(*mesh, FacePass::Untextured), (Events{"B1", "f1", "E"}));
}

TEST(DrawBatchesTest, HiddenMaterialAmongOthersIsNeverDrawn) {
  auto mesh = MakeFaceRowMesh({0, 1, 1, 0, 2}, {Textured(), Hidden(true), Hidden(false)});
  EXPECT_FALSE(DrawsHiddenFaces(*mesh));
  EXPECT_EQ(Walk(*mesh, FacePass::Textured), (Events{"B0", "f0", "E", "B0", "f3", "E"}));
  EXPECT_TRUE(Walk(*mesh, FacePass::Untextured).empty());
}

TEST(DrawBatchesTest, OnlyMaterialHiddenIsDrawnInFull) {
  for (bool textured : {true, false}) {
    auto mesh = MakeFaceRowMesh({0, 0}, {Hidden(textured)});
    EXPECT_TRUE(DrawsHiddenFaces(*mesh));
    const Events expected{"B0", "f0", "k1", "E"};
    EXPECT_EQ(Walk(*mesh, textured ? FacePass::Textured : FacePass::Untextured), expected);
    // The bump passes never take hidden faces, not even this one.
    EXPECT_TRUE(Walk(*mesh, FacePass::BumpLit).empty());
  }
}

TEST(DrawBatchesTest, PassMembershipByMaterial) {
  struct Row {
    MaterialSpec material;
    bool textured, untextured, bumpLit, bumpPlain;
  };
  const Row rows[] = {
      {Textured(), true, false, false, false},
      {Plain(), false, true, false, false},
      {Bumped(true), true, false, true, true},
      {Bumped(false), false, true, true, false},
  };
  for (const Row& row : rows) {
    // A second, plain material keeps the hidden rule out of the way.
    auto mesh = MakeFaceRowMesh({0}, {row.material, Plain()});
    const MeshFace& f = mesh->faces[0];
    EXPECT_EQ(FaceInPass(*mesh, f, FacePass::Textured, false), row.textured);
    EXPECT_EQ(FaceInPass(*mesh, f, FacePass::Untextured, false), row.untextured);
    EXPECT_EQ(FaceInPass(*mesh, f, FacePass::BumpLit, false), row.bumpLit);
    EXPECT_EQ(FaceInPass(*mesh, f, FacePass::BumpPlain, false), row.bumpPlain);
  }
}

TEST(DrawBatchesTest, DamagedFacesAreLeftOut) {
  auto mesh = MakeFaceRowMesh({0, 0, 0}, {Textured()});
  mesh->faces[0].material = 7;     // no such material
  mesh->faces[1].corner[2] = 999;  // no such vertex
  EXPECT_FALSE(FaceUsable(*mesh, mesh->faces[0]));
  EXPECT_FALSE(FaceUsable(*mesh, mesh->faces[1]));
  EXPECT_EQ(Walk(*mesh, FacePass::Textured), (Events{"B0", "f2", "E"}));
  mesh->faces[2].material = -1;
  EXPECT_TRUE(Walk(*mesh, FacePass::Textured).empty());
}

TEST(DrawBatchesTest, AnyFaceChoiceBatchesTheSameWay) {
  // Every face of material 1 or 2, whatever the materials are.
  auto mesh = MakeFaceRowMesh({1, 2, 2, 0, 1, 1}, {Plain(), Hidden(false), Textured()});
  Recorder r;
  WalkFaceBatchesIf(
      *mesh, [](const MeshFace& f) { return f.material != 0; }, r);
  EXPECT_EQ(r.events, (Events{"B1", "f0", "E", "B2", "f1", "k2", "E", "B1", "f4", "k5", "E"}));
}

TEST(DrawBatchesTest, TransparencyChoice) {
  auto mesh = MakeFaceRowMesh({0}, {Textured()});
  EXPECT_EQ(ChooseTransparency(*mesh, false), Transparency::AlphaTest);
  EXPECT_EQ(ChooseTransparency(*mesh, true), Transparency::ShadowBlend);
  mesh->blended = true;
  EXPECT_EQ(ChooseTransparency(*mesh, false), Transparency::Blend);
  EXPECT_EQ(ChooseTransparency(*mesh, true), Transparency::ShadowBlend);
}

TEST(DrawBatchesTest, ScrollingMovesTextureCoordinatesWithTime) {
  auto mesh = MakeFaceRowMesh({0}, {Textured()});
  const MeshVertex& v = mesh->vertices[1];  // uv (1, 0)
  float uv[2];
  VertexUV(*mesh, v, 10.0, uv);
  EXPECT_FLOAT_EQ(uv[0], 1.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.0f);
  mesh->scrolling = true;
  mesh->scrollU = 0.25f;
  mesh->scrollV = -0.5f;
  VertexUV(*mesh, v, 10.0, uv);
  EXPECT_FLOAT_EQ(uv[0], 1.0f + 2.5f);
  EXPECT_FLOAT_EQ(uv[1], -5.0f);
}

TEST(DrawBatchesTest, ClampedUnlessScrolling) {
  auto mesh = MakeFaceRowMesh({0, 1}, {Textured(), Textured()});
  mesh->materials[1].clampUV = false;
  ASSERT_TRUE(mesh->materials[0].clampUV);  // coordinates 0 ... 1
  EXPECT_TRUE(ClampsTexture(*mesh, mesh->materials[0]));
  EXPECT_FALSE(ClampsTexture(*mesh, mesh->materials[1]));
  mesh->scrolling = true;
  EXPECT_FALSE(ClampsTexture(*mesh, mesh->materials[0]));
}

// --- Bump light colour -----------------------------------------------------------

MeshVertex At(float x, float y, float z, float u, float v) {
  MeshVertex out;
  out.position = Vector3(x, y, z);
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

TEST(BumpLightTest, AxisAlignedFace) {
  // Face in z = 0 with u along x and v along y.
  const MeshVertex a = At(0, 0, 0, 0, 0), b = At(1, 0, 0, 1, 0), c = At(0, 1, 0, 0, 1);
  struct Row {
    Vector3 L;
    float expected[3];
  };
  const Row rows[] = {
      {{0, 0, 1}, {0.5f, 0.5f, 1.0f}},   // straight down the normal
      {{0, 0, -1}, {0.5f, 0.5f, 0.0f}},  // from behind
      {{1, 0, 0}, {0.0f, 0.5f, 0.5f}},   // along u
      {{0, 1, 0}, {0.5f, 0.0f, 0.5f}},   // along v
  };
  for (const Row& row : rows) {
    float out[4];
    BumpLightColour(row.L, a, b, c, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], row.expected[i], 1e-6f) << i;
    EXPECT_EQ(out[3], 1.0f);
  }
}

TEST(BumpLightTest, SkewedFaceSplitsTheLightInItsPlane) {
  // alpha e1 + beta e2 must be the light's part in the face plane; check the
  // colour against that solved independently through the Gram matrix.
  const MeshVertex a = At(1, 2, 0, 0.1f, 0.2f), b = At(3, 2.5f, 1, 0.9f, 0.3f),
                   c = At(1.5f, 4, -0.5f, 0.4f, 0.8f);
  const Vector3 L = Normalised(Vector3(0.3f, -0.4f, 0.8f));
  const Vector3 e1 = b.position - a.position, e2 = c.position - a.position;
  const double g11 = Dot(e1, e1), g12 = Dot(e1, e2), g22 = Dot(e2, e2);
  const double r1 = Dot(L, e1), r2 = Dot(L, e2);
  const double det = g11 * g22 - g12 * g12;
  const double alpha = (r1 * g22 - r2 * g12) / det, beta = (g11 * r2 - g12 * r1) / det;
  const double ds = alpha * (b.uv[0] - a.uv[0]) + beta * (c.uv[0] - a.uv[0]);
  const double dt = alpha * (b.uv[1] - a.uv[1]) + beta * (c.uv[1] - a.uv[1]);
  const Vector3 n = Normalised(Cross(e1, e2));
  float out[4];
  BumpLightColour(L, a, b, c, out);
  EXPECT_NEAR(out[0], (1.0 - ds) / 2, 1e-5);
  EXPECT_NEAR(out[1], (1.0 - dt) / 2, 1e-5);
  EXPECT_NEAR(out[2], (1.0 + Dot(L, n)) / 2, 1e-5);
}

TEST(BumpLightTest, FaceWithoutAreaGetsTheNeutralColour) {
  const MeshVertex a = At(0, 0, 0, 0, 0), b = At(1, 0, 0, 1, 0), c = At(2, 0, 0, 0, 1);
  const MeshVertex same = At(0, 0, 0, 0, 0);
  for (const auto& face : {std::vector<MeshVertex>{a, b, c}, std::vector<MeshVertex>{a, same, c}}) {
    float out[4];
    BumpLightColour(Vector3(0.2f, 0.3f, 0.9f), face[0], face[1], face[2], out);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(std::isfinite(out[i]));
      EXPECT_FLOAT_EQ(out[i], 0.5f);
    }
  }
}

TEST(BumpLightTest, SunTurnsIntoMeshSpace) {
  // Sun shining along -x; the light is at +x. A quarter turn about z brings
  // mesh +x to world +y, so world +x is mesh -y.
  const Vector3 sun(-1, 0, 0);
  Vector3 L = SunInMeshSpace(Quaternion(), sun);
  EXPECT_NEAR(L.x, 1.0f, 1e-6f);
  const Quaternion quarter = QuaternionFromAxisAngle(Vector3(0, 0, 1), 1.5707963f);
  L = SunInMeshSpace(quarter, sun);
  EXPECT_NEAR(L.x, 0.0f, 1e-6f);
  EXPECT_NEAR(L.y, -1.0f, 1e-6f);
  EXPECT_NEAR(L.z, 0.0f, 1e-6f);
}

// --- Bump mode key ----------------------------------------------------------------

class BumpModeTest : public testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform_);
    savedCapable_ = gBumpCapable;
    savedLoad_ = gLoadOptions.loadBumpmaps;
    context_.bumpMode = 0;
  }
  void TearDown() override {
    gBumpCapable = savedCapable_;
    gLoadOptions.loadBumpmaps = savedLoad_;
    SetPlatform(nullptr);
  }
  ScriptedPlatform platform_;
  bool savedCapable_ = false, savedLoad_ = false;
  RenderContext context_;
};

TEST_F(BumpModeTest, WithoutDot3SupportTheFirstNote) {
  gBumpCapable = false;
  gLoadOptions.loadBumpmaps = true;
  EXPECT_EQ(CycleBumpMode(context_), BumpCycle::NotCapable);
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text, kBumpNotCapableText);
  EXPECT_EQ(platform_.LastMessageBox()->title, "NOTE");
  EXPECT_EQ(context_.bumpMode, 0);
}

TEST_F(BumpModeTest, WithoutLoadedBumpMapsTheSecondNote) {
  gBumpCapable = true;
  gLoadOptions.loadBumpmaps = false;
  EXPECT_EQ(CycleBumpMode(context_), BumpCycle::NotLoaded);
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text,
            "Bumpmaps aren't loaded. When loading a level, select the option in the level load "
            "dialog box.");
  EXPECT_EQ(platform_.LastMessageBox()->title, "NOTE");
  EXPECT_EQ(context_.bumpMode, 0);
}

TEST_F(BumpModeTest, CyclesThroughTheFourModes) {
  gBumpCapable = true;
  gLoadOptions.loadBumpmaps = true;
  const int expected[] = {1, 2, 3, 0, 1};
  for (int mode : expected) {
    EXPECT_EQ(CycleBumpMode(context_), BumpCycle::Advanced);
    EXPECT_EQ(context_.bumpMode, mode);
  }
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

}  // namespace
}  // namespace qe
