// Filling the open samples of a level: known samples never change, the
// coarse level takes the last known sample of each block, the relaxation
// averages in place with edge clamping, small and odd-sized levels are safe,
// and the scratch levels are reused. The fill and the whole build give the
// bits of the plain pass-by-pass way of writing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "scene/instance.h"
#include "support/mesh_builder.h"
#include "support/terrain_fixtures.h"
#include "terrain/footprints.h"
#include "terrain/height_field.h"

namespace qe {
namespace {

std::vector<float> Level(int w, int h, float v) {
  return std::vector<float>(static_cast<size_t>(w) * h, v);
}

TEST(FillOpenSamplesTest, NothingKnownGivesTheStartValueEverywhere) {
  // Every coarse level starts at 1.0 and the average of equal values is the
  // value itself.
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(64, 64, 5.0f);
  FillOpenSamples(level, 64, 64, 0, scratch);
  for (float v : level) EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST(FillOpenSamplesTest, KnownSamplesNeverChange) {
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(32, 32, 0.0f);
  for (int i = 0; i < 32; ++i) level[i * 32 + (i * 7) % 32] = -(1.0f + i);
  const std::vector<float> before = level;
  FillOpenSamples(level, 32, 32, 0, scratch);
  for (size_t k = 0; k < level.size(); ++k) {
    if (before[k] < 0.0f) {
      EXPECT_EQ(level[k], before[k]) << k;
    } else {
      EXPECT_GE(level[k], 0.0f) << k;
      EXPECT_TRUE(std::isfinite(level[k])) << k;
    }
  }
}

TEST(FillOpenSamplesTest, LevelsBelowFourOnASideAreLeftAlone) {
  for (int w : {1, 2, 3}) {
    std::vector<std::vector<float>> scratch;
    std::vector<float> level = Level(w, 8, 2.5f);
    level[0] = -4.0f;
    const std::vector<float> before = level;
    FillOpenSamples(level, w, 8, 0, scratch);
    EXPECT_EQ(level, before) << w;
    FillOpenSamples(level, 8 > w ? w : 8, w, 0, scratch);
    EXPECT_EQ(level, before) << w;
  }
}

TEST(FillOpenSamplesTest, TheLastKnownSampleOfABlockInScanOrderGoesDown) {
  // 8 x 8: the coarse level is 2 x 2 and is not filled further, so scratch
  // level 0 shows exactly what was copied down.
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(8, 8, 0.0f);
  level[0 * 8 + 3] = -3.0f;  // block (0, 0), row 0
  level[3 * 8 + 0] = -7.0f;  // block (0, 0), row 3: later in scan order
  level[1 * 8 + 5] = -2.0f;  // block (1, 0)
  FillOpenSamples(level, 8, 8, 0, scratch);
  ASSERT_GE(scratch.size(), 1u);
  ASSERT_EQ(scratch[0].size(), 4u);
  EXPECT_EQ(scratch[0][0], -7.0f);
  EXPECT_EQ(scratch[0][1], -2.0f);
  EXPECT_EQ(scratch[0][2], 1.0f);  // no known sample: the start value
  EXPECT_EQ(scratch[0][3], 1.0f);
}

// One open sample among known ones: it takes the coarse value (the last
// known sample of its 4 x 4 block, here the block's last sample) and then
// relaxes 8 times towards its neighbours, a neighbour beyond the edge being
// the sample itself.
struct RelaxCase {
  int x, y;  // the open sample in a 4 x 4 level
};

class FillRelaxTest : public ::testing::TestWithParam<RelaxCase> {};

TEST_P(FillRelaxTest, OpenSampleRelaxesTowardsItsNeighbours) {
  const int x = GetParam().x, y = GetParam().y;
  std::vector<std::vector<float>> scratch;
  std::vector<float> level(16);
  for (int k = 0; k < 16; ++k) level[k] = -(1.0f + k);
  level[y * 4 + x] = 0.0f;
  FillOpenSamples(level, 4, 4, 0, scratch);

  auto known = [&](int i, int j) { return 1.0f + (j * 4 + i); };
  float s = known(3, 3);                  // the block's last known sample in scan order
  if (x == 3 && y == 3) s = known(2, 3);  // its own place is open
  int self = 0;
  float fixed = 0.0f;
  const int nx[4] = {x - 1, x + 1, x, x};
  const int ny[4] = {y, y, y - 1, y + 1};
  for (int k = 0; k < 4; ++k) {
    if (nx[k] < 0 || nx[k] > 3 || ny[k] < 0 || ny[k] > 3)
      ++self;
    else
      fixed += known(nx[k], ny[k]);
  }
  for (int pass = 0; pass < 8; ++pass) s = 0.2f * ((1 + self) * s + fixed);
  EXPECT_NEAR(level[y * 4 + x], s, 1e-5f);
  for (int k = 0; k < 16; ++k)
    if (k != y * 4 + x) {
      EXPECT_EQ(level[k], -(1.0f + k));
    }
}

INSTANTIATE_TEST_SUITE_P(Places, FillRelaxTest,
                         ::testing::Values(RelaxCase{1, 2},    // inside
                                           RelaxCase{0, 0},    // corner
                                           RelaxCase{2, 3},    // bottom edge
                                           RelaxCase{3, 3},    // corner, own block sample open
                                           RelaxCase{3, 1}));  // right edge

TEST(FillOpenSamplesTest, OddSizesFoldIntoTheLastCoarseSample) {
  // 6 x 7: one coarse sample; columns 4-5 and rows 4-6 fold into it.
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(6, 7, 0.0f);
  level[6 * 6 + 5] = -9.0f;  // last sample, outside any full 4 x 4 block
  FillOpenSamples(level, 6, 7, 0, scratch);
  ASSERT_EQ(scratch[0].size(), 1u);
  EXPECT_EQ(scratch[0][0], -9.0f);
  EXPECT_EQ(level[6 * 6 + 5], -9.0f);
  for (float v : level) EXPECT_TRUE(std::isfinite(v));
}

TEST(FillOpenSamplesTest, SurroundingsFallSmoothlyFromAKnownSample) {
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(256, 256, 0.0f);
  // A ring of low known samples on the border, one high one in the middle.
  for (int k = 0; k < 256; ++k) {
    level[k] = level[255 * 256 + k] = level[k * 256] = level[k * 256 + 255] = -0.001f;
  }
  level[128 * 256 + 128] = -40.0f;
  FillOpenSamples(level, 256, 256, 0, scratch);
  EXPECT_EQ(level[128 * 256 + 128], -40.0f);
  // Along the row through the peak the heights fall on both sides, and stay
  // between the ring's and the peak's heights.
  for (int x = 129; x < 140; ++x) {
    EXPECT_LT(level[128 * 256 + x], std::fabs(level[128 * 256 + x - 1])) << x;
    EXPECT_GT(level[128 * 256 + x], 0.001f) << x;
  }
  for (int x = 127; x > 116; --x)
    EXPECT_LT(level[128 * 256 + x], std::fabs(level[128 * 256 + x + 1])) << x;
}

TEST(FillOpenSamplesTest, ScratchLevelsAreReusedBetweenFills) {
  std::vector<std::vector<float>> scratch;
  std::vector<float> level = Level(256, 256, 0.0f);
  FillOpenSamples(level, 256, 256, 0, scratch);
  // 256 -> 64 -> 16 -> 4 -> 1.
  ASSERT_EQ(scratch.size(), 4u);
  EXPECT_EQ(scratch[0].size(), 64u * 64u);
  EXPECT_EQ(scratch[3].size(), 1u);
  std::vector<const float*> before;
  for (const auto& s : scratch) before.push_back(s.data());
  level.assign(level.size(), 0.0f);
  level[5] = -2.0f;
  FillOpenSamples(level, 256, 256, 0, scratch);
  ASSERT_EQ(scratch.size(), 4u);
  for (size_t k = 0; k < scratch.size(); ++k) EXPECT_EQ(scratch[k].data(), before[k]) << k;
}

// The fill written the plain way: the coarse level, the fill below it, the
// copy up and then the relaxation pass after pass, row after row. The
// program's fill runs the passes as a wavefront and must give the same bits.
void PlainFill(std::vector<float>& level, int w, int h) {
  if (w < 4 || h < 4) return;
  const int cw = w / 4, ch = h / 4;
  std::vector<float> coarse(static_cast<size_t>(cw) * ch, 1.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (level[static_cast<size_t>(y) * w + x] < 0.0f)
        coarse[static_cast<size_t>(std::min(y / 4, ch - 1)) * cw + std::min(x / 4, cw - 1)] =
            level[static_cast<size_t>(y) * w + x];
  PlainFill(coarse, cw, ch);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float& v = level[static_cast<size_t>(y) * w + x];
      if (!(v < 0.0f))
        v = std::fabs(
            coarse[static_cast<size_t>(std::min(y / 4, ch - 1)) * cw + std::min(x / 4, cw - 1)]);
    }
  auto at = [&](int x, int y) -> float& {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return level[static_cast<size_t>(y) * w + x];
  };
  for (int pass = 0; pass < kSmoothingPasses; ++pass)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float s = at(x, y);
        if (s < 0.0f) continue;
        const float rest =
            s + std::fabs(at(x + 1, y)) + std::fabs(at(x, y - 1)) + std::fabs(at(x, y + 1));
        at(x, y) = 0.2f * (rest + std::fabs(at(x - 1, y)));
      }
}

TEST(FillOpenSamplesTest, GivesTheBitsOfThePlainPassByPassFill) {
  struct Size {
    int w, h;
  };
  // Square and odd sides, fewer rows than the passes need for their
  // wavefront, and more columns than rows and the other way round.
  const Size sizes[] = {{4, 4}, {5, 9}, {17, 6}, {64, 64}, {130, 67}, {7, 300}, {256, 256}};
  unsigned seed = 7u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffff;
  };
  for (const Size& size : sizes) {
    std::vector<float> level(static_cast<size_t>(size.w) * size.h);
    for (float& v : level) {
      const unsigned r = next();
      // About one sample in eight known, the rest open with leftovers of an
      // earlier build (the start value, zero or any height).
      v = r % 8 == 0   ? -(0.001f + static_cast<float>(r % 4000) / 100.0f)
          : r % 3 == 0 ? kOpenSample
                       : static_cast<float>(r % 997) / 10.0f;
    }
    std::vector<float> plain = level;
    std::vector<std::vector<float>> scratch;
    FillOpenSamples(level, size.w, size.h, 0, scratch);
    PlainFill(plain, size.w, size.h);
    size_t differing = 0;
    for (size_t k = 0; k < level.size(); ++k)
      if (std::memcmp(&level[k], &plain[k], sizeof(float)) != 0) ++differing;
    EXPECT_EQ(differing, 0u) << size.w << " x " << size.h;
  }
}

size_t DifferingBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t differing = 0;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0) ++differing;
  return differing;
}

// Layouts of known samples like those of a build: wide known borders (the
// ground outside the terrain), whole known rows, known first or last
// columns, stretches that start and end inside a 4 x 4 block, isolated
// points, nothing known and everything known.
struct KnownLayout {
  const char* name;
  int w, h;
  bool (*known)(int x, int y, int w, int h);
};

const KnownLayout kLayouts[] = {
    {"border frame", 70, 53,
     [](int x, int y, int w, int h) { return x < 9 || x > w - 12 || y < 5 || y > h - 7; }},
    {"known rows", 40, 44, [](int, int y, int, int) { return y % 11 < 3; }},
    {"first and last column", 33, 20, [](int x, int, int w, int) { return x == 0 || x == w - 1; }},
    {"open first and last column", 33, 20,
     [](int x, int y, int w, int) { return x > 0 && x < w - 1 && (x + y) % 5 == 0; }},
    {"stretches across blocks", 64, 31,
     [](int x, int y, int, int) { return (x + 3 * y) % 13 < 6; }},
    {"isolated points", 128, 96, [](int x, int y, int, int) { return x % 29 == 7 && y % 17 == 3; }},
    {"single open sample", 16, 16, [](int x, int y, int, int) { return !(x == 15 && y == 9); }},
    {"nothing known", 37, 41, [](int, int, int, int) { return false; }},
    {"everything known", 24, 24, [](int, int, int, int) { return true; }},
    {"extent in the middle, points inside", 256, 192,
     [](int x, int y, int, int) {
       const bool outside = x < 40 || x > 215 || y < 21 || y > 170;
       return outside || (x * 7 + y * 13) % 41 == 0;
     }},
};

std::vector<float> LayoutLevel(const KnownLayout& layout) {
  std::vector<float> level(static_cast<size_t>(layout.w) * layout.h);
  for (int y = 0; y < layout.h; ++y)
    for (int x = 0; x < layout.w; ++x)
      level[static_cast<size_t>(y) * layout.w + x] =
          layout.known(x, y, layout.w, layout.h)
              ? -(0.5f + static_cast<float>((x * 31 + y * 17) % 50))
              : kOpenSample;
  return level;
}

TEST(FillOpenSamplesTest, KnownLayoutsGiveTheBitsOfThePlainFill) {
  for (const KnownLayout& layout : kLayouts) {
    std::vector<float> level = LayoutLevel(layout);
    std::vector<float> plain = level;
    std::vector<std::vector<float>> scratch;
    FillOpenSamples(level, layout.w, layout.h, 0, scratch);
    PlainFill(plain, layout.w, layout.h);
    EXPECT_EQ(DifferingBits(level, plain), 0u) << layout.name;
  }
}

TEST(FillOpenSamplesTest, WithoutSignsKnownSamplesEndAsTheirHeights) {
  // What a build keeps: the plain fill with every sample made positive.
  for (const KnownLayout& layout : kLayouts) {
    std::vector<float> level = LayoutLevel(layout);
    std::vector<float> plain = level;
    std::vector<std::vector<float>> scratch;
    std::vector<OpenRuns> runs;
    FillOpenSamples(level, layout.w, layout.h, 0, scratch, runs, false);
    PlainFill(plain, layout.w, layout.h);
    for (float& v : plain) v = std::fabs(v);
    EXPECT_EQ(DifferingBits(level, plain), 0u) << layout.name;
  }
}

TEST(FillOpenSamplesTest, RunStorageIsReusedAcrossLevelsAndFills) {
  // A second fill of another layout with the same storage gives the same
  // bits as a fill with fresh storage.
  std::vector<std::vector<float>> scratch;
  std::vector<OpenRuns> runs;
  for (const KnownLayout& layout : kLayouts) {
    std::vector<float> level = LayoutLevel(layout);
    std::vector<float> fresh = level;
    FillOpenSamples(level, layout.w, layout.h, 0, scratch, runs, true);
    std::vector<std::vector<float>> freshScratch;
    FillOpenSamples(fresh, layout.w, layout.h, 0, freshScratch);
    EXPECT_EQ(DifferingBits(level, fresh), 0u) << layout.name;
  }
}

// The build written the plain way: every sample open, the footprints of the
// instances inside the extent, every sample outside the extent known at
// 0.001 (tested sample by sample), the plain fill and the absolute values.
void PlainBuild(TerrainMap& map, const TerrainSource& source) {
  std::fill(map.heights.begin(), map.heights.end(), kOpenSample);
  const Vector3& lo = source.extentMin;
  const Vector3& hi = source.extentMax;
  int64_t work = kStampWorkPerBuild;
  for (size_t i = 0; i < source.instances->Size(); ++i) {
    const Instance* inst = source.instances->At(i);
    const Vector3& p = inst->position;
    if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y)
      StampInstance(*inst, map, source.levelName, &work);
  }
  const float a = map.GridX(lo.x), b = map.GridX(hi.x);
  const float c = map.GridY(lo.y), d = map.GridY(hi.y);
  for (int j = 0; j < map.rows; ++j)
    for (int k = 0; k < map.cols; ++k)
      if (j < c || j > d || k < a || k > b) map.At(k, j) = -kOutsideHeight;
  PlainFill(map.heights, map.cols, map.rows);
  for (float& v : map.heights) v = std::fabs(v);
}

struct BuildExtent {
  const char* name;
  Vector3 min, max;
};

TEST(BuildHeightsTest, GivesTheBitsOfThePlainBuild) {
  // A 200 x 150 grid over 400 x 300 units from (-200, -150): point objects,
  // two large rocks (rectangles) and a sea surface that reaches past the
  // extent. Every extent is built after the one before with the same map,
  // so the samples left by an earlier build must not matter.
  auto cube = MakeCubeMesh(2.0f);
  auto sea = fixture::MakeSeaGrid(8, 20.0f);
  InstanceList list;
  unsigned seed = 99u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  for (int i = 0; i < 300; ++i)
    fixture::PlaceInstance(list, cube.get(),
                           Vector3(next() * 380 - 190, next() * 280 - 140, 2 + next() * 30));
  fixture::PlaceInstance(list, cube.get(), Vector3(40, 30, 12), 6.0f, "rock");
  fixture::PlaceInstance(list, cube.get(), Vector3(-90, -60, 25), 4.0f, "rock");
  fixture::PlaceInstance(list, sea.get(), Vector3(-150, -100, 3), 1.0f, "tocean");

  const BuildExtent extents[] = {
      {"inside the grid", Vector3(-160, -120, 0), Vector3(150, 110, 0)},
      {"past the grid", Vector3(-500, -500, 0), Vector3(500, 500, 0)},
      {"odd bounds", Vector3(-151.3f, -99.7f, 0), Vector3(-20.1f, 77.7f, 0)},
      {"one column", Vector3(10, -140, 0), Vector3(10.5f, 140, 0)},
      {"empty", Vector3(1e20f, 1e20f, 1e20f), Vector3(-1e20f, -1e20f, -1e20f)},
      {"inside the grid again", Vector3(-160, -120, 0), Vector3(150, 110, 0)},
  };
  // Objects on the edges and corners of every extent (the bounds are
  // inclusive): the samples there must start open like any other inside.
  for (const BuildExtent& extent : extents) {
    if (!(extent.min.x <= extent.max.x)) continue;
    const float x0 = std::max(extent.min.x, -199.0f), x1 = std::min(extent.max.x, 197.0f);
    const float y0 = std::max(extent.min.y, -149.0f), y1 = std::min(extent.max.y, 147.0f);
    const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    for (const Vector3& p : {Vector3(x0, ym, 0), Vector3(x1, ym, 0), Vector3(xm, y0, 0),
                             Vector3(xm, y1, 0), Vector3(x0, y0, 0), Vector3(x1, y1, 0)})
      fixture::PlaceInstance(list, cube.get(), Vector3(p.x, p.y, 1.5f + next()));
  }
  // The map starts at 0: a sample that a build forgot to open would refuse
  // every footprint.
  TerrainMap map = fixture::SmallTerrain(200, 150, 2.0f, Vector3(-200, -150, 0), 0.0f);
  TerrainMap plain = map;
  for (const BuildExtent& extent : extents) {
    TerrainSource source;
    source.instances = &list;
    source.extentMin = extent.min;
    source.extentMax = extent.max;
    source.levelName = "test";
    BuildHeights(map, source);
    PlainBuild(plain, source);
    EXPECT_EQ(DifferingBits(map.heights, plain.heights), 0u) << extent.name;
    for (float v : map.heights) ASSERT_GE(v, 0.0f) << extent.name;
  }
}

}  // namespace
}  // namespace qe
