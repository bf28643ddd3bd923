#include "app/terrain_hooks.h"

#include <functional>
#include <utility>

#include "app/ground_wiring.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "resources/resource_ids.h"
#include "terrain/terrain.h"

namespace qe {

void InstallTerrainShellHooks() {
  TerrainHost host;
  host.viewerPosition = [] { return gViewer.position; };
  host.freezeUpdate = [] { return gShell.options.freezeUpdate; };
  InstallTerrainHooks(gShell.document->level, std::move(host));
  InstallGroundWiring();

  SetGroundHeightQuery(&TerrainHeightAt);
  // The frame calls it outside the picking pass and while "Draw Terrain
  // Objects" is off.
  gHooks.updateTerrain = [] { TerrainFrameUpdate(); };

  gHooks.commands.Add(Command(cmd::RegenerateTerrain, [] {
    if (gShell.levelState == LevelState::Loaded) RegenerateTerrainCommand();
  }));
}

}  // namespace qe
