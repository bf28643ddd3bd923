#pragma once
// A culling volume: five planes (left, right, top, bottom of the 60-degree
// view cone and one through the eye facing backward) and a range sphere
// around the eye. The camera rebuilds two of them every frame (the object
// volume with range 750, the terrain volume with range 1050); the scene pass,
// the terrain quadtree and the rectangle pick test bounding spheres against
// them. Plain data and arithmetic: no GL.

#include "math/vector3.h"

namespace qe {

struct RenderContext;

// Plane value n.p + d; the normal points out of the volume.
struct Plane {
  Vector3 normal;
  float d = 0.0f;

  float Value(const Vector3& p) const { return Dot(normal, p) + d; }
  // A sphere is accepted unless it lies wholly on the outer side.
  bool Accepts(const Vector3& centre, float radius) const { return Value(centre) <= radius; }
  // The plane with unit normal `n` through `point` (d = -n.point).
  static Plane Through(const Vector3& n, const Vector3& point) {
    Plane p;
    p.normal = n;
    p.d = -Dot(n, point);
    return p;
  }
};

constexpr int kViewVolumePlanes = 5;
constexpr float kObjectViewRange = 750.0f;
constexpr float kTerrainViewRange = 1050.0f;

struct ViewVolume {
  Plane planes[kViewVolumePlanes];
  Vector3 rangeCentre;
  float rangeRadius = 0.0f;

  // The range accepts a sphere when its centre is at most r + rangeRadius
  // from the range centre.
  bool RangeAccepts(const Vector3& centre, float radius) const;
  // Range first, then the five planes in order, stopping at the first
  // refusal.
  bool AcceptsSphere(const Vector3& centre, float radius) const;
  // The five planes only (no range): false when the axis-aligned box from
  // `lo` to `hi` lies wholly farther than `margin` on the outer side of one
  // of them. A plane refuses a box by its corner deepest inside.
  bool PlanesAcceptBox(const Vector3& lo, const Vector3& hi, float margin) const;
};

// Horizontal half-angle limit of the view volume's side planes: beyond 90
// degrees the tangent changes sign and the planes would face inward.
constexpr float kMaxHorizontalHalfAngle = 89.0f;

// The tangent of the view volume's horizontal half-angle for a window of
// `aspect` (width / height) and a vertical half-angle of `verticalHalfAngle`
// degrees. The volume widens the angle by the aspect (aspect x the vertical
// half-angle, at most kMaxHorizontalHalfAngle), and never below what the
// window shows: the perspective's own side planes have the tangent aspect x
// tan(vertical half-angle), which the widened angle falls short of in tall
// windows (aspect below 1) and in windows so wide that the limit cuts in.
// A zero, negative or NaN aspect counts as 1.
float HorizontalViewTangent(float aspect, float verticalHalfAngle);

// The two volumes a render context culls against, rebuilt from the camera
// each frame. Until the camera first sets them their planes are zero
// (accepting every sphere) and their ranges (750 and 1050) lie around the
// origin.
struct ViewVolumes {
  ViewVolume objects = RangeOnly(kObjectViewRange);
  ViewVolume terrain = RangeOnly(kTerrainViewRange);

  static ViewVolume RangeOnly(float range) {
    ViewVolume v;
    v.rangeRadius = range;
    return v;
  }
};
ViewVolume& ObjectViewVolume(RenderContext& context);
const ViewVolume& ObjectViewVolume(const RenderContext& context);
ViewVolume& TerrainViewVolume(RenderContext& context);
const ViewVolume& TerrainViewVolume(const RenderContext& context);

}  // namespace qe
