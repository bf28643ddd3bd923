#pragma once
// Connects the viewer and the frame's scene to the shell and the level
// load: the frame's camera step and scene pass, the loop's movement step,
// the Ctrl+digit speeds, key U (bump-map mode), mouse look with the
// right-button drag's cursor handling, and the player start of a loaded
// level. The quored program calls it once before WinMain (after
// InstallLevelHooks). Key U and the mouse handler (stage kMouseCamera, after
// the selection's) are rows of the shell's tables (app/commands.h).

namespace qe {

void InstallCameraHooks();

}  // namespace qe
