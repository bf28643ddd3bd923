/*
 * Calls the installers one after another on the caller's thread and returns nothing, so a new
 * subsystem joins the shell by getting its own call here. Object shadows are installed by the last
 * one.
 */
#include "app/wiring.h"

#include "app/bookmark_hooks.h"
#include "app/camera_hooks.h"
#include "app/create_hooks.h"
#include "app/export_hooks.h"
#include "app/level_commands.h"
#include "app/select_hooks.h"
#include "app/shadow_wiring.h"
#include "app/terrain_hooks.h"
#include "app/transform_hooks.h"
#include "app/undo_hooks.h"
#include "app/value_hooks.h"

namespace qe {

void InstallEditorHooks() {
  InstallLevelHooks();
  InstallCameraHooks();
  InstallSelectHooks();
  InstallExportHooks();
  InstallUndoHooks();
  InstallValueHooks();
  InstallBookmarkHooks();
  InstallTransformHooks();
  InstallTerrainShellHooks();
  InstallCreateHooks();
  InstallObjectShadowHooks();
}

}  // namespace qe
