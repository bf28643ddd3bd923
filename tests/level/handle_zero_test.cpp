// Block handle 0 names the container's first block like any other handle.
// A model whose material block is block 0 (its mapping's word 0 is 0) must
// decode, give its sky texture, copy and delete exactly as the same model
// with its material block elsewhere.

#include <memory>

#include "geometry_fixture.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "support/current_level.h"
#include "texture/texel_source.h"

namespace qe {
namespace {

// Hands out fake GL names, so that textures are made without a context.
class CountingBackend : public TextureBackend {
 public:
  CountingBackend() { previous_ = SetTextureBackend(Level().textures, this); }
  ~CountingBackend() override {
    SetTextureBackend(Level().textures,
                      previous_ == &DefaultTextureBackend() ? nullptr : previous_);
  }
  unsigned CreateTexture(int, int, const uint8_t*) override { return ++made; }
  void DeleteTexture(unsigned) override {}
  unsigned made = 0;

 private:
  TextureBackend* previous_ = nullptr;
};

// Models with materials, each textured from the directory below: a type-2
// box, a type-1 triangle and a type-2 quad with two materials (one of them
// transparent).
std::vector<fixture::ModelSpec> TexturedModels() {
  fixture::ModelSpec twoMaterials = fixture::QuadModel("pane", "glass");
  twoMaterials.materials.push_back({"frame", "", ""});
  twoMaterials.polygons.push_back({{0, 1, 2}, 1});
  return {fixture::BoxModel("box", 1, 2, 3, "stone"), fixture::TriangleModelType1("tri", "grass"),
          twoMaterials};
}

fixture::TextureSetSpec Directory() {
  fixture::TextureSetSpec set;
  set.palettes.push_back({{{0, 0, 0}, {90, 90, 90}}});
  for (const char* name : {"stone", "grass", "frame"})
    set.textures.push_back(fixture::SolidTexture(name, "", 16, 8));
  fixture::TextureSpec glass = fixture::SolidTexture("glass", "", 32, 32);
  glass.transparent = true;
  set.textures.push_back(glass);
  return set;
}

// What a decode gives and what it leaves in the counters and caches.
struct DecodeResult {
  size_t vertices = 0, faces = 0;
  std::vector<bool> textured;
  std::vector<int> descriptors;
  int32_t visibleTris = 0, neighbourTriTex = 0, totalTris = 0;
  int32_t rgbTexMem = 0, rgbaTexMem = 0;
  size_t cachedTextures = 0;
};

class HandleZeroTest : public GeometryTest {
 protected:
  DecodeResult DecodeOnce(const fixture::ModelSpec& spec, bool materialFirst) {
    ResetLevel();
    for (Counter* c : RegisteredCounters()) c->Reset();
    UseTextures(Directory());
    fixture::ModelSpec s = spec;
    s.materialBlockFirst = materialFirst;
    const fixture::ModelHandles h = LoadModel(s);
    // The case under test really has its material block at 0.
    EXPECT_EQ(h.material == 0, materialFirst) << spec.name;
    DecodeResult r;
    Mesh mesh;
    EXPECT_TRUE(Decode(mesh, h.model)) << spec.name;
    r.vertices = mesh.vertices.size();
    r.faces = mesh.faces.size();
    for (const Material& m : mesh.materials) {
      r.textured.push_back(m.textured);
      r.descriptors.push_back(m.textured ? m.descriptorIndex : -1);
    }
    r.visibleTris = gVisibleTris.value;
    r.neighbourTriTex = gNeighbourTriTex.value;
    r.totalTris = gTotalTris.value;
    r.rgbTexMem = gRawRGBTexMem.value;
    r.rgbaTexMem = gRawRGBATexMem.value;
    r.cachedTextures = CachedTextureCount(Level().textures);
    return r;
  }
};

TEST_F(HandleZeroTest, MaterialBlockAtZeroDecodesLikeAnyOther) {
  for (const fixture::ModelSpec& spec : TexturedModels()) {
    SCOPED_TRACE(spec.name);
    const DecodeResult elsewhere = DecodeOnce(spec, false);
    const DecodeResult first = DecodeOnce(spec, true);
    // Every material the fixture model names is found in the directory, either way.
    ASSERT_EQ(elsewhere.textured, std::vector<bool>(spec.materials.size(), true));
    EXPECT_EQ(first.textured, elsewhere.textured);
    EXPECT_EQ(first.descriptors, elsewhere.descriptors);
    EXPECT_EQ(first.vertices, elsewhere.vertices);
    EXPECT_EQ(first.faces, elsewhere.faces);
    EXPECT_EQ(first.visibleTris, elsewhere.visibleTris);
    EXPECT_EQ(first.neighbourTriTex, elsewhere.neighbourTriTex);
    EXPECT_EQ(first.totalTris, elsewhere.totalTris);
    EXPECT_EQ(first.cachedTextures, spec.materials.size());
    EXPECT_EQ(first.rgbTexMem, elsewhere.rgbTexMem);
    EXPECT_EQ(first.rgbaTexMem, elsewhere.rgbaTexMem);
    EXPECT_GT(first.rgbTexMem + first.rgbaTexMem, 0);
  }
}

TEST_F(HandleZeroTest, MaterialNamesAndSkyTextureFromBlockZero) {
  CountingBackend backend;
  fixture::ModelSpec sky = fixture::QuadModel("sky", "grass");
  sky.materialBlockFirst = true;
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, sky);
  ASSERT_EQ(h.material, 0u);
  ASSERT_TRUE(fixture::LoadContainer(b, Level().sceneFile));
  const std::vector<ModelMaterialNames> names = ReadModelMaterialNames(Level().sceneFile, h.model);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].texture, "grass");

  const fixture::TextureFileBytes files = fixture::BuildTextureFiles(Directory());
  std::string error;
  ASSERT_TRUE(
      ParseTextureDirectory(files.pid.data(), files.pid.size(), Level().textures.file, error));
  Level().textures.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
  const std::unique_ptr<Texture> texture = MakeSkyTexture(Level(), h.model, 1.0f);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture->glName, 0u);
  EXPECT_EQ(backend.made, 1u);
  Level().sceneFile.Clear();
}

TEST_F(HandleZeroTest, CopyAndDeleteFollowMaterialBlockZero) {
  for (const fixture::ModelSpec& spec : TexturedModels()) {
    SCOPED_TRACE(spec.name);
    ResetLevel();
    file.Clear();
    fixture::ModelSpec s = spec;
    s.materialBlockFirst = true;
    const fixture::ModelHandles h = LoadModel(s);
    ASSERT_EQ(h.material, 0u);
    const std::vector<uint8_t> materialBytes(file.GetBlock(0)->Bytes(),
                                             file.GetBlock(0)->Bytes() + file.GetBlock(0)->size);
    Mesh source;
    ASSERT_TRUE(Decode(source, h.model));

    // The copy takes the material block along and links its mapping to it.
    CopiedModelBlocks copy;
    ASSERT_TRUE(CopyModelBlocks(file, source, "copy-01", copy));
    const Block* material = file.GetBlock(copy.material);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(copy.material, 0u);
    EXPECT_STREQ(material->BlockName(), ".material");
    EXPECT_EQ(std::vector<uint8_t>(material->Bytes(), material->Bytes() + material->size),
              materialBytes);
    EXPECT_EQ(Word(file.GetBlock(copy.mapping), 0), copy.material);
    if (source.geometryType == 2) {
      EXPECT_EQ(Word(file.GetBlock(copy.geometry), 0), copy.material);
      EXPECT_EQ(Word(file.GetBlock(copy.geometry), 1), 0u);
    }
    Mesh copied;
    ASSERT_TRUE(Decode(copied, copy.model));
    EXPECT_EQ(copied.materials.size(), source.materials.size());

    // Deleting the source model empties block 0 with its other blocks.
    InstallMeshDecoder(&file);
    Mesh* mesh = GetMesh(h.model, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(DeleteModelBlocks(mesh, nullptr, nullptr));
    for (uint32_t handle : {h.model, h.geometry, h.mapping, h.material})
      EXPECT_EQ(file.GetBlock(handle)->type, kBlockTypeDeleted) << handle;
    // The copy keeps its own material block.
    EXPECT_NE(file.GetBlock(copy.material)->type, kBlockTypeDeleted);
  }
}

}  // namespace
}  // namespace qe
