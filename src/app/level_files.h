#pragma once
// Locating a level's files: the user picks the game's .swp level file, the
// scene (.grf) and texture (-130.pid) files are found through the game's
// registry values or beside the .swp, missing ones are asked for, and the
// Level Load Options dialog closes the selection.

#include <functional>
#include <string>

namespace qe {

// What a successful selection returns.
struct LevelFileSelection {
  std::string grfPath;    // scene file
  std::string pidPath;    // texture directory (-130.pid)
  std::string swpPath;    // the game's level file (-130.swp)
  std::string levelName;  // from the .swp chosen first
};

// The three game paths read from the registry values, as used for the
// search (each ends with "/" when not empty).
struct GamePaths {
  std::string data;     // "Data Drive" + "data/", or ""
  std::string install;  // "Installed Directory"
  std::string patch;    // "Patch Dir"
  // "Data Drive" + "data\" as Windows text when the Wine prefix has no link
  // for the value's drive letter (data is "" then): a data drive that is
  // missing, not one that is not configured.
  std::string unmappedData;
};

// Reads "Data Drive", "Installed Directory" and "Patch Dir" from the settings
// file's "Registry" section or the Wine prefix (platform/registry.h).
GamePaths ReadGamePaths();

// Level name of a path: the file name with everything from its last "-"
// removed, or when it has no "-", from its last "."; a name with neither is
// the level name as it is. "be-130.swp" -> "be", "my-level-130.swp" ->
// "my-level".
std::string LevelNameOfPath(const std::string& path);

// The open-file dialog of the selection: filter "<kind> files" / "*.<ext>";
// returns the chosen path or "" when cancelled.
std::string ChooseFile(const std::string& initialDirectory, const std::string& initialFile,
                       const std::string& title, const std::string& filterName,
                       const std::string& filterPattern);

// Runs the whole selection with its log lines, dialogs and warnings.
//  - presetSwp: when not empty it stands for the user's choice in the first
//    .swp dialog (a path given on the command line); made absolute, stored
//    as "RecentSWP", and everything after that step runs as usual. A path
//    that names no file is reported (message box and log) and the first
//    dialog runs instead.
//  - optionsDialog: the Level Load Options dialog (returns IdOk or IdCancel);
//    empty: LevelLoadOptionsDialog.
// True with `out` filled; false when any step was cancelled (`out` is left
// untouched then).
bool SelectLevelFiles(LevelFileSelection& out, const std::string& presetSwp = std::string(),
                      const std::function<int()>& optionsDialog = {});

}  // namespace qe
