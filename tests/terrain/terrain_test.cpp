// The program's terrain through a level's life: InitTerrain's log, trace and
// status steps and the later stages it starts, generation from the level's
// instances and terrain extent, re-centring as the viewer moves, "Freeze
// Update", the command, KillTerrain, and the hooks into the level load.

#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/mesh_builder.h"
#include "support/scratch_dir.h"
#include "support/terrain_fixtures.h"

namespace qe {
namespace {

// Compares false with everything, itself included, so a range check that rejects on "less than" or
// "greater than" would let it through. The tests put it in positions, a scale and viewer moves.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

class TerrainLifecycleTest : public ::testing::Test {
 protected:
  // The instance list, level and hooks are shared by the tests in the program, so they are emptied
  // before the terrain attaches itself to Level(). A failed ASSERT returns early and leaves
  // terrain_ null.
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    SceneInstances().Clear();
    ResetLevelScene();
    LevelHooks() = LevelLoadHooks();
    platform_.SetHasStatusBar(true);
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    terrain_ = std::make_unique<LevelTerrain>(Level(), &host_, &stages_);
  }
  void TearDown() override {
    CloseDebugLog();
    // The terrain goes before the level it observes is reset. The instance list is cleared while
    // cube_ and meshes_ still exist, because members are destroyed only after TearDown.
    terrain_.reset();
    SceneInstances().Clear();
    ResetLevelScene();
    LevelHooks() = LevelLoadHooks();
  }

  void SetExtent(const Vector3& lo, const Vector3& hi) {
    Level().terrainMin = lo;
    Level().terrainMax = hi;
  }
  // A cube of side 2 whose lowest point is at `low`.
  Instance* Rock(float x, float y, float low, const std::string& name = "rock") {
    // One cube, built on first use, serves all the rocks of a test; they differ in position and
    // name.
    if (!cube_) cube_ = MakeCubeMesh(2.0f);
    // The cube's centre sits one unit, half its side, above its lowest point: a `low` of 12.5
    // gives a centre at 13.5, and the ground is then expected at 12.5.
    return fixture::PlaceInstance(SceneInstances(), cube_.get(), Vector3(x, y, low + 1), 1.0f,
                                  name);
  }
  // Meshes outlive the instances that show them (TearDown clears the list).
  Mesh* Keep(std::unique_ptr<Mesh> mesh) {
    // Growing the vector moves the owning pointers and not the meshes, so pointers handed out
    // earlier stay valid.
    meshes_.push_back(std::move(mesh));
    return meshes_.back().get();
  }
  std::string Log() {
    // Closing first puts the complete text on disk before it is read. Logging then continues in a
    // second file that is not read back, so a second call in the same test would miss whatever was
    // logged in between.
    CloseDebugLog();
    const std::string text = dir_.Read("debuglog.txt");
    OpenDebugLog(dir_.File("debuglog_more.txt"));
    return text;
  }
  // Adding 0.5 and truncating rounds to the nearest sample for non-negative grid coordinates:
  // 517.4 gives 517 and 517.5 gives 518. The result depends on the map's current origin, so call
  // it after InitTerrain and again after the grid has moved; nothing here checks the bounds.
  int Col(float x) { return static_cast<int>(terrain_->Map().GridX(x) + 0.5f); }
  int Row(float y) { return static_cast<int>(terrain_->Map().GridY(y) + 0.5f); }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  Vector3 viewer_{0, 0, 10};
  bool frozen_ = false;
  std::vector<std::string> calls_;
  // The viewer and the switch the terrain reads.
  struct Host final : TerrainHost {
    // Holds a reference to the fixture, so a test that changes viewer_ or frozen_ affects the
    // terrain's next query with no further call.
    explicit Host(const TerrainLifecycleTest& test) : test(test) {}
    Vector3 ViewerPosition() const override { return test.viewer_; }
    bool FreezeUpdate() const override { return test.frozen_; }
    const TerrainLifecycleTest& test;
  } host_{*this};
  // Records the later stages in the order the terrain calls them.
  struct Stages final : TerrainStages {
    // Writes straight into the fixture's calls_. Tests clear that list after their setup steps so
    // that the exact comparisons cover the step under test alone.
    explicit Stages(std::vector<std::string>& calls) : calls(calls) {}
    void InitOffscreenBuffer() override { calls.push_back("buffer"); }
    void CreateQuadtreeRoot() override { calls.push_back("root"); }
    void DestroyQuadtree() override { calls.push_back("destroy"); }
    void RefreshQuadtreeBounds() override { calls.push_back("refresh"); }
    void UpdateQuadtree() override { calls.push_back("update"); }
    std::vector<std::string>& calls;
  } stages_{calls_};
  std::unique_ptr<Mesh> cube_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
  // The level's terrain, subscribed to its load and release.
  std::unique_ptr<LevelTerrain> terrain_;
};

TEST_F(TerrainLifecycleTest, InitTerrainStepsInOrder) {
  SetExtent(Vector3(-100, -100, 0), Vector3(100, 100, 0));
  // With 120 rocks the progress text is due at 0, 50 and 100, which shows the interval of fifty
  // and that the last partial batch adds no line of its own to the expected list.
  for (int i = 0; i < 120; ++i) Rock(-90.0f + i, 5, 2);
  // Fractions of both signs tell truncation from flooring: -20.2 must become -20, where flooring
  // would give -21. The origin is then 1024 below the truncated viewer on both axes.
  viewer_ = Vector3(40.7f, -20.2f, 3);
  // Sets the permanent status text that must reappear once the terrain's temporary messages end.
  SetStatus("Loading...");
  platform_.ClearTrace();

  terrain_->InitTerrain();

  EXPECT_EQ(calls_, (std::vector<std::string>{"buffer", "root"}));
  EXPECT_TRUE(terrain_->TerrainActive());
  const TerrainMap& map = terrain_->Map();
  EXPECT_TRUE(map.Allocated());
  EXPECT_EQ(map.cols, 1024);
  EXPECT_EQ(map.origin, Vector3(40 - 1024, -20 - 1024, 0));
  EXPECT_NE(Log().find("\n\n    InitTerrain\n    ===========\n"), std::string::npos);
  const std::string& trace = platform_.TraceText();
  const size_t setting = trace.find("\nSetting instance positions");
  const size_t interpolating = trace.find("\nInterpolating");
  ASSERT_NE(setting, std::string::npos);
  ASSERT_NE(interpolating, std::string::npos);
  EXPECT_LT(setting, interpolating);

  const std::vector<std::string>& status = platform_.StatusHistory();
  const std::vector<std::string> expected = {
      "Generating terrain...", "Setting instance positions... (0 of 120)",
      "Setting instance positions... (50 of 120)", "Setting instance positions... (100 of 120)",
      "Interpolating terrain..."};
  auto at = std::find(status.begin(), status.end(), expected[0]);
  for (const std::string& s : expected) {
    // The search resumes from the previous match, so the messages must occur in this order, though
    // others may lie between them. Once one is missing, `at` stays at the end and the later ones
    // fail too.
    at = std::find(at, status.end(), s);
    EXPECT_NE(at, status.end()) << s;
  }
  EXPECT_FALSE(Contains(status, "Setting instance positions... (1 of 120)"));
  // The hint is ended: the permanent text is back.
  EXPECT_EQ(platform_.StatusText(), "Loading...");
}

TEST_F(TerrainLifecycleTest, ALevelWithoutBaseTerrainIsFlatAtAThousandth) {
  Rock(0, 0, 5);  // no extent: the object is outside it
  terrain_->InitTerrain();
  // ASSERT stops at the first wrong sample; EXPECT would report a failure for each wrong one in a
  // very large grid.
  for (float h : terrain_->Map().heights) ASSERT_EQ(h, 0.001f);
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(0, 0), 0.001f);
  EXPECT_EQ(terrain_->TerrainNormalAtWorld(3, 4), Vector3(0, 0, 1));
}

TEST_F(TerrainLifecycleTest, ASingleObjectKeepsItsHeightAndTheGroundFallsAwaySmoothly) {
  SetExtent(Vector3(-200, -200, 0), Vector3(200, 200, 0));
  Rock(10, 20, 12.5f);
  terrain_->InitTerrain();
  const TerrainMap& map = terrain_->Map();
  const int c = Col(10), r = Row(20);
  // Compared exactly: interpolating the surroundings must not alter a sample set by an object.
  EXPECT_EQ(map.At(c, r), 12.5f);
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(10, 20), 12.5f);
  // Falling along both axes and both directions, staying above the border.
  for (int d = 1; d < 12; ++d) {
    EXPECT_LE(map.At(c + d, r), map.At(c + d - 1, r)) << d;
    EXPECT_LE(map.At(c - d, r), map.At(c - d + 1, r)) << d;
    EXPECT_LE(map.At(c, r + d), map.At(c, r + d - 1)) << d;
    EXPECT_LE(map.At(c, r - d), map.At(c, r - d + 1)) << d;
    EXPECT_GT(map.At(c + d, r), 0.001f);
  }
  EXPECT_LT(map.At(c + 11, r), map.At(c + 1, r));
  // Outside the extent the ground is exactly 0.001, not 0.
  EXPECT_EQ(map.At(Col(250), r), 0.001f);
  EXPECT_EQ(map.At(c, Row(-202)), 0.001f);
  EXPECT_EQ(map.At(0, 0), 0.001f);
  for (float h : map.heights) ASSERT_GT(h, 0.0f);
}

TEST_F(TerrainLifecycleTest, OnlyInstancesWithinTheExtentPressThemselvesIn) {
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Rock(50, -50, 7);   // on the corner: the bounds are inclusive
  Rock(50.5f, 0, 3);  // just beyond x
  Rock(0, -51, 3);    // just beyond y
  Rock(kNaN, 0, 3);   // lost
  Rock(0, kNaN, 3);
  Instance* excluded = Rock(-20, -20, 4);
  // This rock lies well inside the extent, so the flag is the one thing that keeps it out. Its
  // sample is filled from the surroundings and must not come out at 4.
  excluded->noTerrainFit = true;
  terrain_->InitTerrain();
  const TerrainMap& map = terrain_->Map();
  EXPECT_EQ(map.At(Col(50), Row(-50)), 7.0f);
  EXPECT_NE(map.At(Col(-20), Row(-20)), 4.0f);
  // The samples of the objects beyond the extent are outside it too.
  EXPECT_EQ(map.At(Col(50.5f) + 1, Row(0)), 0.001f);
  EXPECT_EQ(map.At(Col(0), Row(-51) - 1), 0.001f);
  // A NaN position that got into the grid could spread through interpolation, so the whole map is
  // checked and not just the samples near the lost rocks.
  for (float h : map.heights) ASSERT_TRUE(std::isfinite(h));
}

TEST_F(TerrainLifecycleTest, FootprintsBeyondTheExtentBecomeTheBorderHeight) {
  SetExtent(Vector3(-20, -20, 0), Vector3(20, 20, 0));
  Mesh* sea = Keep(fixture::MakeSeaGrid(4, 20));  // 80 x 80 units from its position
  fixture::PlaceInstance(SceneInstances(), sea, Vector3(-10, -10, 4), 1.0f, "ocean");
  terrain_->InitTerrain();
  const TerrainMap& map = terrain_->Map();
  // The grid covers -10 to 70 on both axes. (10, 10) is under it and inside the extent, while (40,
  // 40) is under it but past the limit of 20, so the border height wins there.
  EXPECT_EQ(map.At(Col(10), Row(10)), 3.0f);
  EXPECT_EQ(map.At(Col(40), Row(40)), 0.001f);
}

TEST_F(TerrainLifecycleTest, AnInstanceWithADamagedPlacementIsLeftOutWithATraceLine) {
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Instance* bad = Rock(0, 0, 3);
  // Spoiled after placement, so the position is still valid and inside the extent; rejecting bad
  // positions alone would not catch this instance.
  bad->scale = kNaN;
  Rock(10, 10, 6);
  platform_.ClearTrace();
  terrain_->InitTerrain();
  EXPECT_NE(platform_.TraceText().find("\n1 instances left out of the terrain"), std::string::npos);
  EXPECT_EQ(terrain_->Map().At(Col(10), Row(10)), 6.0f);
  for (float h : terrain_->Map().heights) ASSERT_TRUE(std::isfinite(h));
}

TEST_F(TerrainLifecycleTest, ALevelFullOfDamagedGeometryStillEnds) {
  // Each needle-like sea triangle could keep the rasteriser busy for 10^12
  // points; the level as a whole is cut short and the ground still built.
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Mesh* needle = Keep(
      fixture::MakeFootprintMesh({{0, 0, 0}, {0.001f, 0, 1e9f}, {0, 0.001f, -1e9f}}, {{0, 1, 2}}));
  for (int i = 0; i < 40; ++i)
    fixture::PlaceInstance(SceneInstances(), needle, Vector3(i - 20.0f, 0, 5), 1.0f, "ocean");
  // Placed after the forty needles: cutting the footprints short must not cost an ordinary object
  // its height.
  Rock(30, 30, 4);
  platform_.ClearTrace();
  terrain_->InitTerrain();
  EXPECT_NE(platform_.TraceText().find("\nterrain footprints cut short: too much geometry"),
            std::string::npos);
  EXPECT_EQ(terrain_->Map().At(Col(30), Row(30)), 4.0f);
  for (float h : terrain_->Map().heights) ASSERT_TRUE(std::isfinite(h) && h > 0);
}

TEST_F(TerrainLifecycleTest, FreezeUpdateKeepsThePreviousLevelsHeights) {
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Rock(0, 0, 9);
  terrain_->InitTerrain();
  terrain_->KillTerrain();
  // A copy, not a reference, so the later comparison would notice a rebuild of the grid.
  const std::vector<float> before = terrain_->Map().heights;
  const Vector3 origin = terrain_->Map().origin;

  SceneInstances().Clear();
  Rock(5, 5, 2);
  frozen_ = true;
  // The scene and the viewer both differ from the first load, so a regeneration would show in the
  // heights or in the origin. The later stages are still expected to start while frozen.
  viewer_ = Vector3(300, 300, 0);
  calls_.clear();
  terrain_->InitTerrain();
  EXPECT_EQ(calls_, (std::vector<std::string>{"buffer", "root"}));
  EXPECT_TRUE(terrain_->Map().heights == before);
  EXPECT_EQ(terrain_->Map().origin, origin);

  // Far beyond the distance that normally triggers a rebuild. Frozen, the terrain refuses to
  // follow, refuses a direct request, and its frame step does not even update the tree.
  viewer_ = Vector3(5000, 0, 0);
  EXPECT_FALSE(terrain_->UpdateTerrainCentre());
  EXPECT_FALSE(terrain_->GenerateTerrain(viewer_));
  terrain_->TerrainFrameUpdate();
  EXPECT_TRUE(terrain_->Map().heights == before);
  EXPECT_EQ(calls_, (std::vector<std::string>{"buffer", "root"}));
}

struct FollowCase {
  // Offsets from the starting viewer at (100, 200), not absolute positions.
  float dx, dy;
  bool rebuilds;
};

class LevelTerrainFollowTest : public TerrainLifecycleTest,
                               public ::testing::WithParamInterface<FollowCase> {};

TEST_P(LevelTerrainFollowTest, RebuildsOnlyBeyond614Units) {
  viewer_ = Vector3(100, 200, 0);
  terrain_->InitTerrain();
  calls_.clear();
  const Vector3 before = terrain_->Map().origin;
  viewer_ = Vector3(100 + GetParam().dx, 200 + GetParam().dy, 50);
  EXPECT_EQ(terrain_->UpdateTerrainCentre(), GetParam().rebuilds);
  if (GetParam().rebuilds) {
    // Moving by -615.5 in y puts the viewer at -415.5, which truncates to -415 and gives an origin
    // y of -1439. The viewer's height of 50 must not reach the origin.
    EXPECT_EQ(terrain_->Map().origin,
              Vector3(std::trunc(viewer_.x) - 1024, std::trunc(viewer_.y) - 1024, 0));
    EXPECT_EQ(calls_, std::vector<std::string>{"refresh"});
    EXPECT_TRUE(Contains(platform_.StatusHistory(), "Generating terrain..."));
  } else {
    EXPECT_EQ(terrain_->Map().origin, before);
    EXPECT_TRUE(calls_.empty());
  }
}

// The diagonal cases show that straight-line distance counts. (430, 430) is about 608 units and
// stays, though its axes sum to 860; (-440, 440) is about 622 and rebuilds, though neither axis
// alone passes 614. A NaN move must leave the grid where it is.
INSTANTIATE_TEST_SUITE_P(Moves, LevelTerrainFollowTest,
                         ::testing::Values(FollowCase{600, 0, false}, FollowCase{615, 0, true},
                                           FollowCase{0, -600, false}, FollowCase{0, -615.5f, true},
                                           FollowCase{430, 430, false}, FollowCase{-440, 440, true},
                                           FollowCase{kNaN, 0, false}));

TEST_F(TerrainLifecycleTest, HeightsStayInTheWorldWhenTheGridMoves) {
  SetExtent(Vector3(-2000, -2000, 0), Vector3(2000, 2000, 0));
  Rock(100, 50, 8);
  Rock(400, -300, 3);
  terrain_->InitTerrain();
  const float a = terrain_->TerrainHeightAt(100, 50);
  const float b = terrain_->TerrainHeightAt(400, -300);
  EXPECT_FLOAT_EQ(a, 8.0f);
  EXPECT_FLOAT_EQ(b, 3.0f);
  // A move of about 707 units, enough to rebuild. The origin goes from (-1024, -1024) to (-324,
  // -1124), so both rocks fall on different samples while their world heights must stay the same.
  viewer_ = Vector3(700, -100, 0);
  ASSERT_TRUE(terrain_->UpdateTerrainCentre());
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(100, 50), a);
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(400, -300), b);
}

TEST_F(TerrainLifecycleTest, TheCommandRegeneratesAroundTheViewer) {
  SetExtent(Vector3(-2000, -2000, 0), Vector3(2000, 2000, 0));
  terrain_->InitTerrain();
  Rock(130, -40, 6);  // added after the load
  EXPECT_NE(terrain_->Map().At(Col(130), Row(-40)), 6.0f);
  calls_.clear();
  // About 132 units from the start, far too little for the automatic following, so the new origin
  // shows that the command ignores that distance.
  viewer_ = Vector3(123.7f, -45.2f, 9);
  terrain_->RegenerateTerrainCommand();
  EXPECT_EQ(terrain_->Map().origin, Vector3(123 - 1024, -45 - 1024, 0));
  EXPECT_EQ(terrain_->Map().At(Col(130), Row(-40)), 6.0f);
  EXPECT_EQ(calls_, std::vector<std::string>{"refresh"});
}

TEST_F(TerrainLifecycleTest, GenerateTerrainRefusals) {
  // Before the first InitTerrain there is no grid.
  EXPECT_FALSE(terrain_->GenerateTerrain(Vector3(0, 0, 0)));
  EXPECT_FALSE(terrain_->UpdateTerrainCentre());
  terrain_->InitTerrain();
  const Vector3 origin = terrain_->Map().origin;
  // A refused centre must leave the existing grid untouched. The valid call afterwards succeeds
  // although it moves just a few units, since the follow distance does not apply to direct
  // requests.
  EXPECT_FALSE(terrain_->GenerateTerrain(Vector3(kNaN, 0, 0)));
  EXPECT_EQ(terrain_->Map().origin, origin);
  EXPECT_TRUE(terrain_->GenerateTerrain(Vector3(10, 10, 0)));
}

TEST_F(TerrainLifecycleTest, KillTerrainKeepsTheHeightsAndStopsTheFollowing) {
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Rock(0, 0, 9);
  terrain_->InitTerrain();
  // Gives KillTerrain a non-empty layer list to clear; without this entry the check for emptiness
  // would prove nothing.
  Level().terrainLayers[1].push_back(SceneInstances().At(0));
  calls_.clear();
  terrain_->KillTerrain();
  EXPECT_EQ(calls_, std::vector<std::string>{"destroy"});
  EXPECT_TRUE(Level().terrainLayers.empty());
  EXPECT_FALSE(terrain_->TerrainActive());
  EXPECT_TRUE(terrain_->Map().Allocated());
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(0, 0), 9.0f);
  EXPECT_NE(Log().find("\n\n    KillTerrain\n    ===========\n"), std::string::npos);
  // Far enough to rebuild an active terrain. After the kill neither the centre check nor the frame
  // step may react, so "destroy" remains the sole recorded call.
  viewer_ = Vector3(3000, 0, 0);
  EXPECT_FALSE(terrain_->UpdateTerrainCentre());
  terrain_->TerrainFrameUpdate();
  EXPECT_EQ(calls_, std::vector<std::string>{"destroy"});
}

TEST_F(TerrainLifecycleTest, TheFrameStepFollowsTheViewerThenUpdatesTheTree) {
  terrain_->InitTerrain();
  calls_.clear();
  terrain_->TerrainFrameUpdate();
  EXPECT_EQ(calls_, std::vector<std::string>{"update"});
  calls_.clear();
  // Past the follow distance, so one frame does both jobs. The bounds are refreshed from the moved
  // grid before the tree is updated.
  viewer_ = Vector3(0, 700, 0);
  terrain_->TerrainFrameUpdate();
  EXPECT_EQ(calls_, (std::vector<std::string>{"refresh", "update"}));
}

TEST_F(TerrainLifecycleTest, TheLevelLoadHooksRunTheTerrain) {
  ASSERT_TRUE(LevelHasOtherSubscribers());
  ASSERT_TRUE(LevelHasOtherSubscribers());
  // InitTerrain and KillTerrain are not called directly here; the change of state has to come
  // through the level's observer list.
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  EXPECT_TRUE(terrain_->TerrainActive());
  Level().observers.Notify(&LevelObserver::levelReleaseStarting);
  EXPECT_FALSE(terrain_->TerrainActive());
}

TEST_F(TerrainLifecycleTest, WithoutHostOrStagesTheGridStillWorks) {
  // With no host the viewer counts as standing at the world origin and updates are not frozen,
  // hence the origin of -1024 on both axes. With no stages the later calls must simply do the
  // grid's part, leaving calls_ empty.
  terrain_->SetHost(nullptr);
  terrain_->SetStages(nullptr);
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  Rock(4, 6, 2);
  terrain_->InitTerrain();
  EXPECT_EQ(terrain_->Map().origin, Vector3(-1024, -1024, 0));
  EXPECT_FLOAT_EQ(terrain_->TerrainHeightAt(4, 6), 2.0f);
  terrain_->TerrainFrameUpdate();
  terrain_->RegenerateTerrainCommand();
  terrain_->KillTerrain();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(TerrainLifecycleTest, ATerrainHearsItsLevelOnlyWhileItLives) {
  SetExtent(Vector3(-50, -50, 0), Vector3(50, 50, 0));
  // Destroying the terrain must also end its subscription, or the notification below would reach a
  // dead object.
  terrain_.reset();
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  EXPECT_TRUE(calls_.empty());
  // Two terrains on one level each hear it, each with its own grid.
  LevelTerrain first(Level(), &host_, &stages_);
  // Has no stages, so "buffer" and "root" are expected once, from the first terrain. Both are
  // locals and are destroyed before TearDown resets the level.
  LevelTerrain second(Level(), &host_);
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  EXPECT_TRUE(first.TerrainActive());
  EXPECT_TRUE(second.TerrainActive());
  EXPECT_TRUE(second.Map().Allocated());
  EXPECT_EQ(&first.Level(), &Level());
  EXPECT_EQ(calls_, (std::vector<std::string>{"buffer", "root"}));
}

}  // namespace
}  // namespace qe
