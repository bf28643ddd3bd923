// Filling the open samples of a level: known samples never change, the
// coarse level takes the last known sample of each block, the relaxation
// averages in place with edge clamping, small and odd-sized levels are safe,
// and the scratch levels are reused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

}  // namespace
}  // namespace qe
