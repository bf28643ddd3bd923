// Fuzzes a whole scene container through the scene part of the level load:
// the input (after one flags byte) is the ".grf" image itself, so the
// directory, the symbols, the object list, the value table and the model,
// geometry, mapping and material blocks the records point at are all
// damaged together. The container is loaded from memory, every record is
// decoded into instances and meshes (materials find their textures in a
// small fixed texture directory), and KillModels releases it all again.
// Flags: bits 0-2 pick the level name (levels with their own rules among
// them); bit 3 turns on loading non-visible objects; bit 4 lowers the
// texture size limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "demo/value_table_builder.h"
#include "driver/fuzz_seeds.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "support/region_builder.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace {

const char* const kLevels[8] = {"x", "be", "demo", "it", "testscene", "sum", "jr", "ij"};

void Trap(bool bad) {
  if (bad) __builtin_trap();
}

// Textures named like the seeds' materials, so that lookups succeed now and
// then (with a bump variant and a reduced copy).
void InstallTextures(qe::TextureFile& file) {
  static bool done = false;
  if (done) return;
  done = true;
  qe::fixture::TextureSetSpec set;
  set.textures.push_back(qe::fixture::SolidTexture("a", "", 8, 8));
  qe::fixture::TextureSpec b = qe::fixture::SolidTexture("b", "", 128, 128);
  b.bumpVariant = true;
  b.reduced.push_back({64, 64, {}});
  set.textures.push_back(b);
  const qe::fixture::TextureFileBytes files = qe::fixture::BuildTextureFiles(set);
  std::string error;
  qe::ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];

  // One level for every input, as a long fuzzing run reuses it.
  static qe::LevelScene fuzzLevel;
  qe::LevelScene& level = fuzzLevel;
  InstallTextures(level.textures.file);
  level.inputs.levelName = kLevels[flags & 7];
  qe::gLoadOptions.loadAllInsts = (flags & 8) != 0;
  level.textures.file.MaxTexDim = (flags & 16) ? 64 : 256;
  if (!level.sceneFile.LoadFromMemory(data + 1, size - 1, "fuzz.grf")) return 0;
  qe::InstallMeshDecoder(&level.sceneFile, level.textures, level.meshes, level.materialColours);

  qe::LoadLevelData(level);

  for (const auto& inst : level.instances.Items())
    Trap(inst->mesh == nullptr || !level.meshes.Contains(inst->mesh));
  for (const qe::Instance* o : level.objects) Trap(level.instances.IndexOf(o) < 0);
  for (const auto& mesh : level.meshes.Meshes()) {
    for (const qe::MeshFace& f : mesh->faces) {
      for (uint32_t c : f.corner) Trap(c >= mesh->vertices.size());
      Trap(f.material < 0 || static_cast<size_t>(f.material) >= mesh->materials.size());
    }
  }

  qe::KillModels(level);
  Trap(!level.instances.Empty() || level.meshes.Size() != 0 || !level.objects.empty());
  level.sceneFile.Clear();
  qe::DestroyCachedTextures(level.textures);
  return 0;
}

// Whole containers: three models, an object list over them and its value
// table, as a level's scene file holds them.
void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using qe::ValueSpec;
  using qe::fixture::RegionBuilder;
  auto cls = [](const std::string& c, std::vector<ValueSpec> more = {}) {
    std::vector<ValueSpec> children{ValueSpec::String("Class", c)};
    for (ValueSpec& v : more) children.push_back(std::move(v));
    return ValueSpec::Group("obj", std::move(children));
  };
  for (int variant = 0; variant < 2; ++variant) {
    qe::ContainerBuilder b;
    const uint32_t box = qe::fixture::AddModel(b, qe::fixture::BoxModel("box", 1, 2, 3, "a")).model;
    const uint32_t quad = qe::fixture::AddModel(b, qe::fixture::QuadModel("quad", "")).model;
    const uint32_t tri =
        qe::fixture::AddModel(b, qe::fixture::TriangleModelType1("tri", "b")).model;
    RegionBuilder region;
    if (variant == 0) {
      region.Add({box, "rock", {1, 2, 3}}, cls("CInstance", {ValueSpec::Bool("Visible", false)}));
      region.Add({quad, "Fwall"});
      region.Add({tri, "$Box-00"});
      region.Add({box, "player", {5, 5, 5}, {0, 0, 1}}, cls("Player"));
      region.Add({box, "sun", {}, {0.3f, 0.2f, 0.1f}}, cls("CLightDirectional"));
      region.Add({box, "fog"},
                 cls("CStartTrigger",
                     {ValueSpec::Float("FogPower", 1), ValueSpec::Float("FogHalf", 1),
                      ValueSpec::Int("R", 1), ValueSpec::Int("G", 2), ValueSpec::Int("B", 3)}));
    } else {
      region.Add({quad, "ground"}, cls("CTerrainObj", {ValueSpec::Int("Height", 1)}));
      region.Add({tri, "path"}, cls("CTerrainObj", {ValueSpec::Int("Height", 2)}));
      region.Add({box, "Anne"}, cls("CInstance", {ValueSpec::Bool("_IsOnTerrain", true),
                                                  ValueSpec::Float("DeltaX", 0.5f)}));
      region.Add({box, "dog"}, cls("CAnimal", {ValueSpec::String("Mesh", "quad")}));
      region.Add({tri, "sky"}, cls("CSky"));
    }
    region.AddBlocks(b);
    std::vector<uint8_t> seed;
    seed.push_back(variant == 0 ? uint8_t(2 | 8) : uint8_t(3));
    const std::vector<uint8_t> image = b.Build();
    seed.insert(seed.end(), image.begin(), image.end());
    seeds.push_back(seed);
  }
}
