// The ground's quadtree without GL: both refinement rules at chosen viewer
// positions, the refined tree around a viewer near the ground, the leaf fan
// with the midpoints of finer edges, the texture pool, which texture quads
// the invalidations mark (all held ones; those under a shadow thrown along
// the sun), and the thirteenth bake of a frame.
#include "terrain/quadtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "quadtree_fixtures.h"
#include "render/view_volume.h"
#include "terrain/height_field.h"

namespace qe {
namespace {

using fixture::FakeFactory;
using fixture::FlatMap;
using fixture::RangeAround;

// Records the bakes the tree asks for.
struct RecordingBaker : TextureQuadBaker {
  std::vector<bool> full;
  std::vector<TerrainNode*> nodes;
  void Bake(TerrainNode& node, bool isFull) override {
    full.push_back(isFull);
    nodes.push_back(&node);
  }
};

// A node over [x0, x0 + side] x [y0, y0 + side] at `depth`.
TerrainNode NodeAt(float x0, float y0, float side, int depth) {
  TerrainNode n;
  n.minX = x0;
  n.minY = y0;
  n.maxX = x0 + side;
  n.maxY = y0 + side;
  n.depth = depth;
  return n;
}

// The deepest node containing (x, y) and the effective texture quad over it.
struct Found {
  const TerrainNode* leaf = nullptr;
  const TerrainNode* quad = nullptr;
};
Found FindAt(const TerrainTree& tree, float x, float y) {
  Found f;
  tree.ForEach([&](const TerrainNode& n, bool effective) {
    if (x < n.minX || x >= n.maxX || y < n.minY || y >= n.maxY) return;
    if (n.isLeaf) f.leaf = &n;
    if (effective) f.quad = &n;
  });
  return f;
}

// --- Refinement levels ---------------------------------------------------------------

struct LevelCase {
  float base, L;
  int atOrBelowZero, expected;
};
TEST(RefinementLevelTest, TruncatesBaseMinusLog2WithTheEdgeCases) {
  const float inf = std::numeric_limits<float>::infinity();
  const LevelCase cases[] = {
      {15.5f, 8.0f, 15, 12},     // 15.5 - 3
      {15.5f, 9.0f, 15, 12},     // 15.5 - 3.17
      {15.5f, 1.0f, 15, 15},     // log2 1 = 0
      {15.5f, 0.0f, 15, 15},     // at zero
      {15.5f, -3.0f, 15, 15},    // inside the node
      {10.6f, -1.0f, 10, 10},    // the texture rule's own
      {10.6f, 1024.0f, 10, 0},   // 10.6 - 10
      {10.6f, 4096.0f, 10, -1},  // truncated towards zero: -1.4 -> -1
      {15.5f, inf, 15, -64},     // limited, not undefined
      {15.5f, std::nanf(""), 15, 0},
  };
  for (const LevelCase& c : cases)
    EXPECT_EQ(RefinementLevel(c.base, c.L, c.atOrBelowZero), c.expected) << c.base << " " << c.L;
}

// --- The two rules at chosen viewer positions -------------------------------------------

struct RuleCase {
  const char* what;
  Vector3 viewer;
  float x0, y0, side;
  int depth;
  bool leaf, textureQuad, withParent, leafChildren, textureQuadChildren;
  int expected;
};

// Builds the node of a case, with a parent and children as it asks.
struct CaseNode {
  TerrainNode parent;
  TerrainNode node;
  explicit CaseNode(const RuleCase& c) {
    node = NodeAt(c.x0, c.y0, c.side, c.depth);
    node.isLeaf = c.leaf;
    node.isTextureQuad = c.textureQuad;
    if (c.withParent) node.parent = &parent;
    if (!c.leaf) {
      for (int i = 0; i < 4; ++i) {
        node.children[i] = std::make_unique<TerrainNode>();
        node.children[i]->isLeaf = c.leafChildren;
        node.children[i]->isTextureQuad = c.textureQuadChildren;
      }
    }
  }
};

TEST(GeometryRuleTest, DecidesByTheDistanceToTheEdgeMidpoints) {
  const TerrainMap map = FlatMap();
  const Vector3 near(0.0f, 0.0f, 10.0f);
  const Vector3 far(3000.0f, 3000.0f, 10.0f);
  const RuleCase cases[] = {
      // Beside the viewer 10 above the ground: 4-unit leaves split, 2-unit
      // leaves (depth 12) are the finest.
      {"depth 11 near", near, 0, 0, 4, 11, true, true, false, false, false, 1},
      {"depth 12 near", near, 0, 0, 2, 12, true, true, false, false, false, 0},
      {"depth 10 near", near, -8, -8, 8, 10, true, true, false, false, false, 1},
      // A small leaf far away stays; its leaf children merge.
      {"leaf far", far, 0, 0, 4, 11, true, true, false, false, false, 0},
      {"leaf children far", far, 0, 0, 8, 10, false, true, true, true, false, -1},
      // The root never merges; a node whose children are not all leaves keeps.
      {"root far", far, -4096, -4096, 8192, 0, false, true, false, true, false, 0},
      {"inner children", far, 0, 0, 8, 10, false, true, true, false, false, 0},
      // Near enough to keep its children.
      {"leaf children near", near, 0, 0, 8, 10, false, true, true, true, false, 0},
  };
  for (const RuleCase& c : cases) {
    CaseNode n(c);
    GeometryRule rule(c.viewer, map);
    EXPECT_EQ(rule.Decide(n.node), c.expected) << c.what;
  }
}

TEST(GeometryRuleTest, MarksTheEdgesThatBorderFinerGround) {
  const TerrainMap map = FlatMap();
  // A 16-unit leaf at depth 9 over [0, 16] with the viewer on the ground 48
  // units to its left: the left edge's midpoint is 40 units (less its half
  // length) away, level 10, finer; the right edge's 56, level 9, and the top
  // and bottom ones 48.6, level 9: not finer.
  TerrainNode n = NodeAt(0, 0, 16, 9);
  GeometryRule rule(Vector3(-48.0f, 8.0f, kOutsideHeight), map);
  EXPECT_EQ(rule.Decide(n), 0);
  EXPECT_FALSE(n.finerEdge[0]);  // bottom
  EXPECT_FALSE(n.finerEdge[1]);  // right
  EXPECT_FALSE(n.finerEdge[2]);  // top
  EXPECT_TRUE(n.finerEdge[3]);   // left, towards the viewer
}

TEST(TextureRuleTest, DecidesByTheDistanceToTheCentre) {
  const TerrainMap map = FlatMap();
  const Vector3 near(0.0f, 0.0f, 10.0f);
  const Vector3 far(3000.0f, 3000.0f, 10.0f);
  const RuleCase cases[] = {
      {"texture quad depth 9 near", near, 0, 0, 16, 9, true, true, false, false, false, 1},
      {"texture quad depth 10 near", near, 0, 0, 8, 10, true, true, false, false, false, 0},
      {"texture quad far", far, 0, 0, 16, 9, true, true, false, false, false, 0},
      {"geometry leaf, no texture quad", near, 0, 0, 16, 9, true, false, false, false, false, 0},
      {"texture quad children far", far, 0, 0, 16, 9, false, false, true, true, true, -1},
      {"texture quad children near", near, 0, 0, 16, 9, false, false, true, true, true, 0},
      {"mixed children far", far, 0, 0, 16, 9, false, false, true, true, false, 0},
      {"root children far", far, -4096, -4096, 8192, 0, false, false, false, true, true, 0},
  };
  for (const RuleCase& c : cases) {
    CaseNode n(c);
    TextureRule rule(c.viewer, map);
    EXPECT_EQ(rule.Decide(n.node), c.expected) << c.what;
  }
}

// --- The refined tree ----------------------------------------------------------------------

TEST(TerrainTreeTest, ViewerNearTheGroundGetsFineLeavesAndCoarserTextureQuads) {
  const TerrainMap map = FlatMap();
  TerrainTexturePool pool;
  FakeFactory(pool);
  TerrainTree tree;
  tree.Create(map, pool);
  const Vector3 eye(0.0f, 0.0f, 10.0f);
  GeometryRule geometry(eye, map);
  TextureRule texture(eye, map);
  RecordingBaker baker;
  const ViewVolume volume = RangeAround(eye);
  for (int frame = 0; frame < 3; ++frame) tree.Update(geometry, texture, volume, map, pool, baker);

  for (const Vector3& p : {Vector3(1, 1, 0), Vector3(-1, 1, 0), Vector3(-1, -1, 0)}) {
    const Found f = FindAt(tree, p.x, p.y);
    ASSERT_NE(f.leaf, nullptr);
    ASSERT_NE(f.quad, nullptr);
    EXPECT_EQ(f.leaf->depth, 12) << p.x << " " << p.y;
    EXPECT_EQ(f.leaf->maxX - f.leaf->minX, 2.0f);
    EXPECT_EQ(f.quad->depth, 10) << p.x << " " << p.y;
    EXPECT_EQ(f.quad->maxX - f.quad->minX, 8.0f);
    EXPECT_NE(f.quad->texture, nullptr);
  }
  // Far away the ground is coarse; beyond the range no texture is held.
  const Found far = FindAt(tree, 3000.0f, 3000.0f);
  ASSERT_NE(far.leaf, nullptr);
  EXPECT_LT(far.leaf->depth, 6);
  ASSERT_NE(far.quad, nullptr);
  EXPECT_EQ(far.quad->texture, nullptr);

  // Every leaf lies under an effective texture quad: the ground is never
  // drawn with another quad's texture.
  auto everyLeafTextured = [&](const char* when) {
    tree.ForEach([&](const TerrainNode& n, bool) {
      if (!n.isLeaf) return;
      bool under = false;
      for (const TerrainNode* a = &n; a && !under; a = a->parent) under = a->isTextureQuad;
      EXPECT_TRUE(under) << when << ": leaf at " << n.minX << " " << n.minY << " depth " << n.depth;
    });
  };
  everyLeafTextured("near the origin");

  // A short flight merges geometry under former texture quads: the merged
  // nodes carry the texture.
  const Vector3 aside(60.0f, 0.0f, 10.0f);
  GeometryRule geometryAside(aside, map);
  TextureRule textureAside(aside, map);
  for (int frame = 0; frame < 3; ++frame)
    tree.Update(geometryAside, textureAside, RangeAround(aside), map, pool, baker);
  everyLeafTextured("after a short flight");
  const Found back = FindAt(tree, 1.0f, 1.0f);
  ASSERT_NE(back.leaf, nullptr);
  EXPECT_LT(back.leaf->depth, 12);

  // Moving far away merges back and returns the textures near the origin.
  const Vector3 away(6000.0f, 6000.0f, 10.0f);
  GeometryRule geometryAway(away, map);
  TextureRule textureAway(away, map);
  const ViewVolume volumeAway = RangeAround(away);
  for (int frame = 0; frame < 20; ++frame)
    tree.Update(geometryAway, textureAway, volumeAway, map, pool, baker);
  const Found origin = FindAt(tree, 1.0f, 1.0f);
  ASSERT_NE(origin.leaf, nullptr);
  EXPECT_LT(origin.leaf->depth, 6);
  ASSERT_NE(origin.quad, nullptr);
  EXPECT_LT(origin.quad->depth, 6);
  EXPECT_EQ(tree.Count().withTexture + static_cast<int>(pool.FreeCount()),
            static_cast<int>(pool.Created()));

  tree.Destroy(pool);
  EXPECT_EQ(pool.FreeCount(), pool.Created());
}

TEST(TerrainTreeTest, AViewerThatIsNotANumberNeitherCrashesNorRefines) {
  const TerrainMap map = FlatMap();
  TerrainTexturePool pool;
  FakeFactory(pool);
  TerrainTree tree;
  tree.Create(map, pool);
  const float nan = std::nanf("");
  const Vector3 eye(nan, 0.0f, nan);
  GeometryRule geometry(eye, map);
  TextureRule texture(eye, map);
  RecordingBaker baker;
  tree.Update(geometry, texture, RangeAround(eye), map, pool, baker);
  EXPECT_EQ(tree.Count().nodes, 1);
  EXPECT_TRUE(baker.full.empty());
}

TEST(TerrainTreeTest, AHugeHeightRangeStaysFinite) {
  TerrainMap map = FlatMap();
  for (size_t k = 0; k < map.heights.size(); k += 3) map.heights[k] = 1e30f;
  TerrainTexturePool pool;
  FakeFactory(pool);
  TerrainTree tree;
  tree.Create(map, pool);
  const Vector3 eye(0.0f, 0.0f, 10.0f);
  GeometryRule geometry(eye, map);
  TextureRule texture(eye, map);
  RecordingBaker baker;
  tree.Update(geometry, texture, RangeAround(eye), map, pool, baker);
  EXPECT_GE(tree.Count().nodes, 1);
  EXPECT_LE(tree.Count().maxLeafDepth, kGeometryMaxDepth);
}

// --- Bakes of a frame --------------------------------------------------------------------------

TEST(TerrainTreeTest, TheThirteenthBakeOfAFrameIsBlackAndStaysDirty) {
  const TerrainMap map = FlatMap();
  TerrainTexturePool pool;
  FakeFactory(pool);
  TerrainTree tree;
  tree.Create(map, pool);
  const Vector3 eye(0.0f, 0.0f, 10.0f);
  GeometryRule geometry(eye, map);
  TextureRule texture(eye, map);
  RecordingBaker baker;
  const ViewVolume volume = RangeAround(eye);
  tree.Update(geometry, texture, volume, map, pool, baker);

  // The first frame takes a texture for every quad in range: more than 12.
  ASSERT_GT(baker.full.size(), 13u);
  for (size_t i = 0; i < baker.full.size(); ++i) {
    EXPECT_EQ(baker.full[i], i < 12) << i;
    EXPECT_EQ(baker.nodes[i]->textureDirty, i >= 12) << i;
  }
  EXPECT_EQ(tree.BakedThisFrame(), static_cast<int>(baker.full.size()));
  // The black ones are baked again in later frames, 12 at a time.
  const int dirty = tree.Count().dirty;
  EXPECT_EQ(dirty, static_cast<int>(baker.full.size()) - 12);
  int frames = 0;
  while (tree.Count().dirty > 0 && frames < 100) {
    baker.full.clear();
    baker.nodes.clear();
    tree.Update(geometry, texture, volume, map, pool, baker);
    ++frames;
  }
  EXPECT_EQ(frames, (dirty + 11) / 12);
  // Steady: nothing to bake.
  baker.full.clear();
  tree.Update(geometry, texture, volume, map, pool, baker);
  EXPECT_TRUE(baker.full.empty());
}

// --- Invalidation
// ---------------------------------------------------------------------------------

// A tree refined around a viewer at (0, 0, 10), every texture baked.
struct BakedTree {
  TerrainMap map = FlatMap();
  TerrainTexturePool pool;
  TerrainTree tree;
  RecordingBaker baker;
  BakedTree() {
    FakeFactory(pool);
    tree.Create(map, pool);
    const Vector3 eye(0.0f, 0.0f, 10.0f);
    GeometryRule geometry(eye, map);
    TextureRule texture(eye, map);
    const ViewVolume volume = RangeAround(eye);
    for (int i = 0; i < 200 && (i == 0 || tree.Count().dirty > 0); ++i)
      tree.Update(geometry, texture, volume, map, pool, baker);
  }
  // The effective texture quads marked dirty, as squares.
  std::vector<const TerrainNode*> Dirty() const {
    std::vector<const TerrainNode*> out;
    tree.ForEach([&](const TerrainNode& n, bool effective) {
      if (effective && n.texture && n.textureDirty) out.push_back(&n);
    });
    return out;
  }
};

TEST(InvalidateTest, InvalidateTexturesMarksEveryHeldTextureAndNothingElse) {
  BakedTree t;
  ASSERT_EQ(t.tree.Count().dirty, 0);
  const int held = t.tree.Count().withTexture;
  ASSERT_GT(held, 0);
  EXPECT_EQ(t.tree.InvalidateTextures(), held);
  EXPECT_EQ(t.tree.Count().dirty, held);
  int dirtyWithout = 0;
  t.tree.ForEach([&](const TerrainNode& n, bool) {
    if (!n.texture && n.textureDirty) ++dirtyWithout;
  });
  EXPECT_EQ(dirtyWithout, 0);
}

struct ShadowCase {
  const char* what;
  Vector3 sun;     // unit direction sunlight travels
  Vector3 centre;  // the caster's sphere
  float radius;
  float expectX, expectY;  // where its shadow falls
};

TEST(InvalidateTest, TheQuadsUnderAShadowThrownAlongTheSunAreMarked) {
  const float s = std::sqrt(0.5f);
  const ShadowCase cases[] = {
      // Overhead: the footprint.
      {"sun overhead", Vector3(0, 0, -1), Vector3(20.5f, 4.5f, 10.001f), 1.0f, 20.5f, 4.5f},
      // 45 degrees towards +x, 10 above the ground: 10 units downwind.
      {"sun at 45 degrees", Vector3(s, 0, -s), Vector3(2.5f, 2.5f, 10.001f), 1.0f, 12.5f, 2.5f},
      {"sun at 45 degrees, -y", Vector3(0, -s, -s), Vector3(4.5f, 20.5f, 10.001f), 1.0f, 4.5f,
       10.5f},
  };
  for (const ShadowCase& c : cases) {
    BakedTree t;
    float px, py, q;
    const float ground = t.map.HeightAt(c.centre.x, c.centre.y);
    ASSERT_TRUE(GroundShadowCircle(c.centre, c.radius, ground, c.sun, px, py, q)) << c.what;
    EXPECT_NEAR(px, c.expectX, 1e-3f) << c.what;
    EXPECT_NEAR(py, c.expectY, 1e-3f) << c.what;
    EXPECT_NEAR(q, c.radius / std::fabs(c.sun.z), 1e-5f) << c.what;
    const int marked = t.tree.InvalidateCircle(px, py, q);
    const std::vector<const TerrainNode*> dirty = t.Dirty();
    EXPECT_EQ(marked, static_cast<int>(dirty.size())) << c.what;
    ASSERT_FALSE(dirty.empty()) << c.what;
    for (const TerrainNode* n : dirty) EXPECT_TRUE(CircleTouchesNode(*n, px, py, q)) << c.what;
    // The quad right under the shadow is among them; the one under the
    // caster itself is not (unless the sun is overhead).
    bool under = false, atCaster = false;
    for (const TerrainNode* n : dirty) {
      if (px >= n->minX && px < n->maxX && py >= n->minY && py < n->maxY) under = true;
      if (c.centre.x >= n->minX && c.centre.x < n->maxX && c.centre.y >= n->minY &&
          c.centre.y < n->maxY)
        atCaster = true;
    }
    EXPECT_TRUE(under) << c.what;
    EXPECT_EQ(atCaster, c.sun.x == 0 && c.sun.y == 0) << c.what;
  }
}

TEST(InvalidateTest, ASunThatDoesNotPointDownThrowsNoShadow) {
  float px, py, q;
  EXPECT_FALSE(GroundShadowCircle(Vector3(0, 0, 10), 1, 0, Vector3(1, 0, 0), px, py, q));
  EXPECT_FALSE(GroundShadowCircle(Vector3(0, 0, 10), 1, 0, Vector3(0, 0, 1), px, py, q));
  const float nan = std::nanf("");
  EXPECT_FALSE(GroundShadowCircle(Vector3(nan, 0, 10), 1, 0, Vector3(0, 0, -1), px, py, q));
  BakedTree t;
  EXPECT_EQ(t.tree.InvalidateCircle(nan, 0.0f, 1.0f), 0);
}

// --- Fans
// ---------------------------------------------------------------------------------------------

struct FanCase {
  bool finer[4];
  int vertices;
};
TEST(LeafFanTest, EmitsTheMidpointsOfFinerEdges) {
  const FanCase cases[] = {
      {{false, false, false, false}, 6}, {{true, false, false, false}, 7},
      {{false, true, false, true}, 8},   {{true, true, true, false}, 9},
      {{true, true, true, true}, 10},
  };
  for (const FanCase& c : cases) {
    TerrainNode n = NodeAt(0, 0, 4, 11);
    for (int i = 0; i < 4; ++i) n.finerEdge[i] = c.finer[i];
    float xy[kMaxFanVertices][2];
    const int count = LeafFan(n, xy);
    ASSERT_EQ(count, c.vertices);
    // Centre first, corner 0 first and last.
    EXPECT_EQ(xy[0][0], 2.0f);
    EXPECT_EQ(xy[0][1], 2.0f);
    EXPECT_EQ(xy[1][0], 0.0f);
    EXPECT_EQ(xy[1][1], 0.0f);
    EXPECT_EQ(xy[count - 1][0], 0.0f);
    EXPECT_EQ(xy[count - 1][1], 0.0f);
    // Walk the rim: corners in order, each finer edge's midpoint after its
    // first corner.
    const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    int k = 1;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(xy[k][0], corners[i][0]);
      EXPECT_EQ(xy[k][1], corners[i][1]);
      ++k;
      if (c.finer[i]) {
        const float* b = corners[(i + 1) % 4];
        EXPECT_EQ(xy[k][0], 0.5f * (corners[i][0] + b[0]));
        EXPECT_EQ(xy[k][1], 0.5f * (corners[i][1] + b[1]));
        ++k;
      }
    }
    EXPECT_EQ(k, count - 1);
  }
}

// --- Pool
// -----------------------------------------------------------------------------------------------

TEST(TexturePoolTest, TakesTheLastReturnedOrMakesANewOne) {
  TerrainTexturePool pool;
  EXPECT_EQ(pool.Take(), nullptr) << "no factory, no texture";
  FakeFactory(pool);
  TerrainNode a, b, c;
  a.texture = pool.Take();
  b.texture = pool.Take();
  ASSERT_NE(a.texture, nullptr);
  ASSERT_NE(b.texture, nullptr);
  EXPECT_EQ(a.texture->target.glName, 0u);  // a name of 0 is a name like any other
  EXPECT_EQ(pool.Created(), 2u);
  EXPECT_EQ(pool.FreeCount(), 0u);
  TerrainTexture* first = a.texture;
  TerrainTexture* second = b.texture;
  pool.Return(a);
  EXPECT_EQ(a.texture, nullptr);
  pool.Return(b);
  pool.Return(c);  // holds none: nothing happens
  EXPECT_EQ(pool.FreeCount(), 2u);
  c.texture = pool.Take();
  EXPECT_EQ(c.texture, second) << "the last returned is taken first";
  EXPECT_EQ(pool.Take(), first);
  EXPECT_EQ(pool.Created(), 2u);
  EXPECT_NE(pool.Take(), nullptr);
  EXPECT_EQ(pool.Created(), 3u);
  int destroyed = 0;
  pool.Clear([&](TerrainTexture&) { ++destroyed; });
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(pool.Created(), 0u);
}

}  // namespace
}  // namespace qe
