// The quadtree's revision: an update that finds nothing to do leaves it as
// it was (and the same update again finds nothing), every change of the
// tree counts it up; and the heights the rules measure from follow the map
// whenever the bounds are refreshed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quadtree_fixtures.h"
#include "render/view_volume.h"
#include "terrain/height_field.h"
#include "terrain/quadtree.h"

namespace qe {
namespace {

using fixture::FakeFactory;
using fixture::FlatMap;
using fixture::RangeAround;

struct CountingBaker : TextureQuadBaker {
  int bakes = 0;
  void Bake(TerrainNode&, bool) override { ++bakes; }
};

// A tree refined around `eye` until an update changes nothing.
struct SettledTree {
  TerrainMap map = FlatMap();
  TerrainTexturePool pool;
  TerrainTree tree;
  CountingBaker baker;
  Vector3 eye{0.0f, 0.0f, 10.0f};
  int updates = 0;

  SettledTree() {
    FakeFactory(pool);
    tree.Create(map, pool);
    Settle();
  }
  // Returns whether the update changed the revision.
  bool Update(const Vector3& at) {
    GeometryRule geometry(at, map);
    TextureRule texture(at, map);
    const uint64_t before = tree.Revision();
    tree.Update(geometry, texture, RangeAround(at), map, pool, baker);
    ++updates;
    return tree.Revision() != before;
  }
  void Settle() {
    for (int i = 0; i < 300; ++i)
      if (!Update(eye)) return;
    ADD_FAILURE() << "the tree never settled";
  }
};

TEST(TerrainTreeSettleTest, AnUpdateThatChangesNothingFindsNothingAgain) {
  SettledTree t;
  EXPECT_GT(t.updates, 1);  // the first updates split, take and bake
  const TerrainTree::Counts counts = t.tree.Count();
  const int bakes = t.baker.bakes;
  const uint64_t revision = t.tree.Revision();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.Update(t.eye)) << i;
  EXPECT_EQ(t.tree.Revision(), revision);
  EXPECT_EQ(t.baker.bakes, bakes);
  EXPECT_EQ(t.tree.BakedThisFrame(), 0);
  const TerrainTree::Counts after = t.tree.Count();
  EXPECT_EQ(after.nodes, counts.nodes);
  EXPECT_EQ(after.leaves, counts.leaves);
  EXPECT_EQ(after.withTexture, counts.withTexture);
  EXPECT_EQ(after.dirty, 0);
}

struct ChangeCase {
  std::string name;
  std::function<void(SettledTree&)> act;
  bool changes;
};

TEST(TerrainTreeSettleTest, EveryChangeOfTheTreeCountsTheRevisionUp) {
  const float nan = std::nanf("");
  const ChangeCase cases[] = {
      {"all textures marked dirty", [](SettledTree& t) { t.tree.InvalidateTextures(); }, true},
      {"a circle beside the viewer marked dirty",
       [](SettledTree& t) { t.tree.InvalidateCircle(3.0f, 3.0f, 1.0f); }, true},
      {"a circle beyond every held texture",
       [](SettledTree& t) { t.tree.InvalidateCircle(4000.0f, 4000.0f, 1.0f); }, false},
      {"a circle that is not a number",
       [nan](SettledTree& t) { t.tree.InvalidateCircle(nan, 0.0f, 1.0f); }, false},
      {"the bounds refreshed", [](SettledTree& t) { t.tree.RefreshBounds(t.map); }, true},
      {"an update from elsewhere",
       [](SettledTree& t) { t.Update(Vector3(300.0f, -200.0f, 10.0f)); }, true},
      {"an update from a little higher up",
       [](SettledTree& t) { t.Update(Vector3(0.0f, 0.0f, 40.0f)); }, true},
      {"an update from the same place", [](SettledTree& t) { t.Update(t.eye); }, false},
      {"the tree made again", [](SettledTree& t) { t.tree.Create(t.map, t.pool); }, true},
      {"the tree destroyed", [](SettledTree& t) { t.tree.Destroy(t.pool); }, true},
  };
  for (const ChangeCase& c : cases) {
    SettledTree t;
    const uint64_t before = t.tree.Revision();
    c.act(t);
    EXPECT_EQ(t.tree.Revision() != before, c.changes) << c.name;
  }
}

TEST(TerrainTreeSettleTest, MarkedTexturesAreBakedByTheNextUpdate) {
  SettledTree t;
  const int bakes = t.baker.bakes;
  ASSERT_GT(t.tree.InvalidateCircle(3.0f, 3.0f, 1.0f), 0);
  EXPECT_TRUE(t.Update(t.eye));
  EXPECT_GT(t.baker.bakes, bakes);
  EXPECT_EQ(t.tree.Count().dirty, 0);
  EXPECT_FALSE(t.Update(t.eye));
}

// The grid sample under every node's edge midpoints and centre, after the
// heights changed and the bounds were refreshed.
TEST(TerrainTreeSettleTest, RefreshedBoundsCarryTheHeightsTheRulesMeasure) {
  SettledTree t;
  for (int j = 0; j < t.map.rows; ++j)
    for (int i = 0; i < t.map.cols; ++i) t.map.At(i, j) = 0.01f * static_cast<float>(i + 3 * j);
  t.map.heightScale = 2.0f;
  t.tree.RefreshBounds(t.map);
  int nodes = 0;
  t.tree.ForEach([&](const TerrainNode& n, bool) {
    ++nodes;
    EXPECT_EQ(n.ruleHeightsOf, &t.map);
    for (int i = 0; i < 4; ++i) {
      float ax, ay, bx, by;
      NodeCorner(n, i, ax, ay);
      NodeCorner(n, i + 1, bx, by);
      EXPECT_EQ(n.ruleEdgeHeight[i], RuleGroundHeight(t.map, 0.5f * (ax + bx), 0.5f * (ay + by)))
          << n.minX << " " << n.minY << " edge " << i;
    }
    EXPECT_EQ(n.ruleCentreHeight, RuleGroundHeight(t.map, n.CentreX(), n.CentreY()));
  });
  EXPECT_GT(nodes, 100);
}

// A node the rules meet for another map than the one its heights came from
// measures that map.
TEST(TerrainTreeSettleTest, RulesMeasureTheirOwnMapForNodesOfAnother) {
  TerrainMap high = FlatMap();
  for (float& h : high.heights) h = 9.0f;  // one unit below an eye at 10
  const TerrainMap flat = FlatMap();
  TerrainNode node;
  node.minX = node.minY = 0.0f;
  node.maxX = node.maxY = 64.0f;
  node.depth = 7;
  TerrainTree::RefreshBounds(node, flat);
  const Vector3 eye(32.0f, -2.0f, 10.0f);
  GeometryRule overFlat(eye, flat);
  GeometryRule overHigh(eye, high);
  TerrainNode copy = TerrainNode();
  copy.minX = copy.minY = 0.0f;
  copy.maxX = copy.maxY = 64.0f;
  copy.depth = 7;
  // Uncached, over the high ground: the same as the cached node asked
  // through the rule of the high map.
  const int uncached = overHigh.Decide(copy);
  EXPECT_EQ(overHigh.Decide(node), uncached);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(node.finerEdge[i], copy.finerEdge[i]) << i;
  // And the flat map's rule still sees the flat ground the node was
  // measured on.
  TerrainNode flatCopy = TerrainNode();
  flatCopy.minX = flatCopy.minY = 0.0f;
  flatCopy.maxX = flatCopy.maxY = 64.0f;
  flatCopy.depth = 7;
  EXPECT_EQ(overFlat.Decide(node), overFlat.Decide(flatCopy));
}

}  // namespace
}  // namespace qe
