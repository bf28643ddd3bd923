#include "app/ground_wiring.h"

#include <cmath>
#include <utility>

#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "terrain/ground.h"

namespace qe {

namespace {

Vector3 UnitSun() {
  Vector3 sun = Level().sunDirection;
  const float length = std::sqrt(LengthSquared(sun));
  if (length > 0.0f) sun *= 1.0f / length;
  return sun;
}

}  // namespace

void InstallGroundWiring() {
  GroundHost host;
  host.terrainShadows = [] { return gShell.options.TerrainShadows; };
  host.drawOutline = [] { return gShell.options.drawOutline; };
  host.viewer = [] { return gViewer.position; };
  host.sunDirection = [] { return UnitSun(); };
  InstallGround(std::move(host));

  SetShadowInvalidator(&InvalidateTerrainShadowOf);
}

}  // namespace qe
