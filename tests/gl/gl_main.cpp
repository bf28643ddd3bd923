// Entry point of the window and GL tests: the Qt platform is created first
// (it owns the QApplication) and installed as the program's platform, then
// every test of the directory runs. Run under a virtual X server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
//   ./test_gl
#include <gtest/gtest.h>

#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  static int qtArgc = argc;  // Qt keeps references to both
  std::unique_ptr<qe::Platform> platform = qe::CreateQtPlatform(qtArgc, argv);
  if (!platform) return 1;  // no display: run under xvfb-run
  qe::SetPlatform(platform.get());
  int rc = RUN_ALL_TESTS();
  qe::SetPlatform(nullptr);
  platform.reset();
  return rc;
}
