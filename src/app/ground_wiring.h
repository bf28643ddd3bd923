#pragma once
// Connects the ground to the shell in one place: the off-screen buffer made
// at each level load, the quadtree's stages, the scene pass's ground, the
// switches it reads ("Terrain Shadows", "Draw Outline"), the viewer and the
// sun, and the terrain shadows' invalidation around every placement change
// of a shadow caster, and with "Display FPS" the ground's statistics lines.

namespace qe {

// Installs everything above. Called by InstallTerrainShellHooks.
void InstallGroundWiring();

}  // namespace qe
