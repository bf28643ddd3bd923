// Texture memory: what a GL texture takes, the ceiling that makes further
// textures come at reduced size or not at all (reported once per level), and
// huge images over a damaged texel file, which make nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/texture_files.h"
#include "scene/material.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"
#include "texture_test_support.h"

namespace qe {
namespace {

using fixture::SolidTexture;
using fixture::TextureSetSpec;
using fixture::TextureSpec;

// Bytes of a square power-of-two texture of side 2^n with all its mipmaps:
// 4 bytes a texel over 4^n + 4^(n-1) + ... + 1 texels.
size_t SquareChainBytes(unsigned n) {
  size_t texels = 0;
  for (unsigned k = 0; k <= n; ++k) texels += size_t(1) << (2 * k);
  return 4 * texels;
}

TEST(TextureMemoryBytesTest, ImagesWithTheirMipmapChains) {
  const struct {
    int width, height;
    size_t bytes;
  } cases[] = {
      {1, 1, 4},
      {2, 2, SquareChainBytes(1)},
      {16, 16, SquareChainBytes(4)},
      {4096, 4096, SquareChainBytes(12)},
      {3, 3, SquareChainBytes(2)},  // scaled up to 4 x 4 at most
      {4, 2, 4 * (8 + 2 + 1)},      // 4x2, 2x1, 1x1
      {8, 1, 4 * (8 + 4 + 2 + 1)},  // the long side halves to the end
      {0, 5, 0},
      {5, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextureMemoryBytes(c.width, c.height), c.bytes) << c.width << "x" << c.height;
}

// Five opaque 16 x 16 images and one 16 x 16 image of 16-bit texels with a
// bump variant; the debug log captured, the ceiling restored afterwards.
class TextureMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log.Ok());
    TextureSetSpec set;
    set.palettes.push_back({{{0, 0, 0}, {100, 150, 200}}});
    for (int i = 0; i < kOpaque; ++i)
      set.textures.push_back(SolidTexture("t" + std::to_string(i), "", 16, 16));
    TextureSpec bump = SolidTexture("bump", "", 16, 16);
    bump.bitsPerTexel = 16;
    bump.bumpVariant = true;
    bump.image.texels.assign(256, uint16_t(1 << 10 | 16 << 4));
    set.textures.push_back(bump);
    files = fixture::BuildTextureFiles(set);
    DestroyCachedTextures(store_);
    store_.file.Clear();
    std::string error;
    ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), store_.file, error));
    store_.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
    BeginTextureFrame(store_);
    previousCeiling_ = TextureMemoryCeiling(store_);
  }
  void TearDown() override {
    DestroyCachedTextures(store_);
    store_.file.Clear();
    SetTextureMemoryCeiling(store_, previousCeiling_);
  }

  Material TexturedMaterial(int descriptor) {
    Material m;
    m.textured = true;
    m.descriptorIndex = descriptor;
    m.texture = CachedTexture(store_, descriptor, false);
    return m;
  }
  size_t Reports() const { return log.Count(TextureCeilingMessage(store_)); }

  static constexpr int kOpaque = 5;
  static constexpr int kBump = kOpaque;  // descriptor of the bump image
  RecordingPlatform platform;
  fixture::TextureFileBytes files;
  TextureStore store_;
  FakeTextureBackend backend{store_};
  CapturedDebugLog log;
  size_t previousCeiling_ = 0;
};

TEST_F(TextureMemoryTest, FullSizeWithinTheCeilingWithoutReport) {
  ASSERT_EQ(TextureMemoryInUse(store_), 0u);
  Material m = TexturedMaterial(0);
  LoadMaterialTextures(m);
  ASSERT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(backend.made[0].width, 16);
  EXPECT_EQ(m.texture->memoryBytes, TextureMemoryBytes(16, 16));
  EXPECT_EQ(TextureMemoryInUse(store_), TextureMemoryBytes(16, 16));
  EXPECT_EQ(Reports(), 0u);
  // Making the texture again replaces its memory instead of adding to it.
  ASSERT_TRUE(m.texture->Create(4, 4, backend.made[0].rgba.data()));
  EXPECT_EQ(TextureMemoryInUse(store_), TextureMemoryBytes(4, 4));
  DestroyCachedTextures(store_);
  EXPECT_EQ(TextureMemoryInUse(store_), 0u);
}

// Two levels' stores count, limit and report their own textures only.
TEST_F(TextureMemoryTest, EachStoreCountsItsOwnTextures) {
  TextureStore other;
  FakeTextureBackend otherBackend(other);
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), other.file, error));
  other.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
  SetTextureMemoryCeiling(other, TextureMemoryBytes(8, 8));

  Material mine = TexturedMaterial(0);
  LoadMaterialTextures(mine);
  EXPECT_EQ(TextureMemoryInUse(store_), TextureMemoryBytes(16, 16));
  EXPECT_EQ(TextureMemoryInUse(other), 0u);
  EXPECT_FALSE(TexturesLoadedThisFrame(other));

  Material theirs;
  theirs.textured = true;
  theirs.descriptorIndex = 0;
  theirs.texture = CachedTexture(other, 0, false);
  LoadMaterialTextures(theirs);
  // Made by the other store's backend at the other store's ceiling.
  ASSERT_EQ(otherBackend.made.size(), 1u);
  EXPECT_EQ(otherBackend.made[0].width, 8);
  EXPECT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(TextureMemoryInUse(other), TextureMemoryBytes(8, 8));
  EXPECT_EQ(TextureMemoryInUse(store_), TextureMemoryBytes(16, 16));
  // Only the other store reached its ceiling and reported it.
  EXPECT_EQ(log.Count(TextureCeilingMessage(other)), 1u);
  EXPECT_EQ(Reports(), 0u);
  EXPECT_NE(mine.texture, theirs.texture);
  DestroyCachedTextures(other);
  EXPECT_EQ(TextureMemoryInUse(other), 0u);
  EXPECT_EQ(TextureMemoryInUse(store_), TextureMemoryBytes(16, 16));
}

TEST_F(TextureMemoryTest, PastTheCeilingTexturesComeReducedThenNotAtAll) {
  // Room for one image at full size, one at half and one at a quarter.
  const size_t ceiling =
      TextureMemoryBytes(16, 16) + TextureMemoryBytes(8, 8) + TextureMemoryBytes(4, 4);
  SetTextureMemoryCeiling(store_, ceiling);
  std::vector<Material> materials;
  for (int i = 0; i < 4; ++i) materials.push_back(TexturedMaterial(i));
  for (Material& m : materials) LoadMaterialTextures(m);

  ASSERT_EQ(backend.made.size(), 3u);
  const int sides[3] = {16, 8, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(backend.made[i].width, sides[i]) << i;
    EXPECT_EQ(backend.made[i].height, sides[i]) << i;
    EXPECT_EQ(materials[i].texture->glName, backend.made[i].name) << i;
    // Still the image's colours, only fewer of them.
    EXPECT_EQ(backend.made[i].rgba[0], 100) << i;
  }
  EXPECT_EQ(materials[3].texture->glName, 0u);
  EXPECT_TRUE(materials[3].texture->loadFailed);
  EXPECT_EQ(TextureMemoryInUse(store_), ceiling);

  // Reported once: in the debug log and in the status bar, where it stays.
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(platform.status, TextureCeilingMessage(store_));
  EXPECT_EQ(std::count(platform.statusHistory.begin(), platform.statusHistory.end(),
                       TextureCeilingMessage(store_)),
            1);
  EXPECT_NE(TextureCeilingMessage(store_).find(std::to_string(ceiling >> 20) + " MB"),
            std::string::npos);
  // Another frame neither retries the texture left out nor reports again.
  BeginTextureFrame(store_);
  LoadMaterialTextures(materials[3]);
  EXPECT_EQ(backend.made.size(), 3u);
  EXPECT_EQ(Reports(), 1u);

  // The next level starts with the memory given back and reports afresh.
  DestroyCachedTextures(store_);
  EXPECT_EQ(TextureMemoryInUse(store_), 0u);
  SetTextureMemoryCeiling(store_, TextureMemoryBytes(2, 2));
  Material next = TexturedMaterial(4);
  LoadMaterialTextures(next);
  ASSERT_EQ(backend.made.size(), 4u);
  EXPECT_EQ(backend.made[3].width, 2);
  EXPECT_EQ(Reports(), 2u);
}

TEST_F(TextureMemoryTest, BumpTextureCountsAsASecondCopy) {
  // Both textures of the bumped image fit only at half size.
  SetTextureMemoryCeiling(store_, 2 * TextureMemoryBytes(8, 8) + TextureMemoryBytes(8, 8) / 2);
  Material m = TexturedMaterial(kBump);
  m.bumped = true;
  m.bumpTexture = BumpTexture(store_, kBump);
  LoadMaterialTextures(m);
  ASSERT_EQ(backend.made.size(), 2u);
  for (const auto& made : backend.made) {
    EXPECT_EQ(made.width, 8);
    EXPECT_EQ(made.height, 8);
  }
  EXPECT_EQ(m.bumpTexture->glName, backend.made[0].name);
  EXPECT_EQ(TextureMemoryInUse(store_), 2 * TextureMemoryBytes(8, 8));
}

TEST_F(TextureMemoryTest, UncachedSkyTextureKeepsToTheCeilingToo) {
  SetTextureMemoryCeiling(store_, TextureMemoryBytes(4, 4));
  Texture sky;
  EXPECT_TRUE(LoadTextureNow(store_, sky, 0));
  ASSERT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(backend.made[0].width, 4);
  Texture second;
  EXPECT_FALSE(LoadTextureNow(store_, second, 1));
  EXPECT_TRUE(second.loadFailed);
  EXPECT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(Reports(), 1u);
}

// A level whose directory declares 4096 x 4096 images without reduced copies
// over a texel file of 16 bytes: every texture is a damaged one, made of
// nothing and logged once, and no memory is taken.
TEST_F(TextureMemoryTest, HugeImagesOverATinyTexelFileMakeNothing) {
  constexpr int kImages = 8;
  TextureSetSpec set;
  set.palettes.push_back({{{0, 0, 0}, {1, 2, 3}}});
  for (int i = 0; i < kImages; ++i)
    set.textures.push_back(SolidTexture("huge" + std::to_string(i), "", 4, 4));
  fixture::TextureFileBytes files = fixture::BuildTextureFiles(set);
  for (int i = 0; i < kImages; ++i) {
    const size_t d = fixture::DescriptorOffset(files, i);
    fixture::SetU32(files.pid, d + fixture::kDescWidth, kMaxTextureSide);
    fixture::SetU32(files.pid, d + fixture::kDescHeight, kMaxTextureSide);
    fixture::SetU32(files.pid, d + fixture::kDescRowStride, kMaxTextureSide);
  }
  files.swp.resize(16);
  store_.file.Clear();
  std::string error;
  ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), store_.file, error));
  store_.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);

  std::vector<Material> materials;
  for (int i = 0; i < kImages; ++i) materials.push_back(TexturedMaterial(i));
  for (int frame = 0; frame < 2; ++frame) {
    BeginTextureFrame(store_);
    for (Material& m : materials) LoadMaterialTextures(m);
  }
  EXPECT_TRUE(backend.made.empty());
  EXPECT_EQ(TextureMemoryInUse(store_), 0u);
  for (const Material& m : materials) EXPECT_TRUE(m.texture->loadFailed);
  EXPECT_EQ(log.Count("the file is damaged, texture not created"), size_t(kImages));
  EXPECT_EQ(Reports(), 0u);
}

}  // namespace
}  // namespace qe
