#pragma once
// The ground as a height grid. The level files carry no ground surface, so it
// is rebuilt from the objects that stand on it: each object fixes the height
// at and under itself (footprints.h), and the open samples in between are
// filled by a multi-resolution interpolation followed by smoothing.
//
// The open level's grid (LevelTerrain::Map() in terrain.h) is 1024 x 1024
// samples over a 2048 x 2048 square of the world centred on the viewer, one
// sample every two world units. Grids of other sizes work the same way (tests use small
// ones).
//
// While a grid is being built the sign of a sample is its state: a negative
// value -h is a known height h, fixed by an object and never changed by the
// interpolation; a value >= 0 is open. At the end of a build every sample is
// positive again.
//
// No GL here: the quadtree that draws the ground reads these heights.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

class InstanceList;

// The program's grid.
constexpr int kTerrainCols = 1024;
constexpr int kTerrainRows = 1024;
constexpr float kTerrainSizeX = 2048.0f;
constexpr float kTerrainSizeY = 2048.0f;
// Largest grid side Configure accepts (a bad size must not allocate absurdly).
constexpr int kTerrainMaxSide = 8192;

// Start value of the samples before a build (open, far above any object).
constexpr float kOpenSample = 1e10f;
// Height of the ground outside the terrain extent.
constexpr float kOutsideHeight = 0.001f;
// The grid follows the viewer once it is farther than this fraction of the
// grid's smaller side from the grid centre.
constexpr float kRecentreFraction = 0.3f;
// Relaxation passes per pyramid level.
constexpr int kSmoothingPasses = 8;

// Where the open samples of one level of a fill lie: per row, the runs of
// open samples, and whether the last column is open. The known samples
// never change during a fill, so the copies between the levels and the
// relaxation passes walk these runs instead of testing every sample.
struct OpenRuns {
  std::vector<int32_t> bounds;     // [x0, x1) pairs, row after row
  std::vector<uint32_t> rowStart;  // rows + 1 offsets into bounds (in pairs)
  std::vector<uint8_t> lastOpen;   // per row: the last column is open
};

struct TerrainMap {
  float sizeX = kTerrainSizeX;  // world extent covered by the grid
  float sizeY = kTerrainSizeY;
  float heightScale = 1.0f;  // applied to the heights by the terrain mesh
  float invSizeX = 1.0f / kTerrainSizeX;
  float invSizeY = 1.0f / kTerrainSizeY;
  int cols = kTerrainCols;
  int rows = kTerrainRows;
  // cols x rows heights, row-major (row = y index); empty until Configure.
  std::vector<float> heights;
  // World position of sample (0, 0); z is always 0.
  Vector3 origin{-kTerrainSizeX / 2, -kTerrainSizeY / 2, 0.0f};
  // Reduced grids of the interpolation, one per level below the full grid,
  // kept between builds so a rebuild allocates nothing.
  std::vector<std::vector<float>> scratch;
  // The open runs of the full grid and of each reduced grid, kept for the
  // same reason.
  std::vector<OpenRuns> runs;

  // Sets the constants, centres the grid on the world origin and allocates
  // the heights (all kOutsideHeight, a flat ground). Sides below 3 or above
  // kTerrainMaxSide and sizes that are not finite and positive are refused
  // (false, the map is left as it was). Re-configuring to the same size
  // keeps the heights and the origin.
  bool Configure(int newCols = kTerrainCols, int newRows = kTerrainRows,
                 float newSizeX = kTerrainSizeX, float newSizeY = kTerrainSizeY);
  // Heights are allocated and match cols x rows.
  bool Allocated() const;

  // Sample access; callers keep i in [0, cols) and j in [0, rows).
  float At(int i, int j) const { return heights[static_cast<size_t>(j) * cols + i]; }
  float& At(int i, int j) { return heights[static_cast<size_t>(j) * cols + i]; }

  // World to grid coordinates (not limited to the grid).
  float GridX(float x) const { return (x - origin.x) * cols * invSizeX; }
  float GridY(float y) const { return (y - origin.y) * rows * invSizeY; }

  // The grid centre: origin + half the size.
  Vector3 Centre() const;
  // origin = (trunc(p.x) - sizeX/2, trunc(p.y) - sizeY/2, 0). A point that is
  // not finite leaves the origin alone (false).
  bool Recentre(const Vector3& p);
  // The viewer is farther (horizontally) from the grid centre than
  // kRecentreFraction x the smaller size. False for a position that is not
  // finite.
  bool FarFromCentre(const Vector3& viewer) const;

  // Bilinear ground height at a world position. Positions beyond the grid
  // read its border; a coordinate that is not a number reads sample 0 of
  // that axis. 0 without heights.
  float HeightAt(float x, float y) const;
  // The sample at the grid coordinates truncated towards zero, each limited
  // to the grid (the quadtree's coarse height look-up). 0 without heights.
  float SampleAtWorld(float x, float y) const;
  // Unit normal at a grid sample by central differences; i and j are
  // limited to [1, cols - 2] and [1, rows - 2]. Straight up without heights.
  Vector3 NormalAt(int i, int j) const;
  // NormalAt of the sample under a world position (grid coordinates
  // truncated towards zero).
  Vector3 NormalAtWorld(float x, float y) const;
};

// What a build reads from the level.
struct TerrainSource {
  const InstanceList* instances = nullptr;  // pressed in, in list order
  // The box of the base terrain objects; min above max when empty.
  Vector3 extentMin{1e20f, 1e20f, 1e20f};
  Vector3 extentMax{-1e20f, -1e20f, -1e20f};
  std::string levelName;  // the loaded level's name (one footprint rule uses it)
};

// Rebuilds every height around the current origin: all samples open, the
// instances inside the extent press their footprints in, the samples
// outside the extent become kOutsideHeight, the open samples are filled and
// every sample is made positive. Shows the progress as status hints and
// writes its steps to the trace output. Does nothing without heights.
void BuildHeights(TerrainMap& map, const TerrainSource& source);

// Fills the open (non-negative) samples of a w x h level from its known
// (negative) ones, using and growing `scratch` from entry `depth` down.
// Known samples are never changed. Levels below 4 samples on a side are
// left alone. The caller guarantees level.size() >= w * h. The scratch
// levels that were filled hold absolute values afterwards.
void FillOpenSamples(std::vector<float>& level, int w, int h, int depth,
                     std::vector<std::vector<float>>& scratch);
// The same with the caller's run storage (one entry per level, grown as
// needed, entry `depth` for this level); with `keepSigns` false the known
// samples are left as their absolute values (what a build ends with anyway),
// so every sample of a filled level is then >= 0.
void FillOpenSamples(std::vector<float>& level, int w, int h, int depth,
                     std::vector<std::vector<float>>& scratch, std::vector<OpenRuns>& runs,
                     bool keepSigns);

}  // namespace qe
