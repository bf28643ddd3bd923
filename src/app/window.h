#pragma once
// The main window and its GL context: creation and destruction (the context
// outlives every window), display-mode switches, the viewport and projection,
// extension queries, and the saved window placement.

#include <string>

#include "platform/platform.h"
#include "render/gl_state.h"  // IsExtensionSupported

namespace qe {

// The pixel format asked for, filled once on the first CreateGLWindow and
// reused unchanged afterwards.
struct PixelFormatRequest {
  bool filled = false;
  int colourBits = 0;
  int alphaBits = 0;  // 8 on a desktop of 32 bits or more, else 0
  int depthBits = 16;
  int stencilBits = 0;
  bool doubleBuffered = true;
};

struct GLWindowState {
  int clientWidth = 0;
  int clientHeight = 1;  // never 0
  float aspect = 1.0f;   // width / height
  float nearPlane = 0.1f;
  float farPlane = 1050.0f;
  float fieldOfView = 60.0f;  // vertical, degrees
  unsigned fontBase = 0;      // first of 96 lists (characters 32..127)
  bool contextCreated = false;
  PixelFormatRequest pixelFormat;
};

// The program's window state is the shell's (gShell.window, app/shell.h).

// The overlay font: "Arial", 14 pixels, weight 500, antialiased.
const FontSpec& OverlayFont();

// Creates the main window (and on the first call the GL context and the
// overlay font lists). Shows its own message box and returns false on
// failure. Sets gShell.fullScreen (a refused full screen may fall back to
// windowed).
bool CreateGLWindow(const char* title, int width, int height, int bitsPerPixel, bool fullScreen);
// Destroys the main window; the GL context stays alive.
void KillGLWindow();
// Exit only: deletes the font lists and the context, drops the cached
// extension string.
void ReleaseGLContext();

// Stores the client size (height 0 becomes 1), the aspect, and sets the GL
// viewport to the whole client area.
void ResizeViewport(int width, int height);
// Perspective projection: 60 degrees vertical, stored aspect, 0.1 .. 1050.
void SetProjection();
// The same perspective multiplied onto the current projection matrix, for
// picking (identity, pick window, then this).
void MultProjection();
// Makes the window's context current again after off-screen drawing; on
// failure writes "PBuffer::MakeCurrent() failed.\n" to stderr and exits -1.
void MakeWindowCurrent();
// F11 / "Toggle Menubar": in full screen detaches or re-attaches the menu bar
// (and hides or shows the status bar); nothing when windowed.
void ToggleMenuBar();

// "MainWindow" / "WindowPlacement" in the settings file.
void LoadWindowPlacement();
void SaveWindowPlacement();

}  // namespace qe
