#include "render/view_volume.h"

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
