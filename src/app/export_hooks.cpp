#include "app/export_hooks.h"

#include <functional>
#include <utility>

#include "app/log.h"
#include "app/options_dialogs.h"
#include "app/settings.h"
#include "app/settings_keys.h"
#include "app/shell.h"
#include "edit/selection.h"
#include "edit/value_text.h"
#include "export/gltf_export.h"
#include "export/level_info.h"
#include "export/selection_export.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/texture_file.h"
#include "resources/resource_ids.h"

namespace qe {

void ExportSelectionCommand() {
  Selection& selection = TheSelection();
  if (!selection.primary) return;
  const std::vector<Instance*> instances = selection.List();
  if (Export3dsOptionsDialog() != IdOk) return;
  LogMessage("3DS Extraction");

  FileDialogSpec spec;
  spec.initialDirectory = DirectoryOfPath(
      ReadSettingString(setting::kPathsSection, setting::kRecent3DS, setting::kRecent3DSDefault, setting::kRecent3DSChars));
  spec.initialFile = DefaultExportFileName(*selection.primary);
  spec.title = "Export .3DS file";
  spec.filterName = "3D Studio files";
  spec.filterPattern = "*.3ds";
  spec.defaultExtension = "3ds";
  const std::string chosen = Plat().SaveFileDialog(spec);
  if (chosen.empty()) return;
  const std::string path = With3dsExtension(chosen);
  WriteSettingString(setting::kPathsSection, setting::kRecent3DS, path);

  Export3dsOptions options;
  options.centerObjects = gExportOptions.centerObjects;
  options.shortNames = gExportOptions.shortNames;
  options.textureNames = gExportOptions.fullTextureNames;
  options.values = gExportOptions.exportValues;
  options.bumpmaps = gExportOptions.extractBumpmaps;
  ExportSelectionFiles(path, instances, options, [](const ValueNode& root) { return ValueTableText(root); });
}

void ExportSelectionGltfCommand() {
  Selection& selection = TheSelection();
  if (!selection.primary) return;
  const std::vector<Instance*> instances = selection.List();

  FileDialogSpec spec;
  spec.initialDirectory = DirectoryOfPath(
      ReadSettingString(setting::kPathsSection, setting::kRecent3DS, setting::kRecent3DSDefault, setting::kRecent3DSChars));
  std::string name = DefaultExportFileName(*selection.primary);
  name = name.substr(0, name.size() - 4) + ".glb";
  spec.initialFile = name;
  spec.title = "Export glTF file";
  spec.filterName = "glTF files";
  spec.filterPattern = "*.glb *.gltf";
  spec.defaultExtension = "glb";
  std::string path = Plat().SaveFileDialog(spec);
  if (path.empty()) return;
  if (!IsGltfPath(path)) path += ".glb";
  WriteSettingString(setting::kPathsSection, setting::kRecent3DS, path);

  LogMessage("\n\nglTF Extraction: '%s'", path.c_str());
  GltfOptions options;
  options.centerObjects = gExportOptions.centerObjects;
  IsGltfPath(path, &options.binary);
  const std::string status = FormatText("Exporting glTF file '%s'", path.c_str());
  ShowStatus(status.c_str());
  GltfReport report;
  std::string error;
  if (!WriteGltf(path, instances, options, gTextureFile, &report, &error)) {
    ShowStatus("Export failed.");
    Plat().MessageBox("Could not export '" + path + "':\n" + error, "ERROR", mb::Ok | mb::IconStop);
    return;
  }
  ShowStatus("done.");
}

void InstallExportHooks() {
  std::function<bool(int)> earlier = std::move(gHooks.command);
  gHooks.command = [earlier](int id) {
    if (id == cmd::ExportSelection) {
      if (gShell.levelState == LevelState::Loaded) ExportSelectionCommand();
      return true;
    }
    if (id == cmd::ExportSelectionGltf) {
      if (gShell.levelState == LevelState::Loaded) ExportSelectionGltfCommand();
      return true;
    }
    if (id == cmd::ExtractLevelInfo) {
      if (gShell.levelState == LevelState::Loaded) ExportLevelInfo(gShell.workingDirectory);
      return true;
    }
    return earlier ? earlier(id) : false;
  };
}

}  // namespace qe
