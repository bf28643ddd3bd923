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
#include "export/level_info.h"
#include "export/selection_export.h"
#include "platform/files.h"
#include "platform/platform.h"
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

void InstallExportHooks() {
  std::function<bool(int)> earlier = std::move(gHooks.command);
  gHooks.command = [earlier](int id) {
    if (id == cmd::ExportSelection) {
      if (gShell.levelState == LevelState::Loaded) ExportSelectionCommand();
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
