#include "terrain/footprints.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "base/log.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "terrain/height_field.h"

namespace qe {

namespace {

// The level and object whose sea surface has one face the game does not
// show; pressing it would dig a trench into the ground.
constexpr const char* kTrenchLevel = "be";
constexpr int32_t kTrenchIndex = 1141;
constexpr size_t kTrenchFace = 12;

bool Finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The grid sample a world point falls on: grid coordinates + 0.5 truncated
// towards zero. False when it is off the grid (or not a number).
bool GridCell(const TerrainMap& map, float x, float y, int& col, int& row) {
  const float gx = map.GridX(x) + 0.5f;
  const float gy = map.GridY(y) + 0.5f;
  // trunc(v) lies in [0, n) exactly when -1 < v < n.
  if (!(gx > -1.0f && gx < static_cast<float>(map.cols))) return false;
  if (!(gy > -1.0f && gy < static_cast<float>(map.rows))) return false;
  col = static_cast<int>(gx);
  row = static_cast<int>(gy);
  return true;
}

void Press(TerrainMap& map, int col, int row, float z) {
  float& s = map.At(col, row);
  if (z < std::fabs(s)) s = -z;
}

// The values u for which a + u * d lies in [lo, hi], intersected into
// [uLo, uHi]. False when none.
bool Slab(double a, double d, double lo, double hi, double& uLo, double& uHi) {
  if (d == 0.0) return a >= lo && a <= hi;
  double u0 = (lo - a) / d;
  double u1 = (hi - a) / d;
  if (u0 > u1) std::swap(u0, u1);
  uLo = std::max(uLo, u0);
  uHi = std::min(uHi, u1);
  return uLo <= uHi;
}

int64_t StepCount(double length) {
  const double steps = std::trunc(length * kStampDensity + 1.0);
  if (!(steps >= 1.0)) return 1;
  return static_cast<int64_t>(std::min(steps, static_cast<double>(kMaxStampSteps)));
}

// The triangle rasteriser. The parametric grid covers the whole triangle;
// only its rows and columns that can reach the grid (with a margin of a few
// samples, so rounding never loses one) are visited, which keeps a triangle
// far larger than the grid as cheap as one the grid's size. `work` counts
// down the points visited; false when it runs out.
bool Rasterise(TerrainMap& map, const Vector3& p0, const Vector3& p1, const Vector3& p2,
               int64_t& work) {
  const Vector3 e1 = p1 - p0;
  const Vector3 e2 = p2 - p0;
  const double e1x = e1.x, e1y = e1.y;
  const double e2x = e2.x, e2y = e2.y;
  const double l1xy = std::sqrt(e1x * e1x + e1y * e1y);
  const double l2xy = std::sqrt(e2x * e2x + e2y * e2y);
  // n: unit normal of e1 in the x-y plane. When e1 has no horizontal extent
  // any direction serves; the rows along e2 then cover the triangle alone.
  double nx = 0.0, ny = 0.0;
  double across = 1.0;  // |(e2.xy / |e2.xy|) . n|
  if (l1xy > 0.0) {
    nx = -e1y / l1xy;
    ny = e1x / l1xy;
    across = l2xy > 0.0 ? std::fabs((e2x * nx + e2y * ny) / l2xy) : 0.0;
  } else if (l2xy == 0.0) {
    across = 0.0;
  }
  const int64_t steps1 = StepCount(Length(e1));
  const int64_t steps2 = StepCount(Length(e2) * across);
  const float delta = 1.0f / static_cast<float>(steps2);
  const float invSteps1 = 1.0f / static_cast<float>(steps1);

  // The grid's world rectangle with a margin of two samples.
  const double mx = 2.0 * map.sizeX / map.cols + 1.0;
  const double my = 2.0 * map.sizeY / map.rows + 1.0;
  const double xlo = map.origin.x - mx, xhi = map.origin.x + map.sizeX + mx;
  const double ylo = map.origin.y - my, yhi = map.origin.y + map.sizeY + my;

  // Rows (values of s) whose line can meet the rectangle.
  double sLo = 0.0, sHi = 1.001;
  if (l1xy > 0.0) {
    // Along n a row sits at n.p0 + s (n.e2); the rectangle spans [rlo, rhi].
    const double cx[2] = {xlo, xhi}, cy[2] = {ylo, yhi};
    double rlo = 1e300, rhi = -1e300;
    for (double x : cx)
      for (double y : cy) {
        rlo = std::min(rlo, x * nx + y * ny);
        rhi = std::max(rhi, x * nx + y * ny);
      }
    if (!Slab(p0.x * nx + p0.y * ny, e2x * nx + e2y * ny, rlo, rhi, sLo, sHi)) return true;
  } else {
    if (!Slab(p0.x, e2x, xlo, xhi, sLo, sHi) || !Slab(p0.y, e2y, ylo, yhi, sLo, sHi)) return true;
  }
  const double rowsTotal = static_cast<double>(steps2);
  const int64_t kLo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(sLo * rowsTotal)) - 1);
  const int64_t kHi = std::min<int64_t>(static_cast<int64_t>(std::ceil(1.001 * rowsTotal)) + 1,
                                        static_cast<int64_t>(std::ceil(sHi * rowsTotal)) + 1);

  for (int64_t k = kLo; k <= kHi; ++k) {
    const float s = static_cast<float>(k) * delta;
    if (!(s <= 1.001f)) break;
    const float limit = (1.0f - s) * 1.001f;
    if (limit < 0.0f) continue;
    if (--work < 0) return false;
    const Vector3 q = p0 + s * e2;
    // Columns (values of t) whose point can lie in the rectangle.
    double tLo = 0.0, tHi = limit;
    if (!Slab(q.x, e1x, xlo, xhi, tLo, tHi) || !Slab(q.y, e1y, ylo, yhi, tLo, tHi)) continue;
    const double colsTotal = static_cast<double>(steps1);
    const int64_t mLo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(tLo * colsTotal)) - 1);
    const int64_t mHi = static_cast<int64_t>(std::ceil(tHi * colsTotal)) + 1;
    for (int64_t m = mLo; m <= mHi; ++m) {
      const float t = static_cast<float>(m) * invSteps1;
      if (!(t <= limit)) break;
      if (--work < 0) return false;
      const Vector3 p = q + t * e1;
      if (!(p.z > 0.0f)) continue;
      int col = 0, row = 0;
      if (GridCell(map, p.x, p.y, col, row)) Press(map, col, row, p.z);
    }
  }
  return true;
}

bool StampTriangle(TerrainMap& map, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                   int64_t& work) {
  if (!Finite(p0) || !Finite(p1) || !Finite(p2)) return false;
  if (!map.Allocated()) return true;
  return Rasterise(map, p0, p1, p2, work);
}

bool FaceUsable(const Mesh& mesh, const MeshFace& face) {
  if (face.material < 0 || static_cast<size_t>(face.material) >= mesh.materials.size())
    return false;
  if (mesh.materials[face.material].hidden) return false;
  for (uint32_t c : face.corner)
    if (c >= mesh.vertices.size()) return false;
  return true;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= s.size()) return false;
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsSeaObjectName(const std::string& name) {
  return StartsWithNoCase(name, "tocean") || StartsWithNoCase(name, "ocean");
}

void StampSample(TerrainMap& map, float x, float y, float z) {
  if (!(z > 0.0f) || !map.Allocated()) return;
  int col = 0, row = 0;
  if (GridCell(map, x, y, col, row)) Press(map, col, row, z);
}

bool StampTriangle(TerrainMap& map, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  int64_t work = kStampWorkPerInstance;
  return StampTriangle(map, p0, p1, p2, work);
}

bool StampInstance(const Instance& instance, TerrainMap& map, const std::string& levelName,
                   int64_t* buildWork) {
  const Mesh* mesh = instance.mesh;
  if (mesh == nullptr) return true;
  if (instance.noTerrainFit || instance.loadedHidden || mesh->HasOnlyHiddenMaterial()) return true;
  const Quaternion& r = instance.rotation;
  if (!Finite(instance.position) || !std::isfinite(instance.scale) || !std::isfinite(r.x) ||
      !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w))
    return false;

  // Point footprint: the lowest point under the position.
  StampSample(map, instance.position.x, instance.position.y, instance.boundsMin.z);

  const int64_t allowance = buildWork
                                ? std::min(kStampWorkPerInstance, std::max<int64_t>(*buildWork, 0))
                                : kStampWorkPerInstance;
  int64_t work = allowance;
  bool whole = true;
  const Matrix3 m = instance.PlacementMatrix();
  const Vector3& pos = instance.position;

  if (IsSeaObjectName(instance.name)) {
    const bool trench = levelName == kTrenchLevel && instance.index == kTrenchIndex;
    const Vector3 down(0.0f, 0.0f, kSeaDepth);
    for (size_t f = 0; f < mesh->faces.size() && whole; ++f) {
      const MeshFace& face = mesh->faces[f];
      if (!FaceUsable(*mesh, face)) continue;
      if (trench && f == kTrenchFace) continue;
      const Vector3 a = m * mesh->vertices[face.corner[0]].position + pos - down;
      const Vector3 b = m * mesh->vertices[face.corner[1]].position + pos - down;
      const Vector3 c = m * mesh->vertices[face.corner[2]].position + pos - down;
      // A damaged vertex loses its faces, not the rest of the surface.
      if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
      whole = StampTriangle(map, a, b, c, work);
    }
  } else if (instance.scale > kLargeObjectScale && !mesh->hasTransparency) {
    // A flat rectangle over the mesh's box, at the lowest world point of its
    // visible geometry.
    Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    float lowest = 1e30f;
    bool any = false;
    for (const MeshFace& face : mesh->faces) {
      if (!FaceUsable(*mesh, face)) continue;
      for (uint32_t c : face.corner) {
        const Vector3& v = mesh->vertices[c].position;
        lo = Vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        lowest = std::min(lowest, (m * v).z + pos.z);
        any = true;
      }
    }
    if (any) {
      Vector3 c1 = m * Vector3(lo.x, lo.y, lo.z) + pos;
      Vector3 c2 = m * Vector3(hi.x, lo.y, 0.0f) + pos;
      Vector3 c3 = m * Vector3(hi.x, hi.y, hi.z) + pos;
      Vector3 c4 = m * Vector3(lo.x, hi.y, 0.0f) + pos;
      c1.z = c2.z = c3.z = c4.z = lowest;
      whole = StampTriangle(map, c1, c2, c3, work) && StampTriangle(map, c1, c3, c4, work);
    }
  }

  if (buildWork) *buildWork -= allowance - std::max<int64_t>(work, 0);
  if (!whole)
    TraceMessage("\nterrain footprint of %s incomplete: damaged or too large geometry",
                 instance.name.c_str());
  return true;
}

}  // namespace qe
