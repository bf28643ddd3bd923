// quored: the editor's entry point. Creates the Qt platform, installs the
// crash report and runs the shell.
#include <memory>

#include "app/bookmark_hooks.h"
#include "app/camera_hooks.h"
#include "app/crash_report.h"
#include "app/create_hooks.h"
#include "app/export_hooks.h"
#include "app/level_commands.h"
#include "app/select_hooks.h"
#include "app/shell.h"
#include "app/terrain_hooks.h"
#include "app/transform_hooks.h"
#include "app/undo_hooks.h"
#include "app/value_hooks.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<qe::Platform> platform = qe::CreateQtPlatform(argc, argv);
  if (!platform) return 1;
  qe::SetPlatform(platform.get());
  if (qe::IsCrashMessageRequest(argc, argv)) return qe::ShowCrashMessage();
  qe::SetCrashMessageToSelf();
  qe::InstallCrashHandler();
  qe::InstallLevelHooks();
  qe::InstallCameraHooks();
  qe::InstallSelectHooks();
  qe::InstallExportHooks();
  qe::InstallUndoHooks();
  qe::InstallValueHooks();
  qe::InstallBookmarkHooks();
  qe::InstallTransformHooks();
  qe::InstallTerrainShellHooks();
  qe::InstallCreateHooks();
  const int code = qe::WinMain(*platform, argc, argv);
  qe::SetPlatform(nullptr);
  platform.reset();
  return code;
}
