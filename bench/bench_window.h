#pragma once
// The GL benchmarks' window: the Qt platform, a main window of the given
// client size with its context current and the GL state initialised. Only
// for programs built with the Qt platform (QE_BENCH_WITH_QT).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "render/gl_state.h"

namespace qe {

// Returns the platform (installed as Plat()) or null after a message on
// stderr. `viewWidth`/`viewHeight` receive the client size the window got.
inline std::unique_ptr<Platform> OpenBenchWindow(int argc, char** argv, int width, int height,
                                                 int& viewWidth, int& viewHeight) {
  static int qtArgc = argc;
  std::unique_ptr<Platform> platform = CreateQtPlatform(qtArgc, argv);
  SetPlatform(platform.get());
  WindowSpec spec;
  spec.title = "QuorEd";
  spec.clientWidth = width;
  spec.clientHeight = height;
  if (!Plat().CreateMainWindow(spec)) {
    std::fprintf(stderr, "no window (is a display there?)\n");
    return nullptr;
  }
  // Let the window appear before the context is asked for.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!Plat().MakeContextCurrent()) {
    std::fprintf(stderr, "no GL context\n");
    return nullptr;
  }
  Plat().GetClientSize(viewWidth, viewHeight);
  InitGL();
  return platform;
}

}  // namespace qe
