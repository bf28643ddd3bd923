#pragma once
// The scene's object list: the ".region" block of the scene container, one
// 44-byte record per placed object, turned into Instances by the rules of the
// object's class (its "Class" script value). A few records set level-wide
// state instead of (or as well as) making an instance: the fog trigger, the
// sky, the player start and the directional light. See scene_state.h for
// where those results live.
//
// ".region" layout (u32 / f32 little-endian):
//   0            record count N
//   4 + 44 i     record i: model handle, name symbol id, position x y z,
//                rotation (Euler x y z, radians), scale, value index,
//                has-values flag
//   4 + 44 N     handle of the ".valuetable" block (written by the save)
//
// The block is outside input: a count larger than the block is cut to the
// records that are really there (with a trace line).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct LevelScene;

struct Instance;
struct ValueNode;
class Texture;
class SceneFileDecoder;

constexpr size_t kObjectRecordSize = 44;
constexpr size_t kRegionHeaderSize = 4;
// Name of the object list block and of the script values block.
constexpr const char kRegionBlockName[] = ".region";
constexpr const char kValueTableBlockName[] = ".valuetable";

// The on-disk record, field by field.
struct ObjectRecord {
  uint32_t modelHandle = 0;
  uint32_t nameId = 0;
  Vector3 position;
  Vector3 rotation;  // Euler angles, radians
  float scale = 1.0f;
  uint32_t valueIndex = 0;
  uint32_t hasValues = 0;
};

// A record that gave no instance: its model is not a model block or yields
// no mesh, or its class is not loaded. It is kept as it was read so that the
// save can write it back in its place (BuildRegionBlock): a save never loses
// an object the editor could not show.
struct KeptRecord {
  ObjectRecord record;
  // Its position in the object list when loaded or last saved.
  int32_t index = 0;
  // The root of its value group, found by the record's value index; the save
  // writes the row that root is renumbered to. Null without one. Not owned.
  const ValueNode* values = nullptr;
};

// Reads the record at `offset` of `data`; false when it does not fit.
bool ReadObjectRecord(const uint8_t* data, size_t size, size_t offset, ObjectRecord& out);
// Appends the 44 bytes of a record.
void AppendObjectRecord(std::vector<uint8_t>& out, const ObjectRecord& record);
// Writes the record's kObjectRecordSize bytes at `out`.
void WriteObjectRecord(uint8_t* out, const ObjectRecord& record);

// The records a ".region" block really holds: its count word, cut to what
// fits the block (trace line when it is cut); 0 for a block shorter than the
// count word. `cut`, when given, receives what was cut in words for the user
// (empty when the whole list fits).
uint32_t RegionRecordCount(const uint8_t* data, size_t size, std::string* cut = nullptr);

// Fills the level's exclusion set for its level name from the fixed table
// (model numbers with bit 31 set, record indices as they are).
void BuildTerrainFitExclusions(LevelScene& level);
// The same for any level name, into `out` (emptied first).
void BuildTerrainFitExclusions(const std::string& levelName, std::vector<uint32_t>& out);

// Decodes one record of the scene container in `level`: an Instance created
// in level.instances (and, unless it is a terrain object, put on the
// object list), or null when the object is skipped or its model gives no
// mesh. `i` becomes the instance's index; i and `count` appear in the trace
// output.
Instance* DecodeObjectRecord(LevelScene& level, const ObjectRecord& record, int32_t i,
                             int32_t count);

// Appends record `i`, for which DecodeObjectRecord gave no instance, to
// level.keptRecords with its value root.
void KeepUndecodedRecord(LevelScene& level, const ObjectRecord& record, int32_t i);

// While one exists, DecodeObjectRecord finds the value roots of its records
// through an index of the level's roots taken when it was made, instead of a
// search through the root list per record. The level load decodes tens of
// thousands of records against value trees that do not change meanwhile;
// the roots must not change while the scope lives.
//
// The bounds of the objects it decodes (terrain objects aside, whose bounds
// the terrain extent needs at once) are computed when the scope ends, all
// instances of one mesh one after the other: a level places a few thousand
// meshes tens of thousands of times, and a mesh's points stay in cache for
// all its instances instead of being fetched again for each. Until then
// those instances keep the empty bounds of a new instance. The instances
// must outlive the scope. The meshes decoded while it lives keep no copy of
// their points (Mesh::boundsPoints) after it: their bounds are walked from
// the vertex lists until something calls Mesh::Finish again.
class RecordDecodingScope {
 public:
  explicit RecordDecodingScope(LevelScene& level);
  ~RecordDecodingScope();
  RecordDecodingScope(const RecordDecodingScope&) = delete;
  RecordDecodingScope& operator=(const RecordDecodingScope&) = delete;

 private:
  LevelScene& level_;
  std::vector<Instance*> pendingBounds_;
  std::vector<Instance*>* outerPending_ = nullptr;  // an enclosing scope's list
  // The level's decoder, told to make no point copies while the scope lives,
  // and what it was told before.
  SceneFileDecoder* decoder_ = nullptr;
  bool outerCopyPoints_ = true;
};

// The sky's texture for model `modelHandle`: the first material's texture
// found with the four-step lookup, created and decoded at once (not through
// the texture cache). Null when the handle names no model block, the model
// has no material, or no texture is found.
std::unique_ptr<Texture> MakeSkyTexture(LevelScene& level, uint32_t modelHandle, float diffuse);

// A copy of `instance` under `newName` (a new symbol of the scene container),
// decoded as record (0, 0): it shares the model's mesh and the source's value
// root. Its record names the model of the source's record (an animal's clone
// is drawn through its values like the animal); its placement counts as
// edited, so the save writes it as the editor shows it. Null when the record
// gives no instance.
Instance* CloneInstance(LevelScene& level, const Instance& instance, const std::string& newName);

}  // namespace qe
