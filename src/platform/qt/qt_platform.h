#pragma once
// The Qt 6 implementation of the platform contract, used by `quored`.
//
// CreateQtPlatform prepares Qt before the application object exists (default
// surface format: desktop OpenGL, compatibility profile, double-buffered RGBA,
// 16-bit depth, 8 alpha bits; the xcb platform plugin unless the user chose
// another, since pointer warping, which mouse look needs, does not work under
// native Wayland), then creates the QApplication. The returned platform owns
// it; destroy the platform last (after SetPlatform(nullptr)).
//
// How the Win32-shaped contract maps onto Qt (what callers can rely on):
// - The window's client size is asked for in logical pixels, the unit of
//   its menu bar and status bar; GetClientSize, ReadPixels and mouse
//   positions are device pixels, ViewPixelRatio the factor between them.
// - Messages come from the GL view (a QWindow embedded in the QMainWindow)
//   and the main window, in device pixels. A hover move (no capture, no
//   button) is preceded by SetCursor, as Win32 asks for the cursor shape;
//   the caller shows the arrow when it does not handle it. Paint follows
//   every expose of the view.
// - Auto-repeat gives repeated KeyDown (repeat = true) with no KeyUp between.
//   Keys pressed with Alt, Alt itself and F10 are Win32 system keys: they
//   change IsKeyHeld but send no KeyDown, KeyUp or Char (so Alt+Enter is
//   polled). Top-row digits are recognised by scan code (Shift+1 is '1').
//   Char carries Latin-1 codes only.
// - SetFocus / KillFocus follow the main window's activation; losing it
//   forgets the held keys and their presses. Gaining it, and the end of every
//   modal loop (message box, dialog, file dialog), checks the keys still
//   counted as held against the keyboard (X's key map) and forgets those that
//   are up: their releases went to another window, and without a window
//   manager the main window may never have lost the activation. Activate is
//   sent with the minimised flag on every activation or window-state change.
// - WasKeyPressed reports a key press (not an auto-repeat) since the last
//   call for that key, so a tap between two polls is seen once.
// - A cursor warp is reported by the window system as an ordinary MouseMove
//   (as after SetCursorPos); when the pointer is already at the target one
//   is posted, so "ignore the next move" always has a move to ignore.
// - Menu items: the text after "\t" is shown as the shortcut but is no
//   accelerator. Qt never flips a check mark by itself. Greyed items can be
//   highlighted and report mf::Grayed. InitMenu comes when a popup of the
//   bar opens; MenuSelect 0xFFFF/mf::Closed when it closes (before the
//   Command of a chosen item).
// - ReadPixels reads the back buffer: call it after drawing, before
//   SwapBuffers.
// - Full screen covers the whole current screen without a mode change.
//   DestroyMainWindow keeps the context (current on an offscreen surface
//   through MakeContextCurrent until the next window) and keeps modeless
//   dialogs alive: they move to the next main window.
// - Modeless dialogs are shown after OnInit (move them there to place them
//   before they appear) and the keyboard goes back to the main window.
//   Modal dialogs, message boxes and file dialogs run their own Qt loop and
//   first release the view's mouse capture. RunModalDialog returns -1 for an
//   unknown template.
// - Strings are bytes mapped one to one onto Latin-1; paths use the file
//   system's encoding.
// - Window placement: 44 bytes, little-endian 32-bit fields: length (44),
//   flags, show state (1 normal, 2 minimised, 3 maximised), two unused
//   points, normal geometry left, top, right, bottom (screen pixels, frame
//   excluded). SetWindowPlacement checks every field and refuses bad records
//   and windows larger than the available area of the screen they lie on;
//   one that lies partly or wholly off that area is moved inside it.
//
// This header stays free of Qt includes so the program's main can use it.

#include <memory>

#include "platform/platform.h"

class QWindow;
class QWidget;

namespace qe {

// `argc` and `argv` must outlive the platform (Qt keeps references to them).
// Null (with a line on standard error) when there is no display to use.
std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv);

// --- For the window tests ----------------------------------------------------
// The GL view (a QWindow embedded in the main window), or null when no main
// window exists or `platform` is not the Qt platform.
QWindow* QtGLView(Platform& platform);
// The main window (a QMainWindow), or null.
QWidget* QtMainWindow(Platform& platform);
// How many GL contexts the platform has created (0 before the first window).
// The context outlives window re-creation, so this stays 1 across a
// display-mode switch.
unsigned QtContextSerial(Platform& platform);

}  // namespace qe
