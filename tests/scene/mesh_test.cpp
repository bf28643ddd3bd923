// Meshes and materials: initial state, the summary flags of Finish, the
// hidden-material test, Destroy and the information text.

#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/scripted_platform.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// Console text with the control's "\r\n" turned back into "\n".
std::string ConsoleLines(const ScriptedPlatform& platform) {
  std::string text = platform.ConsoleText();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly followed by '\n' is dropped; a lone one, or one at the very end of the
    // text, is kept. The length test comes first so that text[i + 1] stays in range.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Stand-ins for the render library's textures: only their addresses matter,
// the query below never looks inside.
alignas(8) unsigned char gTextureStorage[4][8];
// Gives a distinct, stable address for each n from 0 to 3. The pointer may be compared but never
// read through, since no Texture lives in that storage.
Texture* FakeTexture(int n) {
  return reinterpret_cast<Texture*>(gTextureStorage[n]);
}
bool FakeHasAlpha(const Texture& t) {
  return &t == FakeTexture(1) || &t == FakeTexture(3);  // 1 and 3 are transparent
}

// Global because the mesh's listDeleter is set to a plain function, which has no object to record
// into. A test that uses it clears it first, so that lists deleted elsewhere are not counted.
std::vector<uint32_t> gDeletedLists;
void RecordDeletedList(uint32_t list) {
  gDeletedLists.push_back(list);
}

TEST(MeshTest, StartsEmptyWithDefaultLighting) {
  Mesh m;
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.faces.empty());
  EXPECT_TRUE(m.materials.empty());
  EXPECT_TRUE(m.subInstances.empty());
  EXPECT_EQ(m.masterInstance, nullptr);
  const int32_t expected[5] = {50, 50, 50, 100, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.lighting[i], expected[i]) << i;
  EXPECT_EQ(m.pivot, Vector3(0, 0, 0));
  EXPECT_FALSE(m.decal || m.blended || m.hasTransparency || m.hasBumpMaps || m.scrolling ||
               m.listBuilt);
  EXPECT_EQ(m.scrollU, 0.0f);
  EXPECT_EQ(m.scrollV, 0.0f);
  EXPECT_EQ(m.displayList, 0u);
  EXPECT_EQ(m.modelHandle, 0u);
  EXPECT_EQ(m.geometryType, 0u);
  EXPECT_TRUE(m.name.empty());
}

TEST(MeshTest, MaterialStartsUntexturedAndUnflagged) {
  Material m;
  EXPECT_FALSE(m.textured || m.bumped || m.hidden || m.clampUV);
  EXPECT_EQ(m.texture, nullptr);
  EXPECT_EQ(m.bumpTexture, nullptr);
  EXPECT_EQ(m.descriptorIndex, 0);
}

// u and v are the coordinates of the triangle's last corner, and expectClamp is the clampUV value
// its material should have after Finish.
struct ClampCase {
  const char* what;
  float u, v;
  bool textured;
  bool expectClamp;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's label for a parameter
// instead of its raw bytes.
void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << c.what;
}

class FinishClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(FinishClampTest, ClampUVFollowsTheFacesCoordinates) {
  const ClampCase& c = GetParam();
  // The tested coordinate sits on the last corner; the others are inside.
  auto mesh = MakeTriangleMesh(0.0f, 0.0f, 0.5f, 0.5f, c.u, c.v, c.textured);
  mesh->Finish();
  EXPECT_EQ(mesh->materials[0].clampUV, c.expectClamp) << c.what;
}

// The cases bracket a margin around the range 0 to 1: 1.005 and -0.005 still count as inside,
// while 1.02 and -0.02 do not. At 1.01 exactly the flag is still set, so the upper limit itself is
// allowed. One coordinate out of range, u or v, is enough to clear the flag, but only for a
// textured material.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishClampTest,
    ::testing::Values(ClampCase{"inside", 0.5f, 0.5f, true, true},
                      ClampCase{"u 1.005 within margin", 1.005f, 0.5f, true, true},
                      ClampCase{"u 1.02 beyond margin", 1.02f, 0.5f, true, false},
                      ClampCase{"u -0.005 within margin", -0.005f, 0.5f, true, true},
                      ClampCase{"u -0.02 beyond margin", -0.02f, 0.5f, true, false},
                      ClampCase{"v 1.02 beyond margin", 0.5f, 1.02f, true, false},
                      ClampCase{"v -0.02 beyond margin", 0.5f, -0.02f, true, false},
                      ClampCase{"exactly 1.01", 1.01f, 1.01f, true, true},
                      ClampCase{"untextured ignores coordinates", 1.02f, -5.0f, false, true}));

TEST(MeshTest, FinishClearsClampOnlyForTheMaterialOfTheOffendingFace) {
  // A cube (material 0, coordinates 0 or 1) plus one face of material 1 over
  // three vertices of its own, one of them with u = 2.
  auto mesh = MakeCubeMesh();
  mesh->materials[0].textured = true;
  Material second;
  second.textured = true;
  mesh->materials.push_back(second);
  // Taken before the copies are appended, so it is the index of the first copy.
  const uint32_t first = static_cast<uint32_t>(mesh->vertices.size());
  // Coordinates are stored per vertex, so the new face needs copies: changing u on a vertex of the
  // cube would spoil material 0 as well. Appending an element of the same vector is valid even
  // when the storage moves.
  for (int i = 0; i < 3; ++i) mesh->vertices.push_back(mesh->vertices[i]);
  mesh->vertices[first + 1].uv[0] = 2.0f;
  MeshFace f;
  f.corner[0] = first;
  f.corner[1] = first + 1;
  f.corner[2] = first + 2;
  f.material = 1;
  mesh->faces.push_back(f);
  mesh->Finish();
  EXPECT_TRUE(mesh->materials[0].clampUV);
  EXPECT_FALSE(mesh->materials[1].clampUV);
}

TEST(MeshTest, FinishSkipsFacesThatNameNoMaterialOrVertex) {
  auto mesh = MakeTriangleMesh(0, 0, 1, 0, 0, 1, true);
  MeshFace bad;
  bad.corner[0] = 0;
  // The triangle has only three vertices, so 99 and 0xFFFFFFFF are both out of range while corner
  // 0 is valid. Finish has to check each corner by itself before reading its coordinates.
  bad.corner[1] = 99;
  bad.corner[2] = 0xFFFFFFFFu;
  bad.material = 0;
  mesh->faces.push_back(bad);
  MeshFace badMaterial;
  // The material index is signed, so both ends need a check: 7 lies past the single material and
  // -1 lies before it.
  badMaterial.material = 7;
  mesh->faces.push_back(badMaterial);
  badMaterial.material = -1;
  mesh->faces.push_back(badMaterial);
  mesh->Finish();
  EXPECT_TRUE(mesh->materials[0].clampUV);
}

TEST(MeshTest, FinishSetsTransparencyFromTexturedMaterialsOnly) {
  struct Case {
    bool textured;
    int texture;  // -1: none
    bool expect;
  };
  const Case cases[] = {
      {true, 1, true},    // textured with a transparent texture
      {true, 0, false},   // textured, opaque texture
      {false, 1, false},  // transparent texture but not textured
      {true, -1, false},  // textured without a texture object
  };
  // In the last case the texture pointer is null. The query takes a reference, so Finish must test
  // the pointer before it calls.
  for (const Case& c : cases) {
    auto mesh = MakeCubeMesh();
    mesh->materials[0].textured = c.textured;
    mesh->materials[0].texture = c.texture >= 0 ? FakeTexture(c.texture) : nullptr;
    mesh->Finish(&FakeHasAlpha);
    EXPECT_EQ(mesh->hasTransparency, c.expect) << c.textured << " " << c.texture;
  }
  // Without a query every texture counts as opaque.
  auto mesh = MakeCubeMesh();
  mesh->materials[0].textured = true;
  mesh->materials[0].texture = FakeTexture(1);
  mesh->Finish();
  EXPECT_FALSE(mesh->hasTransparency);
}

TEST(MeshTest, FinishSetsBumpMapsWhenAnyMaterialIsBumped) {
  auto mesh = MakeCubeMesh();
  mesh->materials.push_back(Material());
  mesh->Finish();
  EXPECT_FALSE(mesh->hasBumpMaps);
  // The flag is set on the second material, so a Finish that looked only at the first would fail.
  // Running it again on the same mesh must also work the flag out anew.
  mesh->materials[1].bumped = true;
  mesh->Finish();
  EXPECT_TRUE(mesh->hasBumpMaps);
}

// The answer is true only for exactly one material that is hidden. An empty list gives false, and
// so do two materials that are both hidden.
TEST(MeshTest, HasOnlyHiddenMaterial) {
  struct Case {
    std::vector<bool> hidden;
    bool expect;
  };
  const Case cases[] = {
      {{}, false}, {{true}, true}, {{false}, false}, {{true, true}, false}, {{true, false}, false},
  };
  for (const Case& c : cases) {
    Mesh m;
    for (bool h : c.hidden) {
      Material mat;
      mat.hidden = h;
      m.materials.push_back(mat);
    }
    EXPECT_EQ(m.HasOnlyHiddenMaterial(), c.expect) << c.hidden.size();
  }
}

TEST(MeshTest, DestroyDeletesABuiltListAndEmptiesEverything) {
  gDeletedLists.clear();
  auto mesh = MakeCubeMesh();
  mesh->listBuilt = true;
  mesh->displayList = 17;
  mesh->listDeleter = &RecordDeletedList;
  // A null entry checks that Destroy empties the list without following its pointers.
  mesh->subInstances.push_back(nullptr);
  mesh->Destroy();
  // The braces make a vector with the single element 17, so this checks both the number of
  // deletions and which list was deleted.
  EXPECT_EQ(gDeletedLists, std::vector<uint32_t>{17});
  EXPECT_FALSE(mesh->listBuilt);
  EXPECT_TRUE(mesh->vertices.empty());
  EXPECT_TRUE(mesh->faces.empty());
  EXPECT_TRUE(mesh->materials.empty());
  EXPECT_TRUE(mesh->subInstances.empty());
  EXPECT_TRUE(mesh->name.empty());
  // A second Destroy deletes nothing more.
  mesh->Destroy();
  EXPECT_EQ(gDeletedLists.size(), 1u);

  // A mesh that was never drawn has no list to delete.
  auto undrawn = MakeCubeMesh();
  undrawn->displayList = 5;  // stale number without listBuilt
  undrawn->listDeleter = &RecordDeletedList;
  undrawn->Destroy();
  EXPECT_EQ(gDeletedLists.size(), 1u);
}

class MeshInfoTest : public ::testing::Test {
 protected:
  // The platform_ member is constructed before SetUp runs, so the console is cleared with the
  // scripted platform in place, and each test reads only its own output.
  void SetUp() override { ConsoleClear(); }
  ScriptedPlatform platform_;
};

TEST_F(MeshInfoTest, WritesTheSpecifiedLines) {
  Mesh m;
  m.geometryType = 2;
  // The third value has more digits than are shown: 0.126 comes out as 0.13, because the pivot is
  // written with two decimals.
  m.pivot = Vector3(1.0f, -2.5f, 0.126f);
  const int32_t lighting[5] = {10, 20, 30, 40, 5};
  for (int i = 0; i < 5; ++i) m.lighting[i] = lighting[i];
  // Four vertices; two faces sharing vertices 1 and 2; vertex 3 unused.
  m.vertices.resize(4);
  MeshFace a;
  a.corner[0] = 0;
  a.corner[1] = 1;
  a.corner[2] = 2;
  MeshFace b;
  b.corner[0] = 2;
  b.corner[1] = 1;
  b.corner[2] = 0;
  b.material = 1;
  m.faces = {a, b};
  Material plain;
  Material tex;
  tex.textured = true;
  tex.descriptorIndex = 42;
  tex.textureName = "wall.bmp";
  tex.opacityName = "wall_o.bmp";
  // An empty name is still written, as a pair of quotes with nothing between them.
  tex.bumpName = "";
  m.materials = {plain, tex};
  m.WriteInfo();

  // Vertices 0, 1 and 2 are each named by both faces, so 3 of 4 are used and the same 3 are
  // reused, which gives 75% on both lines.
  const std::string expected =
      "\nSource geometry type: 2"
      "\n4 Vertices, 2 Faces, 2 Materials"
      "\nPivot Offset: 1.00 -2.50 0.13"
      "\n\nMaterials:"
      "\nLighting 10 20 30 40 5"
      "\n  0: no texture"
      "\n  1: pid texture 42    'wall.bmp'    'wall_o.bmp'    ''"
      "\n\nFaces:\n<not shown>\n\nVerts:\n<not shown>"
      "\nVerts used:   75%"
      "\nVerts reused: 75%";
  EXPECT_EQ(ConsoleLines(platform_), expected);
}

// Each inner list in faces holds the three corner indices of one face. The used and reused fields
// are the expected percentages as text, without the percent sign.
struct UseCase {
  const char* what;
  uint32_t vertexCount;
  std::vector<std::vector<uint32_t>> faces;
  const char* used;
  const char* reused;
};
void PrintTo(const UseCase& c, std::ostream* os) {
  *os << c.what;
}

// MeshInfoTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class MeshVertexUseTest : public MeshInfoTest, public ::testing::WithParamInterface<UseCase> {};

TEST_P(MeshVertexUseTest, CountsVertexUse) {
  const UseCase& c = GetParam();
  Mesh m;
  m.vertices.resize(c.vertexCount);
  for (const auto& f : c.faces) {
    MeshFace face;
    // Reads exactly three indices, so a shorter list in a case would be read past its end.
    for (int k = 0; k < 3; ++k) face.corner[k] = f[k];
    m.faces.push_back(face);
  }
  m.WriteInfo();
  const std::string text = ConsoleLines(platform_);
  // The label before the number and the percent sign after it pin the whole value, so an expected
  // 0 cannot match inside 100%.
  EXPECT_NE(text.find(std::string("\nVerts used:   ") + c.used + "%"), std::string::npos)
      << c.what << "\n"
      << text;
  EXPECT_NE(text.find(std::string("\nVerts reused: ") + c.reused + "%"), std::string::npos)
      << c.what << "\n"
      << text;
}

// Use is counted per corner, not per face: {0, 0, 0} names vertex 0 three times, so 1 of 3
// vertices is both used and reused, and 33.3 becomes 33. In the out-of-range case only vertices 0
// and 1 of 4 count, once each, giving 50 and 0. An empty vertex list must give 0 rather than
// divide by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshVertexUseTest,
    ::testing::Values(
        UseCase{"no vertices", 0, {}, "0", "0"},
        UseCase{"every vertex used by two faces", 3, {{0, 1, 2}, {2, 1, 0}}, "100", "100"},
        UseCase{"separate corners", 6, {{0, 1, 2}, {3, 4, 5}}, "100", "0"},
        UseCase{"one of three used, rounded down", 3, {{0, 0, 0}}, "33", "33"},
        UseCase{"corners beyond the list are not counted", 4, {{0, 1, 9}, {99, 99, 99}}, "50", "0"},
        UseCase{"unused vertices", 8, {}, "0", "0"}));

TEST_F(MeshInfoTest, ScrollsToTheTop) {
  Mesh m;
  m.WriteInfo();
  ScriptedDialog* console = platform_.ModelessDialog(102);
  ASSERT_NE(console, nullptr);
  // Starting at -1 makes the checks fail if GetSelection leaves the values untouched.
  int start = -1, end = -1;
  console->GetSelection(kConsoleEditId, start, end);
  // Equal start and end mean a caret with no text selected, here just after the first character.
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1);
}

}  // namespace
}  // namespace qe
