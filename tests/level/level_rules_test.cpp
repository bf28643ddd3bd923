// The rules some levels follow by their name: the fog colour's channel
// order, the fixed terrain height and the raised terrain layer. Names are
// compared exactly, so near misses in case or spelling follow the common
// rule.

#include "level/level_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qe {
namespace {

struct LevelCase {
  const char* level;
  bool rgbFog;
  bool fixedTerrain;
  bool raisedLayer;
};

// The near misses expect no rule at all: "it2" would catch a prefix match, "IT" and "TestScene" a
// case-blind one, and "testscene " one that trims spaces.
const LevelCase kLevelCases[] = {
    {"it", true, true, false},          {"ij", true, false, false},
    {"sum", true, false, false},        {"demo", true, false, false},
    {"testscene", false, false, true},  {"be", false, false, false},
    {"jr", false, false, false},        {"lab", false, false, false},
    {"as", false, false, false},        {"as2", false, false, false},
    {"", false, false, false},          {"IT", false, false, false},
    {"Demo", false, false, false},      {"it2", false, false, false},
    {"TestScene", false, false, false}, {"testscene ", false, false, false},
};

TEST(LevelRules, ByLevelName) {
  constexpr uint32_t kRaisedModel = 0x6C6;
  for (const LevelCase& c : kLevelCases) {
    // The quotes make the empty name and the trailing space visible in a failure message.
    SCOPED_TRACE(std::string("level '") + c.level + "'");
    EXPECT_EQ(FogInRgbOrder(c.level), c.rgbFog);

    // Start values that differ from each other and from the fixed heights, so a field written on
    // the wrong level shows up below.
    FixedTerrainHeight fixed{-1.0f, -2.0f};
    // Fatal, since the branch below picks the expected heights by this same flag.
    ASSERT_EQ(FixedTerrainHeightOf(c.level, fixed), c.fixedTerrain);
    if (c.fixedTerrain) {
      EXPECT_FLOAT_EQ(fixed.terrainZ, 43.9f);
      EXPECT_FLOAT_EQ(fixed.viewerZ, 47.0f);
    } else {
      EXPECT_FLOAT_EQ(fixed.terrainZ, -1.0f);  // untouched
      EXPECT_FLOAT_EQ(fixed.viewerZ, -2.0f);
    }

    const int32_t raise = c.raisedLayer ? 5 : 0;
    // Zero and a negative height are raised too: on "testscene" -4 becomes 1.
    for (int32_t height : {0, 1, 2, 3, -4}) {
      SCOPED_TRACE(height);
      EXPECT_EQ(TerrainLayerOf(c.level, kRaisedModel, height), height + raise);
      // Other models keep their height on every level.
      EXPECT_EQ(TerrainLayerOf(c.level, kRaisedModel + 1, height), height);
    }
  }
}

TEST(LevelRules, RaisedLayerModelByItsLow24Bits) {
  struct Case {
    uint32_t handle;
    bool raised;
  } cases[] = {
      {0x000006C6u, true},  {0x800006C6u, true},  {0xFF0006C6u, true},  {0x010006C6u, true},
      {0x000016C6u, false}, {0x00006C60u, false}, {0x000006C7u, false}, {0x00000000u, false},
  };
  // The top byte is ignored: 0xFF0006C6 masks to 0x6C6, so height 2 becomes 7, while 0x000016C6
  // differs within the low 24 bits and stays 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(TerrainLayerOf("testscene", c.handle, 2), c.raised ? 7 : 2);
  }
}

TEST(LevelRules, RaisedLayerDoesNotOverflow) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(TerrainLayerOf("testscene", 0x6C6, kMax - 5), kMax);
  // One past the last height with room for 5: it comes back unchanged, where clamping would give
  // kMax.
  EXPECT_EQ(TerrainLayerOf("testscene", 0x6C6, kMax - 4), kMax - 4);
  EXPECT_EQ(TerrainLayerOf("testscene", 0x6C6, kMax), kMax);
  // The lowest height has room above it, so it is raised as usual.
  EXPECT_EQ(TerrainLayerOf("testscene", 0x6C6, std::numeric_limits<int32_t>::min()),
            std::numeric_limits<int32_t>::min() + 5);
}

}  // namespace
}  // namespace qe
