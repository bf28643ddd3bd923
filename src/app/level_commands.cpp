#include "app/level_commands.h"

#include "app/level_files.h"
#include "app/log.h"
#include "app/shell.h"
#include "app/window.h"
#include "platform/platform.h"

namespace qe {

bool CloseLevel() {
  if (gShell.levelState == LevelState::NoLevel) return true;
  if (gShell.levelModified) {
    const int answer =
        Plat().MessageBox("The level has been modified.\nDo you want to save your changes?",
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

namespace {

bool SelectFiles(LevelNames& out) {
  if (gHooks.selectLevelFiles) return gHooks.selectLevelFiles(out);
  LevelFileSelection files;
  if (!SelectLevelFiles(files)) return false;
  out.swpPath = files.swpPath;
  out.pidPath = files.pidPath;
  out.grfPath = files.grfPath;
  out.levelName = files.levelName;
  return true;
}

}  // namespace

void LoadLevelCommand() {
  LevelNames chosen;
  if (!SelectFiles(chosen)) return;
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
