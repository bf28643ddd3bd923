#pragma once
// Connects the ground to the shell in one place: the off-screen buffer made
// at each level load, the quadtree's stages, the scene pass's ground, the
// switches it reads ("Terrain Shadows", "Draw Outline"), the viewer and the
// sun, and the terrain shadows' invalidation around every placement change
// of a shadow caster, and with "Display FPS" the ground's statistics lines.

namespace qe {

// Makes the shell's ground (gShell.ground) over its terrain when there is
// none yet and installs everything above. Called by InstallTerrainShellHooks
// once the terrain exists.
void InstallGroundWiring();

}  // namespace qe
