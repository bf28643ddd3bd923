#include "level/level_rules.h"

#include <limits>

namespace qe {

namespace {

// The levels that store their fog colour in red, green, blue order.
const char* const kRgbFogLevels[] = {"it", "ij", "sum", "demo"};

// Level "it" lays its ground tiles at one height whatever its records say;
// the viewer starts a little above that ground.
constexpr const char kFixedTerrainLevel[] = "it";
constexpr FixedTerrainHeight kFixedTerrain = {43.9f, 47.0f};

// Level "testscene" draws the terrain objects of one model (its handle's
// low 24 bits; the flags above them do not matter) five layers above the
// layer its "Height" value names, over the tiles that share that height.
constexpr const char kRaisedLayerLevel[] = "testscene";
constexpr uint32_t kRaisedLayerModel = 0x6C6;
constexpr uint32_t kRaisedLayerModelMask = 0xFFFFFF;
constexpr int32_t kRaisedLayerStep = 5;

}  // namespace

bool FogInRgbOrder(const std::string& levelName) {
  for (const char* level : kRgbFogLevels)
    if (levelName == level) return true;
  return false;
}

bool FixedTerrainHeightOf(const std::string& levelName, FixedTerrainHeight& out) {
  if (levelName != kFixedTerrainLevel) return false;
  out = kFixedTerrain;
  return true;
}

int32_t TerrainLayerOf(const std::string& levelName, uint32_t modelHandle, int32_t height) {
  // A damaged file's height near the top of the range stays where it is
  // rather than overflowing.
  if (levelName == kRaisedLayerLevel &&
      (modelHandle & kRaisedLayerModelMask) == kRaisedLayerModel &&
      height <= std::numeric_limits<int32_t>::max() - kRaisedLayerStep)
    return height + kRaisedLayerStep;
  return height;
}

}  // namespace qe
