#include "app/level_commands.h"

#include "app/log.h"
#include "app/shell.h"
#include "app/window.h"
#include "platform/platform.h"

namespace qe {

bool CloseLevel() {
  if (gShell.levelState == LevelState::NoLevel) return true;
  if (gShell.levelModified) {
    const int answer = Plat().MessageBox(
        "The level has been modified.\nDo you want to save your changes?",
        "Close Level Confirmation", mb::YesNoCancel | mb::IconExclamation, true);
    if (answer == IdCancel) return false;
    if (answer == IdYes && gHooks.saveLevel) gHooks.saveLevel();
  }
  ShowStatus("Closing level...");
  if (gHooks.clearEditState) gHooks.clearEditState();
  if (gHooks.killModels) gHooks.killModels();
  gShell.levelModified = false;
  if (gHooks.clearBookmarks) gHooks.clearBookmarks();
  gShell.levelState = LevelState::NoLevel;
  ShowStatus("done.");
  return true;
}

void LoadLevelCommand() {
  if (!gHooks.selectLevelFiles) return;  // no level file location yet
  LevelNames chosen;
  if (!gHooks.selectLevelFiles(chosen)) return;
  if (!CloseLevel()) return;
  gShell.level = chosen;
  gShell.levelState = LevelState::LoadRequested;
}

void ExitCommand() {
  if (!CloseLevel()) return;
  SaveWindowPlacement();
  Plat().PostQuitMessage(0);
}

}  // namespace qe
