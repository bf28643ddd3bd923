#include "terrain/terrain.h"

#include <cmath>
#include <utility>

#include "base/log.h"
#include "level/scene_state.h"
#include "render/offscreen.h"
#include "scene/instance.h"
#include "terrain/ground.h"

namespace qe {

namespace {

TerrainMap gTerrain;
const TerrainHost* gHost = nullptr;
TerrainStages* gStages = nullptr;
bool gActive = false;
// The level the terrain was installed on; none before InstallTerrainHooks.
LevelScene* gLevel = nullptr;

const TerrainHost& Host() {
  static const TerrainHost defaults;
  return gHost != nullptr ? *gHost : defaults;
}

TerrainStages& Stages() {
  static TerrainStages ground;
  return gStages != nullptr ? *gStages : ground;
}

Vector3 ViewerPosition() {
  return Host().ViewerPosition();
}

bool Frozen() {
  return Host().FreezeUpdate();
}

TerrainSource LevelSource() {
  TerrainSource source;
  if (gLevel == nullptr) return source;
  const LevelScene& level = *gLevel;
  source.instances = &level.instances;
  source.extentMin = level.terrainMin;
  source.extentMax = level.terrainMax;
  source.levelName = level.inputs.levelName;
  return source;
}

// Re-centres on `centre` (a centre that is not finite keeps the old one, so
// the heights still follow the level) and rebuilds, then refreshes the
// quadtree's bounds when asked, with the status hint shown while it runs.
void Generate(const Vector3& centre, bool refreshBounds) {
  ShowStatus("Generating terrain...");
  if (!gTerrain.Recentre(centre))
    TraceMessage("\nterrain centre not finite: the grid keeps its place");
  BuildHeights(gTerrain, LevelSource());
  if (refreshBounds) Stages().RefreshQuadtreeBounds();
  ShowStatus();
}

}  // namespace

void TerrainStages::InitOffscreenBuffer() {
  if (RenderContext* context = GroundRenderContext()) InitPBuffer(*context);
}

void TerrainStages::CreateQuadtreeRoot() {
  CreateTerrainRoot();
}

void TerrainStages::DestroyQuadtree() {
  DestroyTerrainTree();
}

void TerrainStages::RefreshQuadtreeBounds() {
  RefreshTerrainBounds();
}

void TerrainStages::UpdateQuadtree() {
  UpdateTerrain();
}

void SetTerrainStages(TerrainStages* stages) {
  gStages = stages;
}

TerrainMap& Terrain() {
  return gTerrain;
}

void InitTerrain() {
  Stages().InitOffscreenBuffer();
  LogBanner("InitTerrain");
  // The program's constants always configure; the heights are allocated by
  // the first load only.
  gTerrain.Configure(kTerrainCols, kTerrainRows, kTerrainSizeX, kTerrainSizeY);
  gActive = true;
  // With "Freeze Update" on the previous level's heights stay.
  if (!Frozen()) Generate(ViewerPosition(), false);
  Stages().CreateQuadtreeRoot();
}

void KillTerrain() {
  LogBanner("KillTerrain");
  Stages().DestroyQuadtree();
  if (gLevel != nullptr) gLevel->terrainLayers.clear();
  gActive = false;
}

bool TerrainActive() {
  return gActive;
}

bool GenerateTerrain(const Vector3& centre) {
  if (Frozen() || !gTerrain.Allocated()) return false;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    TraceMessage("\nterrain not generated: centre not finite");
    return false;
  }
  Generate(centre, true);
  return true;
}

bool UpdateTerrainCentre() {
  if (!gActive || Frozen() || !gTerrain.Allocated()) return false;
  const Vector3 viewer = ViewerPosition();
  if (!gTerrain.FarFromCentre(viewer)) return false;
  Generate(viewer, true);
  return true;
}

void TerrainFrameUpdate() {
  if (!gActive) return;
  UpdateTerrainCentre();
  if (!Frozen()) Stages().UpdateQuadtree();
}

void RegenerateTerrainCommand() {
  GenerateTerrain(ViewerPosition());
}

float TerrainHeightAt(float x, float y) {
  return gTerrain.HeightAt(x, y);
}

Vector3 TerrainNormalAt(int i, int j) {
  return gTerrain.NormalAt(i, j);
}

Vector3 TerrainNormalAtWorld(float x, float y) {
  return gTerrain.NormalAtWorld(x, y);
}

// The terrain's part of the current level's load and release.
class TerrainLevelObserver final : public LevelObserver {
 public:
  void levelRecordsDecoded() override { InitTerrain(); }
  void levelReleaseStarting() override { KillTerrain(); }
};

LevelScene* TerrainLevel() {
  return gLevel;
}

void InstallTerrainHooks(LevelScene& level, const TerrainHost* host) {
  gHost = host;
  static TerrainLevelObserver observer;
  if (gLevel != nullptr) gLevel->observers.Unsubscribe(&observer);
  gLevel = &level;
  gLevel->observers.Subscribe(&observer);
}

void ResetTerrain() {
  gHost = nullptr;
  gStages = nullptr;
  gActive = false;
  gTerrain = TerrainMap();
}

}  // namespace qe
