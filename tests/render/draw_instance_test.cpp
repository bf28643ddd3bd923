// Instance drawing decisions without GL: the turn of always-face instances,
// which path an instance takes (list, immediate, shadowed, picking), when it
// is drawn dark or as a wire outline, and the picking names.
#include <gtest/gtest.h>

#include <cmath>

#include "render/mesh_draw.h"
#include "render/render_context.h"
#include "support/draw_fixtures.h"

namespace qe {
namespace {

TEST(DrawInstanceTest, AlwaysFaceTurnsTowardsTheViewer) {
  struct Row {
    Vector3 viewer;
    float degrees;
  };
  const Vector3 at(10, 20, 3);
  // Turns are counted from +y, with +x at -90. The last viewer is offset by (10, 10) from the
  // object, halfway between the two, hence -45. Two rows use heights other than 3 to show that
  // height plays no part.
  const Row rows[] = {
      {{10, 30, 3}, 0.0f},    // in front along +y: no turn
      {{20, 20, 0}, -90.0f},  // along +x: a quarter turn clockwise
      {{0, 20, 9}, 90.0f},    // along -x
      {{10, 10, 3}, 180.0f},  // behind
      {{20, 30, 3}, -45.0f},
  };
  for (const Row& row : rows) {
    // Compared as turns: -180 and 180 are the same.
    const float d = std::remainder(AlwaysFaceDegrees(row.viewer, at) - row.degrees, 360.0f);
    EXPECT_NEAR(d, 0.0f, 1e-4f) << row.viewer.x << "," << row.viewer.y;
  }
}

// One row of the table below: the settings of the whole draw, then the properties of the instance,
// then the expected plan. Rows are filled by position, so reordering the bool fields would still
// compile but change what each row tests.
struct PlanCase {
  const char* what;
  bool picking, wireOption, lightingEnabled;
  bool unlit, loadedHidden, shadow, bump;
  int32_t drawClass;
  bool wire, dark;
  InstancePath path;
};

class PlanTest : public testing::TestWithParam<PlanCase> {};

// Builds one instance from the row and compares the whole plan. In the rows, picking settles the
// path before bump maps or shadows do, and it is never dark. Otherwise an unlit or wire instance
// is dark only while lighting is enabled, and being dark rules out the shadowed path. For example,
// an unlit instance with a shadow gets List with lighting on, but Shadowed with lighting off.
TEST_P(PlanTest, Plan) {
  const PlanCase& c = GetParam();
  auto mesh = MakeFaceRowMesh({0}, {MaterialSpec()});
  mesh->hasBumpMaps = c.bump;
  auto instance = MakeLooseInstance(mesh.get(), Vector3());
  instance->unlit = c.unlit;
  instance->loadedHidden = c.loadedHidden;
  instance->drawClass = c.drawClass;
  // Only its presence matters to the plan.
  instance->SetShadow(c.shadow ? reinterpret_cast<ShadowTexture*>(instance.get()) : nullptr);
  DrawState state;
  state.picking = c.picking;
  state.nonVisibleWireframe = c.wireOption;
  const InstancePlan plan = PlanInstanceDraw(*instance, state, c.lightingEnabled);
  // The pointer set above is really the instance's own address, so it is removed once the plan is
  // made, before anything could use it as a texture.
  instance->SetShadow(nullptr);
  EXPECT_EQ(plan.wire, c.wire) << c.what;
  EXPECT_EQ(plan.dark, c.dark) << c.what;
  EXPECT_EQ(plan.path, c.path) << c.what;
}

constexpr int32_t kNormal = kDrawNormal;
// A wire row needs this class together with loadedHidden and the option. With the same two flags
// but the terrain class, the instance stays solid.
constexpr int32_t kHiddenClass = kDrawInvisible;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTest,
    testing::Values(
        //       what                        pick  wopt  lit   unlit hid   shad  bump class     wire   dark   path
        PlanCase{"plain object",             false, false, true, false, false, false, false, kNormal, false, false, InstancePath::List},
        PlanCase{"bump maps go face by face",false, false, true, false, false, false, true, kNormal, false, false, InstancePath::Immediate},
        PlanCase{"shadowed and lit",         false, false, true, false, false, true, false, kNormal, false, false, InstancePath::Shadowed},
        PlanCase{"unlit while lighting on: dark, no shadow passes",
                                             false, false, true, true, false, true, false, kNormal, false, true, InstancePath::List},
        PlanCase{"unlit while lighting off gets its shadow",
                                             false, false, false, true, false, true, false, kNormal, false, false, InstancePath::Shadowed},
        PlanCase{"non-visible as wire, lit off",
                                             false, true, true, false, true, false, false, kHiddenClass, true, true, InstancePath::List},
        PlanCase{"wire with lighting already off",
                                             false, true, false, false, true, true, false, kHiddenClass, true, false, InstancePath::Shadowed},
        PlanCase{"terrain-laid ones never wire",
                                             false, true, true, false, true, false, false, kDrawTerrain, false, false, InstancePath::List},
        PlanCase{"option off: no wire",      false, false, true, false, true, false, false, kHiddenClass, false, false, InstancePath::List},
        PlanCase{"visible object never wire",false, true, true, false, false, false, false, kNormal, false, false, InstancePath::List},
        PlanCase{"picking",                  true, false, true, true, false, true, true, kNormal, false, false, InstancePath::Picking},
        PlanCase{"picking keeps the wire culling rule",
                                             true, true, true, false, true, false, false, kHiddenClass, true, false, InstancePath::Picking}));
// clang-format on

TEST(PickNamesTest, NamesMapBackToTheirInstances) {
  auto mesh = MakeFaceRowMesh({0}, {MaterialSpec()});
  auto a = MakeLooseInstance(mesh.get(), Vector3());
  auto b = MakeLooseInstance(mesh.get(), Vector3());
  RenderContext context;
  // Starts a new round of names, and has to come before the first NextPickName.
  BeginPickNames(context);
  const unsigned na = NextPickName(context, *a);
  const unsigned nb = NextPickName(context, *b);
  EXPECT_NE(na, nb);
  // 0 is kept free to mean no instance, which the lookup of 0 below relies on.
  EXPECT_NE(na, 0u);
  EXPECT_EQ(InstanceFromPickName(context, na), a.get());
  EXPECT_EQ(InstanceFromPickName(context, nb), b.get());
  EXPECT_EQ(InstanceFromPickName(context, 0), nullptr);
  // nb + 1 has not been handed out in this round, so the lookup gives null instead of reading past
  // the end.
  EXPECT_EQ(InstanceFromPickName(context, nb + 1), nullptr);
  BeginPickNames(context);
  // The new round has forgotten the old names, so a picked name must be turned into its instance
  // before BeginPickNames is called again.
  EXPECT_EQ(InstanceFromPickName(context, na), nullptr);
}

}  // namespace
}  // namespace qe
