// The height grid on its own: its constants, re-centring, the follow
// distance, the bilinear height query with its clamping, the coarse sample
// look-up and the normals, on grids whose heights the test sets directly.

#include "terrain/height_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/terrain_fixtures.h"

namespace qe {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TerrainMapTest, ProgramGridConstants) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure());
  EXPECT_EQ(map.cols, 1024);
  EXPECT_EQ(map.rows, 1024);
  EXPECT_FLOAT_EQ(map.sizeX, 2048.0f);
  EXPECT_FLOAT_EQ(map.sizeY, 2048.0f);
  EXPECT_FLOAT_EQ(map.invSizeX, 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(map.invSizeY, 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(map.heightScale, 1.0f);
  EXPECT_EQ(map.heights.size(), 1024u * 1024u);
  EXPECT_TRUE(map.Allocated());
  // One grid step is two world units.
  EXPECT_FLOAT_EQ(map.GridX(map.origin.x + 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(map.GridY(map.origin.y + 10.0f), 5.0f);
  EXPECT_EQ(map.origin.z, 0.0f);
}

TEST(TerrainMapTest, ReconfiguringTheSameSizeKeepsTheHeights) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure(8, 8, 16, 16));
  map.At(3, 4) = 7.0f;
  map.origin = Vector3(100, 200, 0);
  ASSERT_TRUE(map.Configure(8, 8, 16, 16));
  EXPECT_EQ(map.At(3, 4), 7.0f);
  EXPECT_EQ(map.origin, Vector3(100, 200, 0));
}

struct BadConfig {
  int cols, rows;
  float sizeX, sizeY;
};

class TerrainMapBadConfigTest : public ::testing::TestWithParam<BadConfig> {};

TEST_P(TerrainMapBadConfigTest, IsRefusedAndLeavesTheMapAlone) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure(8, 8, 16, 16));
  map.At(1, 1) = 3.0f;
  const BadConfig& c = GetParam();
  EXPECT_FALSE(map.Configure(c.cols, c.rows, c.sizeX, c.sizeY));
  EXPECT_EQ(map.cols, 8);
  EXPECT_EQ(map.rows, 8);
  EXPECT_EQ(map.heights.size(), 64u);
  EXPECT_EQ(map.At(1, 1), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerrainMapBadConfigTest,
                         ::testing::Values(BadConfig{2, 8, 16, 16}, BadConfig{8, 0, 16, 16},
                                           BadConfig{-5, 8, 16, 16},
                                           BadConfig{kTerrainMaxSide + 1, 8, 16, 16},
                                           BadConfig{8, 1 << 30, 16, 16}, BadConfig{8, 8, 0, 16},
                                           BadConfig{8, 8, 16, -1}, BadConfig{8, 8, kNaN, 16},
                                           BadConfig{8, 8, 16, kInf}));

struct RecentreCase {
  Vector3 p;
  Vector3 origin;
};

class TerrainRecentreTest : public ::testing::TestWithParam<RecentreCase> {};

TEST_P(TerrainRecentreTest, OriginIsTheTruncatedPointLessHalfTheSize) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure());
  ASSERT_TRUE(map.Recentre(GetParam().p));
  EXPECT_EQ(map.origin, GetParam().origin);
  EXPECT_EQ(map.Centre().x, std::trunc(GetParam().p.x));
  EXPECT_EQ(map.Centre().y, std::trunc(GetParam().p.y));
}

INSTANTIATE_TEST_SUITE_P(
    Points, TerrainRecentreTest,
    ::testing::Values(RecentreCase{{0, 0, 0}, {-1024, -1024, 0}},
                      RecentreCase{{10.7f, 3.2f, 50}, {10 - 1024, 3 - 1024, 0}},
                      // Towards zero, not down.
                      RecentreCase{{-10.7f, -0.5f, -3}, {-10 - 1024, -1024, 0}},
                      RecentreCase{{5000, -7000, 1}, {5000 - 1024, -7000 - 1024, 0}}));

TEST(TerrainMapTest, RecentreOnAPointThatIsNotFiniteKeepsTheOrigin) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure());
  ASSERT_TRUE(map.Recentre(Vector3(100, 100, 0)));
  const Vector3 before = map.origin;
  for (const Vector3& p : {Vector3(kNaN, 0, 0), Vector3(0, kInf, 0), Vector3(-kInf, kNaN, 0)}) {
    EXPECT_FALSE(map.Recentre(p));
    EXPECT_EQ(map.origin, before);
  }
}

struct FollowCase {
  Vector3 offset;  // viewer relative to the grid centre
  bool far;
};

class TerrainFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(TerrainFollowTest, FarBeyondThirtyPercentOfTheSide) {
  TerrainMap map;
  ASSERT_TRUE(map.Configure());
  ASSERT_TRUE(map.Recentre(Vector3(300, -200, 0)));
  EXPECT_EQ(map.FarFromCentre(map.Centre() + GetParam().offset), GetParam().far);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, TerrainFollowTest,
    ::testing::Values(FollowCase{{600, 0, 0}, false}, FollowCase{{615, 0, 0}, true},
                      FollowCase{{0, -615, 0}, true}, FollowCase{{614, 0, 0}, false},
                      // Height does not count.
                      FollowCase{{0, 0, 5000}, false},
                      // 430 x sqrt(2) = 608 / 440 x sqrt(2) = 622.
                      FollowCase{{430, 430, 0}, false}, FollowCase{{440, -440, 0}, true},
                      // A lost viewer never triggers rebuilds.
                      FollowCase{{kNaN, 0, 0}, false}, FollowCase{{kInf, 0, 0}, false}));

// A grid whose sample (i, j) holds 1 + 0.5 i + 0.25 j: bilinear blending
// reproduces a plane exactly, so the expected heights follow from the plane.
TerrainMap PlaneGrid() {
  TerrainMap map = fixture::SmallTerrain(8, 6, 2.0f, Vector3(-8, -6, 0), 0.0f);
  for (int j = 0; j < map.rows; ++j)
    for (int i = 0; i < map.cols; ++i) map.At(i, j) = 1.0f + 0.5f * i + 0.25f * j;
  return map;
}

float Plane(float gx, float gy) {
  return 1.0f + 0.5f * gx + 0.25f * gy;
}

struct HeightCase {
  float x, y;
  float gx, gy;  // the grid coordinates the query should end up reading
};

class TerrainHeightTest : public ::testing::TestWithParam<HeightCase> {};

TEST_P(TerrainHeightTest, BilinearWithinTheGridClampedBeyond) {
  const TerrainMap map = PlaneGrid();
  const HeightCase& c = GetParam();
  EXPECT_NEAR(map.HeightAt(c.x, c.y), Plane(c.gx, c.gy), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TerrainHeightTest,
    ::testing::Values(HeightCase{-8, -6, 0, 0},        // sample (0, 0)
                      HeightCase{-5, -3, 1.5f, 1.5f},  // between samples
                      HeightCase{0.6f, 1.0f, 4.3f, 3.5f}, HeightCase{6, 4, 7, 5},  // last sample
                      // Beyond the grid the border is read, never extrapolated.
                      HeightCase{7, 5, 7, 5}, HeightCase{500, 2, 7, 4},
                      HeightCase{-500, -500, 0, 0}, HeightCase{-3, 1e30f, 2.5f, 5},
                      HeightCase{kInf, -kInf, 7, 0},
                      // A coordinate that is not a number reads sample 0 of that axis.
                      HeightCase{kNaN, -4, 0, 1}, HeightCase{-2, kNaN, 3, 0}));

TEST(TerrainMapTest, HeightAtReadsTheFourSurroundingSamples) {
  TerrainMap map = fixture::SmallTerrain(4, 4, 2.0f, Vector3(0, 0, 0), 0.0f);
  map.At(1, 1) = 4.0f;
  // At the sample, halfway to its neighbour along x, and in the middle of
  // the cell between (1, 1) and (2, 2).
  EXPECT_FLOAT_EQ(map.HeightAt(2, 2), 4.0f);
  EXPECT_FLOAT_EQ(map.HeightAt(3, 2), 2.0f);
  EXPECT_FLOAT_EQ(map.HeightAt(3, 3), 1.0f);
  EXPECT_FLOAT_EQ(map.HeightAt(5, 5), 0.0f);
}

TEST(TerrainMapTest, SampleAtWorldTruncatesAndLimitsToTheGrid) {
  const TerrainMap map = PlaneGrid();
  EXPECT_FLOAT_EQ(map.SampleAtWorld(-5, -3), map.At(1, 1));  // grid 1.5, 1.5
  EXPECT_FLOAT_EQ(map.SampleAtWorld(-8.5f, -6), map.At(0, 0));
  EXPECT_FLOAT_EQ(map.SampleAtWorld(100, 100), map.At(7, 5));
  EXPECT_FLOAT_EQ(map.SampleAtWorld(kNaN, 100), map.At(0, 5));
}

TEST(TerrainMapTest, NormalOfAPlaneFromCentralDifferences) {
  const TerrainMap map = PlaneGrid();
  // Per sample the plane rises 0.5 along i and 0.25 along j; the normal's
  // step is size / (n - 1).
  const float sx = map.sizeX / (map.cols - 1);
  const float sy = map.sizeY / (map.rows - 1);
  Vector3 expected(-0.5f / sx, -0.25f / sy, 1.0f);
  expected.Normalise();
  for (int j = 0; j < map.rows; ++j)
    for (int i = 0; i < map.cols; ++i) {
      const Vector3 n = map.NormalAt(i, j);
      EXPECT_NEAR(n.x, expected.x, 1e-6f);
      EXPECT_NEAR(n.y, expected.y, 1e-6f);
      EXPECT_NEAR(n.z, expected.z, 1e-6f);
      EXPECT_NEAR(Length(n), 1.0f, 1e-6f);
    }
}

TEST(TerrainMapTest, NormalIndicesAreLimitedToTheInnerSamples) {
  TerrainMap map = fixture::SmallTerrain(6, 6, 2.0f, Vector3(0, 0, 0), 0.0f);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) map.At(i, j) = static_cast<float>(i * i + 3 * j * j);
  EXPECT_EQ(map.NormalAt(0, 0), map.NormalAt(1, 1));
  EXPECT_EQ(map.NormalAt(-100, 2), map.NormalAt(1, 2));
  EXPECT_EQ(map.NormalAt(5, 9999), map.NormalAt(4, 4));
  // The bowl steepens outwards, and so do its normals.
  EXPECT_LT(map.NormalAt(2, 2).x, map.NormalAt(1, 2).x);
}

TEST(TerrainMapTest, NormalAtWorldUsesTheSampleUnderThePoint) {
  TerrainMap map = fixture::SmallTerrain(6, 6, 2.0f, Vector3(10, 20, 0), 0.0f);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) map.At(i, j) = static_cast<float>(i * i * j);
  EXPECT_EQ(map.NormalAtWorld(10 + 2 * 2.9f, 20 + 2 * 3.1f), map.NormalAt(2, 3));
  EXPECT_EQ(map.NormalAtWorld(-1e30f, kNaN), map.NormalAt(1, 1));
  EXPECT_EQ(map.NormalAtWorld(1e30f, 1e30f), map.NormalAt(4, 4));
}

TEST(TerrainMapTest, QueriesWithoutHeights) {
  const TerrainMap map;
  EXPECT_FALSE(map.Allocated());
  EXPECT_EQ(map.HeightAt(1, 2), 0.0f);
  EXPECT_EQ(map.SampleAtWorld(1, 2), 0.0f);
  EXPECT_EQ(map.NormalAt(5, 5), Vector3(0, 0, 1));
  EXPECT_EQ(map.NormalAtWorld(5, 5), Vector3(0, 0, 1));
}

}  // namespace
}  // namespace qe
