#include "app/ground_wiring.h"

#include "render/offscreen.h"
#include "terrain/terrain.h"

namespace qe {

void InstallGroundWiring() {
  TerrainLaterStages().initOffscreenBuffer = [] { InitPBuffer(); };
}

}  // namespace qe
