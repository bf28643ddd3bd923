/*
 * Finds the instances under a click or in a dragged rectangle, by two independent routes. The GL
 * route redraws the scene in selection mode, then scans the hit records for the nearest one with
 * two names. The geometric route turns pixel corners into device coordinates and those into planes
 * through the eye, then tests placed vertices against them. The alternate point pick feeds that
 * route a one-pixel rectangle and ranks what it returns by distance. Nothing is kept here between
 * calls, though the GL route changes the context's matrices and matrix mode.
 */
#include "render/picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "render/scene_pass.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

namespace {

// Record layout: name count, minimum depth, maximum depth, then the names.
constexpr size_t kRecordHeader = 3;

// Takes a camera-space normal of any length. The normals built below, such as (-1, nxmin * th, 0),
// are not unit length, so they are normalised to make plane distances come out in world units.
Plane PlaneThroughEye(const PickCamera& camera, const Vector3& cameraNormal) {
  return Plane::Through(Normalised(camera.ToWorld(cameraNormal)), camera.eye);
}

}  // namespace

// --- Selection buffer ------------------------------------------------------------

bool ChoosePickNames(const uint32_t* buffer, size_t entries, int hitCount, int maxNames,
                     uint32_t* names) {
  if (!buffer || hitCount == 0) return false;
  // An overflowed buffer holds as many records as fitted: read them all.
  const size_t records =
      hitCount < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(hitCount);

  uint32_t bestDepth = std::numeric_limits<uint32_t>::max();
  // The end offset can stand for "none" because a record is considered only when its three header
  // entries fit before it.
  size_t best = entries;  // none
  size_t offset = 0;
  for (size_t r = 0; r < records; ++r) {
    // The first test keeps the unsigned subtraction from wrapping. In the overflow case this check
    // ends the scan, since each step advances by at least three entries.
    if (offset > entries || entries - offset < kRecordHeader) break;
    const uint32_t count = buffer[offset];
    // With <= against the largest depth, even a record at that depth can win. The choice comes
    // before the length check below, so a record whose names are cut off by the buffer's end can
    // be chosen too.
    if (count == 2 && buffer[offset + 1] <= bestDepth) {
      bestDepth = buffer[offset + 1];
      best = offset;
    }
    // Name counts come from the driver; a count that runs past the buffer
    // simply ends the scan.
    const size_t step = kRecordHeader + static_cast<size_t>(count);
    if (step > entries - offset) break;
    offset += step;
  }
  if (best == entries) return false;

  const uint32_t count = buffer[best];
  // The winner has two names, so at most two are written. A negative maxNames copies none, yet the
  // result is still true.
  const size_t wanted = maxNames < 0 ? 0 : std::min<size_t>(static_cast<size_t>(maxNames), count);
  for (size_t i = 0; i < wanted; ++i) {
    const size_t at = best + kRecordHeader + i;
    // With 4 entries and the winner at offset 0, the names belong at 3 and 4: the first is copied,
    // the second stored as 0.
    if (at >= entries) {
      const uint32_t first = best + kRecordHeader < entries ? buffer[best + kRecordHeader] : 0;
      LogMessage("\nERROR: Bad pick offset: %d, from pickbuffer %d %d %d", static_cast<int>(at),
                 static_cast<int>(count), static_cast<int>(buffer[best + 1]),
                 static_cast<int>(first));
      names[i] = 0;
    } else {
      names[i] = buffer[at];
    }
  }
  return true;
}

// --- Rectangle -------------------------------------------------------------------

float PickNdcX(int x, int width) {
  return 2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f;
}

// Client y grows downwards and device y upwards, hence height - y: for a height of 600, y = 150
// gives 0.5.
float PickNdcY(int y, int height) {
  return 2.0f * static_cast<float>(height - y) / static_cast<float>(height) - 1.0f;
}

ViewVolume PickAreaVolume(const PickCamera& camera, int x1, int y1, int x2, int y2) {
  const float ax = PickNdcX(x1, camera.width), bx = PickNdcX(x2, camera.width);
  const float ay = PickNdcY(y1, camera.height), by = PickNdcY(y2, camera.height);
  const float nxmin = std::min(ax, bx), nxmax = std::max(ax, bx);
  const float nymin = std::min(ay, by), nymax = std::max(ay, by);
  const float th = camera.tanHorizontal, tv = camera.tanVertical;

  ViewVolume volume;
  // The side normals point out of the volume. Camera space has x right, y forward and z up, so a
  // point on the left edge has x = nxmin * th * y, and one further left lands on the positive
  // side.
  volume.planes[0] = PlaneThroughEye(camera, Vector3(-1.0f, nxmin * th, 0.0f));
  volume.planes[1] = PlaneThroughEye(camera, Vector3(1.0f, -nxmax * th, 0.0f));
  volume.planes[2] = PlaneThroughEye(camera, Vector3(0.0f, nymin * tv, -1.0f));
  volume.planes[3] = PlaneThroughEye(camera, Vector3(0.0f, -nymax * tv, 1.0f));
  // A rectangle without area reduces the side planes to a line that also runs behind the eye; this
  // plane keeps the half in front.
  volume.planes[4] = PlaneThroughEye(camera, Vector3(0.0f, -1.0f, 0.0f));
  volume.rangeCentre = camera.eye;
  volume.rangeRadius = kPickRange;
  return volume;
}

bool InstanceInsideVolume(const Instance& instance, const ViewVolume& volume) {
  if (!instance.mesh) return true;
  const Matrix3 m = instance.PlacementMatrix();
  for (const MeshVertex& v : instance.mesh->vertices) {
    if (!volume.AcceptsSphere(m * v.position + instance.position, 0.0f)) return false;
  }
  return true;
}

void PickArea(const PickCamera& camera, int x1, int y1, int x2, int y2,
              const std::vector<Instance*>& objects, uint32_t displayMask,
              std::vector<Instance*>& hits) {
  // Both sizes are divisors in the device coordinates.
  if (camera.width <= 0 || camera.height <= 0) return;
  const ViewVolume volume = PickAreaVolume(camera, x1, y1, x2, y2);
  for (Instance* instance : objects) {
    if (!instance || !ShownByMask(instance->drawClass, displayMask)) continue;
    if (InstanceInsideVolume(*instance, volume)) hits.push_back(instance);
  }
}

// --- Alternate point pick ------------------------------------------------------------

Instance* ChooseAlternatePick(const std::vector<Instance*>& candidates, const Vector3& eye,
                              const Vector3& forward) {
  Instance* choice = nullptr;
  float bestDistance = 1e10f;
  for (Instance* instance : candidates) {
    if (!instance) continue;
    const Vector3 v = instance->position - eye;
    // Distance to the near side of the bounding sphere, negative when the eye is inside it. A
    // centre 52 away with radius 15 gives 37 and beats one 50 away with radius 10, which gives 40.
    // On a tie the earlier candidate stays.
    const float e = std::sqrt(LengthSquared(v)) - instance->sphereRadius;
    if (e < bestDistance && Dot(v, forward) > 0.5f) {
      choice = instance;
      bestDistance = e;
    }
  }
  return choice;
}

Instance* PickPointAlternate(const PickCamera& camera, int x, int y,
                             const std::vector<Instance*>& objects, uint32_t displayMask) {
  std::vector<Instance*> candidates;
  PickArea(camera, x - 1, y - 1, x, y, objects, displayMask, candidates);
  return ChooseAlternatePick(candidates, camera.eye, camera.forward);
}

// --- GL point pick ---------------------------------------------------------------------

bool PickPoint(int x, int y, int maxNames, uint32_t* names, PickPass& pass) {
  // Zeroed, so entries GL did not write read as empty records.
  std::vector<GLuint> buffer(kPickBufferEntries, 0u);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // GL requires the buffer to be set before selection mode is entered, and ignores name stack
  // calls outside that mode.
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  glInitNames();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The pick matrix must be on the stack before the perspective is multiplied on, so that it
  // enlarges the already projected pixel. GL window y starts at the bottom, hence the flip.
  gluPickMatrix(static_cast<GLdouble>(x), static_cast<GLdouble>(viewport[3] - y), 1.0, 1.0,
                viewport);
  pass.Projection();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  pass.Camera();

  glInitNames();
  pass.DrawScene();

  // Leaving selection mode writes any pending hit record and returns the record count, negative on
  // overflow, so the buffer is read only after this.
  const GLint hits = glRenderMode(GL_RENDER);

  // The next frame rebuilds both matrices, but anything drawn before it
  // (a test reading the view, a second pick) sees the normal projection.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  pass.Projection();
  glMatrixMode(GL_MODELVIEW);

  return ChoosePickNames(buffer.data(), buffer.size(), static_cast<int>(hits), maxNames, names);
}

}  // namespace qe
