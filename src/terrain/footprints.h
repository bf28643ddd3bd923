#pragma once
// How one instance presses itself into the height grid while it is built:
// ordinary objects fix the sample under their position to their lowest
// point, sea objects press their whole surface (one unit below it) and large
// opaque objects a flat rectangle at their lowest point. A sample keeps the
// lowest height pressed into it, so the order of the objects does not matter.
//
// Heights are written as negative values (known samples, height_field.h);
// nothing at or below z 0 is pressed in.

#include <cstdint>
#include <string>

#include "math/vector3.h"

namespace qe {

struct Instance;
struct TerrainMap;

// Objects scaled beyond this (and not transparent) press a rectangle.
constexpr float kLargeObjectScale = 1.5f;
// Sea surfaces are pressed this far below their geometry.
constexpr float kSeaDepth = 1.0f;
// Parametric samples per world unit along each triangle edge.
constexpr float kStampDensity = 1.5f;
// Parametric points (and rows of them) the triangle footprints of one
// instance, and of one whole build, may visit. A footprint that covers the
// whole program grid visits about 10 million; only damaged geometry (huge or
// needle-like triangles) reaches these, and is then cut short.
constexpr int64_t kStampWorkPerInstance = int64_t{1} << 25;
constexpr int64_t kStampWorkPerBuild = int64_t{1} << 27;
// Most parametric steps along one triangle edge. Only triangles with edges
// of several hundred thousand units reach it; it keeps a damaged scale from
// turning one triangle into an endless loop.
constexpr int kMaxStampSteps = 1 << 20;

// Presses one point: with z > 0 and (x, y) on a grid sample (grid
// coordinates + 0.5, truncated towards zero), the sample becomes -z unless it
// already holds a height at or below z.
void StampSample(TerrainMap& map, float x, float y, float z);

// Presses a world-space triangle, sampled about 1.5 times per world unit
// along its edges (at least 3 samples per grid step). Triangles with points
// that are not finite are left out (false); degenerate ones press what they
// cover.
bool StampTriangle(TerrainMap& map, const Vector3& p0, const Vector3& p1, const Vector3& p2);

// The footprint of one instance (the caller has checked that its position
// lies within the terrain extent). `levelName` is the loaded level's name.
// Instances without a mesh, left out of terrain fitting, loaded although
// hidden, with only hidden geometry, or with a placement that is not finite
// press nothing; the last case returns false (the rest true). The triangles
// spend at most kStampWorkPerInstance, and at most what `buildWork` has left
// when it is given (it is reduced by what they spent); a footprint cut short
// writes a trace line.
bool StampInstance(const Instance& instance, TerrainMap& map, const std::string& levelName,
                   int64_t* buildWork = nullptr);

// The name begins with "tocean" or "ocean", in any case.
bool IsSeaObjectName(const std::string& name);

}  // namespace qe
