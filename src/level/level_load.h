#pragma once
// The level load sequence: InitModels turns the located level (level.inputs)
// into the loaded scene; KillModels tears all of it down again.
//
// InitModels gives no result: failures are reported to the user (message box
// titled "ERROR") and to the log, and the data of the steps before the
// failure stays loaded until the next KillModels. KillModels is safe on a
// partly loaded or empty level, and twice in a row.

namespace qe {

struct LevelScene;

// Loads the level named by level.inputs (set them first). Always run after
// a KillModels of the previous level.
void InitModels(LevelScene& level);
// Releases the level: terrain, instances, meshes, textures, scene container,
// texture directory and texel file, value tables.
void KillModels(LevelScene& level);
// The scene part of the load: the ".region" block's records, the exclusion
// set, the value tables and the fog reset (run by InitModels).
void LoadLevelData(LevelScene& level);

}  // namespace qe
