// quored: the editor's entry point. Creates the Qt platform, installs the
// crash report and runs the shell.
#include <memory>

#include "app/crash_report.h"
#include "app/shell.h"
#include "app/wiring.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<qe::Platform> platform = qe::CreateQtPlatform(argc, argv);
  if (!platform) return 1;
  qe::SetPlatform(platform.get());
  if (qe::IsCrashMessageRequest(argc, argv)) return qe::ShowCrashMessage();
  qe::SetCrashMessageToSelf();
  qe::InstallCrashHandler();
  qe::InstallEditorHooks();
  const int code = qe::WinMain(*platform, argc, argv);
  qe::SetPlatform(nullptr);
  platform.reset();
  return code;
}
