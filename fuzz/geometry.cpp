// Fuzzes geometry decoding: a model block whose geometry, mapping and
// material blocks come from the input, decoded into a mesh, then copied and
// deleted again. The input is
//   u8  flags
//   u32 geometry block length, u32 mapping block length (little-endian)
//   the geometry block, the mapping block, the rest as the material block.
// Flags: bits 0-1 the model's mapping handle (0 none, 1 the mapping block,
// 2 a handle past the last block, 3 the geometry block); bit 2 a geometry
// handle past the last block; bit 3 links the mapping's word 0 to the
// material block; bit 4 sets geometry word 1 to 1 (type 2 without mapping);
// bit 5 cuts the model block to 8 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "driver/fuzz_seeds.h"
#include "level/block_file.h"
#include "level/mesh_decoder.h"
#include "level/model_blocks.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace {

constexpr uint32_t kPastEnd = 0x0FFFFFF0u;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void SetWord(std::vector<uint8_t>& bytes, size_t word, uint32_t v) {
  if (bytes.size() < 4 * word + 4) return;
  for (int i = 0; i < 4; ++i) bytes[4 * word + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A small texture directory whose names match the symbols below, so that
// fuzzed name ids can find textures (and bump variants) now and then.
// The textures the decoded meshes look up, kept for the whole run.
qe::TextureStore& Textures() {
  static qe::TextureStore store;
  return store;
}

void InstallTextures() {
  static bool done = false;
  if (done) return;
  done = true;
  qe::fixture::TextureSetSpec set;
  set.textures.push_back(qe::fixture::SolidTexture("a", "", 8, 8));
  qe::fixture::TextureSpec b = qe::fixture::SolidTexture("b", "c", 128, 128);
  b.bumpVariant = true;
  b.transparent = true;
  b.reduced.push_back({64, 64, {}});
  set.textures.push_back(b);
  const qe::fixture::TextureFileBytes files = qe::fixture::BuildTextureFiles(set);
  std::string error;
  qe::ParseTextureDirectory(files.pid.data(), files.pid.size(), Textures().file, error);
}

void Check(const qe::Mesh& mesh) {
  if (mesh.materials.empty()) __builtin_trap();
  for (const qe::MeshFace& f : mesh.faces) {
    for (uint32_t c : f.corner)
      if (c >= mesh.vertices.size()) __builtin_trap();
    if (f.material < 0 || static_cast<size_t>(f.material) >= mesh.materials.size())
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  InstallTextures();
  const uint8_t flags = data[0];
  size_t geometrySize = ReadU32(data + 1);
  size_t mappingSize = ReadU32(data + 5);
  const uint8_t* p = data + 9;
  size_t left = size - 9;
  if (geometrySize > left) geometrySize = left;
  left -= geometrySize;
  if (mappingSize > left) mappingSize = left;
  left -= mappingSize;
  std::vector<uint8_t> geometry(p, p + geometrySize);
  std::vector<uint8_t> mapping(p + geometrySize, p + geometrySize + mappingSize);
  std::vector<uint8_t> material(p + geometrySize + mappingSize,
                                p + geometrySize + mappingSize + left);

  qe::BlockFile file;
  qe::Block* placeholder = file.AddBlock(".placeholder");
  (void)placeholder;
  // Symbols 16, 32, 48, 64 for material names.
  for (const char* name : {"", "a", "b", "c"}) file.AddSymbol(name);
  qe::Block* g = file.AddBlock(".geometry");
  qe::Block* m = file.AddBlock(".mapping");
  qe::Block* t = file.AddBlock(".material");
  qe::Block* model = file.AddBlock("fuzzmodel");
  model->type = qe::kBlockTypeModel;

  if (flags & 8) SetWord(mapping, 0, t->handle);
  if (flags & 16) SetWord(geometry, 1, 1);
  g->SetData(geometry);
  m->SetData(mapping);
  t->SetData(material);

  uint32_t mappingHandle = 0;
  switch (flags & 3) {
    case 1:
      mappingHandle = m->handle;
      break;
    case 2:
      mappingHandle = kPastEnd;
      break;
    case 3:
      mappingHandle = g->handle;
      break;
    default:
      break;
  }
  std::vector<uint8_t> modelBytes;
  PutU32(modelBytes, model->nameId);
  PutU32(modelBytes, (flags & 4) ? kPastEnd : g->handle);
  PutU32(modelBytes, mappingHandle);
  if (flags & 32) modelBytes.resize(8);
  model->SetData(modelBytes);

  Textures().file.MaxTexDim = (flags & 64) ? 256 : 64;
  qe::Mesh mesh;
  qe::MaterialColours colours;
  if (qe::DecodeMesh(file, Textures(), mesh, model->handle, (flags & 128) ? 0.5f : 1.0f, colours)) {
    Check(mesh);
    // Copy the model and decode the copy; then delete the original.
    qe::CopiedModelBlocks copy;
    if (qe::CopyModelBlocks(file, mesh, "fuzzcopy", copy)) {
      qe::Mesh copied;
      if (qe::DecodeMesh(file, Textures(), copied, copy.model, 1.0f, colours)) Check(copied);
    }
    qe::MeshCache meshes;
    auto owned = std::make_unique<qe::Mesh>();
    if (qe::DecodeMesh(file, Textures(), *owned, model->handle, 1.0f, colours)) {
      qe::Mesh* adopted = meshes.Adopt(std::move(owned));
      qe::DeleteModelBlocks(file, meshes, adopted, nullptr, nullptr);
      if (meshes.Size() != 0) __builtin_trap();
    }
  }
  qe::DestroyCachedTextures(Textures());
  return 0;
}

// Seeds in the input format above, from the model fixtures.
void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using namespace qe::fixture;
  const ModelSpec specs[] = {
      BoxModel("box", 1, 2, 3, "a"),
      QuadModel("quad", ""),
      TriangleModelType1("tri", "b"),
  };
  for (const ModelSpec& spec : specs) {
    qe::ContainerBuilder b;
    const ModelHandles h = AddModel(b, spec);
    const auto bytesOf = [&](uint32_t handle) {
      return handle != qe::kNoHandle ? b.BlockAt(handle).bytes : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> geometry = bytesOf(h.geometry);
    const std::vector<uint8_t> mapping = bytesOf(h.mapping);
    const std::vector<uint8_t> material = bytesOf(h.material);
    std::vector<uint8_t> seed;
    uint8_t flags = 0;
    if (h.mapping != qe::kNoHandle) flags |= 1 | 8;
    if (spec.geometryType == 2 && h.mapping == qe::kNoHandle) flags |= 16;
    seed.push_back(flags);
    PutU32(seed, static_cast<uint32_t>(geometry.size()));
    PutU32(seed, static_cast<uint32_t>(mapping.size()));
    seed.insert(seed.end(), geometry.begin(), geometry.end());
    seed.insert(seed.end(), mapping.begin(), mapping.end());
    seed.insert(seed.end(), material.begin(), material.end());
    seeds.push_back(seed);
  }
}
