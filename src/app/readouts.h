#pragma once
// The level read-outs drawn over the 3D view: location and facing, the
// frame rate, and the selection line. Black text on white boxes, placed
// from the client size (overlay coordinates, origin bottom-left); the
// offsets are logical pixels at the overlay scale.

#include <cstddef>
#include <string>

#include "render/overlay.h"  // OverlayPixels

namespace qe {

struct Instance;
struct RenderContext;

// The texts, as formats of the read-outs.
constexpr const char* kLocationFormat = "Location: %.1f, %.1f, %.1f";
constexpr const char* kFacingFormat = "Facing: %.1f, %.1f, %.1f";
constexpr const char* kFpsFormat = "%.0ffps";
constexpr const char* kSelectedFormat = "Selected: '%s'";
constexpr const char* kSelectedMultiple = "Selected: multiple";
constexpr const char* kParentFormat = "  Parent: '%s'";

// Where each read-out's raster position goes.
struct ReadoutPlace {
  int x = 0;
  int y = 0;
};
inline ReadoutPlace LocationPlace(const RenderContext& context, int height) {
  return {OverlayPixels(context, 10), height - OverlayPixels(context, 24)};
}
inline ReadoutPlace FacingPlace(const RenderContext& context, int height) {
  return {OverlayPixels(context, 10), height - OverlayPixels(context, 40)};
}
inline ReadoutPlace FpsPlace(const RenderContext& context, int width, int height) {
  return {width - OverlayPixels(context, 50), height - OverlayPixels(context, 20)};
}
inline ReadoutPlace SelectionPlace(const RenderContext& context) {
  return {OverlayPixels(context, 20), OverlayPixels(context, 30)};
}

// One step of the exponential frame-time average (the unclamped frame time).
inline double NextFpsAverage(double average, float frameTime) {
  return 0.9 * average + 0.1 * static_cast<double>(frameTime);
}
// The rate shown for an average frame time; 0 for an average that is not
// positive.
double FramesPerSecond(double average);

// What the selection line needs; filled by the editor. No primary: no line.
struct SelectionSummary {
  const Instance* primary = nullptr;
  size_t selectedCount = 0;
};
using SelectionSummarySource = SelectionSummary (*)();
void SetSelectionSummarySource(SelectionSummarySource source);
SelectionSummary CurrentSelectionSummary();

// The two parts of the selection line for tests and the console: the first
// is empty without a primary; the second is empty unless the primary's mesh
// records a main instance.
std::string SelectionText(const SelectionSummary& selection);
std::string ParentText(const SelectionSummary& selection);

// Drawing (overlay projection set). Location and facing of the viewer.
void DrawLocationReadout(const RenderContext& context, int height);
// Advances gShell.fpsAverage by the frame time and shows its rate.
void DrawFpsReadout(const RenderContext& context, int width, int height);
// The selection line, when there is a primary selected instance.
void DrawSelectionReadout(const RenderContext& context);

}  // namespace qe
