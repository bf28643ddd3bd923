// Footprints: the point stamp and its rounding, the triangle rasteriser
// (coverage, heights at or below 0, damaged and enormous triangles), and the
// three footprints of an instance with the rules that choose between them.

#include "terrain/footprints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/instance.h"
#include "support/mesh_builder.h"
#include "support/terrain_fixtures.h"
#include "terrain/height_field.h"

namespace qe {
namespace {

using fixture::SamplePosition;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 16 x 16 samples two units apart from (0, 0): sample (i, j) sits at (2i, 2j).
TerrainMap Grid16() {
  return fixture::SmallTerrain(16, 16, 2.0f, Vector3(0, 0, 0), kOpenSample);
}
// 64 x 64 samples two units apart centred on the world origin.
TerrainMap Grid64() {
  return fixture::SmallTerrain(64, 64, 2.0f, Vector3(-64, -64, 0), kOpenSample);
}

// Samples that differ from the open start value.
std::vector<std::pair<int, int>> Changed(const TerrainMap& map) {
  std::vector<std::pair<int, int>> out;
  for (int j = 0; j < map.rows; ++j)
    for (int i = 0; i < map.cols; ++i)
      if (map.At(i, j) != kOpenSample) out.emplace_back(i, j);
  return out;
}

struct SampleCase {
  float x, y, z;
  int col, row;  // -1: nothing stamped
};

class StampSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(StampSampleTest, StampsTheRoundedSampleOnly) {
  TerrainMap map = Grid16();
  const SampleCase& c = GetParam();
  StampSample(map, c.x, c.y, c.z);
  const auto changed = Changed(map);
  if (c.col < 0) {
    EXPECT_TRUE(changed.empty());
    return;
  }
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], std::make_pair(c.col, c.row));
  EXPECT_EQ(map.At(c.col, c.row), -c.z);
}

INSTANTIATE_TEST_SUITE_P(
    Points, StampSampleTest,
    ::testing::Values(SampleCase{4, 6, 3, 2, 3}, SampleCase{4.9f, 6, 3, 2, 3},
                      SampleCase{5.0f, 6, 3, 3, 3},      // grid 2.5 rounds up
                      SampleCase{30.9f, 29, 1, 15, 15},  // last sample
                      SampleCase{31.0f, 4, 1, -1, -1},   // rounds to 16: off the grid
                      // Truncation towards zero keeps points a little left of
                      // the grid on column 0.
                      SampleCase{-2.9f, 4, 2, 0, 2}, SampleCase{-3.0f, 4, 2, -1, -1},
                      SampleCase{4, -3.0f, 2, -1, -1},
                      // Nothing at or below 0.
                      SampleCase{4, 4, 0, -1, -1}, SampleCase{4, 4, -5, -1, -1},
                      SampleCase{4, 4, kNaN, -1, -1}, SampleCase{kNaN, 4, 1, -1, -1},
                      SampleCase{4, kInf, 1, -1, -1}, SampleCase{-1e30f, 4, 1, -1, -1},
                      SampleCase{1e30f, 1e30f, 1, -1, -1}));

TEST(StampSampleTest, TheLowerHeightWinsWhateverTheOrder) {
  for (bool lowFirst : {true, false}) {
    TerrainMap map = Grid16();
    StampSample(map, 8, 8, lowFirst ? 2.0f : 7.0f);
    StampSample(map, 8, 8, lowFirst ? 7.0f : 2.0f);
    EXPECT_EQ(map.At(4, 4), -2.0f) << lowFirst;
  }
}

TEST(StampSampleTest, AMapWithoutHeightsIsLeftAlone) {
  TerrainMap map;
  StampSample(map, 0, 0, 1);
  EXPECT_TRUE(map.heights.empty());
}

// Whether world point (x, y) lies at least `margin` inside the triangle
// (8, 8) (56, 8) (8, 56), or at least `margin` outside it.
bool DeepInside(float x, float y, float margin) {
  return x >= 8 + margin && y >= 8 + margin && (x + y - 64) / std::sqrt(2.0f) <= -margin;
}
bool FarOutside(float x, float y, float margin) {
  return x <= 8 - margin || y <= 8 - margin || (x + y - 64) / std::sqrt(2.0f) >= margin;
}

TerrainMap Grid32() {
  return fixture::SmallTerrain(32, 32, 2.0f, Vector3(0, 0, 0), kOpenSample);
}

TEST(StampTriangleTest, CoversTheTriangleAndNothingBeyondIt) {
  TerrainMap map = Grid32();
  ASSERT_TRUE(StampTriangle(map, Vector3(8, 8, 5), Vector3(56, 8, 5), Vector3(8, 56, 5)));
  int inside = 0;
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) {
      const Vector3 p = SamplePosition(map, i, j);
      // A sample collects the points within one unit (half a step) of it.
      if (DeepInside(p.x, p.y, 1.5f)) {
        EXPECT_EQ(map.At(i, j), -5.0f) << i << "," << j;
        ++inside;
      }
      if (FarOutside(p.x, p.y, 1.5f)) {
        EXPECT_EQ(map.At(i, j), kOpenSample) << i << "," << j;
      }
    }
  EXPECT_GT(inside, 200);
}

TEST(StampTriangleTest, WindingAndVertexOrderDoNotMatter) {
  const Vector3 a(8, 8, 5), b(56, 8, 5), c(8, 56, 5);
  TerrainMap first = Grid32();
  ASSERT_TRUE(StampTriangle(first, a, b, c));
  for (const auto& order : {std::vector<Vector3>{a, c, b}, std::vector<Vector3>{b, c, a},
                            std::vector<Vector3>{c, a, b}}) {
    TerrainMap other = Grid32();
    ASSERT_TRUE(StampTriangle(other, order[0], order[1], order[2]));
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 32; ++i) {
        const Vector3 p = SamplePosition(other, i, j);
        if (DeepInside(p.x, p.y, 1.5f) || FarOutside(p.x, p.y, 1.5f)) {
          EXPECT_EQ(other.At(i, j), first.At(i, j)) << i << "," << j;
        }
      }
  }
}

TEST(StampTriangleTest, PointsAtOrBelowZeroAreNotStamped) {
  // z = x - 14 across the triangle.
  TerrainMap map = Grid32();
  ASSERT_TRUE(StampTriangle(map, Vector3(8, 8, -6), Vector3(56, 8, 42), Vector3(8, 56, -6)));
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) {
      const Vector3 p = SamplePosition(map, i, j);
      if (p.x <= 12) {
        EXPECT_EQ(map.At(i, j), kOpenSample) << i << "," << j;
      }
      if (p.x >= 16 && DeepInside(p.x, p.y, 1.5f)) {
        // The lowest point that rounds onto the sample lies within one unit of it.
        EXPECT_LE(map.At(i, j), -(p.x - 1 - 14)) << i << "," << j;
        EXPECT_GE(map.At(i, j), -(p.x - 14)) << i << "," << j;
      }
    }
}

TEST(StampTriangleTest, ALowerTriangleOverwritesAHigherOneButNotTheReverse) {
  TerrainMap map = Grid32();
  ASSERT_TRUE(StampTriangle(map, Vector3(8, 8, 9), Vector3(56, 8, 9), Vector3(8, 56, 9)));
  ASSERT_TRUE(StampTriangle(map, Vector3(8, 8, 4), Vector3(40, 8, 4), Vector3(8, 40, 4)));
  ASSERT_TRUE(StampTriangle(map, Vector3(8, 8, 12), Vector3(56, 8, 12), Vector3(8, 56, 12)));
  EXPECT_EQ(map.At(6, 6), -4.0f);   // (12, 12): under both
  EXPECT_EQ(map.At(20, 6), -9.0f);  // (40, 12): under the first only
}

struct BadTriangle {
  Vector3 p0, p1, p2;
};

class StampTriangleBadTest : public ::testing::TestWithParam<BadTriangle> {};

TEST_P(StampTriangleBadTest, IsLeftOutWholly) {
  TerrainMap map = Grid32();
  const BadTriangle& t = GetParam();
  EXPECT_FALSE(StampTriangle(map, t.p0, t.p1, t.p2));
  EXPECT_TRUE(Changed(map).empty());
}

INSTANTIATE_TEST_SUITE_P(NotFinite, StampTriangleBadTest,
                         ::testing::Values(BadTriangle{{kNaN, 8, 5}, {56, 8, 5}, {8, 56, 5}},
                                           BadTriangle{{8, 8, 5}, {56, kInf, 5}, {8, 56, 5}},
                                           BadTriangle{{8, 8, 5}, {56, 8, 5}, {8, 56, -kInf}}));

TEST(StampTriangleTest, DegenerateTrianglesStampWhatTheyTouch) {
  {
    TerrainMap map = Grid32();
    EXPECT_TRUE(StampTriangle(map, Vector3(10, 10, 4), Vector3(10, 10, 4), Vector3(10, 10, 4)));
    ASSERT_EQ(Changed(map).size(), 1u);
    EXPECT_EQ(map.At(5, 5), -4.0f);
  }
  {
    // Collinear: the edge p0-p1 is swept; p2 is reached.
    TerrainMap map = Grid32();
    EXPECT_TRUE(StampTriangle(map, Vector3(10, 10, 4), Vector3(20, 10, 4), Vector3(30, 10, 4)));
    for (int i = 5; i <= 10; ++i) EXPECT_EQ(map.At(i, 5), -4.0f) << i;
    EXPECT_EQ(map.At(15, 5), -4.0f);
    for (const auto& c : Changed(map)) EXPECT_EQ(c.second, 5);
  }
  {
    // Vertical: a wall over one line of samples keeps its lowest point.
    TerrainMap map = Grid32();
    EXPECT_TRUE(StampTriangle(map, Vector3(10, 10, 3), Vector3(10, 10, 30), Vector3(20, 10, 3)));
    for (int i = 5; i <= 10; ++i) EXPECT_EQ(map.At(i, 5), -3.0f) << i;
    for (const auto& c : Changed(map)) EXPECT_EQ(c.second, 5);
  }
}

TEST(StampTriangleTest, ATriangleFarLargerThanTheGridCoversItQuickly) {
  // Without limiting the walk to the grid this triangle has about 10^11
  // parametric points.
  TerrainMap map = Grid32();
  ASSERT_TRUE(StampTriangle(map, Vector3(-1e5f, -1e5f, 3), Vector3(3e5f, -1e5f, 3),
                            Vector3(-1e5f, 3e5f, 3)));
  for (float h : map.heights) ASSERT_EQ(h, -3.0f);
}

TEST(StampTriangleTest, AbsurdTrianglesEnd) {
  // Enormous, needle-like and far away: each must end, stamping only heights
  // it really has, and never reading or writing off the grid.
  const BadTriangle cases[] = {
      {{-1e30f, -1e30f, 3}, {3e30f, -1e30f, 3}, {-1e30f, 3e30f, 3}},
      {{10, 10, 1}, {10, 10, 1e9f}, {10.001f, 10, 1e9f}},
      {{10, 10, 1}, {10.001f, 10, 3e37f}, {10, 10.001f, -3e37f}},
      {{1e20f, 1e20f, 5}, {1e20f + 1e15f, 1e20f, 5}, {1e20f, 1e20f + 1e15f, 5}},
  };
  for (const BadTriangle& t : cases) {
    TerrainMap map = Grid32();
    StampTriangle(map, t.p0, t.p1, t.p2);
    for (float h : map.heights) EXPECT_TRUE(h == kOpenSample || (h < 0 && std::isfinite(h)));
  }
}

// --- Instances ---------------------------------------------------------------

class StampInstanceTest : public ::testing::Test {
 protected:
  StampInstanceTest() : map_(Grid64()) {}
  Instance* Place(Mesh* mesh, const Vector3& p, float scale = 1.0f,
                  const std::string& name = "object") {
    return fixture::PlaceInstance(list_, mesh, p, scale, name);
  }
  TerrainMap map_;
  InstanceList list_;
};

TEST_F(StampInstanceTest, AnOrdinaryObjectPressesItsLowestPointUnderItsPosition) {
  auto cube = MakeCubeMesh(2.0f);
  Instance* inst = Place(cube.get(), Vector3(10, -6, 5));
  ASSERT_EQ(inst->boundsMin.z, 4.0f);
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  const auto changed = Changed(map_);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], std::make_pair(37, 29));
  EXPECT_EQ(map_.At(37, 29), -4.0f);
}

TEST_F(StampInstanceTest, AnObjectReachingDownToZeroLeavesNoPoint) {
  auto cube = MakeCubeMesh(2.0f);
  for (float z : {1.0f, 0.5f, -3.0f}) {
    Instance* inst = Place(cube.get(), Vector3(0, 0, z));
    EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  }
  EXPECT_TRUE(Changed(map_).empty());
}

TEST_F(StampInstanceTest, TwoObjectsOverOneSampleTheLowerWins) {
  auto cube = MakeCubeMesh(2.0f);
  for (bool lowFirst : {true, false}) {
    map_ = Grid64();
    Instance* low = Place(cube.get(), Vector3(0.2f, 0.3f, 3));
    Instance* high = Place(cube.get(), Vector3(-0.4f, 0.1f, 9));
    StampInstance(lowFirst ? *low : *high, map_, "demo");
    StampInstance(lowFirst ? *high : *low, map_, "demo");
    EXPECT_EQ(map_.At(32, 32), -2.0f) << lowFirst;
    EXPECT_EQ(Changed(map_).size(), 1u);
  }
}

enum class Skip { NoTerrainFit, LoadedHidden, OnlyHidden, NoMesh };

class StampInstanceSkipTest : public StampInstanceTest,
                              public ::testing::WithParamInterface<Skip> {};

TEST_P(StampInstanceSkipTest, LeavesTheGridUntouched) {
  // A large sea object would press the most; none of it may show.
  auto sea = fixture::MakeSeaGrid(2, 8);
  Instance* inst = Place(sea.get(), Vector3(0, 0, 6), 2.0f, "ocean1");
  switch (GetParam()) {
    case Skip::NoTerrainFit:
      inst->noTerrainFit = true;
      break;
    case Skip::LoadedHidden:
      inst->loadedHidden = true;
      break;
    case Skip::OnlyHidden:
      sea->materials[0].hidden = true;
      ASSERT_TRUE(sea->HasOnlyHiddenMaterial());
      break;
    case Skip::NoMesh:
      inst->mesh = nullptr;
      break;
  }
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  EXPECT_TRUE(Changed(map_).empty());
}

INSTANTIATE_TEST_SUITE_P(Reasons, StampInstanceSkipTest,
                         ::testing::Values(Skip::NoTerrainFit, Skip::LoadedHidden, Skip::OnlyHidden,
                                           Skip::NoMesh));

TEST_F(StampInstanceTest, APlacementThatIsNotFiniteIsRefused) {
  auto sea = fixture::MakeSeaGrid(2, 8);
  Instance* a = Place(sea.get(), Vector3(kNaN, 0, 6), 1.0f, "ocean");
  Instance* b = Place(sea.get(), Vector3(0, 0, 6), kInf, "ocean");
  Instance* c = Place(sea.get(), Vector3(0, 0, 6), 1.0f, "ocean");
  c->rotation = Quaternion(kNaN, 0, 0, 1);
  Instance* d = Place(sea.get(), Vector3(0, 0, kInf), 4.0f, "rock");
  for (Instance* inst : {a, b, c, d}) EXPECT_FALSE(StampInstance(*inst, map_, "demo"));
  EXPECT_TRUE(Changed(map_).empty());
}

struct SeaName {
  const char* name;
  bool sea;
};

class SeaNameTest : public ::testing::TestWithParam<SeaName> {};

TEST_P(SeaNameTest, PrefixInAnyCase) {
  EXPECT_EQ(IsSeaObjectName(GetParam().name), GetParam().sea);
}

INSTANTIATE_TEST_SUITE_P(Names, SeaNameTest,
                         ::testing::Values(SeaName{"tocean", true}, SeaName{"TOCEAN_big", true},
                                           SeaName{"ToCeAn7", true}, SeaName{"ocean", true},
                                           SeaName{"Oceanfloor", true}, SeaName{"tocea", false},
                                           SeaName{"oce", false}, SeaName{"xocean", false},
                                           SeaName{"t ocean", false}, SeaName{"", false},
                                           SeaName{"seaocean", false}));

// The sea grid of 4 x 4 squares of 8 units placed at (-16, -16, 3): its
// surface spans -16 ... 16 on x and y at height 3.
TEST_F(StampInstanceTest, ASeaObjectPressesItsWholeSurfaceOneUnitBelow) {
  auto sea = fixture::MakeSeaGrid(4, 8);
  Instance* inst = Place(sea.get(), Vector3(-16, -16, 3), 1.0f, "TOCEAN01");
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  int inside = 0;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) {
      const Vector3 p = SamplePosition(map_, i, j);
      const float edge = std::max(std::fabs(p.x), std::fabs(p.y));
      if (edge <= 15.0f) {
        EXPECT_EQ(map_.At(i, j), -2.0f) << i << "," << j;
        ++inside;
      }
      if (edge >= 18.0f) {
        EXPECT_EQ(map_.At(i, j), kOpenSample) << i << "," << j;
      }
    }
  EXPECT_EQ(inside, 15 * 15);
}

TEST_F(StampInstanceTest, TheSameMeshUnderAnotherNameOnlyPressesItsPoint) {
  auto sea = fixture::MakeSeaGrid(4, 8);
  Instance* inst = Place(sea.get(), Vector3(-16, -16, 3), 1.0f, "plate");
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  ASSERT_EQ(Changed(map_).size(), 1u);
  EXPECT_EQ(map_.At(24, 24), -3.0f);
}

TEST_F(StampInstanceTest, HiddenSeaFacesAreNotPressed) {
  auto sea = fixture::MakeSeaGrid(4, 8);
  sea->materials.push_back(Material());
  sea->materials[1].hidden = true;
  // Faces of the squares with x < 16 (columns 0 and 1) are hidden.
  for (size_t f = 0; f < sea->faces.size(); ++f)
    if ((f / 2) % 4 < 2) sea->faces[f].material = 1;
  Instance* inst = Place(sea.get(), Vector3(-16, -16, 3), 1.0f, "ocean_half");
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) {
      const Vector3 p = SamplePosition(map_, i, j);
      if (std::fabs(p.y) > 15.0f) continue;
      if (p.x >= 1.0f && p.x <= 15.0f) {
        EXPECT_EQ(map_.At(i, j), -2.0f) << i << "," << j;
      }
      // The corner sample carries the point footprint.
      if (p.x <= -3.0f && !(i == 24 && j == 24)) {
        EXPECT_EQ(map_.At(i, j), kOpenSample) << i << "," << j;
      }
    }
}

TEST_F(StampInstanceTest, TheSeaFollowsTheInstanceRotationAndScale) {
  // One triangle (0, 0) (8, 0) (0, 8), turned a quarter about z and doubled.
  auto tri = fixture::MakeFootprintMesh({{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}, {{0, 1, 2}});
  Instance* inst = Place(tri.get(), Vector3(0, 0, 4), 2.0f, "ocean");
  inst->rotation = Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
  inst->UpdateBounds();
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  const Matrix3 m = inst->PlacementMatrix();
  const Vector3 centroid = m * Vector3(8.0f / 3, 8.0f / 3, 0) + inst->position;
  int col = 0, row = 0;
  fixture::CellOf(map_, centroid.x, centroid.y, col, row);
  EXPECT_EQ(map_.At(col, row), -3.0f);
  // The unturned place stays open.
  fixture::CellOf(map_, 2 * 8.0f / 3, 2 * 8.0f / 3, col, row);
  EXPECT_EQ(map_.At(col, row), kOpenSample);
}

struct TrenchCase {
  const char* level;
  int32_t index;
  bool faceLeftOut;
};

class SeaTrenchTest : public StampInstanceTest, public ::testing::WithParamInterface<TrenchCase> {};

TEST_P(SeaTrenchTest, OneFaceOfOneSeaObjectOfLevelBeIsLeftOut) {
  auto sea = fixture::MakeSeaGrid(4, 8);
  Instance* inst = Place(sea.get(), Vector3(0, 0, 3), 1.0f, "tocean");
  inst->index = GetParam().index;
  EXPECT_TRUE(StampInstance(*inst, map_, GetParam().level));
  // Face 12 is the lower-right half of square (2, 1): (16, 8) (24, 8) (24, 16).
  // (22, 10) lies two units inside it, beyond the reach of its neighbours.
  int col = 0, row = 0;
  fixture::CellOf(map_, 22, 10, col, row);
  EXPECT_EQ(map_.At(col, row), GetParam().faceLeftOut ? kOpenSample : -2.0f);
  // Its other half is pressed either way.
  fixture::CellOf(map_, 18, 14, col, row);
  EXPECT_EQ(map_.At(col, row), -2.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, SeaTrenchTest,
                         ::testing::Values(TrenchCase{"be", 1141, true},
                                           TrenchCase{"be", 1140, false},
                                           TrenchCase{"BE", 1141, false},
                                           TrenchCase{"demo", 1141, false}));

struct LargeCase {
  float scale;
  bool transparent;
  bool rectangle;
};

class LargeObjectTest : public StampInstanceTest,
                        public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeObjectTest, RectangleAtTheLowestPointOnlyWhenLargeAndOpaque) {
  // A cube of side 2 at height 5: its lowest point is 5 - scale.
  auto cube = MakeCubeMesh(2.0f);
  cube->hasTransparency = GetParam().transparent;
  const float s = GetParam().scale;
  Instance* inst = Place(cube.get(), Vector3(0, 0, 5), s, "rock");
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  const float low = -(5 - s);
  const auto changed = Changed(map_);
  if (!GetParam().rectangle) {
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NEAR(map_.At(32, 32), low, 1e-5f);
    return;
  }
  // The rectangle spans -s ... s; sample k (world 2k - 64) collects the
  // points within one unit of it.
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) {
      const Vector3 p = SamplePosition(map_, i, j);
      const float edge = std::max(std::fabs(p.x), std::fabs(p.y));
      if (edge <= s - 1.0f) {
        EXPECT_NEAR(map_.At(i, j), low, 1e-5f) << i << "," << j;
      }
      if (edge >= s + 1.0f) {
        EXPECT_EQ(map_.At(i, j), kOpenSample) << i << "," << j;
      }
    }
  EXPECT_GT(changed.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scales, LargeObjectTest,
                         ::testing::Values(LargeCase{1.5f, false, false},
                                           LargeCase{1.6f, false, true},
                                           LargeCase{4.0f, false, true},
                                           LargeCase{4.0f, true, false},
                                           LargeCase{1.0f, false, false}));

TEST_F(StampInstanceTest, TheRectangleIgnoresHiddenGeometry) {
  // A visible flat square of half-size 1 and a hidden one far larger and lower.
  auto mesh = fixture::MakeFootprintMesh(
      {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-9, -9, -5}, {9, -9, -5}, {9, 9, -5}},
      {{0, 1, 2}, {0, 2, 3}, {4, 5, 6, 1}}, 2, {false, true});
  Instance* inst = Place(mesh.get(), Vector3(0, 0, 10), 3.0f, "slab");
  EXPECT_TRUE(StampInstance(*inst, map_, "demo"));
  // Visible box -3 ... 3 at height 10.
  EXPECT_EQ(map_.At(32, 32), -10.0f);
  EXPECT_EQ(map_.At(33, 33), -10.0f);
  int col = 0, row = 0;
  fixture::CellOf(map_, 12, 12, col, row);
  EXPECT_EQ(map_.At(col, row), kOpenSample);
}

TEST_F(StampInstanceTest, DamagedFaceIndicesAreSkipped) {
  auto mesh = fixture::MakeFootprintMesh({{0, 0, 0}, {8, 0, 0}, {0, 8, 0}},
                                         {{0, 1, 2}, {0, 1, 99}, {0, 1, 2, 7}, {0, 1, 2, -1}});
  Instance* sea = Place(mesh.get(), Vector3(0, 0, 4), 1.0f, "ocean");
  Instance* big = Place(mesh.get(), Vector3(0, -30, 4), 3.0f, "rock");
  EXPECT_TRUE(StampInstance(*sea, map_, "demo"));
  EXPECT_TRUE(StampInstance(*big, map_, "demo"));
  int col = 0, row = 0;
  fixture::CellOf(map_, 2, 2, col, row);
  EXPECT_EQ(map_.At(col, row), -3.0f);
}

TEST_F(StampInstanceTest, AHugeScaleEnds) {
  auto cube = MakeCubeMesh(2.0f);
  auto sea = fixture::MakeSeaGrid(2, 8);
  for (float s : {1e6f, 1e20f, 3e38f}) {
    map_ = Grid64();
    Instance* rock = Place(cube.get(), Vector3(0, 0, 5), s, "rock");
    Instance* ocean = Place(sea.get(), Vector3(0, 0, 5), s, "ocean");
    StampInstance(*rock, map_, "demo");
    StampInstance(*ocean, map_, "demo");
    for (float h : map_.heights) EXPECT_TRUE(h == kOpenSample || (h < 0 && std::isfinite(h)));
  }
}

TEST(StampInstanceFullGridTest, ASeaOverTheWholeProgramGridIsNotCutShort) {
  // The largest footprint real geometry gives: every sample of the 1024 grid.
  TerrainMap map;
  ASSERT_TRUE(map.Configure());
  std::fill(map.heights.begin(), map.heights.end(), kOpenSample);
  auto sea = fixture::MakeSeaGrid(8, 512);  // 4096 units square
  InstanceList list;
  Instance* inst = fixture::PlaceInstance(list, sea.get(), Vector3(-2048, -2048, 3), 1.0f, "ocean");
  int64_t work = kStampWorkPerBuild;
  EXPECT_TRUE(StampInstance(*inst, map, "demo", &work));
  for (float h : map.heights) ASSERT_EQ(h, -2.0f);
}

TEST_F(StampInstanceTest, TheBuildsAllowanceLimitsTheTriangles) {
  auto sea = fixture::MakeSeaGrid(4, 8);
  Instance* inst = Place(sea.get(), Vector3(-16, -16, 3), 1.0f, "ocean");
  // Nothing left: only the point footprint.
  int64_t none = 0;
  EXPECT_TRUE(StampInstance(*inst, map_, "demo", &none));
  EXPECT_EQ(Changed(map_).size(), 1u);
  // Enough left: the surface, and the allowance shrinks by what it cost.
  int64_t plenty = kStampWorkPerBuild;
  EXPECT_TRUE(StampInstance(*inst, map_, "demo", &plenty));
  EXPECT_LT(plenty, kStampWorkPerBuild);
  EXPECT_GT(plenty, kStampWorkPerBuild - kStampWorkPerInstance);
  EXPECT_EQ(map_.At(32, 32), -2.0f);
}

TEST_F(StampInstanceTest, RandomDamagedInstancesLeaveOnlyRealHeights) {
  // Instances whose vertices, placement and scale are drawn from extreme
  // values, sharing one build's allowance: every stamp must end and leave
  // each sample either open or a finite known height.
  const float values[] = {0.0f,   1.0f,  -1.0f,  7.5f,  -30.0f, 1e-30f, 1e10f,
                          -1e10f, 1e30f, -1e30f, 3e38f, -3e38f, kNaN,   kInf};
  const size_t n = sizeof(values) / sizeof(values[0]);
  unsigned seed = 7u;
  auto pick = [&]() {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = (seed >> 8) & 0xffff;
    // Mostly ordinary values, sometimes an extreme one.
    return r % 3 == 0 ? values[r % n] : static_cast<float>(r % 97) - 48.0f;
  };
  std::vector<std::unique_ptr<Mesh>> meshes;
  int64_t work = kStampWorkPerBuild;
  for (int i = 0; i < 60; ++i) {
    std::vector<Vector3> points;
    for (int v = 0; v < 6; ++v) points.emplace_back(pick(), pick(), pick());
    meshes.push_back(fixture::MakeFootprintMesh(points, {{0, 1, 2}, {3, 4, 5}, {0, 2, 4}}));
    meshes.back()->hasTransparency = i % 5 == 0;
    // Ordinary draws stand the object well above the ground at a modest
    // scale; extreme ones are used as they come.
    const float lift = pick();
    const float z = std::fabs(lift) < 100 ? 80.0f + lift : lift;
    const float size = pick();
    const float scale = std::fabs(size) < 100 ? 1.0f + std::fabs(size) * 0.05f : size;
    Instance* inst =
        Place(meshes.back().get(), Vector3(pick(), pick(), z), scale, i % 2 ? "ocean" : "rock");
    inst->rotation = Quaternion(pick() * 0.01f, pick() * 0.01f, pick() * 0.01f, 1.0f);
    inst->UpdateBounds();
    StampInstance(*inst, map_, "demo", &work);
  }
  // The ordinary draws press some of the grid, so the check has something to see.
  EXPECT_GT(Changed(map_).size(), 10u);
  for (float h : map_.heights) ASSERT_TRUE(h == kOpenSample || (h < 0 && std::isfinite(h)));
}

}  // namespace
}  // namespace qe
