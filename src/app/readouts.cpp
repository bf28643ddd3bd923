/*
 * Formats the level read-outs and draws them as overlay text. Each drawer takes a place computed
 * from the client size, fixes the raster position and colours through ReadoutAt, then prints. The
 * selection comes through a function pointer kept in the shell's hooks, and the smoothed frame
 * time lives in gShell.fpsAverage.
 */
#include "app/readouts.h"

#include "app/shell.h"
#include "app/viewer.h"
#include "base/log.h"
#include "render/overlay.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

namespace {

// Black fixes the raster (glyph) colour, white is then the box colour.
void ReadoutAt(const ReadoutPlace& place) {
  SetColour(0.0f, 0.0f, 0.0f);
  SetRasterPos(place.x, place.y);
  SetColour(1.0f, 1.0f, 1.0f);
}

// Null when there is no primary, the primary has no mesh, or the mesh records no main instance, so
// callers need a single test.
const Instance* ParentOf(const Instance* primary) {
  if (!primary || !primary->mesh) return nullptr;
  return primary->mesh->masterInstance;
}

}  // namespace

double FramesPerSecond(double average) {
  // An average of 0.02 seconds gives 50; the test avoids dividing by zero.
  return average > 0.0 ? 1.0 / average : 0.0;
}

void SetSelectionSummarySource(SelectionSummarySource source) {
  gShell.hooks.selectionSummary = source;
}

SelectionSummary CurrentSelectionSummary() {
  return gShell.hooks.selectionSummary ? gShell.hooks.selectionSummary() : SelectionSummary();
}

std::string SelectionText(const SelectionSummary& selection) {
  if (!selection.primary) return {};
  if (selection.selectedCount >= 2) return kSelectedMultiple;
  return FormatText(kSelectedFormat, selection.primary->name.c_str());
}

std::string ParentText(const SelectionSummary& selection) {
  const Instance* parent = ParentOf(selection.primary);
  if (!parent) return {};
  return FormatText(kParentFormat, parent->name.c_str());
}

void DrawLocationReadout(const RenderContext& context, int height) {
  const Vector3& p = gShell.viewer.position;
  ReadoutAt(LocationPlace(context, height));
  DrawOverlayText(context, kLocationFormat, p.x, p.y, p.z);
  // The camera looks along its local +y axis, so turning that unit vector into world space gives
  // the facing direction.
  const Vector3 facing = CameraToWorld(Vector3(0.0f, 1.0f, 0.0f));
  ReadoutAt(FacingPlace(context, height));
  DrawOverlayText(context, kFacingFormat, facing.x, facing.y, facing.z);
}

void DrawFpsReadout(const RenderContext& context, int width, int height) {
  // Each call counts the frame time once, so drawing this twice in a frame would weight that frame
  // double. From an average of 0.02, a frame of 0.12 gives 0.03.
  gShell.fpsAverage = NextFpsAverage(gShell.fpsAverage, gShell.frameTime);
  ReadoutAt(FpsPlace(context, width, height));
  DrawOverlayText(context, kFpsFormat, FramesPerSecond(gShell.fpsAverage));
}

void DrawSelectionReadout(const RenderContext& context) {
  const SelectionSummary selection = CurrentSelectionSummary();
  if (!selection.primary) return;
  ReadoutAt(SelectionPlace(context));
  if (selection.selectedCount >= 2)
    DrawOverlayText(context, "%s", kSelectedMultiple);
  else
    DrawOverlayText(context, kSelectedFormat, selection.primary->name.c_str());
  // The raster position has moved past the first part: same line.
  if (const Instance* parent = ParentOf(selection.primary))
    DrawOverlayText(context, kParentFormat, parent->name.c_str());
}

}  // namespace qe
