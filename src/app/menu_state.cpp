#include "app/menu_state.h"

#include <string>

#include "app/shell.h"
#include "platform/platform.h"
#include "resources/menu_resource.h"
#include "resources/resource_ids.h"
#include "texture/load_options.h"

namespace qe {

namespace {

bool Ask(const std::function<bool()>& query) {
  return query ? query() : false;
}

std::string Name(const std::function<std::string()>& query) {
  return query ? query() : "";
}

struct GeometryItem {
  int id;
  uint32_t bit;
};
const GeometryItem kGeometryItems[] = {
    {cmd::GeomNormal, geom::Normal},       {cmd::GeomClasses, geom::Classes},
    {cmd::GeomInvisible, geom::Invisible}, {cmd::GeomPhysics, geom::Physics},
    {cmd::GeomOcclusion, geom::Occlusion}, {cmd::GeomOther, geom::Other},
};

void ShowMenuHelp(const std::string& text) {
  Platform& p = Plat();
  p.SetStatusSimple(true);
  p.SetStatusSimpleText(text);
}

}  // namespace

void RefreshMenuChecks() {
  Platform& p = Plat();
  const ShellOptions& o = gShell.options;
  p.CheckMenuItem(cmd::RotateAroundLocal, o.rotateAroundLocal);
  p.CheckMenuItem(cmd::DisplayFPS, o.DisplayFPS);
  p.CheckMenuItem(cmd::DisplayLocation, o.DisplayLocation);
  p.CheckMenuItem(cmd::FullscreenMode, gShell.fullScreen);
  p.CheckMenuItem(cmd::Fog, o.Fog);
  p.CheckMenuItem(cmd::TerrainShadows, o.TerrainShadows);
  p.CheckMenuItem(cmd::ObjectShadows, o.ObjectShadows);
  p.CheckMenuItem(cmd::DrawTerrainObjects, o.DrawTerrainInsts);
  p.CheckMenuItem(cmd::AlternateSelection, o.AlternatePickingHack);
  p.CheckMenuItem(cmd::OnscreenHelp, gShell.helpVisible);
  for (const GeometryItem& g : kGeometryItems) p.CheckMenuItem(g.id, (o.geometryMask & g.bit) != 0);
}

void InitMenuState() {
  Platform& p = Plat();

  const bool levelLoaded = gShell.levelState != LevelState::NoLevel;
  for (int id : {cmd::CloseLevel, cmd::SaveLevel, cmd::ExtractLevelInfo})
    p.EnableMenuItem(id, levelLoaded);

  const bool selection = Ask(gHooks.hasSelection);
  for (int id : {cmd::ExportSelection, cmd::ExportSelectionGltf, cmd::Delete, cmd::Clone, cmd::Warp,
                 cmd::CenterOnSelection, cmd::SelectSubobjects, cmd::DeleteMeshes, cmd::CopyMesh})
    p.EnableMenuItem(id, selection);

  p.EnableMenuItem(cmd::Undo, Ask(gHooks.canUndo));
  p.EnableMenuItem(cmd::Redo, Ask(gHooks.canRedo));
  p.EnableMenuItem(cmd::NextBookmark, Ask(gHooks.hasBookmarks));
  p.EnableMenuItem(cmd::ToggleMenubar, gShell.fullScreen);

  // The non-normal geometry types exist only when the level was loaded with
  // its non-visible objects.
  for (const GeometryItem& g : kGeometryItems)
    if (g.id != cmd::GeomNormal) p.EnableMenuItem(g.id, gLoadOptions.loadAllInsts);

  RefreshMenuChecks();
}

void MenuSelectHelp(int id, unsigned flags) {
  Platform& p = Plat();
  if (flags == mf::Closed) {
    p.SetStatusSimple(false);
    return;
  }
  std::string text;
  if (flags & (mf::Grayed | mf::Disabled)) {
    if (!FindStringResource(res::BlankHelpString, text)) text = " ";
    ShowMenuHelp(text);
    return;
  }
  if (flags & mf::Popup) {
    // Popups have no help text of their own.
    ShowMenuHelp("");
    return;
  }
  if (id == cmd::Redo) {
    ShowMenuHelp(Name(gHooks.redoName));
    return;
  }
  if (id == cmd::Undo) {
    ShowMenuHelp(Name(gHooks.undoName));
    return;
  }
  FindStringResource(id, text);
  ShowMenuHelp(text);
}

}  // namespace qe
