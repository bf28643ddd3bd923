/*
 * Turns the viewer's yaw and pitch into world axes and builds everything else on them. Key
 * movement and panning shift the eye along those axes, while the view volumes rotate camera-space
 * plane normals the same way, so drawing and culling agree. The state lives in gShell.viewer; the
 * window's aspect must be current before the volumes are rebuilt.
 */
#include "app/viewer.h"

#include <algorithm>
#include <cmath>

#include "app/input.h"
#include "app/shell.h"
#include "app/window.h"
#include "math/trig_tables.h"
#include "platform/platform.h"
#include "render/camera_gl.h"

namespace qe {

namespace {

// A positive angle tips forward downward: (0, 1, 0) becomes (0, c, -s).
Vector3 PitchRotate(const Vector3& v, float s, float c) {
  return Vector3(v.x, c * v.y + s * v.z, -s * v.y + c * v.z);
}

// At 90 degrees s is 1 and c is 0, so forward (0, 1, 0) becomes (1, 0, 0), which is +x.
Vector3 YawRotate(const Vector3& v, float s, float c) {
  return Vector3(c * v.x + s * v.y, -s * v.x + c * v.y, v.z);
}

// Side normals such as (1, -th, 0) are longer than 1, so they are scaled to unit length before the
// plane is made.
Plane PlaneThroughEye(const Vector3& cameraNormal, const Vector3& eye, float yaw, float pitch) {
  return Plane::Through(Normalised(CameraToWorld(cameraNormal, yaw, pitch)), eye);
}

}  // namespace

void ResetViewer() {
  gShell.viewer = Viewer();
}

// Pitch must come first, while the camera's right is still the x axis; after the yaw it would tilt
// about world x and roll the view.
Vector3 CameraToWorld(const Vector3& v, float yaw, float pitch) {
  const Vector3 pitched = PitchRotate(v, TableSin(pitch), TableCos(pitch));
  return YawRotate(pitched, TableSin(yaw), TableCos(yaw));
}

Vector3 CameraToWorld(const Vector3& v) {
  return CameraToWorld(v, gShell.viewer.yaw, gShell.viewer.pitch);
}

CameraAxes CameraBasis(float yaw, float pitch) {
  CameraAxes axes;
  axes.forward = CameraToWorld(Vector3(0.0f, 1.0f, 0.0f), yaw, pitch);
  axes.up = CameraToWorld(Vector3(0.0f, 0.0f, 1.0f), yaw, pitch);
  axes.right = CameraToWorld(Vector3(1.0f, 0.0f, 0.0f), yaw, pitch);
  return axes;
}

CameraAxes CameraBasis() {
  return CameraBasis(gShell.viewer.yaw, gShell.viewer.pitch);
}

void BuildViewVolume(ViewVolume& volume, const Vector3& eye, float yaw, float pitch, float aspect,
                     float range) {
  const float tv = TableTan(kViewHalfAngle);
  const float th = HorizontalViewTangent(aspect, kViewHalfAngle);

  // The normals point out of the volume. For the top plane the camera-space test is z - tv * y:
  // with tv about 0.577, a point 10 ahead leaves the view once it is more than 5.77 up.
  volume.planes[0] = PlaneThroughEye(Vector3(1.0f, -th, 0.0f), eye, yaw, pitch);
  volume.planes[1] = PlaneThroughEye(Vector3(-1.0f, -th, 0.0f), eye, yaw, pitch);
  volume.planes[2] = PlaneThroughEye(Vector3(0.0f, -tv, 1.0f), eye, yaw, pitch);
  volume.planes[3] = PlaneThroughEye(Vector3(0.0f, -tv, -1.0f), eye, yaw, pitch);
  // Facing backward: drops what lies wholly behind the eye.
  volume.planes[4] = PlaneThroughEye(Vector3(0.0f, -1.0f, 0.0f), eye, yaw, pitch);
  volume.rangeCentre = eye;
  volume.rangeRadius = range;
}

void RebuildViewVolumes() {
  const Viewer& v = gShell.viewer;
  RenderContext& render = ShellRender();
  BuildViewVolume(ObjectViewVolume(render), v.position, v.yaw, v.pitch, gShell.window.aspect,
                  kObjectViewRange);
  BuildViewVolume(TerrainViewVolume(render), v.position, v.yaw, v.pitch, gShell.window.aspect,
                  kTerrainViewRange);
}

Vector3 LookAtUpHint(const Vector3& forward, const Vector3& cameraUp) {
  const float sideways = forward.x * forward.x + forward.y * forward.y;
  // This is a squared length, so the limit is a horizontal part of 0.0001. At the 89.9 degree
  // pitch limit that part is about 0.0017, so mouse look alone still gets the +z hint.
  if (sideways < 1e-8f) return cameraUp;
  return Vector3(0.0f, 0.0f, 1.0f);
}

void ApplyCameraView() {
  const CameraAxes axes = CameraBasis();
  MultLookAt(gShell.viewer.position, gShell.viewer.position + axes.forward,
             LookAtUpHint(axes.forward, axes.up));
  // Frozen volumes keep their planes and centre so culling can be watched
  // from outside.
  if (!gShell.options.freezeFrustum) RebuildViewVolumes();
}

void SetGroundHeightQuery(GroundHeightQuery query) {
  gShell.hooks.groundHeight = query;
}

GroundHeightQuery GetGroundHeightQuery() {
  return gShell.hooks.groundHeight;
}

void MoveViewer(Viewer& viewer, const std::array<uint8_t, 256>& keys, float frameTime,
                bool ctrlHeld, bool walking) {
  if (ctrlHeld) return;
  // A stalled frame (a load, a dialog) moves by at most a tenth of a
  // second's worth; a clock that went backwards moves nothing.
  float t = frameTime;
  // Written as a negated test so that a NaN frame time also becomes 0.
  if (!(t > 0.0f)) t = 0.0f;
  t = std::min(t, kMaxMoveTime);
  const float d = t * viewer.speed;
  const CameraAxes axes = CameraBasis(viewer.yaw, viewer.pitch);

  struct KeyStep {
    int key;
    const Vector3* axis;
    float amount;
  };
  const KeyStep steps[] = {
      {'W', &axes.forward, d},
      {'S', &axes.forward, -d},
      {'X', &axes.forward, -d},
      {'A', &axes.right, -kSideStepFactor * d},
      {'D', &axes.right, kSideStepFactor * d},
      {vk::Space, &axes.up, d},
      {'Q', &axes.up, d},
      {'Z', &axes.up, -d},
  };
  // Steps add up: W with S cancels out, S with X goes back twice as far, and W with D covers about
  // 1.17 times d.
  for (const KeyStep& step : steps)
    if (keys[step.key]) viewer.position += *step.axis * step.amount;

  // Runs after the key steps so the ground is sampled under the new position, and it overrides any
  // climb from Space, Q or Z. A non-finite height leaves the eye where the keys put it.
  if (walking && gShell.hooks.groundHeight) {
    const float ground = gShell.hooks.groundHeight(viewer.position.x, viewer.position.y);
    if (std::isfinite(ground)) viewer.position.z = ground + kWalkEyeHeight;
  }
}

void MoveByKeys(float frameTime) {
  MoveViewer(gShell.viewer, PolledKeyTable(), frameTime, Plat().IsKeyHeld(vk::Control),
             gShell.options.walking);
}

void MouseLook(int dx, int dy) {
  gShell.viewer.yaw += kLookDegreesPerPixel * static_cast<float>(dx);
  gShell.viewer.pitch += kLookDegreesPerPixel * static_cast<float>(dy);
  gShell.viewer.pitch = std::clamp(gShell.viewer.pitch, -kPitchLimit, kPitchLimit);
}

void Pan(int dx, int dy) {
  const CameraAxes axes = CameraBasis();
  const float step = gShell.viewer.speed * kPanPerPixel;
  // Dragging down moves the eye back: at speed 3.3 a dy of 10 gives 3.3 * 0.005 * 10, or 0.165
  // units.
  gShell.viewer.position -= axes.forward * (step * static_cast<float>(dy));
  gShell.viewer.position += axes.right * (step * static_cast<float>(dx));
}

void SetSpeed(float unitsPerSecond) {
  gShell.viewer.speed = unitsPerSecond;
}

// Pitch and speed carry over from before the move.
void PlaceViewer(const Vector3& position, float headingDegrees) {
  gShell.viewer.position = position;
  gShell.viewer.yaw = headingDegrees;
}

void SetViewerHeight(float z) {
  gShell.viewer.position.z = z;
}

}  // namespace qe
