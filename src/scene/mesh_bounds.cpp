#include "scene/mesh_bounds.h"

#include <algorithm>
#include <cmath>

#include "scene/mesh.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qe {

void BoundsPoints::Build(const std::vector<MeshVertex>& vertices) {
  count_ = vertices.size();
  source_ = vertices.data();
  const size_t groups = (count_ + 3) / 4;
  groups_.assign(12 * groups, 0.0f);
  for (size_t i = 0; i < 4 * groups; ++i) {
    const Vector3& p = vertices[std::min(i, count_ - 1)].position;
    float* g = groups_.data() + 12 * (i / 4) + i % 4;
    g[0] = p.x;
    g[4] = p.y;
    g[8] = p.z;
  }
}

void BoundsPoints::Clear() {
  std::vector<float>().swap(groups_);
  source_ = nullptr;
  count_ = 0;
}

bool BoundsPoints::Matches(const std::vector<MeshVertex>& vertices) const {
  return count_ != 0 && source_ == vertices.data() && count_ == vertices.size();
}

namespace {

void PrefetchGroups(const BoundsPoints& points) {
#if defined(__GNUC__)
  if (points.Groups() == 0) return;
  const char* bytes = reinterpret_cast<const char*>(points.Group(0));
  const size_t size = 12 * sizeof(float) * points.Groups();
  for (size_t b = 0; b < size; b += 64) __builtin_prefetch(bytes + b);
#else
  (void)points;
#endif
}

// The plain loop itself.
float WidenPlain(const Matrix3& m, const Vector3& offset, const MeshVertex* vertices, size_t count,
                 Vector3& lo, Vector3& hi) {
  float r2 = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const Vector3 p = m * vertices[i].position;
    r2 = std::max(r2, Dot(p, p));
    const Vector3 w = p + offset;
    lo.x = std::min(lo.x, w.x);
    lo.y = std::min(lo.y, w.y);
    lo.z = std::min(lo.z, w.z);
    hi.x = std::max(hi.x, w.x);
    hi.y = std::max(hi.y, w.y);
    hi.z = std::max(hi.z, w.z);
  }
  return r2;
}

#if defined(__SSE2__)

// Four points per step, one per lane, each lane doing the plain loop's
// operations in the plain loop's order: MINPS (a, b) is (a < b) ? a : b and
// MAXPS (a, b) is (a > b) ? a : b, which with the new value first are
// std::min / std::max (held, new). Each lane ends with the bound of its own
// points; the lanes are then merged. The merged value is the plain loop's,
// except which of several equal values is kept, which shows only for 0 and
// -0 (false when the lanes disagree there: the plain loop decides).
bool WidenPoints(const Matrix3& m, const Vector3& offset, const BoundsPoints& points, Vector3& lo,
                 Vector3& hi, float& r2Out) {
  const __m128 m0 = _mm_set1_ps(m.m[0]), m1 = _mm_set1_ps(m.m[1]), m2 = _mm_set1_ps(m.m[2]);
  const __m128 m3 = _mm_set1_ps(m.m[3]), m4 = _mm_set1_ps(m.m[4]), m5 = _mm_set1_ps(m.m[5]);
  const __m128 m6 = _mm_set1_ps(m.m[6]), m7 = _mm_set1_ps(m.m[7]), m8 = _mm_set1_ps(m.m[8]);
  const __m128 ox = _mm_set1_ps(offset.x), oy = _mm_set1_ps(offset.y), oz = _mm_set1_ps(offset.z);
  __m128 loX = _mm_set1_ps(lo.x), loY = _mm_set1_ps(lo.y), loZ = _mm_set1_ps(lo.z);
  __m128 hiX = _mm_set1_ps(hi.x), hiY = _mm_set1_ps(hi.y), hiZ = _mm_set1_ps(hi.z);
  __m128 r2 = _mm_setzero_ps();
  const size_t groups = points.Groups();
  // The copy of one mesh is a few kilobytes, seldom still in cache when the
  // next instance of that mesh comes: ask for all of it at once rather than
  // line after line as the walk reaches it.
  PrefetchGroups(points);
  for (size_t g = 0; g < groups; ++g) {
    const float* at = points.Group(g);
    const __m128 x = _mm_loadu_ps(at);
    const __m128 y = _mm_loadu_ps(at + 4);
    const __m128 z = _mm_loadu_ps(at + 8);
    // (m0 x + m1 y) + m2 z per row, as Matrix3::Apply adds.
    const __m128 px =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, x), _mm_mul_ps(m1, y)), _mm_mul_ps(m2, z));
    const __m128 py =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m3, x), _mm_mul_ps(m4, y)), _mm_mul_ps(m5, z));
    const __m128 pz =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m6, x), _mm_mul_ps(m7, y)), _mm_mul_ps(m8, z));
    // (x x + y y) + z z, as Dot adds.
    const __m128 d =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)), _mm_mul_ps(pz, pz));
    r2 = _mm_max_ps(d, r2);
    const __m128 wx = _mm_add_ps(px, ox);
    const __m128 wy = _mm_add_ps(py, oy);
    const __m128 wz = _mm_add_ps(pz, oz);
    loX = _mm_min_ps(wx, loX);
    loY = _mm_min_ps(wy, loY);
    loZ = _mm_min_ps(wz, loZ);
    hiX = _mm_max_ps(wx, hiX);
    hiY = _mm_max_ps(wy, hiY);
    hiZ = _mm_max_ps(wz, hiZ);
  }

  alignas(16) float lanes[7][4];
  _mm_store_ps(lanes[0], loX);
  _mm_store_ps(lanes[1], loY);
  _mm_store_ps(lanes[2], loZ);
  _mm_store_ps(lanes[3], hiX);
  _mm_store_ps(lanes[4], hiY);
  _mm_store_ps(lanes[5], hiZ);
  _mm_store_ps(lanes[6], r2);
  float out[7];
  for (int k = 0; k < 7; ++k) {
    float v = lanes[k][0];
    for (int lane = 1; lane < 4; ++lane)
      v = k < 3 ? std::min(v, lanes[k][lane]) : std::max(v, lanes[k][lane]);
    out[k] = v;
  }
  // A zero bound could be 0 in one lane and -0 in another; the plain loop
  // keeps the first zero it met, which the lanes cannot tell, so that case
  // (rare: it needs a point at exactly -0) is left to the plain loop. Lanes
  // that agree, which includes every lane holding the starting value, give
  // the plain loop's zero. Squared lengths are never -0.
  for (int k = 0; k < 6; ++k) {
    if (out[k] != 0.0f) continue;
    for (int lane = 0; lane < 4; ++lane) {
      if (lanes[k][lane] == 0.0f && std::signbit(lanes[k][lane]) != std::signbit(out[k]))
        return false;
    }
  }
  lo = Vector3(out[0], out[1], out[2]);
  hi = Vector3(out[3], out[4], out[5]);
  r2Out = out[6];
  return true;
}

#else

bool WidenPoints(const Matrix3&, const Vector3&, const BoundsPoints&, Vector3&, Vector3&, float&) {
  return false;
}

#endif

}  // namespace

float WidenPlacedBounds(const Matrix3& m, const Vector3& offset, const MeshVertex* vertices,
                        size_t count, Vector3& lo, Vector3& hi) {
  return WidenPlain(m, offset, vertices, count, lo, hi);
}

float WidenPlacedBounds(const Matrix3& m, const Vector3& offset, const Mesh& mesh, Vector3& lo,
                        Vector3& hi) {
  if (mesh.boundsPoints.Matches(mesh.vertices)) {
    float r2 = 0.0f;
    if (WidenPoints(m, offset, mesh.boundsPoints, lo, hi, r2)) return r2;
  }
  return WidenPlain(m, offset, mesh.vertices.data(), mesh.vertices.size(), lo, hi);
}

}  // namespace qe
