/*
 * Serialises a list of region objects and their optional values into container blocks, and writes
 * a level's files to disk. Add collects the objects; AddBlocks then builds the value table first,
 * because each region record holds its object's row in that table and the region ends with the
 * table's handle. The overrides replace single numbers in the output, so that tests can produce
 * inconsistent data.
 */
#include "support/region_builder.h"

#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "demo/texture_files.h"

namespace qe {
namespace fixture {

// Grows both lists together, so index i means the same object in each; the returned index also
// finds its entry in `rows`.
size_t RegionBuilder::Add(RegionObject object, std::optional<ValueSpec> values) {
  objects_.push_back(std::move(object));
  values_.push_back(std::move(values));
  return objects_.size() - 1;
}

std::vector<uint8_t> RegionBuilder::ValueTableBytes(std::vector<int32_t>* rows) const {
  std::vector<ValueSpec> roots;
  std::vector<size_t> owner;  // object of each root
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i]) continue;
    roots.push_back(*values_[i]);
    owner.push_back(i);
  }
  std::vector<int32_t> rootRows;
  std::vector<uint8_t> bytes = BuildValueTableBlock(roots, &rootRows);
  if (rows) {
    // Objects without values keep -1. With values on objects 0 and 2 only, `owner` is {0, 2}, so
    // rootRows[0] goes to rows[0], rootRows[1] to rows[2], and rows[1] stays -1.
    rows->assign(objects_.size(), -1);
    for (size_t k = 0; k < owner.size(); ++k) (*rows)[owner[k]] = rootRows[k];
  }
  return bytes;
}

std::vector<uint8_t> RegionBuilder::RegionBytes(ContainerBuilder& b,
                                                const std::vector<int32_t>& rows,
                                                uint32_t valueTableHandle) const {
  ByteWriter w;
  // An override changes only this number; the loop still writes every object. Two objects take 4 +
  // 2 * 44 + 4 = 96 bytes.
  w.PutU32(countOverride_ ? *countOverride_ : static_cast<uint32_t>(objects_.size()));
  for (size_t i = 0; i < objects_.size(); ++i) {
    const RegionObject& o = objects_[i];
    const int32_t row = i < rows.size() ? rows[i] : -1;
    w.PutU32(o.model);
    // With a raw id the name is not added to the container's symbols.
    w.PutU32(o.rawNameId ? *o.rawNameId : b.AddSymbol(o.name));
    w.PutF32(o.position.x);
    w.PutF32(o.position.y);
    w.PutF32(o.position.z);
    w.PutF32(o.rotation.x);
    w.PutF32(o.rotation.y);
    w.PutF32(o.rotation.z);
    w.PutF32(o.scale);
    // No values and row 0 both write 0 here, so the next word tells them apart: row 4 gives 4, 1
    // and no values gives 0, 0.
    w.PutU32(o.rawValueIndex ? *o.rawValueIndex : (row >= 0 ? static_cast<uint32_t>(row) : 0u));
    w.PutU32(o.rawHasValues ? *o.rawHasValues : (row >= 0 ? 1u : 0u));
  }
  w.PutU32(valueTableHandle);
  return w.Take();
}

uint32_t RegionBuilder::AddBlocks(ContainerBuilder& b) const {
  std::vector<int32_t> rows;
  std::vector<uint8_t> table = ValueTableBytes(&rows);
  uint32_t tableHandle = 0;
  // When the table is omitted the handle stays 0, yet the records keep their row numbers and
  // flags.
  if (!omitValueTable_) tableHandle = b.AddBlock(".valuetable", 0, std::move(table));
  return b.AddBlock(".region", 0, RegionBytes(b, rows, tableHandle));
}

bool WriteLevelFiles(const std::string& dir, const std::string& name, const ContainerBuilder& scene,
                     const TextureSetSpec& textures, LevelFilePaths* paths) {
  LevelFilePaths p;
  p.grf = dir + "/" + name + ".grf";
  p.pid = dir + "/" + name + "-130.pid";
  p.swp = dir + "/" + name + "-130.swp";
  // Filled in before writing, so the caller has the paths even when a write fails.
  if (paths) *paths = p;
  // The texture files are not attempted if the scene file fails.
  return scene.WriteFile(p.grf) && WriteTextureFiles(textures, p.pid, p.swp);
}

}  // namespace fixture
}  // namespace qe
