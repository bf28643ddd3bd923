// Texture directory parsing, texture ids and the lookups by id and detail.
#include "texture/texture_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "demo/byte_writer.h"
#include "demo/texture_files.h"
#include "texture_test_support.h"

namespace qe {
namespace {

using fixture::BuildTextureFiles;
using fixture::ImageSpec;
using fixture::SolidTexture;
using fixture::TextureFileBytes;
using fixture::TextureSetSpec;
using fixture::TextureSpec;

// Bitwise CRC-32 (reflected polynomial 0xEDB88320, initial and final value
// 0xFFFFFFFF), written independently of zlib to check the ids against.
uint32_t ReferenceCrc(const std::vector<uint8_t>& bytes) {
  // All bits start set, so leading zero bytes still change the result; with a zero start they
  // would leave no trace.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    // The term 0u - (crc & 1u) is a mask: a low bit of 1 gives all ones and applies the
    // polynomial, a low bit of 0 gives zero and leaves the plain shift.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Builds the exact byte string an id is hashed from: the already normalised name, then the float's
// bit pattern, low byte first. No terminator or length goes in between. The caller does the
// normalising, so a wrong expectation shows up as a mismatch with TextureId.
std::vector<uint8_t> IdBytes(const std::string& text, uint32_t floatBits) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // Shifting picks the bytes by value, so the order is little-endian whatever the host's own byte
  // order is.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(floatBits >> (8 * i)));
  return bytes;
}

// Anchors the reference itself. If this fails, the comparisons against ReferenceCrc in the tests
// below say nothing about TextureId.
TEST(TextureIdTest, ReferenceCrcMatchesTheCheckValue) {
  // The standard check value of CRC-32 over "123456789".
  const std::string check = "123456789";
  EXPECT_EQ(ReferenceCrc(std::vector<uint8_t>(check.begin(), check.end())), 0xCBF43926u);
}

// Compares TextureId with the reference over the hand-normalised name. Letters are lowered,
// backslashes become slashes, and the two parts are joined with no separator, so "a\B\c" and "D"
// hash as "a/b/cd" followed by the bytes of 0.5f.
TEST(TextureIdTest, KnownValues) {
  struct Case {
    float value;
    uint32_t bits;  // IEEE single of `value`, little-endian in the hashed bytes
    const char* first;
    const char* second;
    const char* normalised;  // what is hashed before the four value bytes
  };
  const Case cases[] = {
      {1.0f, 0x3F800000u, "Rock", "", "rock"},
      {1.0f, 0x3F800000u, "TEXTURES\\Rock01", "_bump", "textures/rock01_bump"},
      {0.5f, 0x3F000000u, "a\\B\\c", "D", "a/b/cd"},
      {0.0f, 0x00000000u, "", "", ""},
      {1.2f, 0x3F99999Au, "Grass", "Mask", "grassmask"},
      {0.1f, 0x3DCCCCCDu, "x-Y_z.TGA", "", "x-y_z.tga"},
  };
  for (const Case& c : cases) {
    uint32_t bits = 0;
    std::memcpy(&bits, &c.value, 4);
    // Confirms the table's own bit pattern first, so that a later mismatch cannot come from a
    // mistyped constant. The copy through memcpy reads the float's bits without breaking the
    // aliasing rules.
    ASSERT_EQ(bits, c.bits) << c.value;
    EXPECT_EQ(TextureId(c.value, c.first, c.second), ReferenceCrc(IdBytes(c.normalised, c.bits)))
        << c.first << " + " << c.second;
  }
}

TEST(TextureIdTest, OnlyAsciiLettersAreLowered) {
  // Bytes above 127 are hashed unchanged.
  const std::string name = "\xC4Z";
  // The hex escape stops at the z because z is not a hex digit, so the literal is two bytes: 0xC4
  // and the letter. Only the second differs from the input.
  EXPECT_EQ(TextureId(1.0f, name, ""), ReferenceCrc(IdBytes("\xC4z", 0x3F800000u)));
  // The value is part of the hash, so one name with two values gives two ids.
  EXPECT_NE(TextureId(1.0f, "a", ""), TextureId(2.0f, "a", ""));
}

// --- Parsing -------------------------------------------------------------------

TextureSetSpec TwoPaletteSet() {
  // Yields three descriptors, in this order: alpha, beta, and beta's 8 x 8 reduced copy. The two
  // palettes differ in length, 2 and 3 entries, so that a mix-up between them is visible. Several
  // tests below rely on these counts.
  TextureSetSpec set;
  set.palettes.push_back({{{10, 20, 30}, {40, 50, 60}}});
  set.palettes.push_back({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
  TextureSpec a = SolidTexture("alpha", "", 8, 4);
  a.transparent = true;
  a.paletteIndex = 1;
  a.kindFlags = kHiddenSurfaceKind;
  TextureSpec b = SolidTexture("beta", "", 16, 16);
  b.bumpVariant = true;
  b.bitsPerTexel = 16;
  // Makes the row stride differ from width times texel size: 16 texels of 2 bytes plus 6 gives 38,
  // so a parser that computed the stride instead of reading it would be caught.
  b.rowPadding = 6;
  b.paletteIndex = -1;
  b.reduced.push_back({8, 8, {}});
  set.textures = {a, b};
  return set;
}

TEST(TextureDirectoryTest, ParsesDescriptorsPalettesAndIdIndex) {
  const TextureSetSpec set = TwoPaletteSet();
  const TextureFileBytes files = BuildTextureFiles(set);
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error)) << error;

  ASSERT_EQ(file.descriptors.size(), 3u);
  const TextureDescriptor& a = file.descriptors[0];
  EXPECT_EQ(a.width, 8u);
  EXPECT_EQ(a.height, 4u);
  EXPECT_EQ(a.rowStride, 8u);
  EXPECT_EQ(a.bitsPerTexel, 8u);
  EXPECT_NE(a.transparent, 0u);
  EXPECT_EQ(a.kindFlags, kHiddenSurfaceKind);
  EXPECT_EQ(a.paletteIndex, 1);
  EXPECT_EQ(a.textureId, set.textures[0].Id());
  // A reduced width of zero marks a full-size image; a nonzero one marks a reduced copy, as on
  // descriptor 2 below.
  EXPECT_EQ(a.reducedWidth, 0u);
  EXPECT_EQ(a.pixelOffset, 0u);
  const TextureDescriptor& b = file.descriptors[1];
  EXPECT_EQ(b.rowStride, 16u * 2 + 6);
  // Pixel data is packed in descriptor order: alpha takes 4 rows of 8 bytes, so beta starts at
  // byte 32.
  EXPECT_EQ(b.pixelOffset, 8u * 4);
  EXPECT_NE(b.bumpVariant, 0u);
  EXPECT_EQ(b.paletteIndex, -1);
  EXPECT_EQ(file.descriptors[2].reducedWidth, 8u);
  // A copy carries the same id as its full-size image. The id alone therefore cannot tell them
  // apart, which is why the index has to leave copies out.
  EXPECT_EQ(file.descriptors[2].textureId, b.textureId);

  // Reduced copies stay out of the id index.
  ASSERT_EQ(file.idIndex.size(), 2u);
  EXPECT_EQ(file.idIndex.at(a.textureId), 0);
  EXPECT_EQ(file.idIndex.at(b.textureId), 1);

  // The file's palettes, then the fallback.
  ASSERT_EQ(file.palettes.size(), 3u);
  ASSERT_EQ(file.paletteSizes, (std::vector<uint32_t>{2, 3, 256}));
  // Sizes are counted in entries, the stored palette in bytes: 2 entries of 4 bytes make 8.
  EXPECT_EQ(file.palettes[0].size(), 8u);
  // Entries are stored blue, green, red, fourth byte.
  EXPECT_EQ(file.palettes[1][4 * 2 + 0], 9);
  // Entry 2 of the second palette was given as red 7, green 8, blue 9, so it reads back in
  // reverse.
  EXPECT_EQ(file.palettes[1][4 * 2 + 1], 8);
  EXPECT_EQ(file.palettes[1][4 * 2 + 2], 7);
  // The fallback has a full 256 entries, all the same colour, so any 8-bit texel value indexes
  // inside it.
  ASSERT_EQ(file.palettes[2].size(), 256u * 4);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(file.palettes[2][i * 4 + 0], 210);
    EXPECT_EQ(file.palettes[2][i * 4 + 1], 255);
    EXPECT_EQ(file.palettes[2][i * 4 + 2], 0);
  }
}

// Both textures have the same name and value and so the same id. The index holds one position per
// id, and the later descriptor replaces the earlier one: position 1, not 0.
TEST(TextureDirectoryTest, LaterFullSizeDescriptorWinsTheId) {
  TextureSetSpec set;
  TextureSpec first = SolidTexture("same", "", 4, 4);
  TextureSpec second = SolidTexture("same", "", 8, 8);
  set.textures = {first, second};
  const TextureFileBytes files = BuildTextureFiles(set);
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  EXPECT_EQ(file.idIndex.at(first.Id()), 1);
}

// Zero descriptors and zero palettes is a valid file, not an error. The fallback is still appended
// and then sits at position 0.
TEST(TextureDirectoryTest, EmptyDirectoryHasOnlyTheFallbackPalette) {
  const TextureFileBytes files = BuildTextureFiles(TextureSetSpec());
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  EXPECT_TRUE(file.descriptors.empty());
  ASSERT_EQ(file.palettes.size(), 1u);
  EXPECT_EQ(file.paletteSizes[0], 256u);
}

// Each case damages one aspect of a good file and expects both a refusal and a message that names
// the cause.
TEST(TextureDirectoryTest, MalformedFilesFailWithAReason) {
  const TextureFileBytes good = BuildTextureFiles(TwoPaletteSet());
  const size_t table = GetU32(good.pid, fixture::kPidDescriptorTableOffsetField);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reasonPart;
  };
  // Overwrites one 32-bit field in a copy, leaving the good bytes intact for the next case.
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = good.pid;
    fixture::SetU32(b, offset, value);
    return b;
  };
  auto cut = [&](size_t size) {
    return std::vector<uint8_t>(good.pid.begin(), good.pid.begin() + size);
  };
  // The good file has three descriptors, so a count of 4 is the smallest that overruns, and the
  // cut table ends one byte short of the third. The huge counts probe the size arithmetic:
  // 0x40000000 palette entries of 4 bytes come to 2^32, which would wrap to 0 in 32 bits and
  // appear to fit.
  const Case cases[] = {
      {"empty", {}, "shorter than its header"},
      {"short header", cut(23), "shorter than its header"},
      {"wrong version", with(0, 0x12F), "version tag 0x12F"},
      {"descriptor count too large", with(fixture::kPidDescriptorCountField, 4),
       "runs past the end"},
      {"huge descriptor count", with(fixture::kPidDescriptorCountField, 0xFFFFFFFFu),
       "runs past the end"},
      {"table offset past the end", with(fixture::kPidDescriptorTableOffsetField, 0x7FFFFFFFu),
       "runs past the end"},
      {"last descriptor cut", cut(table + 3 * kTextureDescriptorSize - 1), "runs past the end"},
      {"huge palette count", with(fixture::kPidPaletteCountField, 0xFFFFFFFFu),
       "palette records do not fit"},
      {"palette entry count too large", with(32 + 4, 100000), "palette 0 of 100000 entries"},
      {"second palette entry count too large", with(32 + 12 + 8 + 4 + 4, 0x40000000u),
       "palette 1 of"},
  };
  for (const Case& c : cases) {
    TextureFile file;
    std::string error;
    EXPECT_FALSE(ParseTextureDirectory(c.bytes.data(), c.bytes.size(), file, error)) << c.what;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.what << ": " << error;
    // A refused file must leave no partial result behind, even when the damage lies in a later
    // section than the data already read.
    EXPECT_TRUE(file.descriptors.empty()) << c.what;
    EXPECT_TRUE(file.idIndex.empty()) << c.what;
  }
}

TEST(TextureDirectoryTest, ReadFromFileAndMissingFile) {
  TextureFile directory;
  // Has to exist before the failing reads, since the checks below ask it for the messages those
  // reads trace.
  RecordingPlatform platform;
  const std::string pidPath = std::string(QE_BINARY_DIR) + "/texture_file_test.pid";
  const std::string swpPath = std::string(QE_BINARY_DIR) + "/texture_file_test.swp";
  ASSERT_TRUE(fixture::WriteTextureFiles(TwoPaletteSet(), pidPath, swpPath));
  EXPECT_TRUE(ReadTextureDirectory(directory, pidPath));
  EXPECT_EQ(directory.descriptors.size(), 3u);

  EXPECT_FALSE(ReadTextureDirectory(directory, pidPath + ".missing"));
  // The directory held three descriptors from the successful read, so this shows that a failed
  // read also drops the earlier contents.
  EXPECT_TRUE(directory.descriptors.empty());
  EXPECT_TRUE(platform.Traced("cannot be opened"));
  EXPECT_FALSE(ReadTextureDirectory(directory, ""));
  EXPECT_FALSE(ReadTextureDirectory(directory, QE_BINARY_DIR));  // a directory, not a file

  // A damaged file names its problem in the trace output.
  std::vector<uint8_t> bytes = ReadWholeFile(pidPath);
  // Replaces the version tag at offset 0 and leaves the rest valid, so the tag is the only
  // possible reason for the refusal.
  fixture::SetU32(bytes, 0, 7);
  ByteWriter w;
  w.PutBytes(bytes);
  ASSERT_TRUE(w.WriteFile(pidPath));
  EXPECT_FALSE(ReadTextureDirectory(directory, pidPath));
  EXPECT_TRUE(platform.Traced("version tag 0x7 is not 0x130"));
  std::remove(pidPath.c_str());
  std::remove(swpPath.c_str());
  directory.Clear();
}

// The fallback is the last palette, here position 2. Indices 0 and 1 select the file's own
// palettes; negative ones and those past the end give 2, and index 2 names the fallback directly.
TEST(TextureDirectoryTest, PaletteForFallsBackOutsideTheList) {
  TextureFile file;
  file.palettes.resize(3);  // two of the file's, then the fallback
  TextureDescriptor d;
  const struct {
    int32_t index;
    size_t expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {3, 2}, {-2, 2}, {1 << 30, 2}};
  for (const auto& c : cases) {
    d.paletteIndex = c.index;
    EXPECT_EQ(file.PaletteFor(d), c.expected) << c.index;
  }
}

// --- Lookup ------------------------------------------------------------------------

// A directory of full-size images with reduced copies halving their width
// each step down to 32, the way the game stores them.
struct LookupFixture {
  TextureSpec Texture(const std::string& name, uint32_t w, uint32_t h) {
    TextureSpec t;
    t.first = name;
    t.image = {w, h, {}};
    // Width and height halve together, and the chain stops at width 32 or when the height would
    // reach 0. A 512 x 128 image gets 256x64, 128x32, 64x16 and 32x8; a 32 x 32 image gets none.
    for (uint32_t rw = w / 2, rh = h / 2; rw >= 32 && rh >= 1; rw /= 2, rh /= 2)
      t.reduced.push_back({rw, rh, {}});
    return t;
  }
  LookupFixture() {
    set.textures = {Texture("t256", 256, 256), Texture("t512", 512, 128),
                    Texture("t64x512", 64, 512), Texture("t32", 32, 32)};
    files = BuildTextureFiles(set);
    std::string error;
    // A non-fatal check, because the ASSERT macros return from the function and cannot be used in
    // a constructor.
    EXPECT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error)) << error;
  }
  // The specs stay available for their ids and the built files for firstDescriptor, which maps a
  // texture's position in the set to its descriptor index.
  TextureSetSpec set;
  TextureFileBytes files;
  TextureFile file;
};

TEST(FindTextureTest, DetailLimitChoosesTheReducedCopy) {
  LookupFixture f;
  const int t256 = f.files.firstDescriptor[0];     // then 128, 64, 32
  const int t512 = f.files.firstDescriptor[1];     // then 256x64, 128x32, 64x16, 32x8
  const int t64x512 = f.files.firstDescriptor[2];  // then 32x256
  const int t32 = f.files.firstDescriptor[3];
  struct Case {
    int texture;
    int maxTexDim;
    int expected;
  };
  // Both sides are halved until neither exceeds the limit, then a copy is sought by the resulting
  // width. For 512 x 128 and limit 128 that goes 256x64, 128x32, so the second copy is chosen. For
  // 64 x 512 and limit 256 the height forces one halving, giving width 32. Where no copy matches,
  // the full-size descriptor is returned.
  const Case cases[] = {
      {0, 256, t256},                            // fits: no walk
      {0, 128, t256 + 1},    {0, 64, t256 + 2},  // halves to 64: the copy whose low byte is 64
      {0, 32, t256 + 3},     {0, 16, t256},      // no copy of width 16: full size
      {1, 256, t512},  // halves to 256, whose low byte is 0: no copy matches
      {1, 128, t512 + 2},    {1, 64, t512 + 3},
      {2, 256, t64x512 + 1},               // halves to 32x256: the copy of width 32
      {2, 64, t64x512},                    // halves to 8x64: nothing matches
      {3, 32, t32},          {3, 0, t32},  // a limit below 1 still ends the halving
      {3, -5, t32},
  };
  for (const Case& c : cases) {
    const uint32_t id = f.set.textures[static_cast<size_t>(c.texture)].Id();
    EXPECT_EQ(FindTexture(f.file, id, c.maxTexDim), c.expected)
        << "texture " << c.texture << " limit " << c.maxTexDim;
  }
}

TEST(FindTextureTest, UnknownIdsAndIdsOfReducedCopiesOnly) {
  LookupFixture f;
  EXPECT_EQ(FindTexture(f.file, 0x12345678u, 64), -1);
  TextureSetSpec set;
  TextureSpec orphan = SolidTexture("orphan", "", 32, 32);
  set.textures.push_back(orphan);
  TextureFileBytes files = BuildTextureFiles(set);
  // Turns the only descriptor into a reduced copy. It then stays out of the id index, so its id is
  // not found although a descriptor carries it.
  fixture::SetU32(files.pid, fixture::DescriptorOffset(files, 0) + fixture::kDescReducedWidth, 32);
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  EXPECT_EQ(FindTexture(file, orphan.Id(), 64), -1);
}

TEST(FindTextureTest, ImagesOfAbsurdSizeAreNotFound) {
  RecordingPlatform platform;
  TextureSetSpec set;
  set.textures = {SolidTexture("huge", "", 1, 1), SolidTexture("zero", "", 1, 1),
                  SolidTexture("hugewithcopy", "", 1, 1)};
  set.textures[2].reduced.push_back({64, 64, {}});
  TextureFileBytes files = BuildTextureFiles(set);
  // Gives the byte offset of one field of descriptor i. Descriptor and texture positions agree
  // here only because the one texture with a copy comes last.
  auto desc = [&](int i, size_t field) { return fixture::DescriptorOffset(files, i) + field; };
  // 0x10000 times 0x10000 is 2^32, an area that would wrap to 0 in 32 bits.
  fixture::SetU32(files.pid, desc(0, fixture::kDescWidth), 0x10000);
  fixture::SetU32(files.pid, desc(0, fixture::kDescHeight), 0x10000);
  fixture::SetU32(files.pid, desc(1, fixture::kDescWidth), 0);
  // 8192 x 8192 with a usable 64 x 64 copy: the copy is drawn.
  fixture::SetU32(files.pid, desc(2, fixture::kDescWidth), 8192);
  fixture::SetU32(files.pid, desc(2, fixture::kDescHeight), 8192);
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  EXPECT_EQ(FindTexture(file, set.textures[0].Id(), 256), -1);
  EXPECT_TRUE(platform.Traced("unusable size"));
  EXPECT_EQ(FindTexture(file, set.textures[1].Id(), 256), -1);
  // Seven halvings take 8192 to 64, which matches the copy, so the unusable full size does not
  // matter.
  EXPECT_EQ(FindTexture(file, set.textures[2].Id(), 64), files.firstDescriptor[2] + 1);
  // There is no copy of width 128, so the lookup falls back to the full-size image, and that one
  // is refused.
  EXPECT_EQ(FindTexture(file, set.textures[2].Id(), 128), -1);
}

// The overload without a limit takes it from the directory's MaxTexDim at the time of the call, so
// changing the field changes the next result without parsing again.
TEST(FindTextureTest, GlobalLookupUsesMaxTexDim) {
  TextureFile directory;
  LookupFixture f;
  directory.Clear();
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(f.files.pid.data(), f.files.pid.size(), directory, error));
  const uint32_t id = f.set.textures[0].Id();
  directory.MaxTexDim = 64;
  EXPECT_EQ(FindTexture(directory, id), f.files.firstDescriptor[0] + 2);
  directory.MaxTexDim = 256;
  EXPECT_EQ(FindTexture(directory, id), f.files.firstDescriptor[0]);
  directory.Clear();
  directory.MaxTexDim = 64;
}

// With held at 0 all seven variants are present and the first must win; with held at 6 only the
// last remains, so the search has to run through the whole list.
TEST(FindTextureVariantTest, TriesTheScaleValuesInOrder) {
  for (size_t held = 0; held < 7; ++held) {
    // The directory holds the variants from position `held` on; the first
    // of them in the search order is found.
    TextureSetSpec set;
    for (size_t k = held; k < 7; ++k) {
      TextureSpec t = SolidTexture("Wall", "Mask", 4, 4);
      t.value = kTextureVariantValues[k];
      set.textures.push_back(t);
    }
    const TextureFileBytes files = BuildTextureFiles(set);
    TextureFile file;
    std::string error;
    ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
    const uint32_t id = FindTextureVariant(file, "Wall", "Mask");
    // The textures are named in mixed case and the expected id in lower case; they agree because
    // TextureId lowers its input.
    EXPECT_EQ(id, TextureId(kTextureVariantValues[held], "wall", "mask")) << held;
    // The variant at position held was added first, so it is descriptor 0.
    EXPECT_EQ(FindTexture(file, id, 64), 0) << held;
  }
  // Spells the order out, because the loop above reads the same table on both sides and would pass
  // with the values in another order.
  const float expectedValues[7] = {1.0f, 1.2f, 0.9f, 0.5f, 0.2f, 0.0f, 0.1f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(kTextureVariantValues[i], expectedValues[i]);
}

TEST(FindTextureVariantTest, FailedSearchMakesTheLookupFail) {
  TextureSetSpec set;
  set.textures.push_back(SolidTexture("Other", "", 4, 4));
  const TextureFileBytes files = BuildTextureFiles(set);
  TextureFile file;
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error));
  // Checks the two calls as a pair: whatever id a failed search returns, looking it up must give
  // -1, so callers can chain them without a test in between.
  EXPECT_EQ(FindTexture(file, FindTextureVariant(file, "Wall", "Mask"), 256), -1);
  // An empty directory fails too.
  TextureFile empty;
  EXPECT_EQ(FindTexture(empty, FindTextureVariant(empty, "", ""), 256), -1);
}

}  // namespace
}  // namespace qe
