#pragma once
// Shared set-up of the geometry decoding tests: a scripted platform that
// records trace lines, a fresh scene container, an empty texture directory
// and caches, the material colour generator at its start and the counters
// at zero.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/counters.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "level/block_file.h"
#include "level/mesh_decoder.h"
#include "level/model_blocks.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "support/current_level.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

class GeometryTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetLevel();
    SeedMaterialColours(1);
    gLoadOptions = LoadOptions();
    for (Counter* c : RegisteredCounters()) c->Reset();
  }
  void TearDown() override {
    ResetLevel();
    SetCopiedModelInstanceMaker(nullptr);
  }
  // The level's colour sequence starts again at `seed`.
  static void SeedMaterialColours(uint32_t seed) { Level().materialColours.Seed(seed); }
  static void ResetLevel() {
    InstallMeshDecoder(nullptr);
    SceneInstances().Clear();
    SceneMeshes().Clear();
    DestroyCachedTextures(Level().textures);
    Level().textures.file.Clear();
    Level().textures.file.MaxTexDim = 64;
  }

  // Builds the container into `file`.
  void Load(const ContainerBuilder& b) { ASSERT_TRUE(fixture::LoadContainer(b, file)); }
  // One model alone in a container, loaded; returns its handles.
  fixture::ModelHandles LoadModel(const fixture::ModelSpec& spec) {
    ContainerBuilder b;
    fixture::ModelHandles h = fixture::AddModel(b, spec);
    Load(b);
    return h;
  }
  // Makes `spec` the texture directory (no texel source: lookups only).
  void UseTextures(const fixture::TextureSetSpec& spec) {
    const fixture::TextureFileBytes files = fixture::BuildTextureFiles(spec);
    std::string error;
    ASSERT_TRUE(
        ParseTextureDirectory(files.pid.data(), files.pid.size(), Level().textures.file, error))
        << error;
  }

  // Rewrites one word of a block / cuts or grows a block.
  void PatchWord(uint32_t handle, uint32_t word, uint32_t value) {
    Block* block = file.GetBlock(handle);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> bytes(block->Bytes(), block->Bytes() + block->size);
    if (bytes.size() < 4 * size_t(word) + 4) bytes.resize(4 * size_t(word) + 4, 0);
    std::memcpy(&bytes[4 * size_t(word)], &value, 4);  // the tests run little-endian
    block->SetData(bytes);
  }
  void Resize(uint32_t handle, size_t size) {
    Block* block = file.GetBlock(handle);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> bytes(block->Bytes(), block->Bytes() + block->size);
    bytes.resize(size, 0);
    block->SetData(bytes);
  }
  static uint32_t Word(const Block* block, uint32_t word) {
    uint32_t v = 0;
    std::memcpy(&v, block->Bytes() + 4 * size_t(word), 4);
    return v;
  }

  bool Decode(Mesh& mesh, uint32_t handle, float diffuse = 1.0f) {
    return DecodeMesh(file, Level().textures, mesh, handle, diffuse, Level().materialColours);
  }

  // Every face corner names a vertex and every face a material.
  static void ExpectConsistent(const Mesh& mesh) {
    ASSERT_FALSE(mesh.materials.empty());
    for (const MeshFace& f : mesh.faces) {
      for (uint32_t c : f.corner) ASSERT_LT(c, mesh.vertices.size());
      ASSERT_GE(f.material, 0);
      ASSERT_LT(static_cast<size_t>(f.material), mesh.materials.size());
    }
  }

  bool TraceHas(const std::string& text) const {
    return platform.TraceText().find(text) != std::string::npos;
  }

  ScriptedPlatform platform;
  BlockFile file;
};

// The classic linear congruential generator, written out independently of
// the decoder's so the colour tests check it.
struct ReferenceRandom {
  uint32_t state = 1;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

}  // namespace qe
