#include "app/level_commands.h"

#include <functional>

#include "app/level_files.h"
#include "app/shell.h"
#include "app/window.h"
#include "base/log.h"
#include "base/settings.h"
#include "level/level_load.h"
#include "level/level_save.h"
#include "level/scene_state.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace qe {

namespace {

// Releases the level and everything edited on it, and forgets it.
void ReleaseLevel() {
  EditorDocument& document = *gShell.document;
  document.ClearEditState();
  document.ReleaseLevel();
  gShell.levelModified = false;
  document.ClearBookmarks();
  gShell.levelState = LevelState::NoLevel;
}

}  // namespace

bool CloseLevel() {
  if (gShell.levelState == LevelState::NoLevel) return true;
  if (gShell.levelModified) {
    const int answer =
        Plat().MessageBox("The level has been modified.\nDo you want to save your changes?",
                          "Close Level Confirmation", mb::YesNoCancel | mb::IconExclamation, true);
    if (answer == IdCancel) return false;
    if (answer == IdYes) {
      // Saving arrives with the level save; until it is installed a Yes
      // cannot save, and the log says so rather than pretending it did.
      if (gShell.hooks.saveLevel)
        gShell.hooks.saveLevel();
      else
        LogMessage("\nSave Level is not available: the level was closed without saving");
    }
  }
  ShowStatus("Closing level...");
  ReleaseLevel();
  ShowStatus("done.");
  return true;
}

void AbandonFailedLoad() {
  ReleaseLevel();
  // The start-up screen, with its help on how to load a level.
  gShell.helpVisible = true;
}

namespace {

bool SelectFiles(LevelNames& out, const std::string& presetSwp) {
  if (gShell.hooks.selectLevelFiles) return gShell.hooks.selectLevelFiles(out);
  LevelFileSelection files;
  if (!SelectLevelFiles(files, presetSwp)) return false;
  out.swpPath = files.swpPath;
  out.pidPath = files.pidPath;
  out.grfPath = files.grfPath;
  out.levelName = files.levelName;
  return true;
}

}  // namespace

void LoadLevelCommand(const std::string& presetSwp) {
  LevelNames chosen;
  if (!SelectFiles(chosen, presetSwp)) return;
  if (!CloseLevel()) return;
  gShell.level = chosen;
  gShell.levelState = LevelState::LoadRequested;
}

void ExitCommand() {
  if (!CloseLevel()) return;
  // The placement waits in memory for the options the shutdown writes, so
  // the settings file is written once at exit.
  HoldSettingsWrites();
  SaveWindowPlacement();
  Plat().PostQuitMessage(0);
}

void SetLevelInputsFromShell() {
  LevelInputs& in = gShell.document->level.inputs;
  in.levelName = gShell.level.levelName;
  in.grfPath = gShell.level.grfPath;
  in.pidPath = gShell.level.pidPath;
  in.swpPath = gShell.level.swpPath;
  // The game's data directory when the registry values name one that exists;
  // otherwise the current directory stays.
  const std::string data = ReadGamePaths().data;
  in.dataDirectory = !data.empty() && DirectoryExists(data) ? data : std::string();
}

void InstallLevelHooks() {
  gShell.hooks.initModels = [] {
    SetLevelInputsFromShell();
    InitModels(gShell.document->level);
    return gShell.document->level.lastLoadSucceeded;
  };
  gShell.hooks.saveLevel = [] { SaveLevel(gShell.document->level); };
  gShell.hooks.fogColour = [](float& r, float& g, float& b) {
    r = gShell.document->level.fogColour[0];
    g = gShell.document->level.fogColour[1];
    b = gShell.document->level.fogColour[2];
  };
  gShell.hooks.sunDirection = [](float& x, float& y, float& z) {
    x = gShell.document->level.sunDirection.x;
    y = gShell.document->level.sunDirection.y;
    z = gShell.document->level.sunDirection.z;
  };
}

}  // namespace qe
