// The texture caches, the raw texture memory counters, lazy GL texture
// creation on first draw and the load hint, through a fake GL backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/counters.h"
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

// Three textures: 8 x 4 opaque 8-bit (index 1), 16 x 2 transparent 8-bit,
// 4 x 4 16-bit with one direction, for bump mapping. Palette 0 index 1 is
// (100, 150, 200).
class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextureSetSpec set;
    set.palettes.push_back({{{0, 0, 0}, {100, 150, 200}}});
    set.textures.push_back(SolidTexture("opaque", "", 8, 4));
    TextureSpec clear = SolidTexture("clear", "", 16, 2, 0);
    clear.transparent = true;
    set.textures.push_back(clear);
    TextureSpec bump = SolidTexture("bump", "", 4, 4);
    bump.bitsPerTexel = 16;
    bump.bumpVariant = true;
    bump.image.texels.assign(16, uint16_t(1 << 10 | 16 << 4));  // a = 16, e = 0
    set.textures.push_back(bump);
    files = fixture::BuildTextureFiles(set);
    store_.file.Clear();
    std::string error;
    ASSERT_TRUE(ParseTextureDirectory(files.pid.data(), files.pid.size(), store_.file, error));
    store_.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
    BeginTextureFrame(store_);
  }
  void TearDown() override {
    DestroyCachedTextures(store_);
    store_.file.Clear();
    store_.file.makeNormals = true;
  }

  Material TexturedMaterial(int descriptor, bool transparent) {
    Material m;
    m.textured = true;
    m.descriptorIndex = descriptor;
    m.texture = CachedTexture(store_, descriptor, transparent);
    return m;
  }

  RecordingPlatform platform;
  TextureStore store_;
  FakeTextureBackend backend{store_};
  fixture::TextureFileBytes files;
};

TEST_F(TextureCacheTest, OneTexturePerDescriptorAndTheMemoryCounters) {
  const int32_t rgb = gRawRGBTexMem.value, rgba = gRawRGBATexMem.value;
  Texture* a = CachedTexture(store_, 0, false);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->hasAlpha);
  EXPECT_EQ(a->glName, 0u);  // nothing is made before the first draw
  EXPECT_EQ(CachedTexture(store_, 0, false), a);
  EXPECT_EQ(CachedTexture(store_, 0, true), a);  // the first request decides
  EXPECT_EQ(gRawRGBTexMem.value, rgb + 8 * 4);
  Texture* b = CachedTexture(store_, 1, true);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->hasAlpha);
  EXPECT_EQ(gRawRGBATexMem.value, rgba + 16 * 2);
  EXPECT_EQ(gRawRGBTexMem.value, rgb + 8 * 4);
  EXPECT_EQ(CachedTextureCount(store_), 2u);
  EXPECT_EQ(FindCachedTexture(store_, 1), b);
  EXPECT_EQ(FindCachedTexture(store_, 2), nullptr);
  EXPECT_TRUE(backend.made.empty());
  // The scene model learns about transparency through the installed query.
  EXPECT_TRUE(TextureHasAlpha(b));
  EXPECT_FALSE(TextureHasAlpha(a));
}

TEST_F(TextureCacheTest, MemoryCountersKeepGrowingOverLevelCloses) {
  const int32_t rgb = gRawRGBTexMem.value;
  CachedTexture(store_, 0, false);
  DestroyCachedTextures(store_);    // level closed
  CachedTexture(store_, 0, false);  // the next level caches the image again
  EXPECT_EQ(gRawRGBTexMem.value, rgb + 2 * 8 * 4);
}

TEST_F(TextureCacheTest, IndicesOutsideTheDirectoryGiveNoTexture) {
  const int32_t rgb = gRawRGBTexMem.value;
  for (int index : {-1, 3, 1000}) {
    EXPECT_EQ(CachedTexture(store_, index, false), nullptr) << index;
    EXPECT_EQ(BumpTexture(store_, index), nullptr) << index;
  }
  EXPECT_EQ(CachedTextureCount(store_), 0u);
  EXPECT_EQ(gRawRGBTexMem.value, rgb);
}

TEST_F(TextureCacheTest, BumpTexturesAreSharedAndOpaque) {
  Texture* bump = BumpTexture(store_, 2);
  ASSERT_NE(bump, nullptr);
  EXPECT_FALSE(bump->hasAlpha);
  EXPECT_EQ(BumpTexture(store_, 2), bump);
  EXPECT_EQ(FindBumpTexture(store_, 2), bump);
  EXPECT_EQ(BumpTextureCount(store_), 1u);
  EXPECT_EQ(CachedTextureCount(store_), 0u);  // a separate cache
}

TEST_F(TextureCacheTest, FirstDrawMakesTheTextureOnceForSharingMaterials) {
  Material first = TexturedMaterial(0, false);
  Material second = TexturedMaterial(0, false);
  ASSERT_EQ(first.texture, second.texture);
  LoadMaterialTextures(first);
  ASSERT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(first.texture->glName, backend.made[0].name);
  EXPECT_EQ(backend.made[0].width, 8);
  EXPECT_EQ(backend.made[0].height, 4);
  // RGBA from palette entry 1.
  EXPECT_EQ(backend.made[0].rgba[0], 100);
  EXPECT_EQ(backend.made[0].rgba[1], 150);
  EXPECT_EQ(backend.made[0].rgba[2], 200);
  EXPECT_EQ(backend.made[0].rgba[3], 255);
  // The second material finds glName set and loads nothing.
  LoadMaterialTextures(second);
  EXPECT_EQ(backend.made.size(), 1u);
}

TEST_F(TextureCacheTest, UntexturedMaterialsLoadNothing) {
  Material plain;
  LoadMaterialTextures(plain);
  Material noTexture;
  noTexture.textured = true;  // but no texture object
  LoadMaterialTextures(noTexture);
  EXPECT_TRUE(backend.made.empty());
  EXPECT_TRUE(platform.statusHistory.empty());
}

TEST_F(TextureCacheTest, BumpedMaterialMakesTheBumpTextureFirst) {
  Material m = TexturedMaterial(2, false);
  m.bumped = true;
  m.bumpTexture = BumpTexture(store_, 2);
  LoadMaterialTextures(m);
  ASSERT_EQ(backend.made.size(), 2u);
  EXPECT_EQ(m.bumpTexture->glName, backend.made[0].name);
  EXPECT_EQ(m.texture->glName, backend.made[1].name);
  // The bump texture holds the normals: a = 16, e = 0 points along +x at pi/4.
  EXPECT_EQ(backend.made[0].rgba[0], 217);
  EXPECT_EQ(backend.made[0].rgba[1], 127);
  EXPECT_EQ(backend.made[0].rgba[2], 217);
  EXPECT_EQ(backend.made[1].rgba[0], 100);
  // The directory's own flag is untouched.
  EXPECT_TRUE(store_.file.makeNormals);
}

TEST_F(TextureCacheTest, LoadingHintOncePerFrame) {
  Material a = TexturedMaterial(0, false);
  Material b = TexturedMaterial(1, true);
  Material c = TexturedMaterial(2, false);
  EXPECT_FALSE(TexturesLoadedThisFrame(store_));
  LoadMaterialTextures(a);
  EXPECT_TRUE(TexturesLoadedThisFrame(store_));
  LoadMaterialTextures(b);
  ASSERT_EQ(platform.statusHistory.size(), 1u);
  EXPECT_EQ(platform.statusHistory[0], "Loading textures...");
  BeginTextureFrame(store_);
  LoadMaterialTextures(a);  // already made: no hint
  EXPECT_EQ(platform.statusHistory.size(), 1u);
  LoadMaterialTextures(c);
  EXPECT_EQ(platform.statusHistory.size(), 2u);
}

TEST_F(TextureCacheTest, FailedLoadsAreNotRetriedEveryFrame) {
  backend.failCreates = true;
  Material m = TexturedMaterial(0, false);
  LoadMaterialTextures(m);
  EXPECT_EQ(m.texture->glName, 0u);
  EXPECT_TRUE(m.texture->loadFailed);
  backend.failCreates = false;
  BeginTextureFrame(store_);
  LoadMaterialTextures(m);
  EXPECT_TRUE(backend.made.empty());

  // A descriptor whose image cannot be decoded fails the same way.
  store_.file.descriptors[1].width = 0;
  Material bad = TexturedMaterial(1, true);
  EXPECT_FALSE(LoadTextures(*bad.texture, nullptr, 1));
  EXPECT_TRUE(bad.texture->loadFailed);
  EXPECT_TRUE(backend.made.empty());
}

TEST_F(TextureCacheTest, DestroyingTheCachesDeletesTheirGlTextures) {
  Material a = TexturedMaterial(0, false);
  Material b = TexturedMaterial(2, false);
  b.bumped = true;
  b.bumpTexture = BumpTexture(store_, 2);
  CachedTexture(store_, 1, true);  // never drawn: no GL texture to delete
  LoadMaterialTextures(a);
  LoadMaterialTextures(b);
  ASSERT_EQ(backend.made.size(), 3u);
  DestroyCachedTextures(store_);
  EXPECT_EQ(CachedTextureCount(store_), 0u);
  EXPECT_EQ(BumpTextureCount(store_), 0u);
  std::vector<unsigned> deleted = backend.deleted;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<unsigned>{1, 2, 3}));
  DestroyCachedTextures(store_);  // twice is harmless
  EXPECT_EQ(backend.deleted.size(), 3u);
}

TEST_F(TextureCacheTest, LoadTextureNowForTheUncachedSkyTexture) {
  Texture sky(false);
  EXPECT_TRUE(LoadTextureNow(store_, sky, 1));
  ASSERT_EQ(backend.made.size(), 1u);
  EXPECT_EQ(sky.glName, backend.made[0].name);
  EXPECT_EQ(backend.made[0].width, 16);
  // Transparent index 0 (two rows: too low to be bled) keeps its colour.
  EXPECT_EQ(backend.made[0].rgba[0], 0);
  EXPECT_EQ(backend.made[0].rgba[3], 0);
  EXPECT_EQ(CachedTextureCount(store_), 0u);
  Texture bad;
  EXPECT_FALSE(LoadTextureNow(store_, bad, 7));
  EXPECT_EQ(bad.glName, 0u);
}

TEST_F(TextureCacheTest, CreateRejectsBadSizesAndReplacesAnOldName) {
  Texture t;
  t.store = &store_;
  const std::vector<uint8_t> pixels(16 * 4, 9);
  EXPECT_FALSE(t.Create(0, 4, pixels.data()));
  EXPECT_FALSE(t.Create(4, -1, pixels.data()));
  EXPECT_FALSE(t.Create(4097, 1, pixels.data()));
  EXPECT_FALSE(t.Create(4, 4, nullptr));
  EXPECT_TRUE(backend.made.empty());
  EXPECT_TRUE(t.Create(4, 4, pixels.data()));
  const unsigned first = t.glName;
  EXPECT_TRUE(t.Create(2, 2, pixels.data()));
  EXPECT_NE(t.glName, first);
  EXPECT_EQ(backend.deleted, (std::vector<unsigned>{first}));
}

TEST(TextureGlBackendTest, WithoutAContextNothingIsMade) {
  // The default platform has no GL context; the GL backend must not call GL.
  Texture t;
  const std::vector<uint8_t> pixels(4 * 4, 1);
  EXPECT_FALSE(t.Create(2, 2, pixels.data()));
  EXPECT_EQ(t.glName, 0u);
}

}  // namespace
}  // namespace qe
