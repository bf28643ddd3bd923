#pragma once
// Saving the loaded level back into the game's files.
//
// SaveLevel rewrites two blocks of the scene container held in memory
// (level.sceneFile): ".region" from the instance list in its current order
// and ".valuetable" from the value trees, and saves the whole container over
// the scene file (level.inputs.grfPath). The saved-scene file beside it
// (the scene path with its last three letters replaced by "scn") is loaded,
// its object-state blocks are emptied so the game takes the objects from the
// scene file again, and it is written back. Before anything is written each
// of the two files is copied once to a backup with ".orig" appended; an
// existing backup is never overwritten, and one that is shorter than its
// header says is reported, the user deciding whether to save all the same.
// A backup is written under a temporary name and renamed once it is on the
// disk, so a crash during the copy never leaves a partial backup.
//
// The object list and the value table are made while the blocks before them
// in the scene file are already being written (so the disk works while they
// are made); when the temporary file cannot be created, or the blocks before
// them cannot be written, they are not made and no instance or value is
// renumbered.
//
// Both files are written to a temporary file beside the target and then put
// in its place in one step, so a failed write leaves the old file whole; the
// file replaced keeps its owner, group and mode. Temporary files that a
// killed save left beside these files are removed by the next save. A
// target without any write permission bit (a read-only file) is refused
// before it is touched, whoever runs the program. A failure names its cause
// (the file and the system's reason) in the debug log and the message box,
// and the status bar is reset.
//
// Reports go to the debug log, the status bar and message boxes (titles
// "Level Save" and "ERROR"). The level's modified flag and the undo history
// are left alone.

#include <cstdint>
#include <string>
#include <vector>

#include "base/function_ref.h"

namespace qe {

struct LevelScene;

class BlockFile;
class InstanceList;
struct KeptRecord;
struct ValueStore;

// Saves the loaded level (see above). Refuses, with a message box, when the
// level was loaded without its non-visible objects. True when both files
// were written.
bool SaveLevel(LevelScene& level);

// The saved-scene path of a scene file: `grfPath` with its last three
// characters replaced by "scn" (empty when the path is shorter than that).
std::string SavedScenePath(const std::string& grfPath);

// True for the saved-scene blocks the save empties: names beginning with a
// digit, an upper-case "A" to "F", "T" or "P". Null and empty names are kept.
bool IsSavedSceneStateBlock(const char* name);

// The new ".region" bytes for the instance list: the count, one 44-byte
// record per instance in list order, then `valueTableHandle`. Names are
// looked up in `scene` (SymbolId; no symbol is added). Value indices are the
// current rowIndex of each instance's value root, so run it after the value
// tables were serialised.
//
// An instance decoded from a record is written with its record's model (an
// animal's drawing model never replaces it), and, while no edit has changed
// its placement, with the position and angles its record held (not the
// lowered height of a ground-level terrain object, nor the angles its
// rotation would give, which may differ by whole turns). Others are written
// from their mesh's model, position and GetEuler of the rotation.
//
// The `kept` records (in the order of their index) are written unchanged
// but for their value rows, each just before the first instance from the
// file, in list order, whose index is greater than its own (that came after
// it in the file); the rest after the last instance from the file, before
// the instances made since then that end the list. Without edits that is the
// order they were read in.
//
// Sets the index of every instance and kept record to its position in the
// written list; every instance written is then in the file.
std::vector<uint8_t> BuildRegionBlock(const BlockFile& scene, InstanceList& instances,
                                      const ValueStore& values, uint32_t valueTableHandle,
                                      std::vector<KeptRecord>* kept = nullptr);

// The same bytes as BuildRegionBlock, written at `place(n)`, which is asked
// once for room of exactly the n bytes the block takes (known from the
// counts before anything is written). Returns n.
//
// With `deferred`, the positions are recorded there instead of set, for
// ApplyRegionPlaces to set once the list is to stand (the instances and kept
// records are then only read).
struct RegionPlaces;
size_t BuildRegionBlockTo(const BlockFile& scene, InstanceList& instances, const ValueStore& values,
                          uint32_t valueTableHandle, std::vector<KeptRecord>* kept,
                          FunctionRef<uint8_t*(size_t)> place, RegionPlaces* deferred = nullptr);

// The positions a written object list gives its instances (by their place
// in the instance list) and its kept records (by theirs among them).
struct RegionPlaces {
  std::vector<int32_t> instances;
  std::vector<int32_t> kept;
};
// Sets what BuildRegionBlockTo recorded: each instance's and kept record's
// index, and every instance written is then in the file.
void ApplyRegionPlaces(InstanceList& instances, std::vector<KeptRecord>* kept,
                       const RegionPlaces& places);

}  // namespace qe
