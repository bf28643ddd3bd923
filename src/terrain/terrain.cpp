#include "terrain/terrain.h"

#include <cmath>
#include <utility>

#include "base/log.h"
#include "level/scene_state.h"
#include "scene/instance.h"

namespace qe {

LevelTerrain::LevelTerrain(LevelScene& level, const TerrainHost* host, TerrainStages* stages)
    : level_(level), host_(host), stages_(stages) {
  level_.observers.Subscribe(this);
}

LevelTerrain::~LevelTerrain() {
  level_.observers.Unsubscribe(this);
}

const TerrainHost& LevelTerrain::Host() const {
  static const TerrainHost defaults;
  return host_ != nullptr ? *host_ : defaults;
}

TerrainStages& LevelTerrain::Stages() const {
  static TerrainStages none;
  return stages_ != nullptr ? *stages_ : none;
}

TerrainSource LevelTerrain::LevelSource() const {
  TerrainSource source;
  source.instances = &level_.instances;
  source.extentMin = level_.terrainMin;
  source.extentMax = level_.terrainMax;
  source.levelName = level_.inputs.levelName;
  return source;
}

// Re-centres on `centre` (a centre that is not finite keeps the old one, so
// the heights still follow the level) and rebuilds, then refreshes the
// quadtree's bounds when asked, with the status hint shown while it runs.
void LevelTerrain::Generate(const Vector3& centre, bool refreshBounds) {
  ShowStatus("Generating terrain...");
  if (!map_.Recentre(centre)) TraceMessage("\nterrain centre not finite: the grid keeps its place");
  BuildHeights(map_, LevelSource());
  if (refreshBounds) Stages().RefreshQuadtreeBounds();
  ShowStatus();
}

void LevelTerrain::InitTerrain() {
  Stages().InitOffscreenBuffer();
  LogBanner("InitTerrain");
  // The program's constants always configure; the heights are allocated by
  // the first load only.
  map_.Configure(kTerrainCols, kTerrainRows, kTerrainSizeX, kTerrainSizeY);
  active_ = true;
  // With "Freeze Update" on the previous level's heights stay.
  if (!Host().FreezeUpdate()) Generate(Host().ViewerPosition(), false);
  Stages().CreateQuadtreeRoot();
}

void LevelTerrain::KillTerrain() {
  LogBanner("KillTerrain");
  Stages().DestroyQuadtree();
  level_.terrainLayers.clear();
  active_ = false;
}

bool LevelTerrain::GenerateTerrain(const Vector3& centre) {
  if (Host().FreezeUpdate() || !map_.Allocated()) return false;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    TraceMessage("\nterrain not generated: centre not finite");
    return false;
  }
  Generate(centre, true);
  return true;
}

bool LevelTerrain::UpdateTerrainCentre() {
  if (!active_ || Host().FreezeUpdate() || !map_.Allocated()) return false;
  const Vector3 viewer = Host().ViewerPosition();
  if (!map_.FarFromCentre(viewer)) return false;
  Generate(viewer, true);
  return true;
}

void LevelTerrain::TerrainFrameUpdate() {
  if (!active_) return;
  UpdateTerrainCentre();
  if (!Host().FreezeUpdate()) Stages().UpdateQuadtree();
}

void LevelTerrain::RegenerateTerrainCommand() {
  GenerateTerrain(Host().ViewerPosition());
}

}  // namespace qe
