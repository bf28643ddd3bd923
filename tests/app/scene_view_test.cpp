// The frame's scene view gathered from the shell, the viewer and the level.
#include "app/scene_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "render/view_volume.h"
#include "support/current_level.h"

namespace qe {
namespace {

// The shell, the level scene and the viewer are globals shared with the other tests, so they are
// reset both before and after each test here.
class SceneViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetLevelScene();
    ResetViewer();
  }
  void TearDown() override {
    // The installed source outlives the test that set it. DefaultsOfAFreshRun expects a null
    // selection, so a source left in place would break it.
    SetSceneSelectionSource(nullptr);
    ResetShellState();
    ResetLevelScene();
    ResetViewer();
  }
};

TEST_F(SceneViewTest, DefaultsOfAFreshRun) {
  const SceneView v = CurrentSceneView();
  EXPECT_EQ(v.viewer, gShell.viewer.position);
  EXPECT_TRUE(v.fog);
  EXPECT_TRUE(v.lighting);
  EXPECT_FALSE(v.picking);
  EXPECT_FALSE(v.drawTerrainInsts);
  EXPECT_TRUE(v.highlightSelection);
  EXPECT_TRUE(v.zBufferSelection);
  EXPECT_FALSE(v.objectPositions);
  EXPECT_EQ(v.displayMask, 1u);
  // The volumes and lists are compared by address: the view points at the shell's and the level's
  // own objects and holds no copies.
  EXPECT_EQ(v.objectVolume, &ObjectViewVolume(ShellRender()));
  EXPECT_EQ(v.terrainVolume, &TerrainViewVolume(ShellRender()));
  EXPECT_EQ(v.objects, &Level().objects);
  EXPECT_EQ(v.terrainLayers, &Level().terrainLayers);
  EXPECT_EQ(v.sky, nullptr);
  EXPECT_EQ(v.selected, nullptr);
  // The initial sun (-0.7, 0.5, -0.5), normalised.
  EXPECT_NEAR(Length(v.sunDirection), 1.0f, 1e-6f);
  // Normalising keeps the ratio of the components, so x / y must still be -0.7 / 0.5 = -1.4.
  EXPECT_NEAR(v.sunDirection.x / v.sunDirection.y, -1.4f, 1e-5f);
}

TEST_F(SceneViewTest, FollowsTheSwitchesAndTheLevel) {
  // The switches whose defaults the test above checks are set to the opposite here, so a field
  // that is not carried over shows up as a failure.
  gShell.options.Fog = false;
  gShell.options.DrawTerrainInsts = true;
  gShell.options.highlightSelection = false;
  gShell.options.zBufferSelection = false;
  gShell.options.nonVisibleWireframe = true;
  gShell.options.rotateAroundLocal = false;
  gShell.options.geometryMask = 0x31;
  gShell.input.lightingOn = false;
  gShell.input.showObjectPositions = true;
  gShell.pickingPass = true;
  gShell.currentTime = 12.5;
  gShell.keyDown['4'] = 1;
  gShell.keyDown['3'] = 1;
  gShell.viewer.position = Vector3(1, 2, 3);
  Level().inputs.levelName = "sum";
  Level().fogColour[0] = 0.25f;
  // The length is 2, so the view must scale it to (0, 0, -1); the level's own value need not be
  // normalised.
  Level().sunDirection = Vector3(0, 0, -2);

  const SceneView v = CurrentSceneView();
  EXPECT_FALSE(v.fog);
  EXPECT_TRUE(v.drawTerrainInsts);
  EXPECT_FALSE(v.highlightSelection);
  EXPECT_FALSE(v.zBufferSelection);
  EXPECT_TRUE(v.nonVisibleWireframe);
  EXPECT_FALSE(v.rotateAroundLocal);
  EXPECT_EQ(v.displayMask, 0x31u);
  EXPECT_FALSE(v.lighting);
  EXPECT_TRUE(v.objectPositions);
  EXPECT_TRUE(v.picking);
  EXPECT_DOUBLE_EQ(v.time, 12.5);
  EXPECT_TRUE(v.axisHeld[0]);  // key 4
  EXPECT_FALSE(v.axisHeld[1]);
  EXPECT_TRUE(v.axisHeld[2]);  // key 3
  EXPECT_EQ(v.viewer, Vector3(1, 2, 3));
  EXPECT_EQ(v.levelName, "sum");
  EXPECT_EQ(v.fogColour[0], 0.25f);
  EXPECT_EQ(v.sunDirection, Vector3(0, 0, -1));
}

TEST_F(SceneViewTest, SelectionComesFromTheInstalledSource) {
  // Static, so the lambda can name it without a capture and the pointer stays valid after the test
  // body ends, until TearDown removes the source.
  static std::vector<Instance*> selected;
  SetSceneSelectionSource([](SceneView& v) {
    v.selected = &selected;
    v.pickedFace = 7;
  });
  const SceneView v = CurrentSceneView();
  EXPECT_EQ(v.selected, &selected);
  EXPECT_EQ(v.pickedFace, 7);
}

}  // namespace
}  // namespace qe
