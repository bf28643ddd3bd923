// The shell's own menu commands: one row each (see app/commands.h). The
// commands of the editor, the exporters and the terrain are added by their
// hooks files.
#include "app/commands.h"
#include "app/level_commands.h"
#include "app/options_dialogs.h"
#include "app/shell.h"
#include "app/window.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "texture/load_options.h"

namespace qe {

namespace {

bool LevelOpen() {
  return gShell.levelState != LevelState::NoLevel;
}

// The mark of an option that the menu's opening refreshes from its flag,
// and of one that only choosing the item sets.
constexpr bool kRefreshed = true;
constexpr bool kSetWhenChosen = false;

CommandRow OptionToggle(int id, bool ShellOptions::*flag, bool refreshCheck) {
  return ToggleRow(
      id, [flag]() -> bool& { return gShell.options.*flag; }, refreshCheck);
}

// A geometry type flips its bit of the mask; the mark follows at the next
// opening of the menu. The non-normal types exist only when the level was
// loaded with its non-visible objects.
CommandRow GeometryType(int id, uint32_t bit) {
  CommandRow row;
  row.id = id;
  row.run = [bit] { gShell.options.geometryMask ^= bit; };
  if (bit != geom::Normal) row.enabled = [] { return gLoadOptions.loadAllInsts; };
  row.checked = [bit] { return (gShell.options.geometryMask & bit) != 0; };
  row.refreshCheck = true;
  return row;
}

void AutoMoveSubobjectsCommand() {
  const int answer = Plat().MessageBox(
      "Note: this action will commit all undoable actions.\nDo you want to continue?", "Message",
      mb::YesNo, true);
  if (answer != IdYes) return;
  gShell.document->ClearHistory();
  bool& on = gShell.options.autoMoveSubobjects;
  if (on) {
    on = false;
    gShell.document->subobjects.ClearAllLinks();
  } else {
    on = true;
    gShell.document->subobjects.RecalculateAll(true);
  }
  Plat().CheckMenuItem(cmd::AutoMoveSubobjects, on);
}

void RecalculateSubobjectsCommand() {
  if (!gShell.options.autoMoveSubobjects) return;
  gShell.document->subobjects.ClearAllLinks();
  gShell.document->subobjects.RecalculateAll(true);
}

}  // namespace

std::vector<CommandRow> ShellCommandRows() {
  using O = ShellOptions;
  std::vector<CommandRow> rows = {
      // File.
      Command(cmd::LoadLevel, [] { LoadLevelCommand(); }),
      Command(
          cmd::CloseLevel, [] { CloseLevel(); }, LevelOpen),
      Command(
          cmd::SaveLevel,
          [] {
            if (LevelOpen() && gShell.hooks.saveLevel) gShell.hooks.saveLevel();
          },
          LevelOpen),
      Command(cmd::Exit, [] { ExitCommand(); }),

      // Edit.
      OptionToggle(cmd::ConstrainToTerrain, &O::constrainToTerrain, kSetWhenChosen),
      OptionToggle(cmd::HighlightSelection, &O::highlightSelection, kSetWhenChosen),
      OptionToggle(cmd::ZBufferSelection, &O::zBufferSelection, kSetWhenChosen),
      OptionToggle(cmd::RotateAroundLocal, &O::rotateAroundLocal, kRefreshed),

      // View.
      OptionToggle(cmd::WalkingMode, &O::walking, kSetWhenChosen),
      Command(cmd::ViewerSpeed, nullptr),  // the Ctrl+digit keys do this
      [] {
        CommandRow row = Command(cmd::FullscreenMode, [] { gShell.fullScreenRequest = true; });
        row.checked = [] { return gShell.fullScreen; };
        row.refreshCheck = true;
        return row;
      }(),
      Command(
          cmd::ToggleMenubar, [] { ToggleMenuBar(); }, [] { return gShell.fullScreen; }),

      // Hacking.
      GeometryType(cmd::GeomNormal, geom::Normal),
      GeometryType(cmd::GeomClasses, geom::Classes),
      GeometryType(cmd::GeomInvisible, geom::Invisible),
      GeometryType(cmd::GeomPhysics, geom::Physics),
      GeometryType(cmd::GeomOcclusion, geom::Occlusion),
      GeometryType(cmd::GeomOther, geom::Other),
      OptionToggle(cmd::NonVisibleWireframe, &O::nonVisibleWireframe, kSetWhenChosen),
      [] {
        CommandRow row = Command(cmd::AutoMoveSubobjects, AutoMoveSubobjectsCommand);
        row.checked = [] { return gShell.options.autoMoveSubobjects; };
        return row;
      }(),
      Command(cmd::RecalculateSubobjects, RecalculateSubobjectsCommand),

      // Options.
      OptionToggle(cmd::DisplayFPS, &O::DisplayFPS, kRefreshed),
      OptionToggle(cmd::DisplayLocation, &O::DisplayLocation, kRefreshed),
      OptionToggle(cmd::Fog, &O::Fog, kRefreshed),
      OptionToggle(cmd::TerrainShadows, &O::TerrainShadows, kRefreshed),
      OptionToggle(cmd::ObjectShadows, &O::ObjectShadows, kRefreshed),
      OptionToggle(cmd::FreezeFrustum, &O::freezeFrustum, kSetWhenChosen),
      OptionToggle(cmd::DrawTerrainObjects, &O::DrawTerrainInsts, kRefreshed),
      OptionToggle(cmd::DrawOutline, &O::drawOutline, kSetWhenChosen),
      OptionToggle(cmd::FreezeUpdate, &O::freezeUpdate, kSetWhenChosen),
      OptionToggle(cmd::AlternateSelection, &O::AlternatePickingHack, kRefreshed),

      // Help. The help topic stays as it was.
      ToggleRow(
          cmd::OnscreenHelp, []() -> bool& { return gShell.helpVisible; }, kRefreshed),
      Command(cmd::About, [] { AboutDialog(); }),
  };
  return rows;
}

}  // namespace qe
