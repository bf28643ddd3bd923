#pragma once
// The level's ground: its height grid, its generation when a level
// loads, its re-centring as the viewer moves, the "Re-generate terrain"
// command and the queries walking and "Constrain to terrain" use.
//
// The terrain library sits below the shell, so what it needs from there (the
// viewer's position, the "Freeze Update" switch) it asks a TerrainHost, which
// the shell installs. The later stages (off-screen buffer, quadtree, terrain
// shadows) are the ground's (ground.h), called at their places through
// TerrainStages. The shell owns the open level's LevelTerrain next to the
// editor document.

#include "level/scene_state.h"
#include "math/vector3.h"
#include "terrain/height_field.h"

namespace qe {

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
// the rebuilds call them at their places; each default does nothing (a
// terrain without a ground keeps its grid only). The ground (ground.h) is
// the editor's stages; tests put a recorder in their place.
class TerrainStages {
 public:
  virtual ~TerrainStages() = default;
  // First step of InitTerrain: prepare the off-screen render buffer.
  virtual void InitOffscreenBuffer() {}
  // Last step of InitTerrain: create the quadtree root.
  virtual void CreateQuadtreeRoot() {}
  // KillTerrain: free the quadtree and return its textures to the pool.
  virtual void DestroyQuadtree() {}
  // After every rebuild of the heights: recompute the quadtree's node bounds.
  virtual void RefreshQuadtreeBounds() {}
  // Per frame after the centre check (not while "Freeze Update" is on).
  virtual void UpdateQuadtree() {}
};

// The terrain of one open level: its height grid (allocated by the first
// InitTerrain and kept for the next level), whether it is active, and its
// part of the level's load and release. It subscribes to `level` for its
// own lifetime: InitTerrain once the level's records are decoded,
// KillTerrain when the level's release starts.
class LevelTerrain final : private LevelObserver {
 public:
  // `host` and `stages` must outlive their use; null: the defaults.
  explicit LevelTerrain(LevelScene& level, const TerrainHost* host = nullptr,
                        TerrainStages* stages = nullptr);
  ~LevelTerrain() override;
  LevelTerrain(const LevelTerrain&) = delete;
  LevelTerrain& operator=(const LevelTerrain&) = delete;

  // The level the terrain is built from.
  LevelScene& Level() const { return level_; }
  void SetHost(const TerrainHost* host) { host_ = host; }
  // Puts `stages` in the place of the later steps; null: none.
  void SetStages(TerrainStages* stages) { stages_ = stages; }

  // The height grid.
  TerrainMap& Map() { return map_; }
  const TerrainMap& Map() const { return map_; }

  // After the level's records are read: banner, off-screen buffer, grid
  // constants and heights (allocated once), generation around the viewer
  // unless "Freeze Update" is on, quadtree root.
  void InitTerrain();
  // When the level closes: banner, quadtree freed, terrain-object layers
  // emptied. The heights stay allocated for the next level.
  void KillTerrain();
  // Between InitTerrain and KillTerrain.
  bool TerrainActive() const { return active_; }

  // Re-centres the grid on `centre` and rebuilds it from the level, then
  // refreshes the quadtree's bounds; nothing while "Freeze Update" is on,
  // before the first InitTerrain, or for a centre that is not finite. True
  // when it rebuilt.
  bool GenerateTerrain(const Vector3& centre);
  // Per frame: rebuilds around the viewer once it is farther than 30 % of
  // the grid's side from the grid centre. True when it rebuilt.
  bool UpdateTerrainCentre();
  // The frame's terrain step: UpdateTerrainCentre, then the quadtree update
  // unless "Freeze Update" is on. Nothing while no terrain is active.
  void TerrainFrameUpdate();
  // Menu "Re-generate terrain": GenerateTerrain at the viewer position.
  void RegenerateTerrainCommand();

  // Queries on the grid.
  float TerrainHeightAt(float x, float y) const { return map_.HeightAt(x, y); }
  Vector3 TerrainNormalAt(int i, int j) const { return map_.NormalAt(i, j); }
  Vector3 TerrainNormalAtWorld(float x, float y) const { return map_.NormalAtWorld(x, y); }

 private:
  void levelRecordsDecoded() override { InitTerrain(); }
  void levelReleaseStarting() override { KillTerrain(); }

  const TerrainHost& Host() const;
  TerrainStages& Stages() const;
  TerrainSource LevelSource() const;
  void Generate(const Vector3& centre, bool refreshBounds);

  LevelScene& level_;
  const TerrainHost* host_;
  TerrainStages* stages_;
  TerrainMap map_;
  bool active_ = false;
};

}  // namespace qe
