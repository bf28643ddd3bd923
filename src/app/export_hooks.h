#pragma once
// Connects the export commands of the menu to the exporters.

namespace qe {

// File > Export selection as .3ds: with a primary selected, the export
// options, the save dialog (starting where the last export went, kept in
// "Paths"/"Recent3DS"), then the .3ds file with its images, names and values
// files. Does nothing without a primary or when a dialog is cancelled.
void ExportSelectionCommand();
// File > Export selection as glTF: the save dialog (starting where the last
// export went, named after the primary's mesh, ".glb" unless ".gltf" is
// chosen), then the glTF export of the selection; centred as the .3ds
// export's option says. A failure is shown in a message box.
void ExportSelectionGltfCommand();

// Connects Export selection as .3ds to ExportSelectionCommand and Hacking >
// Extract Level Info to the level info writer (run into the working
// directory once the shell has shown its two notices). Keeps any command
// handler installed before it and passes other commands on to it.
void InstallExportHooks();

}  // namespace qe
