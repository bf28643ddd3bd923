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
// This header stays free of Qt includes so the program's main can use it.

#include <memory>

#include "platform/platform.h"

class QWindow;
class QWidget;

namespace qe {

// `argc` and `argv` must outlive the platform (Qt keeps references to them).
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
