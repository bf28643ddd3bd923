// The terrain as the shell connects it: the load's hooks, the viewer's
// position and "Freeze Update", walking mode's ground height, the frame's
// terrain step and "Re-generate terrain".

#include "app/terrain_hooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/mesh_builder.h"
#include "support/terrain_fixtures.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

// Checks that InstallTerrainShellHooks ties one terrain and its ground to the shell. A test
// installs the hooks, fills the level, places the viewer and then notifies the level's observers
// by hand in place of a real load, so those steps must come in that order. What the hooks did is
// read from the terrain map's origin, which follows the viewer's position. The tests share global
// state (gShell, the level, the scene instances, the ground height query), which SetUp and
// TearDown both reset.
class TerrainHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetLevelScene();
    // The ground refers to the shell's terrain, so it goes first. ResetShellState keeps both
    // objects, hence the explicit resets here.
    gShell.ground.reset();
    gShell.terrain.reset();
    ResetViewer();
    SceneInstances().Clear();
    gShell.hooks = ShellHooks{};
    LevelHooks() = LevelLoadHooks();
  }
  void TearDown() override {
    gShell.hooks = ShellHooks{};
    LevelHooks() = LevelLoadHooks();
    // The query is a global function pointer that the install sets; it is withdrawn before the
    // terrain is freed.
    SetGroundHeightQuery(nullptr);
    SceneInstances().Clear();
    gShell.ground.reset();
    gShell.terrain.reset();
    ResetViewer();
    ResetLevelScene();
    ResetShellState();
  }
  // A level whose base ground spans -100 ... 100 with one cube standing on
  // it, its lowest point at 6 over (10, 20).
  void MakeLevel() {
    Level().terrainMin = Vector3(-100, -100, 0);
    Level().terrainMax = Vector3(100, 100, 0);
    cube_ = MakeCubeMesh(2.0f);
    fixture::PlaceInstance(SceneInstances(), cube_.get(), Vector3(10, 20, 7));
  }

  ScriptedPlatform platform_;
  // Owns the mesh whose raw pointer the placed instance was given. TearDown clears the instances
  // first, and the fixture frees the mesh afterwards.
  std::unique_ptr<Mesh> cube_;
};

TEST_F(TerrainHooksTest, TheLoadGeneratesAroundTheViewer) {
  InstallTerrainShellHooks();
  ASSERT_TRUE(LevelHasOtherSubscribers());
  ASSERT_TRUE(LevelHasOtherSubscribers());
  MakeLevel();
  // Set before the notification, because the load takes the origin from here. The fractions drop
  // out: 300.5 and -200.2 give 300 and -200, so the origin is (-724, -1224).
  gShell.viewer.position = Vector3(300.5f, -200.2f, 4);
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  EXPECT_TRUE(gShell.terrain->TerrainActive());
  EXPECT_EQ(gShell.terrain->Map().origin, Vector3(300 - 1024, -200 - 1024, 0));
  EXPECT_FLOAT_EQ(gShell.terrain->TerrainHeightAt(10, 20), 6.0f);
  // The release ends the terrain's activity, while the object stays in gShell for the next load.
  Level().observers.Notify(&LevelObserver::levelReleaseStarting);
  EXPECT_FALSE(gShell.terrain->TerrainActive());
}

TEST_F(TerrainHooksTest, TheShellOwnsTheTerrainAndItsGroundOnTheDocument) {
  ASSERT_EQ(gShell.terrain, nullptr);
  InstallTerrainShellHooks();
  ASSERT_NE(gShell.terrain, nullptr);
  ASSERT_NE(gShell.ground, nullptr);
  // Compares addresses: the terrain works on the document's own level, not on a copy.
  EXPECT_EQ(&gShell.terrain->Level(), &gShell.document->level);
  EXPECT_EQ(&gShell.ground->Terrain(), gShell.terrain.get());
  // Installing again keeps them.
  LevelTerrain* terrain = gShell.terrain.get();
  Ground* ground = gShell.ground.get();
  InstallTerrainShellHooks();
  EXPECT_EQ(gShell.terrain.get(), terrain);
  EXPECT_EQ(gShell.ground.get(), ground);
  // The ground is the terrain's stages: the load makes its tree, the close
  // frees it.
  MakeLevel();
  gShell.document->level.observers.Notify(&LevelObserver::levelRecordsDecoded);
  EXPECT_TRUE(gShell.ground->GroundTree().Exists());
  gShell.document->level.observers.Notify(&LevelObserver::levelReleaseStarting);
  EXPECT_FALSE(gShell.ground->GroundTree().Exists());
  // ResetShellState keeps both.
  ResetShellState();
  EXPECT_EQ(gShell.terrain.get(), terrain);
  EXPECT_EQ(gShell.ground.get(), ground);
}

TEST_F(TerrainHooksTest, WalkingStandsOnTheGround) {
  InstallTerrainShellHooks();
  EXPECT_EQ(GetGroundHeightQuery(), &ShellTerrainHeightAt);
  MakeLevel();
  gShell.viewer.position = Vector3(0, 0, 3);  // grid samples on even coordinates
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  Viewer v;
  // This separate viewer walks while the terrain was built around gShell.viewer. It starts far
  // above the ground, and one step brings z from 50 to 7.4, the cube's bottom at 6 plus 1.4.
  v.position = Vector3(10, 20, 50);
  std::array<uint8_t, 256> keys{};
  MoveViewer(v, keys, 0.02f, false, true);
  EXPECT_FLOAT_EQ(v.position.z, 6.0f + 1.4f);
}

TEST_F(TerrainHooksTest, TheFrameStepFollowsTheViewerUnlessFrozen) {
  InstallTerrainShellHooks();
  ASSERT_TRUE(gShell.hooks.updateTerrain);
  MakeLevel();
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  const Vector3 start = gShell.terrain->Map().origin;
  // Far enough that a followed step must show: the origin's x becomes 900 - 1024 = -124. The same
  // hook then runs twice with just the option changed.
  gShell.viewer.position = Vector3(900, 0, 5);
  gShell.options.freezeUpdate = true;
  gShell.hooks.updateTerrain();
  EXPECT_EQ(gShell.terrain->Map().origin, start);
  gShell.options.freezeUpdate = false;
  gShell.hooks.updateTerrain();
  EXPECT_EQ(gShell.terrain->Map().origin, Vector3(900 - 1024, -1024, 0));
}

TEST_F(TerrainHooksTest, RegenerateTerrainNeedsALoadedLevel) {
  InstallTerrainShellHooks();
  MakeLevel();
  Level().observers.Notify(&LevelObserver::levelRecordsDecoded);
  const Vector3 start = gShell.terrain->Map().origin;
  gShell.viewer.position = Vector3(40, 60, 5);
  // The notification does not stand for the shell's own state, so levelState is set by hand. The
  // viewer has already moved, so a regeneration here would shift the origin to (-984, -964).
  gShell.levelState = LevelState::NoLevel;
  HandleCommand(cmd::RegenerateTerrain);
  EXPECT_EQ(gShell.terrain->Map().origin, start);
  gShell.levelState = LevelState::Loaded;
  HandleCommand(cmd::RegenerateTerrain);
  EXPECT_EQ(gShell.terrain->Map().origin, Vector3(40 - 1024, 60 - 1024, 0));
}

TEST_F(TerrainHooksTest, OtherCommandsReachTheRowAddedBefore) {
  int seen = 0;
  // The row captures a local by reference and may run just within this test; TearDown drops it
  // with the fresh ShellHooks.
  gShell.hooks.commands.Add(
      Command(cmd::ExtractLevelInfo, [&seen] { seen = cmd::ExtractLevelInfo; }));
  InstallTerrainShellHooks();
  ASSERT_NE(gShell.hooks.commands.Find(cmd::RegenerateTerrain), nullptr);
  EXPECT_TRUE(RunCommand(cmd::ExtractLevelInfo));
  EXPECT_EQ(seen, cmd::ExtractLevelInfo);
  // Cleared so that the next command would show if it also reached the earlier row.
  seen = 0;
  EXPECT_TRUE(RunCommand(cmd::RegenerateTerrain));
  EXPECT_EQ(seen, 0);
}

}  // namespace
}  // namespace qe
