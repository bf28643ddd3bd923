#pragma once
// The level load sequence: InitModels turns the located level (level.inputs)
// into the loaded scene; KillModels tears all of it down again.
//
// InitModels gives no result: failures are reported to the user (message box
// titled "ERROR") and to the log, and the data of the steps before the
// failure stays loaded until the next KillModels. KillModels is safe on a
// partly loaded or empty level, and twice in a row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "level/object_records.h"

namespace qe {

class Block;
class BlockFile;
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

// Lets the object list's bytes go a stretch at a time while its records are
// decoded, for as long as every record so far can be written again exactly
// as read from what it became (its instance, or its kept record): the whole
// list and the instances made from it are then not held side by side at the
// top of the load. Should the list have to keep its bytes after all,
// WriteBack puts back what went. The records are decoded in list order,
// each giving at most one instance or kept record, which the level's lists
// hold in that order from `firstInstance` and `firstKept` on.
class ObjectListRelease {
 public:
  static constexpr size_t kStretch = size_t(256) << 10;

  // `allowed` false: nothing goes (a list that is to keep its bytes anyway).
  ObjectListRelease(LevelScene& level, Block& list, bool allowed, size_t firstInstance,
                    size_t firstKept, size_t stretch = kStretch);
  ObjectListRelease(const ObjectListRelease&) = delete;
  ObjectListRelease& operator=(const ObjectListRelease&) = delete;

  // After record `i` was decoded into `instance`, or into the last kept
  // record when `instance` is null.
  void Decoded(uint32_t i, const Instance* instance);
  // Writes the records whose bytes went back into the list.
  void WriteBack();
  // Records 0 to this - 1 come back exactly from what they became.
  uint32_t ExactRecords() const { return exact_; }

 private:
  LevelScene& level_;
  Block& list_;
  BlockFile& file_;
  bool going_;
  size_t stretch_;
  uint32_t exact_ = 0;
  size_t firstInstance_;
  size_t firstKept_;
  size_t nextInstance_;  // where the next record's instance is to be
  size_t givenBackTo_;   // bytes of the list before this may be gone
  bool discarded_ = false;
};

}  // namespace qe
