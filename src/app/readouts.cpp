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

const Instance* ParentOf(const Instance* primary) {
  if (!primary || !primary->mesh) return nullptr;
  return primary->mesh->masterInstance;
}

}  // namespace

double FramesPerSecond(double average) {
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

void DrawLocationReadout(int height) {
  const Vector3& p = gShell.viewer.position;
  ReadoutAt(LocationPlace(height));
  DrawOverlayText(kLocationFormat, p.x, p.y, p.z);
  const Vector3 facing = CameraToWorld(Vector3(0.0f, 1.0f, 0.0f));
  ReadoutAt(FacingPlace(height));
  DrawOverlayText(kFacingFormat, facing.x, facing.y, facing.z);
}

void DrawFpsReadout(int width, int height) {
  gShell.fpsAverage = NextFpsAverage(gShell.fpsAverage, gShell.frameTime);
  ReadoutAt(FpsPlace(width, height));
  DrawOverlayText(kFpsFormat, FramesPerSecond(gShell.fpsAverage));
}

void DrawSelectionReadout() {
  const SelectionSummary selection = CurrentSelectionSummary();
  if (!selection.primary) return;
  ReadoutAt(SelectionPlace());
  if (selection.selectedCount >= 2)
    DrawOverlayText("%s", kSelectedMultiple);
  else
    DrawOverlayText(kSelectedFormat, selection.primary->name.c_str());
  // The raster position has moved past the first part: same line.
  if (const Instance* parent = ParentOf(selection.primary))
    DrawOverlayText(kParentFormat, parent->name.c_str());
}

}  // namespace qe
