#pragma once
// The level load sequence: InitModels turns the located level (level.inputs)
// into the loaded scene; KillModels tears all of it down again.
//
// InitModels gives no result: failures are reported to the user (message box
// titled "ERROR") and to the log, and the data of the steps before the
// failure stays loaded until the next KillModels. KillModels is safe on a
// partly loaded or empty level, and twice in a row.

#include <cstdint>
#include <vector>

#include "level/object_records.h"

namespace qe {

struct Instance;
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

// The object list's records as its file holds them (as read, or as written
// by the last save), in list order: from the block's bytes, or, once the load
// let them go, made again from the instances read from it, the kept records
// and the deleted instances' records (their value index: the instance's
// value row, 0 for none). Empty without an object list.
std::vector<ObjectRecord> ObjectListAsRead(const LevelScene& level);
// The record count word of the object list as its file holds it; 0 without
// one.
uint32_t ObjectListCountWord(const LevelScene& level);
// Before an instance read from the object list is deleted: keeps what
// ObjectListAsRead needs of it once the block's bytes are gone.
void KeepRecordOfDeleted(LevelScene& level, const Instance& instance);

}  // namespace qe
