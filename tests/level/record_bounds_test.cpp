// Bounds of the objects a load decodes: computed when the record-decoding
// scope ends, grouped by mesh, with the very bits an immediate
// Instance::UpdateBounds gives; terrain objects (whose bounds the terrain
// extent needs) and records decoded outside a scope get theirs at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "level/level_load.h"
#include "level/mesh_decoder.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/region_builder.h"
#include "texture/load_options.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

using fixture::RegionObject;

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

bool EmptyBounds(const Instance& inst) {
  return inst.boundsMin == Vector3(kEmptyBounds, kEmptyBounds, kEmptyBounds) &&
         inst.boundsMax == Vector3(-kEmptyBounds, -kEmptyBounds, -kEmptyBounds) &&
         inst.sphereRadius == 0.0f;
}

// The instance's bounds equal, bit for bit, those UpdateBounds gives a copy
// of its placement now.
void ExpectCurrentBounds(const Instance& inst) {
  Instance fresh;
  fresh.mesh = inst.mesh;
  fresh.position = inst.position;
  fresh.rotation = inst.rotation;
  fresh.scale = inst.scale;
  fresh.UpdateBounds();
  const float got[7] = {inst.boundsMin.x, inst.boundsMin.y, inst.boundsMin.z, inst.boundsMax.x,
                        inst.boundsMax.y, inst.boundsMax.z, inst.sphereRadius};
  const float want[7] = {fresh.boundsMin.x, fresh.boundsMin.y, fresh.boundsMin.z, fresh.boundsMax.x,
                         fresh.boundsMax.y, fresh.boundsMax.z, fresh.sphereRadius};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Bits(got[k]), Bits(want[k])) << inst.name << " " << k;
  EXPECT_EQ(inst.sphereCentre, inst.position) << inst.name;
}

ValueSpec Terrain(int32_t height) {
  return ValueSpec::Group(
      "t", {ValueSpec::String("Class", "CTerrainObj"), ValueSpec::Int("Height", height)});
}

class RecordBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    box_ = fixture::AddModel(b_, fixture::BoxModel("box", 1, 2, 3, "")).model;
    quad_ = fixture::AddModel(b_, fixture::QuadModel("quad", "")).model;
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    Level().textures.file.MaxTexDim = 64;
  }

  void Open() {
    region_.AddBlocks(b_);
    Level().inputs.levelName = "testlevel";
    ASSERT_TRUE(fixture::LoadContainer(b_, Level().sceneFile));
    InstallMeshDecoder(&Level().sceneFile);
  }

  static ObjectRecord Record(uint32_t model, const std::string& name, const Vector3& at,
                             const Vector3& euler, float scale) {
    ObjectRecord r;
    r.modelHandle = model;
    r.nameId = Level().sceneFile.AddSymbol(name.c_str());
    r.position = at;
    r.rotation = euler;
    r.scale = scale;
    return r;
  }

  ScriptedPlatform platform_;
  ContainerBuilder b_;
  fixture::RegionBuilder region_;
  uint32_t box_ = 0, quad_ = 0;
};

// Models alternate, as in a real level, so that grouping by mesh reorders.
TEST_F(RecordBoundsTest, LoadGivesEveryObjectTheBoundsOfItsPlacement) {
  for (int i = 0; i < 12; ++i) {
    const float f = static_cast<float>(i);
    region_.Add(RegionObject(i % 3 == 0 ? quad_ : box_, "o" + std::to_string(i),
                             Vector3(3 * f, -2 * f, 0.5f * f), Vector3(0.1f * f, 0, 0.7f * f),
                             0.5f + 0.25f * f));
  }
  region_.Add(RegionObject(quad_, "ground", Vector3(10, 10, 5)), Terrain(1));
  Open();
  LoadLevelData(Level());
  ASSERT_EQ(SceneInstances().Size(), 13u);
  for (const auto& inst : SceneInstances().Items()) {
    EXPECT_FALSE(EmptyBounds(*inst)) << inst->name;
    ExpectCurrentBounds(*inst);
  }
}

TEST_F(RecordBoundsTest, ScopeComputesObjectBoundsWhenItEnds) {
  Open();
  Instance* object = nullptr;
  Instance* ground = nullptr;
  {
    RecordDecodingScope scope(Level());
    object = DecodeObjectRecord(Level(),
                                Record(box_, "crate", Vector3(1, 2, 3), Vector3(0, 0, 1), 2), 0, 2);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(EmptyBounds(*object));
    // A record without values is an ordinary object whatever its name.
    ground =
        DecodeObjectRecord(Level(), Record(quad_, "ground", Vector3(4, 4, 4), Vector3(), 1), 1, 2);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(EmptyBounds(*ground));
  }
  ExpectCurrentBounds(*object);
  ExpectCurrentBounds(*ground);
  EXPECT_FALSE(EmptyBounds(*object));
}

TEST_F(RecordBoundsTest, TerrainObjectsGetTheirBoundsAtOnce) {
  region_.Add(RegionObject(quad_, "ground", Vector3(10, 10, 5)), Terrain(1));
  Open();
  // Through the load: the terrain extent is taken from the bounds while the
  // scope still lives, so it must already cover the quad.
  LoadLevelData(Level());
  ASSERT_EQ(SceneInstances().Size(), 1u);
  const Instance& ground = *SceneInstances().At(0);
  ExpectCurrentBounds(ground);
  EXPECT_EQ(Level().terrainMin.x, ground.boundsMin.x);
  EXPECT_EQ(Level().terrainMax.y, ground.boundsMax.y);
}

TEST_F(RecordBoundsTest, NestedScopesEachComputeTheirOwn) {
  Open();
  std::optional<RecordDecodingScope> outer, inner;
  outer.emplace(Level());
  Instance* a =
      DecodeObjectRecord(Level(), Record(box_, "a", Vector3(1, 0, 0), Vector3(), 1), 0, 2);
  ASSERT_NE(a, nullptr);
  inner.emplace(Level());
  Instance* b =
      DecodeObjectRecord(Level(), Record(box_, "b", Vector3(0, 5, 0), Vector3(), 1), 1, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(EmptyBounds(*b));
  inner.reset();  // computes b only
  ExpectCurrentBounds(*b);
  EXPECT_TRUE(EmptyBounds(*a));
  outer.reset();
  ExpectCurrentBounds(*a);
  EXPECT_FALSE(EmptyBounds(*a));
}

TEST_F(RecordBoundsTest, OutsideAScopeBoundsAreImmediate) {
  Open();
  Instance* a =
      DecodeObjectRecord(Level(), Record(box_, "a", Vector3(7, 0, 0), Vector3(0, 1, 0), 3), 0, 1);
  ASSERT_NE(a, nullptr);
  ExpectCurrentBounds(*a);
  EXPECT_FALSE(EmptyBounds(*a));
  Instance* clone = CloneInstance(*a, "a2");
  ASSERT_NE(clone, nullptr);
  ExpectCurrentBounds(*clone);
  EXPECT_FALSE(EmptyBounds(*clone));
}

// Records find the first value root of their row whether the roots are
// listed in ascending row order (as saved files list them) or not, as
// FindRoot does.
TEST_F(RecordBoundsTest, RecordsFindTheFirstRootOfTheirRowInAnyOrder) {
  const std::vector<std::vector<int32_t>> orders = {
      {0, 3, 3, 7, 9}, {9, 3, 7, 0, 3}, {5, 5, 5, 1, 2}, {-4, 2, 40, 41, 100000}};
  for (const std::vector<int32_t>& rows : orders) {
    Reset();
    ContainerBuilder b;
    const uint32_t box = fixture::AddModel(b, fixture::BoxModel("box", 1, 1, 1, "")).model;
    Level().inputs.levelName = "testlevel";
    ASSERT_TRUE(fixture::LoadContainer(b, Level().sceneFile));
    InstallMeshDecoder(&Level().sceneFile);
    std::vector<ValueNode*> made;
    for (int32_t row : rows) {
      auto root = std::make_unique<ValueNode>();
      root->kind = kValueGroup;
      root->rowIndex = row;
      made.push_back(root.get());
      Level().values.roots.push_back(std::move(root));
    }
    std::vector<int32_t> asked = rows;
    asked.push_back(6);  // no root has it
    std::vector<Instance*> got;
    {
      RecordDecodingScope scope(Level());
      for (size_t k = 0; k < asked.size(); ++k) {
        ObjectRecord r = Record(box, "o" + std::to_string(k), Vector3(), Vector3(), 1);
        r.valueIndex = static_cast<uint32_t>(asked[k]);
        r.hasValues = 1;
        got.push_back(DecodeObjectRecord(Level(), r, static_cast<int32_t>(k), 0));
        ASSERT_NE(got.back(), nullptr);
      }
    }
    for (size_t k = 0; k < asked.size(); ++k) {
      ValueNode* first = FindRoot(Level().values, asked[k]);
      // A negative row means "no values" in a record, whatever the roots say.
      EXPECT_EQ(got[k]->values, asked[k] < 0 ? nullptr : first) << "row " << asked[k];
      if (k < rows.size()) {
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->rowIndex, asked[k]);
        EXPECT_EQ(first, made[std::find(rows.begin(), rows.end(), asked[k]) - rows.begin()]);
      }
    }
    EXPECT_EQ(got.back()->values, nullptr);
  }
}

}  // namespace
}  // namespace qe
