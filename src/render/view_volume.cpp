#include "render/view_volume.h"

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

ViewVolume& ObjectViewVolume() {
  static ViewVolume volume = [] {
    ViewVolume v;
    v.rangeRadius = kObjectViewRange;
    return v;
  }();
  return volume;
}

ViewVolume& TerrainViewVolume() {
  static ViewVolume volume = [] {
    ViewVolume v;
    v.rangeRadius = kTerrainViewRange;
    return v;
  }();
  return volume;
}

}  // namespace qe
