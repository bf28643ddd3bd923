#pragma once
// Text and boxes drawn over the 3D view in window pixels: the overlay
// projection, the boxed read-out text, the help text with newlines and tab
// stops, the translucent help box and the rubber band.
//
// Coordinates are device pixels of the view. Sizes meant for the eye (the
// fonts, the margins and places of text and boxes) are given in logical
// pixels and multiplied by the overlay scale, the view's device pixel
// ratio, so that on a high-DPI screen the overlay keeps its size next to the
// menus. The scale, the font and the glyph lists belong to the GL context:
// they are the `overlay` part of the RenderContext the routines are handed.

#include <string>
#include <vector>

#include "base/log.h"           // QE_PRINTF
#include "platform/platform.h"  // FontSpec

namespace qe {

struct RenderContext;

// Line height and tab width of the help text, in logical pixels.
constexpr int kHelpLineHeight = 18;
constexpr int kHelpTabWidth = 100;

// Device pixels per logical pixel for the overlay (1 until set; values
// below 1/16 or above 16 are taken as 1). The overlay font lists must be
// built from OverlayFontSpec(context) after a change.
void SetOverlayScale(RenderContext& context, double scale);
double OverlayScale(const RenderContext& context);
// `logical` pixels at the overlay scale, rounded to whole device pixels.
int OverlayPixels(const RenderContext& context, int logical);

// The overlay font lists (first of 96 for characters 32..127) used by the
// text routines; set by the window once the lists exist, 0 for none.
void SetOverlayFontBase(RenderContext& context, unsigned base);
unsigned OverlayFontBase(const RenderContext& context);

// The overlay font: "Arial", 14 logical pixels (character height) at the
// overlay scale, weight 500, antialiased. Its lists are built by the window;
// text is measured with it.
const FontSpec& OverlayFontSpec(const RenderContext& context);
// The overlay font at `scale`.
FontSpec OverlayFontAt(double scale);

// What the overlay keeps for its context (RenderContext::overlay).
struct OverlayBook {
  unsigned fontBase = 0;
  double scale = 1.0;
  FontSpec font = OverlayFontAt(1.0);
};

// Orthographic projection x 0..width, y 0..height (origin bottom-left),
// depth -1..1, identity modelview.
void SetOverlayProjection(int width, int height);

// Sets the colour and the raster position (which takes the current colour
// as glyph colour).
void SetColour(float r, float g, float b, float a = 1.0f);
void SetRasterPos(int x, int y);

// Boxed text at the raster position: the box (x-4, y-4)..(x+cx+3, y+cy-1) in
// the current colour (margins at the overlay scale, cx and cy measured in the
// overlay font), then the glyphs in the raster colour. Cut at 4095.
void DrawOverlayText(const RenderContext& context, const char* format, ...) QE_PRINTF(2, 3);
// Text without a box, newline 18 pixels down to the start x, tabs to the next
// 100-pixel stop from the start x (both at the overlay scale).
void DrawHelpText(const RenderContext& context, const char* format, ...) QE_PRINTF(2, 3);

// The x a tab moves to from `currentX` on a line starting at `startX`, with
// stops every `tabWidth` pixels.
int NextTabStop(int startX, int currentX, int tabWidth = kHelpTabWidth);

// Where each glyph of a help text goes when glyph `c` advances the pen by
// advance(c) pixels: the layout DrawHelpText follows (with the line height
// and tab width at the overlay scale).
struct GlyphPlacement {
  unsigned char ch;
  int x, y;
};
template <typename Advance>
std::vector<GlyphPlacement> LayoutHelpText(const std::string& text, int startX, int startY,
                                           Advance advance, int lineHeight = kHelpLineHeight,
                                           int tabWidth = kHelpTabWidth) {
  std::vector<GlyphPlacement> out;
  int x = startX, y = startY;
  for (unsigned char c : text) {
    if (c == '\n') {
      x = startX;
      y -= lineHeight;
    } else if (c == '\t') {
      x = NextTabStop(startX, x, tabWidth);
    } else {
      out.push_back({c, x, y});
      x += advance(c);
    }
  }
  return out;
}

// Filled rectangle (x0, y0)..(x1, y1) in the current colour.
void FillRect(int x0, int y0, int x1, int y1);
// The help box: (40, 40)..(width-40, height-40) in (0.2, 0.2, 0.2, 0.7),
// blended; the 40-pixel margins at the overlay scale.
void DrawHelpBox(const RenderContext& context, int width, int height);
// Rectangle outline in (1.0, 0.5, 0.8), window coordinates (y down)
// converted with y' = height - y.
void DrawRubberBand(int x0, int y0, int x1, int y1, int height);
// "Loading..." in a 64-pixel bold Arial at (20, 30), white, both at the
// overlay scale; builds and deletes its own font lists.
void DrawLoadingText(const RenderContext& context, int width, int height);

}  // namespace qe
