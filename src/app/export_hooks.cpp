#include "app/export_hooks.h"

#include <functional>
#include <utility>

#include "app/shell.h"
#include "export/level_info.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallExportHooks() {
  std::function<bool(int)> earlier = std::move(gHooks.command);
  gHooks.command = [earlier](int id) {
    if (id == cmd::ExtractLevelInfo) {
      if (gShell.levelState == LevelState::Loaded) ExportLevelInfo(gShell.workingDirectory);
      return true;
    }
    return earlier ? earlier(id) : false;
  };
}

}  // namespace qe
