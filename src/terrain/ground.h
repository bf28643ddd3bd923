#pragma once
// The program's ground: the quadtree of the current level with its texture
// pool, the per-frame update that refines it and bakes dirty texture quads
// in the off-screen buffer (at most 12 a frame), the terrain shadows burnt
// into them, and the drawing of the ground and its outline.
//
// What the ground needs from the shell (its switches, the viewer, the sun)
// it asks a GroundHost. The terrain calls the ground's stages (TerrainStages
// in terrain.h); InstallGround sets the scene pass's ground drawer.

#include <string>

#include "math/vector3.h"
#include "terrain/quadtree.h"

namespace qe {

struct Instance;
struct RenderContext;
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

// The host's render context (see GroundHost::Render); null without one.
RenderContext* GroundRenderContext();

// Shadow casters of a bake are the drawn objects within this distance of
// the viewer.
constexpr float kTerrainShadowRange = 250.0f;
// Marked texels keep this share of their colour.
constexpr float kTerrainShadowKeep = 0.4f;

// Installs `host` (it must outlive its use; null: the defaults). The scene
// pass draws the ground through the DrawTerrain its context's hooks name.
void InstallGround(const GroundHost* host);

// The stages (callable directly; each does nothing without a tree where it
// needs one).
void CreateTerrainRoot();
void DestroyTerrainTree();
void RefreshTerrainBounds();
// The per-frame update: refinement, texture pool, bakes. Needs a context.
void UpdateTerrain();
// The scene pass's ground: the textured quadtree and, with "Draw Outline",
// its outline. Needs a context.
void DrawTerrain(RenderContext& context, const SceneView& view);
// Marks every held texture dirty.
int InvalidateTextures();
// The texture quads under the ground shadow of a sphere (centre c, radius r)
// are baked again; only while the terrain shadows state is on and a tree
// exists. Returns how many were marked.
int InvalidateTerrainShadow(const Vector3& c, float r);
// The same for an instance's bounding sphere (the shadow invalidator's form).
void InvalidateTerrainShadowOf(Instance& instance);

// The state the held textures were baked with (forced off without 8 alpha
// bits in the buffer baked into, or with a sun that does not point down).
bool TerrainShadowState();

// The tree and the pool of the program (tests and statistics).
TerrainTree& GroundTree();
TerrainTexturePool& GroundTexturePool();

// Figures of the last update and draw.
struct GroundStats {
  int bakes = 0;          // texture quads baked by the last update (13th on black)
  int fullBakes = 0;      // of them, baked with the terrain objects (at most 12)
  int leavesDrawn = 0;    // fans drawn by the last DrawTerrain
  double updateMs = 0.0;  // time of the last UpdateTerrain
  double drawMs = 0.0;    // time of the last DrawTerrain
};
const GroundStats& LastGroundStats();
// Two lines for the statistics read-out: the tree and the timing.
std::string FormatTerrainStatistics();

// Program exit: the pool's textures are deleted (needs the context).
void ReleaseGroundTextures();
// The GL context goes: the tree's lists, the pool's textures and the
// off-screen buffer are deleted and the buffer is marked unavailable, so
// nothing later uses a name of the old context. The next level load makes
// them again.
void ReleaseGroundGL(RenderContext& context);
// Tests: no tree, no host, the shadows state off, the pool emptied without
// GL.
void ResetGround();

}  // namespace qe
