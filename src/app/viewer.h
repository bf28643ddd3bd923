#pragma once
// The viewer: the one camera the level is seen and edited through. Its
// angles give the camera's forward, up and right vectors; each frame it sets
// the GL modelview and rebuilds the two culling volumes; the held keys move
// it every pass of the main loop, mouse look turns it and the middle-button
// pan slides it.
//
// World z is up. Yaw 0 looks along +y and increasing yaw turns toward +x
// (clockwise seen from above); positive pitch looks down. Angles are in
// degrees and go through the sine/cosine tables.
//
// Everything here except ApplyCameraView is plain arithmetic on the viewer
// and the shell's key table, so it runs in tests without GL.

#include <array>
#include <cstdint>

#include "math/vector3.h"
#include "render/view_volume.h"

namespace qe {

constexpr float kPitchLimit = 89.9f;          // mouse look keeps pitch within +-89.9
constexpr float kMaxMoveTime = 0.1f;          // movement clamps the frame time to this
constexpr float kWalkEyeHeight = 1.4f;        // eye above the ground when walking
constexpr float kLookDegreesPerPixel = 0.4f;  // mouse look
constexpr float kPanPerPixel = 0.005f;        // pan, times the speed
constexpr float kSideStepFactor = 0.6f;       // A and D move at 0.6 of the speed
constexpr float kViewHalfAngle = 30.0f;       // half the 60-degree field of view

struct Viewer {
  Vector3 position{9.0f, -3.0f, 5.0f};  // eye point
  float yaw = 0.0f;                     // degrees about world z, unbounded
  float pitch = 0.0f;                   // degrees, positive looks down
  float speed = 3.3f;                   // units per second (keys and pan)
  // Walking mode itself is the shell option `walking` (menu "Walking mode"):
  // MoveByKeys reads gShell.options.walking.
};

// The program's viewer is the shell's (gShell.viewer, app/shell.h).
// Start values again (tests).
void ResetViewer();

// The camera's world axes.
struct CameraAxes {
  Vector3 forward;
  Vector3 up;
  Vector3 right;
};

// Camera-space v turned by the pitch (about x) and then by the yaw (about z).
Vector3 CameraToWorld(const Vector3& v, float yaw, float pitch);
Vector3 CameraToWorld(const Vector3& v);  // with gShell.viewer's angles
CameraAxes CameraBasis(float yaw, float pitch);
CameraAxes CameraBasis();  // gShell.viewer's

// Rebuilds planes 0..4 and the range sphere of `volume` for an eye at
// `eye` with the given angles. `aspect` is width / height; the horizontal
// half-angle is taken as aspect x 30 degrees, but never narrower than the
// window shows (HorizontalViewTangent). The range radius is `range`.
void BuildViewVolume(ViewVolume& volume, const Vector3& eye, float yaw, float pitch, float aspect,
                     float range);

// Each frame after the projection: the modelview looks from the viewer
// along its forward vector (up hint +z), and unless Freeze Frustum is on
// both view volumes of the shell's render context (ObjectViewVolume range
// 750, TerrainViewVolume 1050)
// are rebuilt from the viewer and the window's aspect.
void ApplyCameraView();
// The volume part of ApplyCameraView alone (no GL).
void RebuildViewVolumes();
// The look-at's up hint for a forward vector: +z, or the camera's own up
// vector when forward is (nearly) vertical and +z would leave the look-at
// without a sideways direction.
Vector3 LookAtUpHint(const Vector3& forward, const Vector3& cameraUp);

// The ground height under a world point, installed by the terrain. Without
// one walking mode leaves the eye height alone.
using GroundHeightQuery = float (*)(float x, float y);
void SetGroundHeightQuery(GroundHeightQuery query);
GroundHeightQuery GetGroundHeightQuery();

// The per-pass movement step over a key table (index = virtual key, nonzero
// while held). Does nothing while `ctrlHeld`. The frame time is clamped to
// 0.1 s. W +forward, S and X -forward, A/D -/+right x 0.6, Space and Q +up,
// Z -up, in that order; then, when `walking`, the eye sits 1.4 above the
// ground height query's result.
void MoveViewer(Viewer& viewer, const std::array<uint8_t, 256>& keys, float frameTime,
                bool ctrlHeld, bool walking);
// The main loop's step: gShell.viewer, the polled key table (held keys and keys
// tapped since the previous step), Ctrl from the platform,
// gShell.options.walking.
void MoveByKeys(float frameTime);

// Mouse look: yaw += 0.4 dx, pitch += 0.4 dy clamped to [-89.9, 89.9].
// The caller re-centres the cursor.
void MouseLook(int dx, int dy);
// Shift-look: back along forward by speed x 0.005 x dy, right by
// speed x 0.005 x dx.
void Pan(int dx, int dy);
// Ctrl+1..Ctrl+6.
void SetSpeed(float unitsPerSecond);

// A "Player" record: the viewer moves there with yaw = heading.
void PlaceViewer(const Vector3& position, float headingDegrees);
// Level "it": only the eye height changes.
void SetViewerHeight(float z);

}  // namespace qe
