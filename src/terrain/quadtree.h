#pragma once
// The ground's quadtree over an 8192 x 8192 square of the world, without GL.
//
// Two refinements of one tree: the geometry rule splits leaves near the
// viewer (by the distance to their edge midpoints) down to depth 12 and
// merges them far away; each leaf is drawn as one triangle fan over the
// height grid. The texture rule, coarser, picks the texture quads: the
// first node flagged `isTextureQuad` on the way down from the root carries
// one baked texture for its whole subtree. Textures come from a pool and go
// back to it; they are never freed while the program runs.
//
// What needs GL (creating pool textures, baking, drawing) is handed in: the
// pool's factory and the baker of UpdateTextures. The rest runs in tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "math/vector3.h"
#include "render/offscreen.h"

namespace qe {

struct TerrainMap;
struct ViewVolume;

constexpr float kTerrainRootHalfSide = 4096.0f;
constexpr int kGeometryMaxDepth = 12;
constexpr int kTextureMaxDepth = 10;
constexpr int kBakesPerFrame = 12;
// Fan of a leaf: centre, four corners, up to four edge midpoints, corner 0
// again.
constexpr int kMaxFanVertices = 10;

// One baked texture of the pool: the terrain texture size on both sides.
struct TerrainTexture {
  RenderTargetTexture target;
};

struct TerrainNode {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool isLeaf = true;
  int depth = 0;
  // Corner order: 0 (minX, minY), 1 (maxX, minY), 2 (maxX, maxY), 3 (minX,
  // maxY); child i spans from the centre to corner i.
  std::unique_ptr<TerrainNode> children[4];
  TerrainNode* parent = nullptr;
  // Edge i (corner i to corner i+1, wrapping) borders finer ground: its
  // midpoint is emitted in the fan.
  bool finerEdge[4] = {false, false, false, false};
  bool isTextureQuad = true;
  bool textureDirty = false;
  TerrainTexture* texture = nullptr;  // from the pool; not owned
  Vector3 cullCentre;
  float cullRadius = 0.0f;
  // The ground heights the refinement rules measure from (RuleGroundHeight
  // at the four edge midpoints and at the centre), kept by RefreshBounds
  // for the map it was handed (`ruleHeightsOf`, null until then): a steady
  // frame's refinement reads no height samples.
  float ruleEdgeHeight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float ruleCentreHeight = 0.0f;
  const TerrainMap* ruleHeightsOf = nullptr;
  // The drawing side's cached copy of the leaves under this node (a GL
  // display list, 0 for none), whether it still matches them and how many
  // leaves it holds. Any change of the shape below clears drawListValid on
  // the node and all its ancestors.
  unsigned drawList = 0;
  bool drawListValid = false;
  int drawListLeaves = 0;
  // The lowest and highest vertex height in that list: with the square, the
  // box the list's triangles lie in (valid with drawListValid).
  float drawListMinZ = 0.0f;
  float drawListMaxZ = 0.0f;

  float CentreX() const { return 0.5f * (minX + maxX); }
  float CentreY() const { return 0.5f * (minY + maxY); }
  float Side() const { return (maxX - minX) > (maxY - minY) ? (maxX - minX) : (maxY - minY); }
  bool ChildrenAllLeaves() const;
  bool ChildrenAllTextureQuads() const;
};

// The leaves under `node` changed shape: the cached drawings of it and of
// its ancestors are out of date.
void MarkShapeChanged(TerrainNode& node);

// Corner i of a node's square.
void NodeCorner(const TerrainNode& node, int i, float& x, float& y);

// The pool of terrain textures: a list of all and a list of free ones.
class TerrainTexturePool {
 public:
  // Makes one new texture (GL); null when none can be made.
  using Factory = std::function<std::unique_ptr<TerrainTexture>()>;
  void SetFactory(Factory factory) { factory_ = std::move(factory); }

  // Pops the last free texture, or makes a new one; null when the factory
  // makes none.
  TerrainTexture* Take();
  // Appends the node's texture to the free list and clears the node's
  // `texture`; nothing when it holds none.
  void Return(TerrainNode& node);

  size_t Created() const { return all_.size(); }
  size_t FreeCount() const { return free_.size(); }
  // Program exit: every texture is handed to `destroy` and forgotten.
  void Clear(const std::function<void(TerrainTexture&)>& destroy);

 private:
  Factory factory_;
  std::vector<std::unique_ptr<TerrainTexture>> all_;
  std::vector<TerrainTexture*> free_;
};

// A refinement rule: 1 split, -1 merge the children, 0 keep.
class RefinementRule {
 public:
  virtual ~RefinementRule() = default;
  virtual int Decide(TerrainNode& node) = 0;
};

// The ground height the rules use: the grid sample under (x, y) (grid
// coordinates truncated and limited to the grid) times heightScale.
float RuleGroundHeight(const TerrainMap& map, float x, float y);

// trunc(base - log2 L), with `atOrBelowZero` for L <= 0 and the coarsest
// choice (0) for an L that is not a number; limited to [-64, 64] so a huge
// or infinite distance stays an integer.
int RefinementLevel(float base, float L, int atOrBelowZero);

class GeometryRule : public RefinementRule {
 public:
  GeometryRule(const Vector3& viewer, const TerrainMap& map) : viewer_(viewer), map_(map) {}
  // Sets `finerEdge` on the nodes it measures (see the header comment).
  int Decide(TerrainNode& node) override;

 private:
  Vector3 viewer_;
  const TerrainMap& map_;
};

class TextureRule : public RefinementRule {
 public:
  TextureRule(const Vector3& viewer, const TerrainMap& map) : viewer_(viewer), map_(map) {}
  int Decide(TerrainNode& node) override;

 private:
  Vector3 viewer_;
  const TerrainMap& map_;
};

// Bakes one texture quad (GL). `full`: one of the first 12 bakes of the
// frame (draw the terrain objects); otherwise fill it black and leave it
// dirty. The tree has already cleared `textureDirty` for a full bake.
class TextureQuadBaker {
 public:
  virtual ~TextureQuadBaker() = default;
  virtual void Bake(TerrainNode& node, bool full) = 0;
};

// Fills `xy` with the fan of a leaf (x, y pairs): the centre, then corner i
// and, with finerEdge[i], the midpoint of edge i, for i = 0..3, then corner 0
// again. Returns the vertex count (6 to 10).
int LeafFan(const TerrainNode& node, float xy[kMaxFanVertices][2]);

// The circle a sphere throws on the ground along the sun s (s.z < 0): with g
// the ground height under the centre c, k = (c.z - g) / s.z, the centre is
// (c.x - s.x k, c.y - s.y k) and the radius r / |s.z|. False (nothing thrown)
// when s.z is not negative or a value is not finite.
bool GroundShadowCircle(const Vector3& c, float r, float groundHeight, const Vector3& sun,
                        float& px, float& py, float& radius);
// A circle (centre +- radius on x and y) overlaps the node's square.
bool CircleTouchesNode(const TerrainNode& node, float px, float py, float radius);

class TerrainTree {
 public:
  TerrainTree() = default;
  TerrainTree(const TerrainTree&) = delete;
  TerrainTree& operator=(const TerrainTree&) = delete;

  // The root over (-4096, -4096) .. (4096, 4096), a leaf and a texture quad
  // without texture; its bounds from `map`. A tree that exists is destroyed
  // first (its textures returned to `pool`).
  void Create(const TerrainMap& map, TerrainTexturePool& pool);
  // Every texture returned to the pool, all nodes freed.
  void Destroy(TerrainTexturePool& pool);
  bool Exists() const { return root_ != nullptr; }
  TerrainNode* Root() const { return root_.get(); }

  // Recomputes the cull sphere of `node` and all its descendants: centre at
  // the square's centre on the ground (HeightAt x heightScale), radius 1.5 x
  // the longer side; and the heights the rules measure from.
  static void RefreshBounds(TerrainNode& node, const TerrainMap& map);
  // (also marks every cached drawing out of date)
  void RefreshBounds(const TerrainMap& map) {
    ++revision_;
    if (root_) RefreshBounds(*root_, map);
  }

  // The per-frame refinement: geometry update from the root with `geometry`,
  // then texture update with `texture`, the cull of texture quads against
  // the range of `volume`, taking textures from `pool` and baking dirty ones
  // through `baker`. Resets the count of bakes of this frame first.
  void Update(RefinementRule& geometry, RefinementRule& texture, const ViewVolume& volume,
              const TerrainMap& map, TerrainTexturePool& pool, TextureQuadBaker& baker);
  int BakedThisFrame() const { return baked_; }
  // Counts up whenever the tree changes: a split or merge, a changed fan, a
  // texture quad moved, a texture taken, returned or baked, the bounds
  // refreshed, a texture marked dirty, the tree made or destroyed. An Update
  // that leaves it as it was found nothing to do, and the same Update (same
  // viewer, range and map) would find nothing again.
  uint64_t Revision() const { return revision_; }

  // Called for every node the tree frees (merges, Destroy), before it goes:
  // the drawing side releases what it cached for it.
  using NodeReleaser = std::function<void(TerrainNode&)>;
  void SetNodeReleaser(NodeReleaser releaser) { releaser_ = std::move(releaser); }

  // Marks every effective texture quad that holds a texture dirty
  // (descending from the root; a texture quad without texture and a leaf
  // end the descent). Returns how many were marked.
  int InvalidateTextures();
  // Marks the effective texture quads holding a texture whose square the
  // circle (px, py, radius) touches. Returns how many were marked.
  int InvalidateCircle(float px, float py, float radius);

  // Counts for the statistics and tests.
  struct Counts {
    int nodes = 0;
    int leaves = 0;
    int textureQuads = 0;  // effective ones
    int withTexture = 0;
    int dirty = 0;
    int maxLeafDepth = 0;
  };
  Counts Count() const;
  // Visits every node, parents before children.
  void ForEach(const std::function<void(const TerrainNode&, bool effectiveTextureQuad)>& f) const;

 private:
  void Split(TerrainNode& node, const TerrainMap& map);
  void UpdateGeometry(TerrainNode& node, RefinementRule& rule, const TerrainMap& map,
                      TerrainTexturePool& pool, bool underTextureQuad);
  void UpdateTextures(TerrainNode& node, RefinementRule& rule, const ViewVolume& volume,
                      const TerrainMap& map, TerrainTexturePool& pool, TextureQuadBaker& baker);
  void Bake(TerrainNode& node, TextureQuadBaker& baker);

  void Free(std::unique_ptr<TerrainNode>& node);

  std::unique_ptr<TerrainNode> root_;
  int baked_ = 0;
  uint64_t revision_ = 0;
  NodeReleaser releaser_;
};

// Returns the textures of a whole subtree to the pool.
void ReturnSubtreeTextures(TerrainNode& node, TerrainTexturePool& pool);

}  // namespace qe
