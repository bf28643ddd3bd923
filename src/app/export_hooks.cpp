/*
 * Runs the menu's export commands: the selection as .3ds or glTF, and the level's data as text.
 * Both selection exports list the selected instances, ask for a path, store it under one shared
 * setting and then write; `ExportStartDirectory` reads that setting back, so either export moves
 * the starting point of the next. The glTF export also takes its centring from the options the
 * .3ds dialog works on.
 */
#include "app/export_hooks.h"

#include "app/options_dialogs.h"
#include "app/select_hooks.h"
#include "app/shell.h"
#include "base/log.h"
#include "base/settings.h"
#include "base/settings_keys.h"
#include "edit/selection.h"
#include "edit/value_text.h"
#include "export/gltf_export.h"
#include "export/level_info.h"
#include "export/selection_export.h"
#include "level/scene_state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "texture/load_options.h"
#include "texture/texture_file.h"

namespace qe {

void ExportSelectionCommand() {
  Selection& selection = gShell.document->selection;
  if (!selection.primary) return;
  const std::vector<Instance*> instances = selection.List();
  if (Export3dsOptionsDialog(gShell.exportOptions) != IdOk) return;
  LogMessage("3DS Extraction");

  FileDialogSpec spec;
  spec.initialDirectory = ExportStartDirectory();
  spec.initialFile = DefaultExportFileName(*selection.primary);
  spec.title = "Export .3DS file";
  spec.filterName = "3D Studio files";
  spec.filterPattern = "*.3ds";
  spec.defaultExtension = "3ds";
  const std::string chosen = Plat().SaveFileDialog(spec);
  if (chosen.empty()) return;
  const std::string path = With3dsExtension(chosen);
  // Stored before anything is written, so even a failed export sets where the next save dialog
  // starts.
  WriteSettingString(setting::kPathsSection, setting::kRecent3DS, path);

  Export3dsOptions options;
  options.centerObjects = gShell.exportOptions.centerObjects;
  options.shortNames = gShell.exportOptions.shortNames;
  options.textureNames = gShell.exportOptions.fullTextureNames;
  options.values = gShell.exportOptions.exportValues;
  options.bumpmaps = gShell.exportOptions.extractBumpmaps;
  Write3dsReport report;
  // On true the command ends without a message; otherwise `report` tells the failure text whether
  // the scene or only files beside it are missing.
  if (ExportSelectionFiles(
          path, instances, options, gShell.document->level.textures.file,
          [](const ValueNode& root) { return ValueTableText(root); }, &report)) {
    return;
  }
  Plat().MessageBox(ExportFailureText(path, report), kExportFailureTitle,
                    mb::Ok | mb::IconExclamation);
}

// Tries the recent path's directory, then that of the level's `grfPath`, then a fixed default.
std::string ExportStartDirectory() {
  const std::string recent =
      ReadSettingString(setting::kPathsSection, setting::kRecent3DS, "", setting::kRecent3DSChars);
  if (!recent.empty()) return DirectoryOfPath(recent);
  // No export yet: beside the level's files, where its textures came from.
  const std::string level = DirectoryOfPath(gShell.document->level.inputs.grfPath);
  return level.empty() ? std::string(setting::kRecent3DSDefault) : level;
}

// Without a written scene the file list is not consulted. With 12 failed files the text gives the
// count 12, lists the first ten and adds "(and 2 more)"; with exactly ten that line is left out.
std::string ExportFailureText(const std::string& path, const Write3dsReport& report) {
  if (!report.sceneWritten) return "Could not write '" + path + "'.\nNothing was exported.";
  std::string text = "The export to '" + path + "' is incomplete: ";
  text += FormatText("%zu file(s) could not be written:", report.failedFiles.size());
  constexpr size_t kListed = 10;
  for (size_t i = 0; i < report.failedFiles.size() && i < kListed; ++i)
    text += "\n" + report.failedFiles[i];
  if (report.failedFiles.size() > kListed)
    text += FormatText("\n(and %zu more)", report.failedFiles.size() - kListed);
  text += "\nSee debuglog.txt for the reasons.";
  return text;
}

void ExportSelectionGltfCommand() {
  Selection& selection = gShell.document->selection;
  if (!selection.primary) return;
  const std::vector<Instance*> instances = selection.List();

  FileDialogSpec spec;
  spec.initialDirectory = ExportStartDirectory();
  std::string name = DefaultExportFileName(*selection.primary);
  // Swaps the extension by length, without looking for a dot: "door.3ds" becomes "door.glb". The
  // default name must therefore end in a four-character extension.
  name = name.substr(0, name.size() - 4) + ".glb";
  spec.initialFile = name;
  spec.title = "Export glTF file";
  spec.filterName = "glTF files";
  spec.filterPattern = "*.glb *.gltf";
  spec.defaultExtension = "glb";
  std::string path = Plat().SaveFileDialog(spec);
  if (path.empty()) return;
  // The ending is added, not exchanged, so whatever the user typed stays in front of it.
  if (!IsGltfPath(path)) path += ".glb";
  WriteSettingString(setting::kPathsSection, setting::kRecent3DS, path);

  LogMessage("\n\nglTF Extraction: '%s'", path.c_str());
  GltfOptions options;
  options.centerObjects = gShell.exportOptions.centerObjects;
  // Called again for its second argument alone, which must reflect the final path, after .glb may
  // have been added.
  IsGltfPath(path, &options.binary);
  const std::string status = FormatText("Exporting glTF file '%s'", path.c_str());
  ShowStatus(status.c_str());
  GltfReport report;
  std::string error;
  if (!WriteGltf(path, instances, options, gShell.document->level.textures.file, &report, &error)) {
    ShowStatus("Export failed.");
    Plat().MessageBox("Could not export '" + path + "':\n" + error, "ERROR", mb::Ok | mb::IconStop);
    return;
  }
  ShowStatus("done.");
}

void ExtractLevelInfoCommand() {
  Platform& p = Plat();
  const std::string text = FormatText(
      "The following information will be saved to \"%s\":\n- List of all models and their "
      "info (positions, ...)\n- List of all objects in level\n- Valuetable (Quorvane "
      "script)\n- PID entries (texture info)\n- Misc stuff",
      gShell.workingDirectory.c_str());
  // Both notices offer only OK, so they inform but cannot cancel the export.
  p.MessageBox(text, "Export Level Info", mb::Ok, true);
  if (!gLoadOptions.loadAllInsts) {
    p.MessageBox(
        "NOTE: extracted information may be incorrect because not all models\nwere loaded. "
        "To load all models, select the \"load non-visual objects\"\noption in the load "
        "level dialog.\n",
        "NOTE", mb::Ok, true);
  }
  // The menu row is enabled in every state but `NoLevel`, so the command can run while a load is
  // still pending; then the notices appear and no files are written.
  if (gShell.levelState == LevelState::Loaded)
    ExportLevelInfo(gShell.document->level, gShell.workingDirectory);
}

// `HasSelection` serves as the enabled test of the two selection rows, so the check for `Loaded`
// is made when they run; in any other state they do nothing.
void InstallExportHooks() {
  const auto levelOpen = [] { return gShell.levelState != LevelState::NoLevel; };
  CommandTable& commands = gShell.hooks.commands;
  commands.Add(Command(
      cmd::ExportSelection,
      [] {
        if (gShell.levelState == LevelState::Loaded) ExportSelectionCommand();
      },
      HasSelection));
  commands.Add(Command(
      cmd::ExportSelectionGltf,
      [] {
        if (gShell.levelState == LevelState::Loaded) ExportSelectionGltfCommand();
      },
      HasSelection));
  commands.Add(Command(cmd::ExtractLevelInfo, ExtractLevelInfoCommand, levelOpen));
}

}  // namespace qe
