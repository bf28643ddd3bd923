// The terrain behind a real level load: the level files are written, loaded
// through InitModels with the terrain's hooks installed, and the ground is
// checked where the objects stand, where the load left objects out of
// terrain fitting (by name, by "_IsOnTerrain", by the level's index list)
// and beyond the base terrain objects. KillModels ends the terrain.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/region_builder.h"
#include "support/scratch_dir.h"
#include "terrain/terrain.h"
#include "texture/load_options.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

ValueSpec Class(const std::string& cls, std::vector<ValueSpec> more = {}) {
  return ValueSpec::Object(cls, std::move(more));
}

class LevelTerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    cwd_ = fs::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    platform_.SetHasStatusBar(true);
    // The viewer stands above the origin.
    struct Host final : TerrainHost {
      Vector3 ViewerPosition() const override { return Vector3(0, 0, 20); }
    };
    static const Host host;
    terrain_ = std::make_unique<LevelTerrain>(Level(), &host);
    box_ = fixture::AddModel(scene_, fixture::BoxModel("box", 2, 2, 2, "stone")).model;
    quad_ = fixture::AddModel(scene_, fixture::QuadModel("quad", "grass")).model;
    textures_.palettes.push_back({{{0, 0, 0}, {90, 90, 90}, {20, 160, 30}}});
    textures_.textures.push_back(fixture::SolidTexture("stone", "", 16, 16, 1));
    textures_.textures.push_back(fixture::SolidTexture("grass", "", 32, 32, 2));
  }
  void TearDown() override {
    KillModels(Level());
    LevelHooks() = LevelLoadHooks();
    ResetLevelScene();
    terrain_.reset();
    CloseDebugLog();
    fs::current_path(cwd_);
  }

  // The base ground: a quad scaled to 200 x 200 from (-100, -100).
  void AddGround() {
    region_.Add({quad_, "ground", {-100, -100, 0}, {}, 200.0f},
                Class("CTerrainObj", {ValueSpec::Int("Height", 1)}));
  }
  // A box of side 2 whose lowest corner is at (x, y, z): its point
  // footprint presses z at (x, y).
  size_t AddRock(const std::string& name, float x, float y, float z,
                 std::vector<ValueSpec> more = {}) {
    return region_.Add({box_, name, {x, y, z}}, Class("CInstance", std::move(more)));
  }
  void Load(const std::string& level) {
    region_.AddBlocks(scene_);
    fixture::LevelFilePaths paths;
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), level, scene_, textures_, &paths));
    LevelInputs& in = Level().inputs;
    in.levelName = level;
    in.grfPath = paths.grf;
    in.pidPath = paths.pid;
    in.swpPath = paths.swp;
    InitModels(Level());
    ASSERT_TRUE(LastLoadSucceeded());
  }
  // The stored sample under a world point whose coordinates are even (the
  // program grid, centred on the origin, has a sample every two units).
  float Sample(float x, float y) {
    const TerrainMap& map = terrain_->Map();
    return map.At(static_cast<int>(map.GridX(x) + 0.5f), static_cast<int>(map.GridY(y) + 0.5f));
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  // The level's terrain, subscribed to its load and release.
  std::unique_ptr<LevelTerrain> terrain_;
  fs::path cwd_;
  ContainerBuilder scene_;
  fixture::RegionBuilder region_;
  fixture::TextureSetSpec textures_;
  uint32_t box_ = 0, quad_ = 0;
};

TEST_F(LevelTerrainTest, ObjectsOnTheBaseGroundShapeIt) {
  AddGround();
  AddRock("rock", 10, 20, 6);
  AddRock("Anne", 30, 30, 8);  // never fitted, in any case of the name
  AddRock("rock2", -40, 50, 7, {ValueSpec::Bool("_IsOnTerrain", false)});
  AddRock("rock3", 60, -20, 5, {ValueSpec::Bool("_IsOnTerrain", true)});
  AddRock("far", 300, 300, 5);  // beyond the base ground
  Load("demo");

  EXPECT_TRUE(terrain_->TerrainActive());
  ASSERT_EQ(Level().terrainMin.x, -100.0f);
  EXPECT_EQ(Sample(10, 20), 6.0f);
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(10, 20), 6.0f);
  EXPECT_EQ(Sample(60, -20), 5.0f);
  EXPECT_NE(Sample(30, 30), 8.0f);
  EXPECT_NE(Sample(-40, 50), 7.0f);
  EXPECT_EQ(Sample(300, 300), 0.001f);
  EXPECT_EQ(Sample(-110, 0), 0.001f);
  // Inside the ground the heights are interpolated, above the border's.
  EXPECT_GT(Sample(0, 0), 0.001f);
  EXPECT_LT(Sample(0, 0), 6.0f);
}

struct IndexCase {
  const char* level;
  bool listedLeftOut;
};

class LevelIndexListTest : public LevelTerrainTest,
                           public ::testing::WithParamInterface<IndexCase> {};

TEST_P(LevelIndexListTest, TheLevelsIndexListLeavesObjectsOut) {
  // Level "be" leaves record 128 out of terrain fitting, other levels do not;
  // record 0 is the ground and records 1-127 stand beyond it.
  AddGround();
  for (int i = 1; i < 128; ++i) AddRock("filler" + std::to_string(i), 400.0f + 2 * i, 400, 3);
  ASSERT_EQ(AddRock("listed", -60, 40, 9), 128u);
  AddRock("unlisted", 60, 40, 9);
  Load(GetParam().level);
  EXPECT_EQ(Sample(-60, 40) != 9.0f, GetParam().listedLeftOut);
  EXPECT_EQ(Sample(60, 40), 9.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelIndexListTest,
                         ::testing::Values(IndexCase{"be", true}, IndexCase{"demo", false}));

TEST_F(LevelTerrainTest, ALevelWithoutBaseGroundIsFlat) {
  AddRock("rock", 10, 20, 6);
  Load("demo");
  EXPECT_EQ(Sample(10, 20), 0.001f);
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(500, -500), 0.001f);
}

TEST_F(LevelTerrainTest, ClosingTheLevelEndsTheTerrain) {
  AddGround();
  AddRock("rock", 10, 20, 6);
  Load("demo");
  ASSERT_TRUE(terrain_->TerrainActive());
  KillModels(Level());
  EXPECT_FALSE(terrain_->TerrainActive());
  EXPECT_TRUE(Level().terrainLayers.empty());
  EXPECT_TRUE(terrain_->Map().Allocated());
  CloseDebugLog();
  const std::string log = dir_.Read("debuglog.txt");
  const size_t init = log.find("\n\n    InitTerrain\n    ===========\n");
  const size_t kill = log.find("\n\n    KillTerrain\n    ===========\n");
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(kill, std::string::npos);
  EXPECT_LT(init, kill);
}

}  // namespace
}  // namespace qe
