/*
 * Keeps a quadtree of ground nodes whose detail follows the viewer, and hands a shared set of
 * textures to the nodes that need them. Each Update runs two passes from the root: the geometry
 * pass splits and merges nodes, then the texture pass moves the isTextureQuad flags, takes or
 * returns pool textures and calls the baker. Both passes ask a rule object for a decision and act
 * on it themselves. A flag counts only where no ancestor carries one, and textures sit only on
 * such nodes. Changes clear drawListValid or raise revision_, which tells callers what has to be
 * redone.
 */
#include "terrain/quadtree.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "render/view_volume.h"
#include "terrain/height_field.h"

namespace qe {

// --- Nodes ------------------------------------------------------------------------

bool TerrainNode::ChildrenAllLeaves() const {
  for (const auto& c : children)
    if (!c || !c->isLeaf) return false;
  return true;
}

bool TerrainNode::ChildrenAllTextureQuads() const {
  for (const auto& c : children)
    if (!c || !c->isTextureQuad) return false;
  return true;
}

void MarkShapeChanged(TerrainNode& node) {
  for (TerrainNode* n = &node; n; n = n->parent) n->drawListValid = false;
}

void NodeCorner(const TerrainNode& node, int i, float& x, float& y) {
  // The mask wraps the index, so callers can ask for corner i + 1 of edge 3 and get corner 0.
  switch (i & 3) {
    case 0:
      x = node.minX;
      y = node.minY;
      break;
    case 1:
      x = node.maxX;
      y = node.minY;
      break;
    case 2:
      x = node.maxX;
      y = node.maxY;
      break;
    default:
      x = node.minX;
      y = node.maxY;
      break;
  }
}

// --- Pool -------------------------------------------------------------------------

TerrainTexture* TerrainTexturePool::Take() {
  if (!free_.empty()) {
    TerrainTexture* t = free_.back();
    free_.pop_back();
    return t;
  }
  if (!factory_) return nullptr;
  std::unique_ptr<TerrainTexture> made = factory_();
  if (!made) return nullptr;
  // all_ owns the texture while nodes and free_ hold plain pointers. Growth of the vector moves
  // the unique_ptrs, not the textures, so those pointers stay valid.
  all_.push_back(std::move(made));
  return all_.back().get();
}

void TerrainTexturePool::Return(TerrainNode& node) {
  if (!node.texture) return;
  free_.push_back(node.texture);
  node.texture = nullptr;
}

void TerrainTexturePool::Clear(const std::function<void(TerrainTexture&)>& destroy) {
  if (destroy)
    for (auto& t : all_) destroy(*t);
  // This deletes the textures without touching any node, so nodes must have given theirs back
  // before.
  all_.clear();
  free_.clear();
}

void ReturnSubtreeTextures(TerrainNode& node, TerrainTexturePool& pool) {
  pool.Return(node);
  for (auto& c : node.children)
    if (c) ReturnSubtreeTextures(*c, pool);
}

// --- Rules ------------------------------------------------------------------------

float RuleGroundHeight(const TerrainMap& map, float x, float y) {
  return map.SampleAtWorld(x, y) * map.heightScale;
}

int RefinementLevel(float base, float L, int atOrBelowZero) {
  // Every comparison with NaN is false, so it would pass all the tests below and reach the integer
  // cast.
  if (std::isnan(L)) return 0;
  if (L <= 0.0f) return atOrBelowZero;
  // Each doubling of the distance costs one level. With base 15.5, L = 100 gives 15.5 - 6.64 =
  // 8.86, so level 8.
  double p = static_cast<double>(base) - std::log2(static_cast<double>(L));
  if (p > 64.0) p = 64.0;
  if (p < -64.0) p = -64.0;
  return static_cast<int>(std::trunc(p));
}

int GeometryRule::Decide(TerrainNode& node) {
  if (node.isLeaf && node.depth >= kGeometryMaxDepth) return 0;
  // Only a node directly above leaves can merge. Other inner nodes leave here unmeasured and keep
  // their old finerEdge values.
  if (!node.isLeaf && !node.ChildrenAllLeaves()) return 0;

  bool allFiner = true;
  bool anyCoarse = false;
  // The match is by map address only, so after the heights of the same map change, RefreshBounds
  // must run before the stored values are right again.
  const bool kept = node.ruleHeightsOf == &map_;
  for (int i = 0; i < 4; ++i) {
    float ax, ay, bx, by;
    NodeCorner(node, i, ax, ay);
    NodeCorner(node, i + 1, bx, by);
    const float mx = 0.5f * (ax + bx);
    const float my = 0.5f * (ay + by);
    const float e = 0.5f * std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    const float g = kept ? node.ruleEdgeHeight[i] : RuleGroundHeight(map_, mx, my);
    // L is measured from a sphere around the edge midpoint that reaches both corners. A viewer
    // inside it gets level 15, above the depth limit. At depth 5 (side 256, e = 128) a viewer 800
    // away has L = 672 and P = 6, so the edge is finer; at 1000, L = 872 and P = 5, so it is not.
    const float L = Distance(viewer_, Vector3(mx, my, g)) - e;
    const int P = RefinementLevel(15.5f, L, 15);
    node.finerEdge[i] = node.depth < P;
    if (node.depth < P) continue;
    allFiner = false;
    anyCoarse = true;
  }
  // A leaf splits when all four edges want finer ground, and its children merge when one does not.
  // The tests are opposites, so an unmoved viewer does not make a node flip between the two. The
  // root never merges.
  if (node.isLeaf) return allFiner ? 1 : 0;
  if (node.parent && anyCoarse) return -1;
  return 0;
}

int TextureRule::Decide(TerrainNode& node) {
  const float cx = node.CentreX();
  const float cy = node.CentreY();
  const float g =
      node.ruleHeightsOf == &map_ ? node.ruleCentreHeight : RuleGroundHeight(map_, cx, cy);
  const float L = Distance(viewer_, Vector3(cx, cy, g)) -
                  ((node.maxX - node.minX) + (node.maxY - node.minY)) / 2;
  const int P = RefinementLevel(10.6f, L, 10);
  // Splitting needs P > depth and merging needs P < depth, so P == depth keeps either state and
  // stops flicker at the border. At depth 4 a quad splits up to about L = 48.5, and its children
  // merge again only beyond about L = 97.
  if (node.isTextureQuad) return (node.depth < kTextureMaxDepth && node.depth < P) ? 1 : 0;
  if (node.isLeaf) return 0;
  if (node.ChildrenAllTextureQuads() && node.parent && P < node.depth) return -1;
  return 0;
}

// --- Fans and shadows -----------------------------------------------------------------

int LeafFan(const TerrainNode& node, float xy[kMaxFanVertices][2]) {
  int n = 0;
  xy[n][0] = node.CentreX();
  xy[n][1] = node.CentreY();
  ++n;
  for (int i = 0; i < 4; ++i) {
    float ax, ay, bx, by;
    NodeCorner(node, i, ax, ay);
    xy[n][0] = ax;
    xy[n][1] = ay;
    ++n;
    // The extra vertex lets the edge meet the one a finer neighbour has there; a straight edge
    // from corner to corner could leave a gap. Two finer edges give 1 + 4 + 2 + 1 = 8 vertices.
    if (node.finerEdge[i]) {
      NodeCorner(node, i + 1, bx, by);
      xy[n][0] = 0.5f * (ax + bx);
      xy[n][1] = 0.5f * (ay + by);
      ++n;
    }
  }
  NodeCorner(node, 0, xy[n][0], xy[n][1]);
  ++n;
  return n;
}

bool GroundShadowCircle(const Vector3& c, float r, float groundHeight, const Vector3& sun,
                        float& px, float& py, float& radius) {
  // Written as a negation so that a NaN is refused too.
  if (!(sun.z < 0.0f)) return false;
  // k is negative for a centre above the ground, so subtracting moves along the sun's direction.
  // Centre (0, 0, 10), ground 0 and sun (0.6, 0, -0.8) give k = -12.5 and px = 7.5; a radius of 2
  // becomes 2.5.
  const float k = (c.z - groundHeight) / sun.z;
  px = c.x - sun.x * k;
  py = c.y - sun.y * k;
  radius = r / std::fabs(sun.z);
  return std::isfinite(px) && std::isfinite(py) && std::isfinite(radius);
}

bool CircleTouchesNode(const TerrainNode& node, float px, float py, float radius) {
  // This tests the circle's bounding box, so near a corner it can accept a circle that misses the
  // square: centre (11, 11) with radius 1 counts for the square 0..10. Contact at the border
  // counts as well.
  return px + radius >= node.minX && px - radius <= node.maxX && py + radius >= node.minY &&
         py - radius <= node.maxY;
}

// --- Tree -------------------------------------------------------------------------------

void TerrainTree::Create(const TerrainMap& map, TerrainTexturePool& pool) {
  Destroy(pool);
  ++revision_;
  root_ = std::make_unique<TerrainNode>();
  // The side of 8192 halves exactly at each split and is 2 at depth 12.
  root_->minX = root_->minY = -kTerrainRootHalfSide;
  root_->maxX = root_->maxY = kTerrainRootHalfSide;
  RefreshBounds(*root_, map);
}

void TerrainTree::Destroy(TerrainTexturePool& pool) {
  // Textures go back before the nodes are freed; otherwise the pool would still own them but never
  // hand them out again.
  if (root_) ReturnSubtreeTextures(*root_, pool);
  Free(root_);
  baked_ = 0;
  ++revision_;
}

void TerrainTree::Free(std::unique_ptr<TerrainNode>& node) {
  if (!node) return;
  // Children go first, so the releaser sees a node whose children are already null and whose
  // parent still exists.
  for (auto& c : node->children) Free(c);
  if (releaser_) releaser_(*node);
  node.reset();
}

void TerrainTree::RefreshBounds(TerrainNode& node, const TerrainMap& map) {
  const float cx = node.CentreX();
  const float cy = node.CentreY();
  node.cullCentre = Vector3(cx, cy, map.HeightAt(cx, cy) * map.heightScale);
  // The corners lie 0.71 sides from the centre, so a radius of 1.5 sides still leaves about 1.32
  // sides of height above and below them.
  node.cullRadius = 1.5f * node.Side();
  // The same points the rules measure at, computed the same way.
  for (int i = 0; i < 4; ++i) {
    float ax, ay, bx, by;
    NodeCorner(node, i, ax, ay);
    NodeCorner(node, i + 1, bx, by);
    node.ruleEdgeHeight[i] = RuleGroundHeight(map, 0.5f * (ax + bx), 0.5f * (ay + by));
  }
  node.ruleCentreHeight = RuleGroundHeight(map, cx, cy);
  node.ruleHeightsOf = &map;
  // Only this node and its descendants are marked here; Split marks the ancestors itself.
  node.drawListValid = false;
  for (auto& c : node.children)
    if (c) RefreshBounds(*c, map);
}

void TerrainTree::Split(TerrainNode& node, const TerrainMap& map) {
  const float cx = node.CentreX();
  const float cy = node.CentreY();
  for (int i = 0; i < 4; ++i) {
    auto child = std::make_unique<TerrainNode>();
    float x, y;
    NodeCorner(node, i, x, y);
    // The corner's side of the centre decides which half the child gets. For a square 0..8, corner
    // 1 at (8, 0) gives x 4..8 and y 0..4.
    child->minX = x < cx ? x : cx;
    child->maxX = x < cx ? cx : x;
    child->minY = y < cy ? y : cy;
    child->maxY = y < cy ? cy : y;
    child->depth = node.depth + 1;
    child->parent = &node;
    RefreshBounds(*child, map);
    node.children[i] = std::move(child);
  }
  // Cleared only once all four children exist, because the tree walks follow the children of a
  // non-leaf without a null check.
  node.isLeaf = false;
  MarkShapeChanged(node);
  ++revision_;
}

void TerrainTree::UpdateGeometry(TerrainNode& node, RefinementRule& rule, const TerrainMap& map,
                                 TerrainTexturePool& pool, bool underTextureQuad) {
  const bool below = underTextureQuad || node.isTextureQuad;
  bool finer[4];
  // Decide may overwrite finerEdge, so the old values are kept to detect a leaf whose fan changes
  // without a split or merge.
  std::copy(std::begin(node.finerEdge), std::end(node.finerEdge), finer);
  const int decision = rule.Decide(node);
  if (node.isLeaf && !std::equal(std::begin(finer), std::end(finer), std::begin(node.finerEdge))) {
    MarkShapeChanged(node);
    ++revision_;
  }
  switch (decision) {
    case 1:
      Split(node, map);
      // The new children are decided at once, so one update can refine through many levels. With
      // GeometryRule merging climbs one level per update, as a parent is decided before its
      // children become leaves.
      for (auto& c : node.children) UpdateGeometry(*c, rule, map, pool, below);
      break;
    case -1: {
      bool childrenCarriedTextures = false;
      for (auto& c : node.children) {
        // Below a texture quad the children's flags have no effect and are true by default, so
        // they must not count here.
        if (!below && c->isTextureQuad) childrenCarriedTextures = true;
        ReturnSubtreeTextures(*c, pool);
        Free(c);
      }
      node.isLeaf = true;
      MarkShapeChanged(node);
      ++revision_;
      // The merged node takes over the texture its children carried, so the
      // ground under it is textured again once it is baked.
      if (childrenCarriedTextures) node.isTextureQuad = true;
      break;
    }
    default:
      if (!node.isLeaf)
        for (auto& c : node.children) UpdateGeometry(*c, rule, map, pool, below);
      break;
  }
}

void TerrainTree::Bake(TerrainNode& node, TextureQuadBaker& baker) {
  ++baked_;
  ++revision_;
  // The counter is raised first, so bakes 1 to 12 are full. The 13th is still passed to the baker
  // but keeps its dirty flag, and comes round again in a later update.
  const bool full = baked_ <= kBakesPerFrame;
  if (full) node.textureDirty = false;
  baker.Bake(node, full);
}

void TerrainTree::UpdateTextures(TerrainNode& node, RefinementRule& rule, const ViewVolume& volume,
                                 const TerrainMap& map, TerrainTexturePool& pool,
                                 TextureQuadBaker& baker) {
  switch (rule.Decide(node)) {
    case 1:
      ++revision_;
      // Textures can need a finer division than the geometry has here, and the flags need children
      // to sit on.
      if (node.isLeaf) Split(node, map);
      // Returned before the children are visited, so one of them can take this texture instead of
      // having a new one made.
      pool.Return(node);
      node.isTextureQuad = false;
      for (auto& c : node.children) c->isTextureQuad = true;
      for (auto& c : node.children) UpdateTextures(*c, rule, volume, map, pool, baker);
      break;
    case -1:
      ++revision_;
      for (auto& c : node.children) {
        pool.Return(*c);
        c->isTextureQuad = false;
      }
      node.isTextureQuad = true;
      break;
    default:
      if (!node.isTextureQuad && !node.isLeaf)
        for (auto& c : node.children) UpdateTextures(*c, rule, volume, map, pool, baker);
      break;
  }
  // Checked after the flags have moved, so the node is judged by its new role. A texture given up
  // out of range is free for nodes visited later in the same pass.
  if (volume.RangeAccepts(node.cullCentre, node.cullRadius)) {
    if (node.isTextureQuad && !node.texture) {
      // Counted even when no texture could be had: the next update tries
      // again.
      ++revision_;
      node.texture = pool.Take();
      // A pooled texture may still show the ground of its last holder, so it has to be baked
      // before use.
      node.textureDirty = true;
    }
    if (node.isTextureQuad && node.texture && node.textureDirty) Bake(node, baker);
  } else if (node.texture) {
    ++revision_;
    pool.Return(node);
  }
}

void TerrainTree::Update(RefinementRule& geometry, RefinementRule& texture,
                         const ViewVolume& volume, const TerrainMap& map, TerrainTexturePool& pool,
                         TextureQuadBaker& baker) {
  baked_ = 0;
  if (!root_) return;
  // Geometry goes first, so the texture pass sees flags passed up by merges and can reuse the
  // textures those merges returned.
  UpdateGeometry(*root_, geometry, map, pool, false);
  UpdateTextures(*root_, texture, volume, map, pool, baker);
}

namespace {

int InvalidateFrom(TerrainNode& node) {
  if (node.isTextureQuad) {
    // Nothing to mark: the quad is set dirty anyway when it takes a texture.
    if (!node.texture) return 0;
    node.textureDirty = true;
    return 1;
  }
  if (node.isLeaf) return 0;
  int n = 0;
  for (auto& c : node.children) n += InvalidateFrom(*c);
  return n;
}

int InvalidateCircleFrom(TerrainNode& node, float px, float py, float radius) {
  // Children lie inside their parent's square, so a miss here rules out the whole subtree.
  if (!CircleTouchesNode(node, px, py, radius)) return 0;
  if (node.isTextureQuad) {
    if (!node.texture) return 0;
    node.textureDirty = true;
    return 1;
  }
  if (node.isLeaf) return 0;
  int n = 0;
  for (auto& c : node.children) n += InvalidateCircleFrom(*c, px, py, radius);
  return n;
}

void CountFrom(const TerrainNode& node, bool underTextureQuad, TerrainTree::Counts& counts) {
  ++counts.nodes;
  // Nodes under a texture quad still count as nodes and leaves, but their own flags are ignored. A
  // new tree split once by geometry counts 5 nodes, 4 leaves and 1 texture quad.
  const bool effective = !underTextureQuad && node.isTextureQuad;
  if (effective) {
    ++counts.textureQuads;
    if (node.texture) ++counts.withTexture;
    if (node.texture && node.textureDirty) ++counts.dirty;
  }
  if (node.isLeaf) {
    ++counts.leaves;
    if (node.depth > counts.maxLeafDepth) counts.maxLeafDepth = node.depth;
    return;
  }
  for (const auto& c : node.children) CountFrom(*c, underTextureQuad || node.isTextureQuad, counts);
}

void ForEachFrom(const TerrainNode& node, bool underTextureQuad,
                 const std::function<void(const TerrainNode&, bool)>& f) {
  f(node, !underTextureQuad && node.isTextureQuad);
  if (node.isLeaf) return;
  for (const auto& c : node.children) ForEachFrom(*c, underTextureQuad || node.isTextureQuad, f);
}

}  // namespace

int TerrainTree::InvalidateTextures() {
  const int n = root_ ? InvalidateFrom(*root_) : 0;
  // Calls that mark nothing leave the revision alone, so they do not make an unchanged tree look
  // changed.
  if (n) ++revision_;
  return n;
}

int TerrainTree::InvalidateCircle(float px, float py, float radius) {
  if (!root_ || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(radius)) return 0;
  const int n = InvalidateCircleFrom(*root_, px, py, radius);
  if (n) ++revision_;
  return n;
}

TerrainTree::Counts TerrainTree::Count() const {
  Counts counts;
  if (root_) CountFrom(*root_, false, counts);
  return counts;
}

void TerrainTree::ForEach(
    const std::function<void(const TerrainNode&, bool effectiveTextureQuad)>& f) const {
  if (root_) ForEachFrom(*root_, false, f);
}

}  // namespace qe
