#pragma once
// Builds the ".region" block (the scene's object list) and, with it, the
// ".valuetable" block of the objects' script values, from a readable list of
// objects. Used by the object-record and level-load tests, the fuzz seeds and
// the load benchmark.
//
//   fixture::RegionBuilder region;
//   region.Add({model, "tree01", {1, 2, 0}},
//              ValueSpec::Group("tree01", {ValueSpec::String("Class", "CInstance")}));
//   region.Add({model, "Fwall"});               // an object without values
//   region.AddBlocks(container);                 // ".valuetable", then ".region"
//
// Objects with values point at the row their group landed at in the value
// table (the root rows BuildValueTableBlock reports), so the records and the
// table always agree unless a fixture overrides the row on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo/value_table_builder.h"
#include "math/vector3.h"

namespace qe {

class ContainerBuilder;

namespace fixture {

// One record of the object list.
struct RegionObject {
  RegionObject() = default;
  RegionObject(uint32_t modelHandle, std::string objectName, Vector3 at = Vector3(),
               Vector3 euler = Vector3(), float uniformScale = 1.0f)
      : model(modelHandle),
        name(std::move(objectName)),
        position(at),
        rotation(euler),
        scale(uniformScale) {}

  uint32_t model = 0;  // handle of its model block
  std::string name;    // added to the container's symbols
  Vector3 position;
  Vector3 rotation;  // Euler angles, radians
  float scale = 1.0f;
  // Written instead of the name's symbol id when set (ids that name nothing).
  std::optional<uint32_t> rawNameId;
  // Written instead of the value group's row when set; with `rawHasValues`
  // the flag too (records that claim values they do not have).
  std::optional<uint32_t> rawValueIndex;
  std::optional<uint32_t> rawHasValues;
};

class RegionBuilder {
 public:
  // Adds an object; `values` (normally a group) becomes its script values.
  // Returns the object's record index.
  size_t Add(RegionObject object, std::optional<ValueSpec> values = std::nullopt);
  size_t Size() const { return objects_.size(); }
  RegionObject& At(size_t i) { return objects_.at(i); }

  // Count word to write instead of the real count (damaged lists).
  void SetCountOverride(uint32_t count) { countOverride_ = count; }
  // Leaves the ".valuetable" block out even when some object has values.
  void OmitValueTable(bool omit) { omitValueTable_ = omit; }

  // The ".valuetable" bytes of the objects' values, and the row each object
  // with values points at (-1 for none).
  std::vector<uint8_t> ValueTableBytes(std::vector<int32_t>* rows = nullptr) const;
  // The ".region" bytes; `rows` as ValueTableBytes gave them, names added to
  // `b`'s symbols, `valueTableHandle` as the last word.
  std::vector<uint8_t> RegionBytes(ContainerBuilder& b, const std::vector<int32_t>& rows,
                                   uint32_t valueTableHandle) const;

  // Adds ".valuetable" (unless omitted) and ".region" to `b`. Returns the
  // position of the ".region" block.
  uint32_t AddBlocks(ContainerBuilder& b) const;

 private:
  std::vector<RegionObject> objects_;
  std::vector<std::optional<ValueSpec>> values_;
  std::optional<uint32_t> countOverride_;
  bool omitValueTable_ = false;
};

struct TextureSetSpec;

// Where WriteLevelFiles put a level's three files.
struct LevelFilePaths {
  std::string grf;  // <dir>/<name>.grf
  std::string pid;  // <dir>/<name>-130.pid
  std::string swp;  // <dir>/<name>-130.swp
};

// Writes the scene container and the texture files of a level into `dir`
// under the game's names. False when any file cannot be written.
bool WriteLevelFiles(const std::string& dir, const std::string& name, const ContainerBuilder& scene,
                     const TextureSetSpec& textures, LevelFilePaths* paths = nullptr);

}  // namespace fixture
}  // namespace qe
