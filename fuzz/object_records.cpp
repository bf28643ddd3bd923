// Fuzzes object-record decoding: a scene container holding a few fixed
// models plus a ".region" and a ".valuetable" block from the input, run
// through the scene part of the level load, a clone of the first instance,
// and KillModels. The input is
//   u8  flags
//   u32 region block length (little-endian)
//   the region block, the rest as the value table block.
// Flags: bits 0-2 pick the level name (levels with their own rules among
// them); bit 3 turns on loading non-visible objects; bit 4 leaves the
// ".valuetable" block out.
#include "level/object_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/value_table_builder.h"
#include "driver/fuzz_seeds.h"
#include "level/level_load.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "support/region_builder.h"
#include "texture/load_options.h"

namespace {

const char* const kLevels[8] = {"x", "be", "demo", "it", "testscene", "sum", "jr", "ij"};

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The fixed part of the container: three models and every name the seeds'
// records use, so that the seeds' symbol ids name them.
struct Models {
  qe::ContainerBuilder base;
  uint32_t box = 0, quad = 0, tri = 0;
};

const Models& FixedModels() {
  static const Models models = [] {
    Models m;
    m.box = qe::fixture::AddModel(m.base, qe::fixture::BoxModel("box", 1, 2, 3, "a")).model;
    m.quad = qe::fixture::AddModel(m.base, qe::fixture::QuadModel("quad", "")).model;
    m.tri = qe::fixture::AddModel(m.base, qe::fixture::TriangleModelType1("tri", "b")).model;
    for (const char* name : {"rock", "Fwall", "$Box-00", "player", "sun", "fog", "ground", "path",
                             "Anne", "dog", "sky"})
      m.base.AddSymbol(name);
    return m;
  }();
  return models;
}

void Trap(bool bad) {
  if (bad) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  size_t regionSize = ReadU32(data + 1);
  const uint8_t* rest = data + 5;
  size_t restSize = size - 5;
  if (regionSize > restSize) regionSize = restSize;

  qe::ContainerBuilder b = FixedModels().base;
  b.AddBlock(".region", 0, std::vector<uint8_t>(rest, rest + regionSize));
  if (!(flags & 16))
    b.AddBlock(".valuetable", 0, std::vector<uint8_t>(rest + regionSize, rest + restSize));

  // One level for every input, as a long fuzzing run reuses it.
  static qe::LevelScene fuzzLevel;
  qe::LevelScene& level = fuzzLevel;
  level.inputs.levelName = kLevels[flags & 7];
  qe::gLoadOptions.loadAllInsts = (flags & 8) != 0;
  if (!qe::fixture::LoadContainer(b, level.sceneFile)) return 0;
  qe::InstallMeshDecoder(&level.sceneFile, level.textures, level.meshes, level.materialColours);

  qe::LoadLevelData(level);

  // Every instance has a mesh of the cache; listed objects are instances.
  for (const auto& inst : level.instances.Items()) {
    Trap(inst->mesh == nullptr || !level.meshes.Contains(inst->mesh));
  }
  for (const qe::Instance* o : level.objects) Trap(level.instances.IndexOf(o) < 0);
  for (const auto& layer : level.terrainLayers)
    for (const qe::Instance* t : layer.second) Trap(level.instances.IndexOf(t) < 0);
  if (!level.instances.Empty()) {
    const size_t before = level.instances.Size();
    qe::Instance* clone = qe::CloneInstance(level, *level.instances.At(0), "clone-01");
    Trap(clone != nullptr && level.instances.Size() != before + 1);
  }

  qe::KillModels(level);
  qe::KillModels(level);
  Trap(!level.instances.Empty() || level.meshes.Size() != 0 || !level.objects.empty());
  return 0;
}

void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using qe::ValueSpec;
  using qe::fixture::RegionBuilder;
  const Models& m = FixedModels();
  auto cls = [](const std::string& c, std::vector<ValueSpec> more = {}) {
    std::vector<ValueSpec> children{ValueSpec::String("Class", c)};
    for (ValueSpec& v : more) children.push_back(std::move(v));
    return ValueSpec::Group("obj", std::move(children));
  };
  struct Seed {
    uint8_t flags;
    RegionBuilder region;
  };
  std::vector<Seed> list;
  {
    Seed s{2 | 8, {}};  // "demo", everything loaded
    s.region.Add({m.box, "rock", {1, 2, 3}}, cls("CInstance", {ValueSpec::Bool("Visible", false)}));
    s.region.Add({m.quad, "Fwall"});
    s.region.Add({m.tri, "$Box-00"});
    s.region.Add({m.box, "player", {5, 5, 5}, {0, 0, 1}}, cls("Player"));
    s.region.Add({m.box, "sun", {}, {0.3f, 0.2f, 0.1f}}, cls("CLightDirectional"));
    s.region.Add({m.box, "fog"},
                 cls("CStartTrigger",
                     {ValueSpec::Float("FogPower", 1), ValueSpec::Float("FogHalf", 1),
                      ValueSpec::Int("R", 1), ValueSpec::Int("G", 2), ValueSpec::Int("B", 3)}));
    list.push_back(std::move(s));
  }
  {
    Seed s{3, {}};  // "it": terrain lifted
    s.region.Add({m.quad, "ground"}, cls("CTerrainObj", {ValueSpec::Int("Height", 1)}));
    s.region.Add({m.quad, "path"}, cls("CTerrainObj", {ValueSpec::Int("Height", 2)}));
    s.region.Add({m.box, "Anne"}, cls("CInstance", {ValueSpec::Bool("_IsOnTerrain", true),
                                                    ValueSpec::Float("DeltaX", 0.5f),
                                                    ValueSpec::Float("DeltaY", 0.5f)}));
    s.region.Add({m.box, "dog"}, cls("CAnimal", {ValueSpec::String("Mesh", "quad")}));
    s.region.Add({m.box, "sky"}, cls("CSky"));
    list.push_back(std::move(s));
  }
  for (const Seed& s : list) {
    qe::ContainerBuilder scratch = m.base;
    std::vector<int32_t> rows;
    const std::vector<uint8_t> table = s.region.ValueTableBytes(&rows);
    const std::vector<uint8_t> region = s.region.RegionBytes(scratch, rows, 0);
    std::vector<uint8_t> seed;
    seed.push_back(s.flags);
    PutU32(seed, static_cast<uint32_t>(region.size()));
    seed.insert(seed.end(), region.begin(), region.end());
    seed.insert(seed.end(), table.begin(), table.end());
    seeds.push_back(seed);
  }
}
