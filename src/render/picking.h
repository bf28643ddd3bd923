#pragma once
// Picking: the instances under a mouse click or inside a dragged rectangle.
//
// - PickPoint redraws the scene once in GL selection mode through a
//   one-pixel pick window and takes the nearest hit that carries the two
//   names the instance drawing pushes (the instance's pick name, then the
//   triangle's index in its mesh).
// - PickArea takes every displayed instance whose vertices all lie inside
//   the view volume of a screen rectangle (and within 750 units).
// - PickPointAlternate is the geometric substitute for drivers whose
//   selection mode fails: of the instances wholly inside the one-pixel cone
//   under the cursor, the nearest one in front of the viewer.
//
// The decisions (reading the selection buffer, the rectangle's volume, the
// alternate choice) are plain functions that run without GL. The camera
// and the scene pass belong to the shell, so they come in as a PickCamera
// and the PickPass callbacks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vector3.h"
#include "render/view_volume.h"

namespace qe {

struct Instance;

// Entries of PickPoint's selection buffer.
constexpr size_t kPickBufferEntries = 2048;
// The range of the rectangle pick's volume (that of the object volume).
constexpr float kPickRange = kObjectViewRange;

// The camera as the pick sees it: the eye, its world axes (CameraToWorld of
// the camera-space unit vectors x, y and z), the tangents of the vertical
// and horizontal half-angles of the view and the client size in pixels.
struct PickCamera {
  Vector3 eye;
  Vector3 right{1.0f, 0.0f, 0.0f};
  Vector3 forward{0.0f, 1.0f, 0.0f};
  Vector3 up{0.0f, 0.0f, 1.0f};
  float tanVertical = 0.57735f;    // tan 30
  float tanHorizontal = 0.57735f;  // tan(aspect x 30)
  int width = 0;
  int height = 0;

  // CameraToWorld of a camera-space vector.
  Vector3 ToWorld(const Vector3& v) const { return right * v.x + forward * v.y + up * v.z; }
};

// --- Selection buffer (no GL) ------------------------------------------------

// Reads the hit records GL left in `buffer` (`entries` entries): at most
// `hitCount` records, all that fit when the count is negative (overflow),
// never past the end. Of the records with exactly two names the one with
// the smallest minimum depth wins, a tie going to the later record. Copies
// up to maxNames of its names into `names`; a name that would lie past the
// end of the buffer is logged and stored as 0. False when no record has two
// names.
bool ChoosePickNames(const uint32_t* buffer, size_t entries, int hitCount, int maxNames,
                     uint32_t* names);

// --- Rectangle (no GL) ---------------------------------------------------------

// Normalised device coordinates of a client pixel position.
float PickNdcX(int x, int width);
float PickNdcY(int y, int height);

// The view volume of the screen rectangle with corners (x1, y1), (x2, y2)
// in any order: side planes through the eye along the rectangle's edges,
// the backward plane, and the 750 range sphere. For the whole client area
// this is the object view volume.
ViewVolume PickAreaVolume(const PickCamera& camera, int x1, int y1, int x2, int y2);

// Whether every vertex of the instance, placed (rotation, scale, position),
// is accepted by `volume`. An instance whose mesh has no vertices (or that
// has no mesh) has nothing outside and is inside.
bool InstanceInsideVolume(const Instance& instance, const ViewVolume& volume);

// PickArea: appends to `hits` every instance of `objects` whose drawClass
// shares a bit with `displayMask` and that lies wholly inside the
// rectangle's volume. No hits for a client area without size.
void PickArea(const PickCamera& camera, int x1, int y1, int x2, int y2,
              const std::vector<Instance*>& objects, uint32_t displayMask,
              std::vector<Instance*>& hits);

// --- Alternate point pick (no GL) ------------------------------------------------

// Of the candidates, the one nearest the eye (distance to its position less
// its sphere radius) that lies clearly in front (offset . forward > 0.5);
// null when none does.
Instance* ChooseAlternatePick(const std::vector<Instance*>& candidates, const Vector3& eye,
                              const Vector3& forward);
// PickArea of the pixel (x - 1, y - 1) .. (x, y), then the choice above:
// the instance chosen at (x, y), or null. (It hits no face; callers take
// face 0.)
Instance* PickPointAlternate(const PickCamera& camera, int x, int y,
                             const std::vector<Instance*>& objects, uint32_t displayMask);

// --- GL point pick ---------------------------------------------------------------------

// What PickPoint needs of the shell to redraw the scene for selection.
class PickPass {
 public:
  virtual ~PickPass() = default;
  // Multiplies the view's perspective onto the current projection matrix.
  virtual void Projection() = 0;
  // Multiplies the camera's view onto the current (identity) modelview.
  virtual void Camera() = 0;
  // The scene pass with the picking flag set.
  virtual void DrawScene() = 0;
};

// Redraws the scene in selection mode through a 1 x 1 pixel pick window at
// client position (x, y) (origin top-left) and returns the names of the
// nearest two-name hit (ChoosePickNames). Leaves GL in render mode with the
// normal projection and the camera's modelview. Needs a current context.
bool PickPoint(int x, int y, int maxNames, uint32_t* names, PickPass& pass);

}  // namespace qe
