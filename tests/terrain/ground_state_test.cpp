// The ground's per-frame update behind a context whose buffer has no alpha
// bits (the scripted platform's, with no GL drawing behind it): the tree
// refines and every held texture is baked, the terrain shadows state stays
// off whatever the option says and toggling the option bakes nothing; the
// texture size follows the level's "Use high resolution terrain textures".
#include <gtest/gtest.h>

#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "render/render_context.h"
#include "support/current_level.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

class GroundStateTest : public testing::Test {
 protected:
  void SetUp() override {
    WindowSpec spec;
    spec.clientWidth = 800;
    spec.clientHeight = 600;
    ASSERT_TRUE(platform_.CreateMainWindow(spec));
    ASSERT_TRUE(terrain_.Map().Configure());
  }
  void TearDown() override { ResetLevelScene(); }

  // Updates until nothing is left to bake; the number of updates.
  int Settle() {
    int frames = 0;
    do {
      ground_.UpdateTerrain();
      ++frames;
    } while (ground_.GroundTree().Count().dirty > 0 && frames < 100);
    return frames;
  }

  ScriptedPlatform platform_;
  bool shadows_ = true;
  RenderContext render_;
  // The shadows switch as the test sets it; the viewer above the origin.
  struct Host final : GroundHost {
    Host(const bool& shadows, RenderContext& render) : shadows(shadows), render(render) {}
    bool TerrainShadows() const override { return shadows; }
    Vector3 Viewer() const override { return Vector3(0.0f, 0.0f, 10.0f); }
    RenderContext* Render() const override { return &render; }
    const bool& shadows;
    RenderContext& render;
  } host_{shadows_, render_};
  // The ground reads the level the terrain is built from.
  LevelTerrain terrain_{Level()};
  Ground ground_{terrain_, &host_};
};

TEST_F(GroundStateTest, WithoutAlphaBitsTheShadowsToggleBakesNothing) {
  ground_.CreateTerrainRoot();
  Settle();
  const TerrainTree::Counts settled = ground_.GroundTree().Count();
  ASSERT_GT(settled.withTexture, 0);
  EXPECT_EQ(settled.dirty, 0);
  EXPECT_FALSE(ground_.TerrainShadowState());

  shadows_ = false;
  ground_.UpdateTerrain();
  EXPECT_EQ(ground_.LastGroundStats().bakes, 0);
  shadows_ = true;
  ground_.UpdateTerrain();
  EXPECT_EQ(ground_.LastGroundStats().bakes, 0);
  EXPECT_FALSE(ground_.TerrainShadowState());
  // Nor does a moving caster mark anything while the state is off.
  EXPECT_EQ(ground_.InvalidateTerrainShadow(Vector3(1.0f, 1.0f, 5.0f), 2.0f), 0);
}

struct SizeCase {
  int loadedWith;
  int expected;
};
class GroundTextureSizeTest : public GroundStateTest,
                              public testing::WithParamInterface<SizeCase> {};

TEST_P(GroundTextureSizeTest, NewTexturesTakeTheLevelsTerrainTextureSize) {
  Level().loadedWith.terrainTexSize = GetParam().loadedWith;
  ground_.CreateTerrainRoot();
  ground_.UpdateTerrain();
  int checked = 0;
  ground_.GroundTree().ForEach([&](const TerrainNode& n, bool effective) {
    if (!effective || !n.texture) return;
    EXPECT_EQ(n.texture->target.width, GetParam().expected);
    EXPECT_EQ(n.texture->target.height, GetParam().expected);
    ++checked;
  });
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GroundTextureSizeTest,
                         testing::Values(SizeCase{128, 128}, SizeCase{256, 256}));

}  // namespace
}  // namespace qe
