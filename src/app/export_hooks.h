#pragma once
// Connects the export commands of the menu to the exporters.

#include <string>

namespace qe {

struct Write3dsReport;

// File > Export selection as .3ds: with a primary selected, the export
// options, the save dialog (starting in ExportStartDirectory), then the .3ds
// file with its images, names and values files. Does nothing without a
// primary or when a dialog is cancelled. An export that could not write
// every file ends with a message box (ExportFailureText, titled
// kExportFailureTitle).
void ExportSelectionCommand();
// File > Export selection as glTF: the save dialog (starting where the last
// export went, named after the primary's mesh, ".glb" unless ".gltf" is
// chosen), then the glTF export of the selection; centred as the .3ds
// export's option says. A failure is shown in a message box.
void ExportSelectionGltfCommand();

// Where the save dialog starts: the directory of the last export
// ("Paths"/"Recent3DS"), or before the first one the directory of the
// loaded level's scene file ("/" when that has none).
std::string ExportStartDirectory();

constexpr const char* kExportFailureTitle = "QuorEd";
// The message of an export that did not write everything: the .3ds itself,
// or the files beside it that are missing (the first ten by path).
std::string ExportFailureText(const std::string& path, const Write3dsReport& report);

// Hacking > Extract level info as text: the notice naming the working
// directory, a second notice when the level was loaded without its
// non-visible objects, then (with a level loaded) the level info files
// written into the working directory.
void ExtractLevelInfoCommand();

// Adds the rows of the two selection exports (enabled while something is
// selected; they run only with a level loaded) and of Extract level info
// (enabled while a level is open) to the command table (app/commands.h).
void InstallExportHooks();

}  // namespace qe
