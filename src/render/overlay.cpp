/*
 * Draws text, boxes and outlines over the view with immediate-mode GL and glyph display lists.
 * SetOverlayProjection comes first, making one GL unit one pixel; a colour and a raster position
 * follow, and the text routines read their starting point back from GL. Font size, scale and list
 * base are kept in context.overlay, and fixed sizes pass through OverlayPixels before drawing.
 * Changing the scale replaces the font description but not the lists, which the window has to
 * rebuild and hand over through SetOverlayFontBase.
 */
#include "render/overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/c_locale.h"
#include "platform/platform.h"
#include "render/render_context.h"

namespace qe {

namespace {

constexpr int kOverlayFontPixels = 14;
constexpr int kLoadingFontPixels = 64;

// The glyph lists cover characters 32..127 only. Anything else (a control
// byte, or a byte >= 128 from a level's object name) would call a display
// list that is not a glyph, so it is left out.
bool HasGlyph(unsigned char c) {
  return c >= 32 && c < 128;
}

// The read-outs show numbers with a "." whatever the user's locale.
std::string FormatV(const char* format, va_list args) {
  char buffer[kFormatBufferSize];
  FormatCLocaleV(buffer, sizeof buffer, format, args);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// GL returns window coordinates here, while glRasterPos2i takes projected ones. The two agree only
// under SetOverlayProjection with a viewport at (0, 0) of the same size.
void RasterPos(float& x, float& y) {
  GLfloat pos[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  x = pos[0];
  y = pos[1];
}

void CallGlyph(unsigned fontBase, unsigned char c) {
  if (fontBase == 0 || !HasGlyph(c)) return;
  // The first list holds character 32, hence the shift: with fontBase 1000, 'A' (65) calls list
  // 1033.
  glCallList(fontBase - 32 + c);
}

}  // namespace

FontSpec OverlayFontAt(double scale) {
  FontSpec f;
  f.face = "Arial";
  // Rounds to whole pixels: scale 1.25 gives 17.5 and so 18. The lower bound of 1 protects callers
  // that pass a tiny scale directly.
  f.pixelHeight = std::max(1, static_cast<int>(std::lround(kOverlayFontPixels * scale)));
  f.weight = 500;
  f.antialiased = true;
  return f;
}

void SetOverlayFontBase(RenderContext& context, unsigned base) {
  context.overlay.fontBase = base;
}
unsigned OverlayFontBase(const RenderContext& context) {
  return context.overlay.fontBase;
}

void SetOverlayScale(RenderContext& context, double scale) {
  // Nothing sensible lies outside this range; a broken ratio must not make
  // glyphs of thousands of pixels.
  if (!(scale >= 1.0 / 16.0 && scale <= 16.0)) scale = 1.0;
  context.overlay.scale = scale;
  context.overlay.font = OverlayFontAt(scale);
}

double OverlayScale(const RenderContext& context) {
  return context.overlay.scale;
}

int OverlayPixels(const RenderContext& context, int logical) {
  return static_cast<int>(std::lround(logical * context.overlay.scale));
}

const FontSpec& OverlayFontSpec(const RenderContext& context) {
  return context.overlay.font;
}

void SetOverlayProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Whatever the scene pass left on would otherwise tint or hide the boxes.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
}

void SetColour(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
}

// Set the colour before calling this: GL stores the current colour with the raster position, and a
// later glColor does not recolour the glyphs.
void SetRasterPos(int x, int y) {
  glRasterPos2i(x, y);
}

int NextTabStop(int startX, int currentX, int tabWidth) {
  // Guards the division below.
  if (tabWidth <= 0) return currentX;
  // A pen already on a stop moves to the next one. With start 10 and width 100, x 109 goes to 110,
  // and x 110 goes to 210.
  return startX + ((currentX - startX) / tabWidth + 1) * tabWidth;
}

void FillRect(int x0, int y0, int x1, int y1) {
  glRecti(x0, y0, x1, y1);
}

void DrawOverlayText(const RenderContext& context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);

  int cx = 0, cy = 0;
  Plat().TextExtent(OverlayFontSpec(context), text, cx, cy);
  float xf = 0, yf = 0;
  RasterPos(xf, yf);
  const int x = static_cast<int>(xf), y = static_cast<int>(yf);
  // At scale 2, with the raster at (10, 20) and a 50 x 28 text, the box is (2, 12)..(66, 46).
  // Drawing it leaves the raster position alone, so the glyphs still start at (10, 20).
  glRecti(x - OverlayPixels(context, 4), y - OverlayPixels(context, 4),
          x + cx + OverlayPixels(context, 3), y + cy - OverlayPixels(context, 1));

  const unsigned fontBase = context.overlay.fontBase;
  if (fontBase == 0) return;
  std::string glyphs;
  glyphs.reserve(text.size());
  for (unsigned char c : text)
    if (HasGlyph(c)) glyphs.push_back(static_cast<char>(c));
  // The list base is added to each byte of the string, so the first glyph's code, 32, has to be
  // taken off. It is reset afterwards because it is shared GL state.
  glListBase(fontBase - 32);
  glCallLists(static_cast<GLsizei>(glyphs.size()), GL_UNSIGNED_BYTE, glyphs.data());
  glListBase(0);
}

void DrawHelpText(const RenderContext& context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);

  float sx = 0, sy = 0;
  RasterPos(sx, sy);
  const int startX = static_cast<int>(sx);
  int y = static_cast<int>(sy);
  const int lineHeight = OverlayPixels(context, kHelpLineHeight);
  const int tabWidth = OverlayPixels(context, kHelpTabWidth);
  for (unsigned char c : text) {
    if (c == '\n') {
      y -= lineHeight;
      // Setting the raster position also takes the current colour again: the first line keeps the
      // colour stored by the caller, later lines use the one current now.
      glRasterPos2i(startX, y);
    } else if (c == '\t') {
      // The glyph lists move the raster position as they draw, so the pen's x is read back from GL
      // instead of being added up here.
      float cxf = 0, cyf = 0;
      RasterPos(cxf, cyf);
      glRasterPos2i(NextTabStop(startX, static_cast<int>(cxf), tabWidth), y);
    } else {
      CallGlyph(context.overlay.fontBase, c);
    }
  }
}

void DrawHelpBox(const RenderContext& context, int width, int height) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.2f, 0.2f, 0.2f, 0.7f);
  const int margin = OverlayPixels(context, 40);
  glRecti(margin, margin, width - margin, height - margin);
  glDisable(GL_BLEND);
}

void DrawRubberBand(int x0, int y0, int x1, int y1, int height) {
  glColor3f(1.0f, 0.5f, 0.8f);
  // Outline mode applies to all polygons, so fill mode must be restored or later boxes would come
  // out as frames.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glRecti(x0, height - y0, x1, height - y1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void DrawLoadingText(const RenderContext& context, int width, int height) {
  FontSpec font;
  font.face = "Arial";
  font.pixelHeight = OverlayPixels(context, kLoadingFontPixels);
  font.weight = 700;
  Platform& p = Plat();
  // These lists start at character 0, so the base is used below without the shift by 32 that the
  // overlay font needs.
  const unsigned base = p.BuildFontLists(font, 0, 128);
  SetOverlayProjection(width, height);
  glColor3f(1.0f, 1.0f, 1.0f);
  // Comes after the projection and the colour, since GL transforms the position and stores the
  // colour at this call.
  glRasterPos2i(OverlayPixels(context, 20), OverlayPixels(context, 30));
  if (base != 0) {
    static const char kText[] = "Loading...";
    glListBase(base);
    // The length leaves out the terminating zero, which would otherwise call the list of character
    // 0.
    glCallLists(sizeof kText - 1, GL_UNSIGNED_BYTE, kText);
    glListBase(0);
  }
  glFlush();
  if (base != 0) p.DeleteFontLists(base, 128);
}

}  // namespace qe
