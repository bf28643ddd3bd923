#include "app/terrain_hooks.h"

#include <memory>

#include "app/ground_wiring.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "resources/resource_ids.h"
#include "terrain/terrain.h"

namespace qe {

namespace {

// The terrain reads the viewer and the "Freeze Update" switch as they are.
class ShellTerrainHost final : public TerrainHost {
 public:
  Vector3 ViewerPosition() const override { return gShell.viewer.position; }
  bool FreezeUpdate() const override { return gShell.options.freezeUpdate; }
};

}  // namespace

float ShellTerrainHeightAt(float x, float y) {
  return gShell.terrain ? gShell.terrain->TerrainHeightAt(x, y) : 0.0f;
}

void InstallTerrainShellHooks() {
  static const ShellTerrainHost host;
  if (!gShell.terrain)
    gShell.terrain = std::make_unique<LevelTerrain>(gShell.document->level, &host);
  InstallGroundWiring();

  SetGroundHeightQuery(&ShellTerrainHeightAt);
  // The frame calls it outside the picking pass and while "Draw Terrain
  // Objects" is off.
  gShell.hooks.updateTerrain = [] {
    if (gShell.terrain) gShell.terrain->TerrainFrameUpdate();
  };

  gShell.hooks.commands.Add(Command(cmd::RegenerateTerrain, [] {
    if (gShell.levelState == LevelState::Loaded && gShell.terrain)
      gShell.terrain->RegenerateTerrainCommand();
  }));
}

}  // namespace qe
