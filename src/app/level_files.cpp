#include "app/level_files.h"

#include <cctype>

#include "app/options_dialogs.h"
#include "base/log.h"
#include "base/settings.h"
#include "base/settings_keys.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace qe {

namespace {

constexpr const char* kSwpFilterName = "SWP files";
constexpr const char* kSwpFilterPattern = "*.swp";
constexpr const char* kGrfFilterName = "GRF files";
constexpr const char* kGrfFilterPattern = "*.grf";
constexpr const char* kPidFilterName = "PID files";
constexpr const char* kPidFilterPattern = "*.pid";

// The open-file dialog's file name buffer holds 260 characters.
constexpr size_t kInitialFileChars = 259;
// "RecentSWP" is read into a 256-character buffer.
constexpr size_t kRecentSwpChars = 256;
// Nobody presses Retry this often; a platform that cannot ask answers Retry
// every time, and the selection must not spin for ever then.
constexpr int kMaxDataDriveRetries = 100;

// A path as the search should use it: the spelling on disk when the exact
// one is missing but a case variant exists (the game's files come from a
// case-blind file system).
std::string OnDisk(const std::string& path) {
  return ResolvePathCase(path);
}

// The .swp the first dialog proposes after `recent` was chosen: the level
// name of `recent` + "-130.swp" in its directory, spelt as the file is on
// disk. The dialog looks its file name up case-sensitively, so a name in
// another case than the file's would be "not found".
std::string ProposedSwp(const std::string& recent) {
  const std::string name = LevelNameOfPath(recent) + "-130.swp";
  // Usually the proposal is the recent file itself.
  if (EqualsIgnoreCase(FileNameOfPath(recent), name) && FileExists(recent)) return recent;
  return OnDisk(DirectoryOfPath(recent) + name);
}

// Checks one of the three files and, when it is missing, asks for it.
// Returns false when the user cancelled.
bool CheckOrChoose(const char* kind, std::string& path, const std::string& initialDirectory,
                   const std::string& initialFile, const char* title, const char* filterName,
                   const char* filterPattern) {
  LogMessage("\nChecking for %s file: '%s'...", kind, path.c_str());
  if (FileExists(path)) {
    LogMessage(" found.");
    return true;
  }
  LogMessage(" not found.\n Attempting manual selection");
  const std::string chosen =
      ChooseFile(initialDirectory, initialFile, title, filterName, filterPattern);
  if (chosen.empty()) {
    LogMessage("\n *** Manual %s select cancelled ***", kind);
    return false;
  }
  path = chosen;
  LogMessage("\n Manually selected file: '%s'", path.c_str());
  return true;
}

}  // namespace

GamePaths ReadGamePaths() {
  RegistrySources sources;
  sources.settingsPath = SettingsPath();
  GamePaths paths;
  std::string unmappedDrive;
  const std::string drive =
      ReadRegistryPath(sources, kGameRegistryKey, "Data Drive", &unmappedDrive);
  paths.install = ReadRegistryPath(sources, kGameRegistryKey, "Installed Directory");
  paths.patch = ReadRegistryPath(sources, kGameRegistryKey, "Patch Dir");
  if (!drive.empty()) paths.data = OnDisk(drive + "data/");
  if (!unmappedDrive.empty()) {
    const char last = unmappedDrive.back();
    paths.unmappedData = unmappedDrive + (last == '\\' || last == '/' ? "" : "\\") + "data\\";
  }
  return paths;
}

std::string LevelNameOfPath(const std::string& path) {
  const std::string name = FileNameOfPath(path);
  size_t cut = name.rfind('-');
  if (cut == std::string::npos) cut = name.rfind('.');
  return cut == std::string::npos ? name : name.substr(0, cut);
}

std::string ChooseFile(const std::string& initialDirectory, const std::string& initialFile,
                       const std::string& title, const std::string& filterName,
                       const std::string& filterPattern) {
  FileDialogSpec spec;
  spec.initialDirectory = initialDirectory;
  spec.initialFile = initialFile.substr(0, kInitialFileChars);
  spec.title = title;
  spec.filterName = filterName;
  spec.filterPattern = filterPattern;
  return Plat().OpenFileDialog(spec);
}

bool SelectLevelFiles(LevelFileSelection& out, const std::string& presetSwp,
                      const std::function<int()>& optionsDialog) {
  LogMessage("\n\n    File Selection\n    ==============");

  GamePaths paths = ReadGamePaths();
  LogMessage("\nRegistry settings:");
  LogMessage("\n Data path:    \"%s\"",
             (paths.data.empty() ? paths.unmappedData : paths.data).c_str());
  LogMessage("\n Install path: \"%s\"", paths.install.c_str());
  LogMessage("\n Patch path:   \"%s\"", paths.patch.c_str());
  LogMessage("\n");

  // The data directory is on the game's CD: let the user insert it or give
  // up on it (then the install directory stands in). A drive letter that
  // Wine does not map at all is as missing as a drive without its disc; the
  // box names it as the registry does.
  int retries = 0;
  for (;;) {
    const bool unmapped = paths.data.empty() && !paths.unmappedData.empty();
    if (!unmapped && (paths.data.empty() || DirectoryExists(paths.data))) break;
    const std::string& shown = unmapped ? paths.unmappedData : paths.data;
    LogMessage("\nData path '%s' not found.\n Attempting manual selection", shown.c_str());
    const int answer =
        retries >= kMaxDataDriveRetries
            ? IdCancel
            : Plat().MessageBox("Datapath '" + shown +
                                    "' not found. Please insert the Quorvane CD "
                                    "and press RETRY, or press CANCEL to select "
                                    "files manually",
                                "Quorvane Data Drive Not Found", mb::RetryCancel, true);
    if (answer == IdRetry) {
      ++retries;
      // The drive may have been set up meanwhile, or its disc's folders
      // appeared in another case: map the value again.
      const GamePaths again = ReadGamePaths();
      paths.data = again.data;
      paths.unmappedData = again.unmappedData;
      continue;
    }
    LogMessage("\n *** Retry insert CD cancelled ***");
    paths.data = paths.install;
    paths.unmappedData.clear();
    break;
  }

  // The level file the game wrote is chosen first.
  std::string swp;
  if (!presetSwp.empty()) {
    // The level loads later with another current directory.
    swp = AbsolutePath(presetSwp);
    if (!FileExists(swp)) {
      // A mistyped or moved file: say so, then let the user pick the level
      // as if none had been given.
      LogMessage("\nLevel file not found: '%s'", swp.c_str());
      Plat().MessageBox(
          "Level file not found:\n'" + swp + "'\nPlease choose the level's .SWP file.", "ERROR",
          mb::Ok, true);
      swp.clear();
    }
  }
  if (swp.empty()) {
    const std::string recent =
        ReadSettingString(setting::kPathsSection, setting::kRecentSWP, "", kRecentSwpChars);
    std::string initialDirectory = paths.install;
    std::string initialFile;
    if (!recent.empty()) {
      const std::string proposed = ProposedSwp(recent);
      initialFile = FileNameOfPath(proposed);
      initialDirectory = DirectoryOfPath(proposed);
    }
    swp = ChooseFile(initialDirectory, initialFile,
                     "Load Quorvane Level (needs .SWP file created by Quorvane)", kSwpFilterName,
                     kSwpFilterPattern);
    if (swp.empty()) {
      LogMessage("\n *** Initial SWP selection cancelled ***");
      return false;
    }
  }
  WriteSettingString(setting::kPathsSection, setting::kRecentSWP, swp);

  const std::string level = LevelNameOfPath(swp);

  // First guesses: the data directory (scene file possibly from the patch
  // directory), else beside the .swp.
  std::string grf, pid;
  if (!paths.data.empty()) {
    grf = OnDisk((paths.patch.empty() ? paths.data : paths.patch) + level + ".grf");
    pid = OnDisk(paths.data + level + "-130.pid");
  }
  if (paths.data.empty() || !FileExists(grf)) {
    const std::string dir = DirectoryOfPath(swp);
    grf = OnDisk(dir + level + ".grf");
    pid = OnDisk(dir + level + "-130.pid");
  }

  if (!CheckOrChoose("GRF", grf, paths.data, level + ".grf", "Load .GRF File", kGrfFilterName,
                     kGrfFilterPattern)) {
    return false;
  }
  if (!CheckOrChoose("PID", pid, DirectoryOfPath(grf), level + "-130.pid", "Load .PID File",
                     kPidFilterName, kPidFilterPattern)) {
    return false;
  }
  if (!CheckOrChoose("SWP", swp, paths.install, level + "-130.swp", "Load .SWP File",
                     kSwpFilterName, kSwpFilterPattern)) {
    return false;
  }

  // The three files should belong to one level; different names only warn.
  const std::string grfName = LevelNameOfPath(grf);
  const std::string pidName = LevelNameOfPath(pid);
  const std::string swpName = LevelNameOfPath(swp);
  if (!EqualsIgnoreCase(grfName, pidName) || !EqualsIgnoreCase(grfName, swpName) ||
      !EqualsIgnoreCase(swpName, pidName)) {
    Plat().MessageBox(
        "WARNING: file level names don't match. If the selected filesdon't represent the same "
        "level, QuorEd may be unstable",
        "WARNING", mb::Ok, true);
    LogMessage("\n *** Level file names don't match ***");
  }

  const int choice = optionsDialog ? optionsDialog() : LevelLoadOptionsDialog();
  if (choice != IdOk) return false;

  out.grfPath = grf;
  out.pidPath = pid;
  out.swpPath = swp;
  out.levelName = level;
  return true;
}

}  // namespace qe
