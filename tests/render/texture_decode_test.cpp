// Decoding stored images: 8- and 16-bit texels, palettes and their fallback,
// normals, transparency and colour bleeding, and damaged texel data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "demo/texture_files.h"
#include "texture/texel_decoding.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"
#include "texture_test_support.h"

namespace qe {
namespace {

using fixture::BuildTextureFiles;
using fixture::ImageSpec;
using fixture::Rgb;
using fixture::TextureFileBytes;
using fixture::TextureSetSpec;
using fixture::TextureSpec;

// One decoded texel as four bytes. Equality compares the alpha byte too, so a texel with the right
// colour but the wrong transparency fails a test.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// The casts to int matter: a uint8_t goes to a stream as a character, so a failed EXPECT_EQ would
// print unreadable bytes instead of numbers. GoogleTest finds this operator by argument lookup
// when it reports a mismatch.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

// Rows are packed without padding, four bytes a texel, so `width` must be the width of the decoded
// image and not the stored row stride. For width 4, texel (1, 2) starts at byte (2 * 4 + 1) * 4 =
// 36. Nothing is bounds-checked; callers assert the image size first or stay within the size they
// asked for.
Rgba At(const std::vector<uint8_t>& image, int width, int x, int y) {
  const size_t i = (size_t(y) * width + x) * 4;
  return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// Palette 0: index i is (10 i, 20 + i, 200 - i); palette 1 is short.
TextureSetSpec BaseSet() {
  TextureSetSpec set;
  fixture::PaletteSpec p0;
  // 64 entries cover every index that the top six bits of a 16-bit texel can give. The red byte
  // wraps from i = 26 on (260 becomes 4), while green and blue stay different for each entry, so a
  // colour still identifies its index.
  for (int i = 0; i < 64; ++i)
    p0.colours.push_back({uint8_t(10 * i), uint8_t(20 + i), uint8_t(200 - i)});
  set.palettes.push_back(p0);
  // With only two entries here, texel index 2 is past the end of the palette. Two palettes in all
  // also make palette index 2 the first one past the list.
  set.palettes.push_back({{{1, 2, 3}, {4, 5, 6}}});
  return set;
}
// Repeats the formula of palette 0 in BaseSet; the two must change together. Pass alpha 0 for a
// texel that is transparent but keeps or receives this colour.
Rgba P0(int i, uint8_t alpha = 255) {
  return {uint8_t(10 * i), uint8_t(20 + i), uint8_t(200 - i), alpha};
}
// Expected both for a palette index outside the list and for a texel index past the entries of a
// valid palette.
const Rgba kFallback{0, 255, 210, 255};
// The colour of transparent texels that no opaque texel reaches at any level. Its alpha stays 0,
// so the grey is stored but the texel remains transparent.
const Rgba kGrey{0x80, 0x80, 0x80, 0};

// Builds the directory and texel source for `set` into `file`.
TextureFileBytes Load(const TextureSetSpec& set, TextureFile& file) {
  // Returns the raw bytes as well, so that a test can patch a descriptor in `pid`, or a texel in
  // `swp`, and parse again into the same TextureFile.
  TextureFileBytes files = BuildTextureFiles(set);
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error)) << error;
  file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
  return files;
}

TextureSpec Image(uint32_t w, uint32_t h, std::vector<uint16_t> texels, int32_t palette = 0) {
  TextureSpec t;
  t.first = "img";
  t.image = {w, h, std::move(texels)};
  t.paletteIndex = palette;
  return t;
}

TEST(DecodeTextureTest, PaletteColoursTable) {
  struct Case {
    const char* what;
    TextureSpec texture;
    std::vector<Rgba> expected;  // row-major
  };
  TextureSpec padded = Image(3, 2, {1, 2, 3, 4, 5, 6});
  padded.rowPadding = 5;
  // The low ten bits are partly filled to show that they don't reach the colour: 1 << 10 | 0x3F is
  // 1087, and 1087 >> 10 is 1.
  TextureSpec sixteen = Image(2, 2, {1 << 10 | 0x3F, 2 << 10, 63 << 10 | 0x155, 0});
  sixteen.bitsPerTexel = 16;
  sixteen.rowPadding = 2;
  TextureSpec transparent = Image(2, 2, {0, 1, 0, 2});  // below 4: not bled
  transparent.transparent = true;
  const Case cases[] = {
      {"8-bit", Image(2, 2, {0, 1, 2, 63}), {P0(0), P0(1), P0(2), P0(63)}},
      {"row padding skipped", padded, {P0(1), P0(2), P0(3), P0(4), P0(5), P0(6)}},
      {"16-bit takes the top six bits", sixteen, {P0(1), P0(2), P0(63), P0(0)}},
      {"fallback palette", Image(2, 1, {0, 7}, -1), {kFallback, kFallback}},
      {"palette index past the list", Image(2, 1, {0, 7}, 3), {kFallback, kFallback}},
      {"negative palette index", Image(1, 1, {0}, -7), {kFallback}},
      {"the fallback by its position", Image(1, 1, {9}, 2), {kFallback}},
      {"index past the palette's entries",
       Image(3, 1, {0, 1, 2}, 1),
       {{1, 2, 3, 255}, {4, 5, 6, 255}, kFallback}},
      {"transparent index 0 without bleeding", transparent, {P0(0, 0), P0(1), P0(0, 0), P0(2)}},
  };
  // Each case has its own directory, scratch and output, with its texture as descriptor 0, so no
  // result can come from an earlier row of the table.
  for (const Case& c : cases) {
    TextureSetSpec set = BaseSet();
    set.textures.push_back(c.texture);
    TextureFile file;
    Load(set, file);
    ScratchPyramid scratch;
    DecodedTexture out;
    ASSERT_TRUE(DecodeTexture(file, 0, false, scratch, out)) << c.what;
    ASSERT_EQ(out.width, int(c.texture.image.width)) << c.what;
    ASSERT_EQ(out.height, int(c.texture.image.height)) << c.what;
    EXPECT_TRUE(out.normals.empty()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(At(out.rgba, out.width, int(i % out.width), int(i / out.width)), c.expected[i])
          << c.what << " texel " << i;
  }
}

// The normal as the format defines it, from the angles directly.
Rgba ExpectedNormal(unsigned a, unsigned e) {
  // For a = 16, e = 0: theta is 255 pi / 1020 = pi / 4 and phi is 0, so the vector is (0.707, 0,
  // 0.707) and the bytes are (217, 127, 217).
  const double pi = std::acos(-1.0);
  const double theta = (255.0 - 16.0 * e) * pi / 1020.0;
  const double phi = (4.0 * a - 64.0) * 2.0 * pi / 255.0;
  // Maps -1..1 to 0..255 by cutting off the fraction, not rounding. A zero component therefore
  // gives 127, from 127.5; rounding here would make it 128 and break the comparison with the
  // decoder.
  auto byte = [](double c) { return uint8_t((c + 1.0) * 127.5); };
  return {byte(std::sin(theta) * std::cos(phi)), byte(std::sin(theta) * std::sin(phi)),
          byte(std::cos(theta)), 255};
}

TEST(DecodeTextureTest, NormalsOfSixteenBitTexels) {
  // Every azimuth and elevation step once, over an image of 64 x 16.
  TextureSetSpec set = BaseSet();
  // A 16-bit texel holds the colour index in its top six bits, the azimuth in the next six and the
  // elevation in the low four. Here the column sets both colour and azimuth and the row sets the
  // elevation: column 16, row 0 is 16 << 10 | 16 << 4 = 16640.
  std::vector<uint16_t> texels;
  for (unsigned e = 0; e < 16; ++e)
    for (unsigned a = 0; a < 64; ++a) texels.push_back(uint16_t((a % 64) << 10 | a << 4 | e));
  TextureSpec t = Image(64, 16, texels);
  t.bitsPerTexel = 16;
  set.textures.push_back(t);
  TextureFile file;
  Load(set, file);
  ScratchPyramid scratch;
  DecodedTexture out;
  ASSERT_TRUE(DecodeTexture(file, 0, true, scratch, out));
  ASSERT_EQ(out.normals.size(), 64u * 16 * 4);
  for (unsigned e = 0; e < 16; ++e)
    for (unsigned a = 0; a < 64; ++a) {
      EXPECT_EQ(At(out.normals, 64, int(a), int(e)), ExpectedNormal(a, e)) << a << "," << e;
      EXPECT_EQ(At(out.rgba, 64, int(a), int(e)), P0(int(a)));
    }
  // The end points the format names: e = 0 is pi/4 from the vertical, e = 15
  // is pi/68; a = 16 points along +x.
  EXPECT_EQ(ExpectedNormal(16, 0), (Rgba{217, 127, 217, 255}));
  // Checks the decoder against literal bytes, which would catch a mistake that it shares with
  // ExpectedNormal.
  EXPECT_EQ(At(out.normals, 64, 16, 0), (Rgba{217, 127, 217, 255}));
}

TEST(DecodeTextureTest, EightBitNormalsFaceStraightOut) {
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
  TextureFile file;
  Load(set, file);
  ScratchPyramid scratch;
  DecodedTexture out;
  ASSERT_TRUE(DecodeTexture(file, 0, true, scratch, out));
  // An 8-bit texel is all palette index and has no bits for a direction, so each normal is (0, 0,
  // 1), which becomes (127, 127, 255).
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(At(out.normals, 4, i % 4, i / 4), (Rgba{127, 127, 255, 255}));
}

TEST(DecodeTextureTest, GlobalDecodeFollowsMakeNormals) {
  TextureStore store;
  store.file.Clear();
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(2, 2, {1, 2, 3, 4}));
  Load(set, store.file);
  DecodedTexture out;
  store.file.makeNormals = true;
  ASSERT_TRUE(DecodeTexture(store, 0, out));
  EXPECT_EQ(out.normals.size(), 16u);
  store.file.makeNormals = false;
  ASSERT_TRUE(DecodeTexture(store, 0, out));
  // `out` still held the 16 bytes of the previous decode, so this also shows that decoding without
  // normals empties the old ones.
  EXPECT_TRUE(out.normals.empty());
  store.file.makeNormals = true;
  store.file.Clear();
}

// --- Transparency and bleeding ---------------------------------------------------

struct BleedCase {
  const char* what;
  uint32_t width, height;
  // Pairs are (x, y). The position in this list picks the palette index and so the expected
  // colour; reordering the pairs changes which of c1, c2 and c3 a case must name.
  std::vector<std::pair<int, int>> opaque;  // texels given palette index 1..n in order
  // Expected colour of every transparent texel, from its position.
  std::function<Rgba(int x, int y)> bled;
};

TEST(DecodeTextureTest, ColourBleedingTable) {
  // Alpha 0 throughout: bleeding gives a transparent texel the colour of an opaque neighbour but
  // never makes it visible.
  const Rgba c1 = P0(1, 0), c2 = P0(2, 0), c3 = P0(3, 0);
  // In the scan-order case, index 1 at (6, 1) and index 2 at (4, 3) share the right block; row 3
  // comes later, so c2 wins. An 8 x 8 image reduces to 2 x 2 blocks, too few for another level, so
  // its empty blocks stay grey, while 16 x 16 goes on to 4 x 4 and 1 x 1 and one texel colours
  // everything. In the 6 x 6 case 6 / 4 gives one block, which takes in columns and rows 4 and 5
  // as well.
  const BleedCase cases[] = {
      {"fully transparent bleeds to mid grey", 8, 8, {}, [&](int, int) { return kGrey; }},
      {"one opaque texel colours its 4x4 block",
       8,
       8,
       {{5, 2}},
       [&](int x, int y) { return x >= 4 && y < 4 ? c1 : kGrey; }},
      {"the last opaque texel of a block in scan order wins",
       8,
       4,
       {{6, 1}, {4, 3}, {1, 0}},
       [&](int x, int) { return x >= 4 ? c2 : c3; }},
      {"coarser levels fill blocks without opaque texels",
       16,
       16,
       {{0, 0}},
       [&](int, int) { return c1; }},
      {"partial blocks join the last whole block", 6, 6, {{5, 5}}, [&](int, int) { return c1; }},
      {"partial block row", 8, 5, {{7, 4}, {0, 0}}, [&](int x, int) { return x >= 4 ? c1 : c2; }},
      {"width below 4 is not bled", 3, 8, {{1, 1}}, [&](int, int) { return P0(0, 0); }},
      {"height below 4 is not bled", 8, 3, {{1, 1}}, [&](int, int) { return P0(0, 0); }},
  };
  ScratchPyramid scratch;  // shared: reuse across images must not leak colours
  for (const BleedCase& c : cases) {
    std::vector<uint16_t> texels(size_t(c.width) * c.height, 0);
    for (size_t k = 0; k < c.opaque.size(); ++k)
      texels[size_t(c.opaque[k].second) * c.width + c.opaque[k].first] = uint16_t(k + 1);
    TextureSpec t = Image(c.width, c.height, texels);
    t.transparent = true;
    TextureSetSpec set = BaseSet();
    set.textures.push_back(t);
    TextureFile file;
    Load(set, file);
    DecodedTexture out;
    ASSERT_TRUE(DecodeTexture(file, 0, false, scratch, out)) << c.what;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        // Read from the stored indices, not the output, so opaque texels are checked too: they
        // must keep their own colour and alpha 255 beside bled neighbours.
        const uint16_t index = texels[size_t(y) * c.width + x];
        const Rgba expected = index == 0 ? c.bled(x, y) : P0(index);
        EXPECT_EQ(At(out.rgba, out.width, x, y), expected) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(DecodeTextureTest, OpaqueImagesAreNotBledAndKeepColourZero) {
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(8, 8, std::vector<uint16_t>(64, 0)));
  TextureFile file;
  Load(set, file);
  ScratchPyramid scratch;
  DecodedTexture out;
  ASSERT_TRUE(DecodeTexture(file, 0, false, scratch, out));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(At(out.rgba, 8, i % 8, i / 8), P0(0));
  // A depth of 0 shows that the bleeding levels were not even built for an opaque image.
  EXPECT_EQ(scratch.Depth(), 0u);
}

TEST(DecodeTextureTest, ScratchPyramidIsReusedAndGrowsOnlyWhenNeeded) {
  TextureSetSpec set = BaseSet();
  TextureSpec big = Image(64, 64, {});
  big.transparent = true;
  TextureSpec small = Image(16, 16, {});
  small.transparent = true;
  set.textures = {big, small};
  TextureFile file;
  Load(set, file);
  ScratchPyramid scratch;
  DecodedTexture out;
  ASSERT_TRUE(DecodeTexture(file, 0, false, scratch, out));
  ASSERT_EQ(scratch.Depth(), 3u);  // 16x16, 4x4, 1x1
  // Taken before the second decode, because comparing the address afterwards is what reveals a
  // reallocation. The first level of a 64 x 64 image is 16 x 16, hence the capacity of 256.
  const uint8_t* level0 = scratch.At(0).texels.data();
  EXPECT_EQ(scratch.At(0).capacity, 256u);
  ASSERT_TRUE(DecodeTexture(file, 1, false, scratch, out));
  EXPECT_EQ(scratch.At(0).texels.data(), level0);  // not reallocated
  // The 16 x 16 image needs only 4 x 4 = 16 texels of the 256 available: the level's dimensions
  // shrink while its capacity stays.
  EXPECT_EQ(scratch.At(0).width, 4);
  EXPECT_EQ(scratch.At(0).capacity, 256u);
}

// --- Damaged data ------------------------------------------------------------------

// Texels past the end of the texel file mean a damaged file: the image is
// not decoded at all (nothing is allocated for it) and the debug log says so
// once. An image that ends exactly at the end of the file is whole.
TEST(DecodeTextureTest, TexelsPastTheEndOfTheTexelFileAreADamagedFile) {
  RecordingPlatform platform;
  CapturedDebugLog log;
  ASSERT_TRUE(log.Ok());
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(4, 4, std::vector<uint16_t>(16, 5)));  // 8-bit, 16 bytes
  TextureSpec wide = Image(2, 2, {3 << 10, 3 << 10, 3 << 10, 3 << 10});
  wide.bitsPerTexel = 16;  // 8 bytes
  set.textures.push_back(wide);
  const TextureFileBytes files = BuildTextureFiles(set);
  const size_t first = fixture::DescriptorOffset(files, 0);
  struct Case {
    const char* what;
    int descriptor;
    size_t swpBytes;       // the texel file is cut to this many bytes
    uint32_t pixelOffset;  // of descriptor 0, when not 0
    uint32_t rowStride;    // of descriptor 0, when not 0
    bool whole;
  };
  const size_t all = files.swp.size();
  // The offset and stride cases use values that strain 32-bit arithmetic: 0xFFFFFFF0 plus the 16
  // bytes of the image wraps to 0 in 32 bits, which would look like a valid end. With a stride of
  // 0x40000000 the fourth row starts at 0xC0000000, far past the file, although the first row is
  // whole.
  const Case cases[] = {
      {"8-bit image ending at the end of the file", 0, 16, 0, 0, true},
      {"last texel missing", 0, 15, 0, 0, false},
      {"a row and a half left", 0, 6, 0, 0, false},
      {"first row far past the end", 0, all, 0xFFFFFFF0u, 0, false},
      {"row stride sends the last row past the end", 0, all, 0, 0x40000000u, false},
      {"16-bit image whole", 1, all, 0, 0, true},
      {"16-bit texel cut in half", 1, all - 1, 0, 0, false},
      {"empty texel file", 0, 0, 0, 0, false},
  };
  ScratchPyramid scratch;
  // The log is not emptied between cases, so this running total checks both directions: a damaged
  // image adds exactly one message and a whole one adds none.
  size_t damaged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that a patched offset or stride does not carry over into the
    // next one.
    std::vector<uint8_t> pid = files.pid;
    if (c.pixelOffset) fixture::SetU32(pid, first + fixture::kDescPixelOffset, c.pixelOffset);
    if (c.rowStride) fixture::SetU32(pid, first + fixture::kDescRowStride, c.rowStride);
    TextureFile file;
    std::string error;
    ASSERT_TRUE(ParseTextureDirectory(pid.data(), pid.size(), file, error)) << error;
    file.texelSource = std::make_unique<MemoryTexelSource>(
        std::vector<uint8_t>(files.swp.begin(), files.swp.begin() + c.swpBytes));
    DecodedTexture out;
    EXPECT_EQ(DecodeTexture(file, c.descriptor, true, scratch, out), c.whole);
    if (c.whole) {
      // The last texel is the one nearest the end of the file, so its colour shows that the range
      // check did not cut off a valid image.
      EXPECT_EQ(At(out.rgba, out.width, out.width - 1, out.height - 1),
                P0(c.descriptor == 0 ? 5 : 3));
    } else {
      ++damaged;
      EXPECT_TRUE(out.rgba.empty());
      EXPECT_TRUE(out.normals.empty());
    }
    EXPECT_EQ(log.Count("the file is damaged, texture not created"), damaged);
  }
  // 4 x 4 texels of one byte end at byte 16. Only the "last texel missing" case has a 15-byte
  // file, hence a count of 1.
  EXPECT_EQ(log.Count("\nTexture 0: its texels end at byte 16 of a 15-byte texel file"), 1u);

  // Without a texel file there are no texels at all.
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  DecodedTexture out;
  EXPECT_FALSE(DecodeTexture(file, 0, false, scratch, out));
  EXPECT_EQ(log.Count("the file is damaged, texture not created"), damaged + 1);
}

// A reduced decode takes every 2^k-th texel of every 2^k-th row, palette
// colours and normals alike, and never goes below one texel a side.
TEST(DecodeTextureTest, ReducedImagesSampleEveryNthTexel) {
  TextureSetSpec set = BaseSet();
  // Every texel gets its own position, 0 to 31, as its index, so a decoded colour tells exactly
  // which source texel was sampled.
  std::vector<uint16_t> indices;
  for (uint16_t y = 0; y < 4; ++y)
    for (uint16_t x = 0; x < 8; ++x) indices.push_back(uint16_t(8 * y + x));
  set.textures.push_back(Image(8, 4, indices));
  TextureSpec bumpy = Image(4, 2, {});
  bumpy.bitsPerTexel = 16;
  // The same number serves as colour index, azimuth and elevation, so one source position predicts
  // both the colour and the normal. For i = 2 the texel is 2048 + 32 + 2 = 2082.
  for (uint16_t i = 0; i < 8; ++i) bumpy.image.texels.push_back(uint16_t(i << 10 | i << 4 | i));
  set.textures.push_back(bumpy);
  TextureFile file;
  Load(set, file);
  ScratchPyramid scratch;
  const struct {
    int descriptor, reduction, width, height;
  } cases[] = {{0, 0, 8, 4}, {0, 1, 4, 2}, {0, 2, 2, 1}, {0, 3, 1, 1}, {0, 9, 1, 1}, {1, 1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "descriptor " << c.descriptor << " reduced " << c.reduction);
    DecodedTexture out;
    ASSERT_TRUE(DecodeTexture(file, c.descriptor, true, scratch, out, c.reduction));
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    ASSERT_EQ(out.rgba.size(), size_t(c.width) * c.height * 4);
    // The cap does not affect the expectations: at reduction 9 the image is a single texel, so the
    // step is only ever multiplied by 0.
    const int step = 1 << std::min(c.reduction, 8);
    const int fullWidth = c.descriptor == 0 ? 8 : 4;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // For descriptor 0 at reduction 1, output texel (3, 1) comes from column 6 of row 2: 2 * 8
        // + 6 = 22.
        const int source = (y * step) * fullWidth + x * step;
        EXPECT_EQ(At(out.rgba, c.width, x, y), P0(source)) << x << "," << y;
        if (c.descriptor == 1) {
          EXPECT_EQ(At(out.normals, c.width, x, y), ExpectedNormal(source, source))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(DecodeTextureTest, UnknownBitDepthsAndStrides) {
  RecordingPlatform platform;
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(4, 4, std::vector<uint16_t>(16, 9)));
  TextureFile file;
  TextureFileBytes files = Load(set, file);
  const size_t desc = fixture::DescriptorOffset(files, 0);

  // 24 bits per texel: every index 0.
  std::vector<uint8_t> pid = files.pid;
  // The stored texels are still 9, so getting colour 0 shows that they are ignored. The decode
  // succeeds all the same and only leaves a trace message.
  fixture::SetU32(pid, desc + fixture::kDescBits, 24);
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(pid.data(), pid.size(), file, error));
  ScratchPyramid scratch;
  DecodedTexture out;
  ASSERT_TRUE(DecodeTexture(file, 0, true, scratch, out));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(At(out.rgba, 4, i % 4, i / 4), P0(0));
  EXPECT_EQ(At(out.normals, 4, 0, 0), (Rgba{127, 127, 255, 255}));
  EXPECT_TRUE(platform.Traced("24 bits per texel"));

  // A stride of 0 reads the first row again for every row.
  pid = files.pid;
  fixture::SetU32(pid, desc + fixture::kDescRowStride, 0);
  ASSERT_TRUE(ParseTextureDirectory(pid.data(), pid.size(), file, error));
  std::vector<uint8_t> swp = files.swp;
  // Changes column 1 of the first row from 9 to 4. If the rows were read one after another, rows 1
  // to 3 would still show 9 there.
  swp[1] = 4;
  file.texelSource = std::make_unique<MemoryTexelSource>(swp);
  ASSERT_TRUE(DecodeTexture(file, 0, false, scratch, out));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(At(out.rgba, 4, 1, y), P0(4));
}

TEST(DecodeTextureTest, BadDescriptorsFail) {
  RecordingPlatform platform;
  TextureSetSpec set = BaseSet();
  set.textures.push_back(Image(4, 4, {}));
  TextureFile file;
  TextureFileBytes files = Load(set, file);
  ScratchPyramid scratch;
  DecodedTexture out;
  EXPECT_FALSE(DecodeTexture(file, -1, false, scratch, out));
  EXPECT_FALSE(DecodeTexture(file, 1, false, scratch, out));
  EXPECT_TRUE(platform.Traced("not in the texture directory"));
  const size_t desc = fixture::DescriptorOffset(files, 0);
  // Zero, one past the limit, and a value that becomes -1 when converted to a 32-bit int. The
  // directory still parses with such a width; the size is refused only when that image is decoded.
  for (uint32_t width : {0u, kMaxTextureSide + 1, 0xFFFFFFFFu}) {
    std::vector<uint8_t> pid = files.pid;
    fixture::SetU32(pid, desc + fixture::kDescWidth, width);
    std::string error;
    ASSERT_TRUE(ParseTextureDirectory(pid.data(), pid.size(), file, error));
    EXPECT_FALSE(DecodeTexture(file, 0, false, scratch, out)) << width;
    EXPECT_TRUE(out.rgba.empty());
  }
  EXPECT_TRUE(platform.Traced("unusable size"));
}

}  // namespace
}  // namespace qe
