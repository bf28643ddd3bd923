#pragma once
// The level's ground: the program's height grid, its generation when a level
// loads, its re-centring as the viewer moves, the "Re-generate terrain"
// command and the queries walking and "Constrain to terrain" use.
//
// The terrain library sits below the shell, so what it needs from there (the
// viewer's position, the "Freeze Update" switch) it asks a TerrainHost, which
// the shell installs. The later stages (off-screen buffer, quadtree, terrain
// shadows) are the ground's (ground.h), called at their places through
// TerrainStages.

#include "math/vector3.h"
#include "terrain/height_field.h"

namespace qe {

struct LevelScene;

// What the shell tells the terrain. The defaults (no host installed) are the
// world origin and "Freeze Update" off.
class TerrainHost {
 public:
  virtual ~TerrainHost() = default;
  // The viewer's eye point.
  virtual Vector3 ViewerPosition() const { return Vector3(); }
  // Menu "Freeze Update": while true the grid is neither generated nor
  // re-centred (and the quadtree is not updated).
  virtual bool FreezeUpdate() const { return false; }
};

// The stages that come after the height grid. InitTerrain, KillTerrain and
// the rebuilds call them at their places; each default is the ground's own
// step. Tests put a recorder in their place.
class TerrainStages {
 public:
  virtual ~TerrainStages() = default;
  // First step of InitTerrain: prepare the off-screen render buffer.
  virtual void InitOffscreenBuffer();
  // Last step of InitTerrain: create the quadtree root.
  virtual void CreateQuadtreeRoot();
  // KillTerrain: free the quadtree and return its textures to the pool.
  virtual void DestroyQuadtree();
  // After every rebuild of the heights: recompute the quadtree's node bounds.
  virtual void RefreshQuadtreeBounds();
  // Per frame after the centre check (not while "Freeze Update" is on).
  virtual void UpdateQuadtree();
};
// Puts `stages` in the place of the ground's steps (it must outlive its
// use); null puts the ground's own back.
void SetTerrainStages(TerrainStages* stages);

// The program's height grid (one per program; allocated by the first
// InitTerrain and kept until exit).
TerrainMap& Terrain();

// After the level's records are read: banner, off-screen buffer, grid
// constants and heights (allocated once), generation around the viewer
// unless "Freeze Update" is on, quadtree root.
void InitTerrain();
// When the level closes: banner, quadtree freed, terrain-object layers
// emptied. The heights stay allocated for the next level.
void KillTerrain();
// Between InitTerrain and KillTerrain.
bool TerrainActive();

// Re-centres the grid on `centre` and rebuilds it from the level, then
// refreshes the quadtree's bounds; nothing while "Freeze Update" is on, before
// the first InitTerrain, or for a centre that is not finite. True when it
// rebuilt.
bool GenerateTerrain(const Vector3& centre);
// Per frame: rebuilds around the viewer once it is farther than 30 % of the
// grid's side from the grid centre. True when it rebuilt.
bool UpdateTerrainCentre();
// The frame's terrain step: UpdateTerrainCentre, then the quadtree update
// unless "Freeze Update" is on. Nothing while no terrain is active.
void TerrainFrameUpdate();
// Menu "Re-generate terrain": GenerateTerrain at the viewer position.
void RegenerateTerrainCommand();

// Queries on the program's grid; usable as plain function pointers (the
// viewer's ground height query takes TerrainHeightAt).
float TerrainHeightAt(float x, float y);
Vector3 TerrainNormalAt(int i, int j);
Vector3 TerrainNormalAtWorld(float x, float y);

// Installs InitTerrain and KillTerrain into the load and release of `level`
// (the level the terrain is built from from then on) and `host` as the
// terrain's view of the shell (it must outlive its use; null: the defaults).
// The shell still connects, on its side:
//   SetGroundHeightQuery(&TerrainHeightAt);        // walking
//   gShell.hooks.updateTerrain = [] { TerrainFrameUpdate(); };
//   cmd::RegenerateTerrain -> RegenerateTerrainCommand()
void InstallTerrainHooks(LevelScene& level, const TerrainHost* host);
// The level of the last InstallTerrainHooks; null before.
LevelScene* TerrainLevel();

// Back to program start (tests): no host, the ground's own stages, no active
// terrain, the grid released.
void ResetTerrain();

}  // namespace qe
