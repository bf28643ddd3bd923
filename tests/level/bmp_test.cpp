// 8-bit BMP writers: header fields, colour tables and row padding.

#include "level/bmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/byte_writer.h"
#include "demo/container_builder.h"

namespace qe {
namespace {

// Pixels numbered 1, 2, 3, ... so every byte of every row can be told apart.
std::vector<uint8_t> CountingPixels(int width, int height) {
  std::vector<uint8_t> p(size_t(width) * size_t(height));
  // Values wrap after 255, so index 255 holds 0. The images whose rows are compared have at most
  // 28 pixels (7 x 4), so no pixel there is 0 and none can pass for a padding byte.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i + 1);
  return p;
}

// Checks every field of the two headers and the rows; the colour table is
// left to the callers.
void ExpectLayout(const std::vector<uint8_t>& f, int width, int height, uint32_t important,
                  const std::vector<uint8_t>& pixels) {
  // Rounds the width up to a multiple of 4 by integer division: 5 gives 8 / 4 * 4 = 8, 8 gives 11
  // / 4 * 4 = 8, and 0 stays 0.
  const uint32_t rowSize = (uint32_t(width) + 3) / 4 * 4;
  const uint32_t imageSize = rowSize * uint32_t(height);
  // The pixel data starts at 1078 = 14 bytes of file header + 40 of info header + 256 table
  // entries of 4 bytes. The assertion ends this function before the fixed offsets below are read
  // from a file that is too short.
  ASSERT_EQ(f.size(), 1078u + imageSize);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(GetU32(f, 2), 1078u + imageSize);
  EXPECT_EQ(GetU32(f, 6), 0u);
  EXPECT_EQ(GetU32(f, 10), 1078u);
  EXPECT_EQ(GetU32(f, 14), 40u);
  EXPECT_EQ(GetU32(f, 18), uint32_t(width));
  EXPECT_EQ(GetU32(f, 22), uint32_t(height));
  EXPECT_EQ(GetU16(f, 26), 1u);
  EXPECT_EQ(GetU16(f, 28), 8u);
  EXPECT_EQ(GetU32(f, 30), 0u);
  EXPECT_EQ(GetU32(f, 34), imageSize);
  EXPECT_EQ(GetU32(f, 38), 2834u);
  EXPECT_EQ(GetU32(f, 42), 2834u);
  EXPECT_EQ(GetU32(f, 46), 256u);
  EXPECT_EQ(GetU32(f, 50), important);
  for (int y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < rowSize; ++x) {
      // Rows are expected in the order of the pixel buffer, the first one directly at offset 1078,
      // although the stored height is positive. Bytes from the width up to the row size must be 0.
      const uint8_t expected = x < uint32_t(width) ? pixels[size_t(y) * width + x] : 0;
      ASSERT_EQ(f[1078 + y * rowSize + x], expected) << "row " << y << " byte " << x;
    }
  }
}

struct SizeCase {
  int width, height;
  // Spelled out in each case rather than computed, so that the file size is also checked
  // independently of the rounding in ExpectLayout.
  size_t fileSize;
};

class GreyBmp : public testing::TestWithParam<SizeCase> {};

TEST_P(GreyBmp, WritesHeadersGreyTableAndPaddedRows) {
  const SizeCase c = GetParam();
  const std::vector<uint8_t> pixels = CountingPixels(c.width, c.height);
  const std::string path = TestTempPath("grey.bmp");
  ASSERT_TRUE(WriteGreyBmp8(path, c.width, c.height, pixels.data()));
  const std::vector<uint8_t> f = ReadWholeFile(path);
  EXPECT_EQ(f.size(), c.fileSize);
  ExpectLayout(f, c.width, c.height, 256, pixels);
  // Entry i must be (i, i, i, 0), which makes a pixel value its own grey level.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(f[54 + 4 * i + 0], i);
    EXPECT_EQ(f[54 + 4 * i + 1], i);
    EXPECT_EQ(f[54 + 4 * i + 2], i);
    EXPECT_EQ(f[54 + 4 * i + 3], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GreyBmp,
                         testing::Values(SizeCase{5, 2, 1078 + 16},  // row size 8: 3 padding bytes
                                         SizeCase{8, 3, 1078 + 24},  // no padding
                                         SizeCase{1, 1, 1078 + 4}, SizeCase{7, 4, 1078 + 32},
                                         SizeCase{0, 0, 1078}));

// The count passed in is clamped to 0..256 for both the copied entries and the header's
// important-colours field: -3 gives 0 and 300 gives 256.
struct PaletteCase {
  int count;
  int written;  // entries copied from the table
  uint32_t important;
};

class PalettedBmp : public testing::TestWithParam<PaletteCase> {};

TEST_P(PalettedBmp, WritesGivenEntriesAndZeroesTheRest) {
  const PaletteCase c = GetParam();
  std::vector<uint8_t> table(300 * 4);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7 + 1);  // no zero bytes
  const std::vector<uint8_t> pixels = CountingPixels(6, 3);
  const std::string path = TestTempPath("paletted.bmp");
  ASSERT_TRUE(WritePalettedBmp8(path, 6, 3, c.count, table.data(), pixels.data()));
  const std::vector<uint8_t> f = ReadWholeFile(path);
  ExpectLayout(f, 6, 3, c.important, pixels);
  // The table in the file has 1024 bytes whatever the count. With 16 entries the first 64 bytes
  // come from the input and the other 960 must be 0.
  for (int i = 0; i < 256 * 4; ++i)
    ASSERT_EQ(f[54 + i], i < c.written * 4 ? table[i] : 0) << "table byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, PalettedBmp,
                         testing::Values(PaletteCase{16, 16, 16}, PaletteCase{256, 256, 256},
                                         PaletteCase{1, 1, 1}, PaletteCase{0, 0, 0},
                                         PaletteCase{-3, 0, 0},
                                         PaletteCase{300, 256, 256}));  // cut to the table size

TEST(Bmp, UncreatableFileFailsWithMessage) {
  const std::vector<uint8_t> pixels = CountingPixels(4, 4);
  const std::string path = TestTempPath("no-such-dir/x.bmp");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(WriteGreyBmp8(path, 4, 4, pixels.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure opening file!");
  // Fetching the captured text ends the capture, so each call needs its own.
  testing::internal::CaptureStdout();
  // A null table is acceptable with a count of 0, so this call gets as far as opening the file and
  // fails there with the same message.
  EXPECT_FALSE(WritePalettedBmp8(path, 4, 4, 0, nullptr, pixels.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure opening file!");
}

TEST(Bmp, RefusesBadArgumentsWithoutWriting) {
  const std::vector<uint8_t> pixels = CountingPixels(4, 4);
  const std::string path = TestTempPath("refused.bmp");
  EXPECT_FALSE(WriteGreyBmp8(path, -1, 4, pixels.data()));
  EXPECT_FALSE(WriteGreyBmp8(path, 4, -4, pixels.data()));
  EXPECT_FALSE(WriteGreyBmp8(path, 4, 4, nullptr));
  // The row size would round up to 0x80000000, and that times the height is far beyond the 32-bit
  // size fields. The call has to refuse before touching the buffer, which holds only 16 pixels.
  EXPECT_FALSE(WriteGreyBmp8(path, 0x7FFFFFFF, 0x7FFFFFFF, pixels.data()));
  EXPECT_FALSE(WritePalettedBmp8(path, 4, 4, 16, nullptr, pixels.data()));
  EXPECT_TRUE(ReadWholeFile(path).empty());  // nothing was created
}

// On Linux /dev/full opens normally but every write to it fails for lack of space, so this reaches
// the write errors that the open test cannot. With buffered output such an error may show up only
// on flush or close.
TEST(Bmp, WriteFailureIsReported) {
  const std::vector<uint8_t> pixels = CountingPixels(64, 64);
  EXPECT_FALSE(WriteGreyBmp8("/dev/full", 64, 64, pixels.data()));
}

}  // namespace
}  // namespace qe
