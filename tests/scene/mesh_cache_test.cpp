// The mesh list and cache: sharing by model handle, what is never entered,
// removal and clearing, and the decoding seam.

#include "scene/mesh_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "support/current_level.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// A stand-in for the scene container and the geometry decoder: a set of
// handles with their block types, and a record of every decode.
struct FakeLevel final : MeshDecoder {
  std::map<uint32_t, uint32_t> blockTypes;  // handle -> block type
  struct Decode {
    uint32_t handle;
    float diffuse;
  };
  std::vector<Decode> decodes;
  bool failDecode = false;

  bool IsModelBlock(uint32_t h) const override {
    auto it = blockTypes.find(h);
    return it != blockTypes.end() && it->second == 4;
  }
  bool Decode(Mesh& m, uint32_t h, float diffuse) override {
    decodes.push_back({h, diffuse});
    if (failDecode) return false;
    m.name = "model" + std::to_string(h & 0xFFFFFF);
    m.modelHandle = h;
    m.vertices.resize(3);
    m.materials.resize(1);
    m.Finish();
    return true;
  }
  MeshDecoder* Decoder() { return this; }
};

std::vector<uint32_t> gDeleted;
void RecordDelete(uint32_t list) {
  gDeleted.push_back(list);
}

class MeshCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_.blockTypes = {{0x80000001u, 4}, {0x80000002u, 4}, {0x80000003u, 1}, {7u, 4}};
    cache_.SetDecoder(level_.Decoder());
  }
  FakeLevel level_;
  MeshCache cache_;
};

TEST_F(MeshCacheTest, InstancesOfOneModelShareItsMesh) {
  Mesh* a = cache_.GetMesh(0x80000001u, 1.0f);
  ASSERT_NE(a, nullptr);
  Mesh* b = cache_.GetMesh(0x80000001u, 0.5f);
  EXPECT_EQ(a, b);
  ASSERT_EQ(level_.decodes.size(), 1u);
  // The first request's diffuse value is the one the decoder saw.
  EXPECT_EQ(level_.decodes[0].diffuse, 1.0f);
  EXPECT_EQ(level_.decodes[0].handle, 0x80000001u);
  EXPECT_EQ(cache_.Size(), 1u);
  EXPECT_EQ(cache_.Find(0x80000001u), a);
}

TEST_F(MeshCacheTest, DistinctModelsGetDistinctMeshesInCreationOrder) {
  Mesh* a = cache_.GetMesh(0x80000002u, 1.0f);
  Mesh* b = cache_.GetMesh(7u, 1.0f);
  Mesh* c = cache_.GetMesh(0x80000001u, 1.0f);
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(cache_.Size(), 3u);
  EXPECT_EQ(cache_.Meshes()[0].get(), a);
  EXPECT_EQ(cache_.Meshes()[1].get(), b);
  EXPECT_EQ(cache_.Meshes()[2].get(), c);
  EXPECT_EQ(cache_.CachedCount(), 3u);
}

TEST_F(MeshCacheTest, HandlesThatNameNoModelBlockYieldNothing) {
  const uint32_t handles[] = {0x80000003u /* type 1 */, 0x80000099u /* absent */, 0u};
  for (uint32_t h : handles) {
    EXPECT_EQ(cache_.GetMesh(h, 1.0f), nullptr) << h;
    EXPECT_EQ(cache_.Find(h), nullptr) << h;
  }
  EXPECT_EQ(cache_.Size(), 0u);
  EXPECT_EQ(cache_.CachedCount(), 0u);
  EXPECT_TRUE(level_.decodes.empty());
}

TEST_F(MeshCacheTest, AFailedDecodeEntersNothing) {
  level_.failDecode = true;
  EXPECT_EQ(cache_.GetMesh(0x80000001u, 1.0f), nullptr);
  EXPECT_EQ(cache_.Size(), 0u);
  EXPECT_EQ(cache_.CachedCount(), 0u);
  // Asked again, it tries again rather than remembering the failure.
  level_.failDecode = false;
  EXPECT_NE(cache_.GetMesh(0x80000001u, 1.0f), nullptr);
  EXPECT_EQ(level_.decodes.size(), 2u);
}

TEST(MeshCacheNoDecoderTest, WithoutADecoderNothingIsMade) {
  MeshCache cache;
  EXPECT_EQ(cache.GetMesh(0x80000001u, 1.0f), nullptr);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(MeshCacheTest, RemoveTakesTheMeshOutOfListAndCache) {
  Mesh* a = cache_.GetMesh(0x80000001u, 1.0f);
  Mesh* b = cache_.GetMesh(0x80000002u, 1.0f);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(cache_.Remove(a));
  EXPECT_EQ(cache_.Size(), 1u);
  EXPECT_EQ(cache_.Meshes()[0].get(), b);
  EXPECT_EQ(cache_.Find(0x80000001u), nullptr);
  EXPECT_FALSE(cache_.Contains(a));
  EXPECT_FALSE(cache_.Remove(a));
  // The model can be decoded again afterwards.
  EXPECT_NE(cache_.GetMesh(0x80000001u, 1.0f), nullptr);
  EXPECT_EQ(level_.decodes.size(), 3u);
}

// Repeated lookups are served from a small direct-mapped table: handles
// that share its slots still get their own meshes, and a mesh that was
// removed or cleared is never handed out again.
TEST_F(MeshCacheTest, RepeatedLookupsKeepEachHandlesOwnMesh) {
  const std::vector<uint32_t> handles = {0x80000001u, 0x00000001u, 0x00002001u, 0x80002001u};
  for (uint32_t h : handles) level_.blockTypes[h] = 4;
  std::map<uint32_t, Mesh*> first;
  for (uint32_t h : handles) first[h] = cache_.GetMesh(h, 1.0f);
  for (int round = 0; round < 3; ++round) {
    for (uint32_t h : handles) {
      Mesh* m = cache_.GetMesh(h, 1.0f);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m, first[h]) << std::hex << h;
      EXPECT_EQ(m->modelHandle, h);
    }
  }
  EXPECT_EQ(level_.decodes.size(), handles.size());

  // Removed after it was looked up again: the next lookup decodes anew.
  Mesh* again = cache_.GetMesh(0x00002001u, 1.0f);
  ASSERT_TRUE(cache_.Remove(again));
  Mesh* fresh = cache_.GetMesh(0x00002001u, 1.0f);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(cache_.Contains(fresh));
  EXPECT_EQ(level_.decodes.size(), handles.size() + 1);

  // Cleared: every handle decodes anew.
  cache_.GetMesh(0x80000001u, 1.0f);
  cache_.Clear();
  for (uint32_t h : handles) {
    Mesh* m = cache_.GetMesh(h, 1.0f);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(cache_.Contains(m));
  }
  EXPECT_EQ(level_.decodes.size(), 2 * handles.size() + 1);
}

TEST_F(MeshCacheTest, ClearDestroysEveryMeshAndItsDisplayList) {
  gDeleted.clear();
  Mesh* a = cache_.GetMesh(0x80000001u, 1.0f);
  Mesh* b = cache_.GetMesh(0x80000002u, 1.0f);
  ASSERT_TRUE(a && b);
  a->listBuilt = true;
  a->displayList = 3;
  a->listDeleter = &RecordDelete;
  cache_.Clear();
  EXPECT_EQ(gDeleted, std::vector<uint32_t>{3});
  EXPECT_EQ(cache_.Size(), 0u);
  EXPECT_EQ(cache_.CachedCount(), 0u);
  cache_.Clear();  // twice is harmless
  EXPECT_EQ(gDeleted.size(), 1u);
}

TEST_F(MeshCacheTest, AdoptEntersAMeshUnderItsHandleUnlessTaken) {
  Mesh* decoded = cache_.GetMesh(0x80000001u, 1.0f);
  Mesh* adopted = cache_.Adopt(MakeCubeMesh(1.0f, "copy", 0x80000050u));
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(cache_.Find(0x80000050u), adopted);
  EXPECT_EQ(cache_.Size(), 2u);
  // A second mesh under a handle already cached joins the list only.
  Mesh* clash = cache_.Adopt(MakeCubeMesh(1.0f, "clash", 0x80000001u));
  EXPECT_EQ(cache_.Find(0x80000001u), decoded);
  EXPECT_TRUE(cache_.Contains(clash));
  EXPECT_EQ(cache_.Adopt(nullptr), nullptr);
}

TEST(SceneMeshesTest, ProgramWideCacheUsesTheInstalledDecoder) {
  FakeLevel level;
  level.blockTypes = {{0x80000010u, 4}};
  SetMeshDecoder(level.Decoder());
  Mesh* m = GetMesh(0x80000010u, 2.0f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMesh(0x80000010u, 1.0f), m);
  EXPECT_EQ(SceneMeshes().Size(), 1u);
  EXPECT_EQ(level.decodes.size(), 1u);
  SceneMeshes().Clear();
  SetMeshDecoder(nullptr);
  EXPECT_EQ(GetMesh(0x80000010u, 1.0f), nullptr);
}

// A decoder that counts how many of its kind are alive.
struct CountedDecoder final : MeshDecoder {
  explicit CountedDecoder(int& alive) : alive(alive) { ++alive; }
  ~CountedDecoder() override { --alive; }
  bool IsModelBlock(uint32_t) const override { return true; }
  bool Decode(Mesh& m, uint32_t h, float) override {
    m.modelHandle = h;
    return true;
  }
  int& alive;
};

TEST(MeshCacheDecoderTest, AKeptDecoderLivesUntilAnotherIsSet) {
  int alive = 0;
  MeshCache cache;
  cache.KeepDecoder(std::make_unique<CountedDecoder>(alive));
  EXPECT_EQ(alive, 1);
  ASSERT_NE(cache.Decoder(), nullptr);
  EXPECT_NE(cache.GetMesh(5u, 1.0f), nullptr);
  // Setting the kept one again keeps it.
  cache.SetDecoder(cache.Decoder());
  EXPECT_EQ(alive, 1);
  cache.KeepDecoder(std::make_unique<CountedDecoder>(alive));
  EXPECT_EQ(alive, 1);
  cache.SetDecoder(nullptr);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(cache.Decoder(), nullptr);
  EXPECT_EQ(cache.GetMesh(6u, 1.0f), nullptr);
  {
    MeshCache other;
    other.KeepDecoder(std::make_unique<CountedDecoder>(alive));
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace qe
