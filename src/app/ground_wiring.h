#pragma once
// Connects the ground's later stages to the shell in one place: the
// off-screen buffer made at each level load.

namespace qe {

// Installs the stages above. Called by InstallTerrainShellHooks.
void InstallGroundWiring();

}  // namespace qe
