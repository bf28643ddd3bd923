#include "render/view_volume.h"

#include <algorithm>
#include <cmath>

#include "math/trig_tables.h"
#include "render/render_context.h"

namespace qe {

bool ViewVolume::RangeAccepts(const Vector3& centre, float radius) const {
  // Compared squared: both sides are non-negative whenever the test can pass.
  const float reach = radius + rangeRadius;
  if (reach < 0.0f) return false;
  return LengthSquared(centre - rangeCentre) <= reach * reach;
}

bool ViewVolume::AcceptsSphere(const Vector3& centre, float radius) const {
  if (!RangeAccepts(centre, radius)) return false;
  for (const Plane& plane : planes)
    if (!plane.Accepts(centre, radius)) return false;
  return true;
}

bool ViewVolume::PlanesAcceptBox(const Vector3& lo, const Vector3& hi, float margin) const {
  for (const Plane& plane : planes) {
    const Vector3& n = plane.normal;
    // The corner with the lowest plane value: the one farthest against the
    // outward normal.
    const Vector3 inner(n.x > 0.0f ? lo.x : hi.x, n.y > 0.0f ? lo.y : hi.y,
                        n.z > 0.0f ? lo.z : hi.z);
    if (plane.Value(inner) > margin) return false;
  }
  return true;
}

float HorizontalViewTangent(float aspect, float verticalHalfAngle) {
  if (!(aspect > 0.0f)) aspect = 1.0f;  // zero, negative or NaN
  // No window is a million times wider than tall; the planes stay finite.
  aspect = std::min(aspect, 1e6f);
  const float widened = std::min(aspect * verticalHalfAngle, kMaxHorizontalHalfAngle);
  const float shown = aspect * TableTan(verticalHalfAngle);
  return std::max(TableTan(widened), shown);
}

ViewVolume& ObjectViewVolume(RenderContext& context) {
  return context.volumes.objects;
}
const ViewVolume& ObjectViewVolume(const RenderContext& context) {
  return context.volumes.objects;
}

ViewVolume& TerrainViewVolume(RenderContext& context) {
  return context.volumes.terrain;
}
const ViewVolume& TerrainViewVolume(const RenderContext& context) {
  return context.volumes.terrain;
}

}  // namespace qe
