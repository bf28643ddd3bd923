// Texture detail choices and the limit used for bump-mapped variants.
#include "texture/load_options.h"

#include <gtest/gtest.h>

namespace qe {
namespace {

TEST(LoadOptionsTest, TextureDetailToMaxTexDim) {
  // Details 1 to 4 double the limit from 32 to 256; the others tested fall back to 32 instead of
  // clamping, so 5 gives 32, not 256.
  const struct {
    int detail;
    int dim;
  } cases[] = {{1, 32}, {2, 64}, {3, 128}, {4, 256}, {0, 32}, {5, 32}, {-1, 32}, {1000, 32}};
  for (const auto& c : cases) EXPECT_EQ(MaxTexDimForDetail(c.detail), c.dim) << c.detail;
}

TEST(LoadOptionsTest, DoubledLimitIsCappedAt256) {
  // Only the last row meets the cap: 256 would otherwise double to 512.
  const struct {
    int dim;
    int doubled;
  } cases[] = {{32, 64}, {64, 128}, {128, 256}, {256, 256}};
  for (const auto& c : cases) EXPECT_EQ(DoubledTexDim(c.dim), c.doubled) << c.dim;
}

TEST(LoadOptionsTest, Defaults) {
  const LoadOptions options;
  // The same limit that detail 2 gives.
  EXPECT_EQ(options.maxTexDim, 64);
  EXPECT_TRUE(options.loadAllInsts);
  EXPECT_FALSE(options.loadBumpmaps);
  EXPECT_FALSE(options.useCompressedTextures);
}

}  // namespace
}  // namespace qe
