#pragma once
// Rules that a few levels of the game follow by their level name (the base
// name of the level's files, compared exactly and case-sensitively). The
// object records of those levels are stored a little differently from the
// rest, and the decoder (object_records.cpp) asks these functions instead of
// comparing level names itself, so that every such rule is found here. The
// per-level table of objects left out of terrain fitting is the exception:
// it is fixed data and sits with BuildTerrainFitExclusions.

#include <cstdint>
#include <string>

namespace qe {

// True for the levels whose fog trigger names its colour channels as they
// are ("R" red, "G" green, "B" blue). The other levels store the same three
// values swapped: "R" holds the blue part and "B" the red part.
bool FogInRgbOrder(const std::string& levelName);

// Where a level puts its terrain objects when their records' heights do not
// count: every terrain object at `terrainZ`, the viewer at `viewerZ`.
struct FixedTerrainHeight {
  float terrainZ = 0.0f;
  float viewerZ = 0.0f;
};

// The fixed terrain height of `levelName` into `out`; false (and `out`
// untouched) for the levels whose terrain objects stay where their records
// put them.
bool FixedTerrainHeightOf(const std::string& levelName, FixedTerrainHeight& out);

// The terrain-object layer of a terrain object of model `modelHandle` whose
// "Height" value is `height`: the height itself, except where a level moves
// one model's objects to a higher layer (so that they are drawn over the
// layers below, which are drawn in order of their heights).
int32_t TerrainLayerOf(const std::string& levelName, uint32_t modelHandle, int32_t height);

}  // namespace qe
