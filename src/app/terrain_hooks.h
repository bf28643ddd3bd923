#pragma once
// Connects the terrain to the shell: the level load's InitTerrain and
// KillTerrain, the viewer's position and "Freeze Update" as the terrain sees
// them, walking mode's ground height, the frame's terrain step and the menu
// command "Re-generate terrain".

namespace qe {

// Makes the shell's terrain (gShell.terrain, on the document's level) and
// its ground when there are none yet, and installs everything above; the
// command is a row of the command table (app/commands.h). The quored program
// calls it once before WinMain.
void InstallTerrainShellHooks();

// Walking mode's ground height: the shell's terrain grid (0 without one).
float ShellTerrainHeightAt(float x, float y);

}  // namespace qe
