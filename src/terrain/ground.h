#pragma once
// The ground of the open level's terrain: its quadtree with the texture
// pool, the per-frame update that refines it and bakes dirty texture quads
// in the off-screen buffer (at most 12 a frame), the terrain shadows burnt
// into them, and the drawing of the ground and its outline.
//
// What the ground needs from the shell (its switches, the viewer, the sun)
// it asks a GroundHost. The terrain calls the ground's stages (TerrainStages
// in terrain.h); the shell makes DrawTerrain the scene pass's ground drawer.

#include <string>
#include <vector>

#include "math/vector3.h"
#include "terrain/quadtree.h"
#include "terrain/terrain.h"

namespace qe {

struct Instance;
struct RenderContext;
struct RenderTargetTexture;
struct Plane;
struct ViewVolume;
struct SceneView;

// What the shell tells the ground; the defaults serve while none is
// installed.
class GroundHost {
 public:
  virtual ~GroundHost() = default;
  // Option "Terrain Shadows" (off by default).
  virtual bool TerrainShadows() const { return false; }
  // Option "Draw Outline" (off by default).
  virtual bool DrawOutline() const { return false; }
  // The viewer's eye point (the origin by default).
  virtual Vector3 Viewer() const { return Vector3(); }
  // The unit direction sunlight travels (the program's initial sun by
  // default).
  virtual Vector3 SunDirection() const;
  // The render context the ground's off-screen passes draw with (none by
  // default: the ground then bakes nothing, as without a GL context). The
  // scene pass hands DrawTerrain its own.
  virtual RenderContext* Render() const { return nullptr; }
};

// Shadow casters of a bake are the drawn objects within this distance of
// the viewer.
constexpr float kTerrainShadowRange = 250.0f;
// Marked texels keep this share of their colour.
constexpr float kTerrainShadowKeep = 0.4f;

// A shadow caster's bounding sphere as the last update saw it. Placement
// edits invalidate the quads under a caster's shadow through the instance's
// invalidator; casters that come or go without a placement edit (clones,
// deletes, their undo and redo) are found by comparing the drawn list with
// this record. The instance is only compared, never followed: it may be gone.
struct CasterMark {
  const Instance* instance;
  Vector3 centre;
  float radius;
  bool operator==(const CasterMark& o) const {
    return instance == o.instance && centre.x == o.centre.x && centre.y == o.centre.y &&
           centre.z == o.centre.z && radius == o.radius;
  }
};

// Figures of the last update and draw.
struct GroundStats {
  int bakes = 0;          // texture quads baked by the last update (13th on black)
  int fullBakes = 0;      // of them, baked with the terrain objects (at most 12)
  int leavesDrawn = 0;    // fans drawn by the last DrawTerrain
  int quadsDrawn = 0;     // texture quads the last DrawTerrain drew (not culled)
  double updateMs = 0.0;  // time of the last UpdateTerrain
  double drawMs = 0.0;    // time of the last DrawTerrain
};

// The ground of the open level's terrain: its quadtree, the texture pool,
// the terrain shadows state and the figures of the last frame. It is the
// terrain's later stages (install it with LevelTerrain::SetStages). The
// shell owns one next to the GL context; ReleaseGroundGL goes with the
// context. Going away deletes no GL name (the context may be gone by then).
class Ground final : public TerrainStages {
 public:
  // `terrain` and `host` must outlive the ground; null host: the defaults.
  explicit Ground(LevelTerrain& terrain, const GroundHost* host = nullptr);
  ~Ground() override;
  Ground(const Ground&) = delete;
  Ground& operator=(const Ground&) = delete;

  void SetHost(const GroundHost* host) { host_ = host; }
  LevelTerrain& Terrain() const { return terrain_; }

  // The stages (callable directly; each does nothing without a tree where
  // it needs one).
  void InitOffscreenBuffer() override;
  void CreateQuadtreeRoot() override { CreateTerrainRoot(); }
  void DestroyQuadtree() override { DestroyTerrainTree(); }
  void RefreshQuadtreeBounds() override { RefreshTerrainBounds(); }
  void UpdateQuadtree() override { UpdateTerrain(); }
  void CreateTerrainRoot();
  void DestroyTerrainTree();
  void RefreshTerrainBounds();
  // The per-frame update: refinement, texture pool, bakes. Needs a context.
  void UpdateTerrain();
  // The scene pass's ground: the textured quadtree and, with "Draw
  // Outline", its outline. Needs a context.
  void DrawTerrain(RenderContext& context, const SceneView& view);
  // Marks every held texture dirty.
  int InvalidateTextures();
  // The texture quads under the ground shadow of a sphere (centre c, radius
  // r) are baked again; only while the terrain shadows state is on and a
  // tree exists. Returns how many were marked.
  int InvalidateTerrainShadow(const Vector3& c, float r);
  // The same for an instance's bounding sphere.
  void InvalidateTerrainShadowOf(Instance& instance);

  // The state the held textures were baked with (forced off without 8
  // alpha bits in the buffer baked into, or with a sun that does not point
  // down).
  bool TerrainShadowState() const { return shadowState_; }

  // The tree and the pool (tests and statistics).
  TerrainTree& GroundTree() { return tree_; }
  TerrainTexturePool& GroundTexturePool() { return pool_; }

  const GroundStats& LastGroundStats() const { return stats_; }
  // Two lines for the statistics read-out: the tree and the timing.
  std::string FormatTerrainStatistics() const;

  // Program exit: the pool's textures are deleted (needs the context).
  void ReleaseGroundTextures();
  // The GL context goes: the tree's lists, the pool's textures and the
  // off-screen buffer are deleted and the buffer is marked unavailable, so
  // nothing later uses a name of the old context. The next level load makes
  // them again.
  void ReleaseGroundGL(RenderContext& context);

 private:
  class Baker;
  const GroundHost& Host() const;
  bool SunCastsShadows(const Vector3& sun);
  void TrackShadowCasters();
  int InvalidateCircleOf(const Vector3& c, float r);
  int TerrainTextureSize() const;
  void BakeShadows(const RenderContext& context, const TerrainNode& node,
                   const RenderTargetTexture& target);
  void BakeTextureQuad(RenderContext& context, TerrainNode& node, bool full);
  void DrawFan(const TerrainNode& node, const TerrainMap& map, bool normals);
  void DrawQuadLeaves(TerrainNode& node, const TerrainMap& map, const ViewVolume& volume,
                      const Plane& ahead);
  void BindQuadTexture(const TerrainNode& node);
  void DrawNode(TerrainNode& node, const ViewVolume& volume, const Plane& ahead,
                const TerrainMap& map, bool underTextureQuad);
  void DrawOutlineNode(const TerrainNode& node, const ViewVolume& volume, const TerrainMap& map);

  LevelTerrain& terrain_;
  const GroundHost* host_;
  TerrainTree tree_;
  TerrainTexturePool pool_;
  bool shadowState_ = false;
  bool sunWarned_ = false;
  GroundStats stats_;
  // The shadow casters the last update saw, and the drawn list's casters of
  // this update with the sorted copies of a comparison, kept between updates
  // so that a steady frame allocates nothing.
  std::vector<CasterMark> casters_, castersNow_, sortedBefore_, sortedAfter_;
  // What the last update that changed nothing was given: while the viewer,
  // the range and the tree stay the same, the next one would change nothing
  // either and is skipped.
  struct SettledUpdate {
    bool valid = false;
    uint64_t revision = 0;
    Vector3 viewer, rangeCentre;
    float rangeRadius = 0.0f;
    bool Matches(uint64_t r, const Vector3& v, const Vector3& c, float radius) const {
      return valid && r == revision && v == viewer && c == rangeCentre && radius == rangeRadius;
    }
  };
  SettledUpdate settled_;
};

}  // namespace qe
