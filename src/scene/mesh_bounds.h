#pragma once
// The placed-vertex walk behind an instance's bounds: every vertex of a
// mesh turned by a placement matrix, its squared distance from the origin
// and its world point taken into a box. It runs once per instance at every
// load and after every placement edit, so it is written for speed, yet it
// gives bit for bit what the plain loop gives:
//
//   for each vertex v, in order:
//     p = m * v.position;  r2 = std::max(r2, Dot(p, p));
//     w = p + offset;      lo = std::min(lo, w), hi = std::max(hi, w) per axis
//
// (the same float operations in the same order, with std::min / std::max
// semantics: a NaN component never enters the box, and of two equal values
// such as 0 and -0 the one already held stays).
//
// The vertex list interleaves normals and texture coordinates with the
// positions, so a walk over it reads 32 bytes per point; BoundsPoints keeps
// a copy of the positions alone, four points at a time axis by axis, which a
// load of thousands of instances over a few meshes reads from cache at 12
// bytes per point.

#include <cstddef>
#include <vector>

#include "math/matrix3.h"
#include "math/vector3.h"

namespace qe {

struct Mesh;
struct MeshVertex;

// The positions of a vertex list in groups of four points, each group the
// four x, then the four y, then the four z (one sequential stream for the
// walk), padded to whole groups by repeating the last point (a repeated
// point changes no bound). It records the list it was built from (address
// and size) so that a list reallocated or resized since is not walked
// through a stale copy; an in-place change of positions is not seen, so code
// that moves vertices must Build again (Mesh::Finish does).
class BoundsPoints {
 public:
  void Build(const std::vector<MeshVertex>& vertices);
  void Clear();
  // True when built from this list at its current address and size.
  bool Matches(const std::vector<MeshVertex>& vertices) const;

  size_t Count() const { return count_; }                // points of the list
  size_t Groups() const { return groups_.size() / 12; }  // groups of four points
  // Group g: 12 floats, x0 x1 x2 x3 y0 ... z3.
  const float* Group(size_t g) const { return groups_.data() + 12 * g; }

 private:
  std::vector<float> groups_;
  const MeshVertex* source_ = nullptr;
  size_t count_ = 0;
};

// Widens [lo, hi] by the `count` placed vertices as above and returns the
// largest squared length of m * position, starting from 0. `vertices` may
// be null when count is 0.
float WidenPlacedBounds(const Matrix3& m, const Vector3& offset, const MeshVertex* vertices,
                        size_t count, Vector3& lo, Vector3& hi);

// The same over the points of a mesh: through its BoundsPoints when they
// match its vertex list, else through the vertices.
float WidenPlacedBounds(const Matrix3& m, const Vector3& offset, const Mesh& mesh, Vector3& lo,
                        Vector3& hi);

}  // namespace qe
