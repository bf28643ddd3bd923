// Copying and deleting a model's blocks.

#include <memory>

#include "geometry_fixture.h"
#include "scene/value_table.h"
#include "support/current_level.h"

namespace qe {
namespace {

// Returns a copy, so the bytes can be patched or compared without touching the block.
std::vector<uint8_t> BytesOf(const Block* b) {
  return std::vector<uint8_t>(b->Bytes(), b->Bytes() + b->size);
}

// The bytes with one word replaced.
std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, uint32_t word, uint32_t value) {
  // The index counts 32-bit words, so word 1 covers bytes 4 to 7. There is no bounds check: the
  // word must lie inside the bytes.
  std::memcpy(&bytes[4 * size_t(word)], &value, 4);
  return bytes;
}

// Compares what the blocks determine. Names and handles are left out because a copy has its own,
// and materials are compared by number alone, since their colours come from a running sequence. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectSameGeometry(const Mesh& a, const Mesh& b) {
  EXPECT_EQ(a.geometryType, b.geometryType);
  // The sizes are asserted before the loops, which index both meshes with the length of the first.
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  ASSERT_EQ(a.faces.size(), b.faces.size());
  ASSERT_EQ(a.materials.size(), b.materials.size());
  for (size_t i = 0; i < a.vertices.size(); ++i) {
    // Exact equality is right for these floats, because both meshes are decoded from the same
    // values.
    EXPECT_EQ(a.vertices[i].position, b.vertices[i].position);
    EXPECT_EQ(a.vertices[i].normal, b.vertices[i].normal);
    EXPECT_EQ(a.vertices[i].uv[0], b.vertices[i].uv[0]);
    EXPECT_EQ(a.vertices[i].uv[1], b.vertices[i].uv[1]);
  }
  for (size_t i = 0; i < a.faces.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.faces[i].corner[k], b.faces[i].corner[k]);
    EXPECT_EQ(a.faces[i].material, b.faces[i].material);
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(a.lighting[k], b.lighting[k]);
}

struct CopyCase {
  const char* what;
  fixture::ModelSpec spec;
};

std::vector<CopyCase> CopyCases() {
  fixture::ModelSpec type1NoMapping = fixture::TriangleModelType1("bare", "x");
  type1NoMapping.hasMapping = false;
  // Leaves a mapping whose material block is absent, the case where the copied geometry gets 1 in
  // word 1 and the mapping keeps its word 0.
  fixture::ModelSpec type2NoMaterial = fixture::BoxModel("mat0", 1, 1, 1, "stone");
  type2NoMaterial.hasMaterialBlock = false;
  return {
      {"type 2 with mapping", fixture::BoxModel("box", 1, 2, 3, "stone")},
      {"type 2 without mapping", fixture::QuadModel("quad", "")},
      {"type 2, mapping without material", type2NoMaterial},
      {"type 1 with mapping", fixture::TriangleModelType1("tri", "grass")},
      {"type 1 without mapping", type1NoMapping},
  };
}

TEST_F(GeometryTest, CopyModelBlocksTable) {
  for (const CopyCase& c : CopyCases()) {
    ResetLevel();
    file.Clear();
    const fixture::ModelHandles h = LoadModel(c.spec);
    Mesh source;
    ASSERT_TRUE(Decode(source, h.model)) << c.what;
    // Taken after the decode and right before the copy, so the difference below is due to
    // CopyModelBlocks alone.
    const size_t blocksBefore = file.BlockCount();

    CopiedModelBlocks copy;
    ASSERT_TRUE(CopyModelBlocks(file, source, "copy-01", copy)) << c.what;
    // The fixture marks an absent block with kNoHandle because 0 is a valid handle in a loaded
    // file. In the copy 0 can mean absent, since handles made in memory carry kHandleCreatedFlag
    // and are never 0.
    const bool hasMapping = h.mapping != kNoHandle;
    const bool hasMaterial = h.material != kNoHandle;
    // The 2 stands for the model and geometry blocks, which a copy always has. A model with both
    // optional blocks adds 4, one with a mapping but no material adds 3.
    EXPECT_EQ(file.BlockCount(), blocksBefore + 2 + (hasMapping ? 1 : 0) + (hasMaterial ? 1 : 0))
        << c.what;
    EXPECT_EQ((copy.mapping != 0), hasMapping) << c.what;
    EXPECT_EQ((copy.material != 0), hasMaterial) << c.what;
    for (uint32_t handle : {copy.model, copy.geometry}) {
      ASSERT_NE(file.GetBlock(handle), nullptr) << c.what;
      EXPECT_NE(handle & kHandleCreatedFlag, 0u) << c.what;  // made in memory
    }

    const Block* model = file.GetBlock(copy.model);
    EXPECT_STREQ(model->BlockName(), "copy-01") << c.what;
    EXPECT_EQ(model->type, kBlockTypeModel) << c.what;
    // The model block links the copy together: word 0 is the name symbol, word 1 the geometry and
    // word 2 the mapping, or 0 without one. A link left at the source's handle would tie the two
    // models together.
    EXPECT_EQ(Word(model, 0), model->nameId) << c.what;
    EXPECT_EQ(Word(model, 1), copy.geometry) << c.what;
    EXPECT_EQ(Word(model, 2), copy.mapping) << c.what;

    const Block* geometry = file.GetBlock(copy.geometry);
    EXPECT_STREQ(geometry->BlockName(), ".geometry") << c.what;
    std::vector<uint8_t> expectedGeometry = BytesOf(file.GetBlock(h.geometry));
    // Type 2 geometry holds its own reference to the material in word 0, and word 1 is 0 with a
    // material and 1 without. Type 1 geometry has no such words, so its bytes must match the
    // source unchanged.
    if (source.geometryType == 2) {
      expectedGeometry = WithWord(expectedGeometry, 0, copy.material);
      expectedGeometry = WithWord(expectedGeometry, 1, hasMaterial ? 0 : 1);
    }
    EXPECT_EQ(BytesOf(geometry), expectedGeometry) << c.what;

    if (hasMapping) {
      const Block* mapping = file.GetBlock(copy.mapping);
      EXPECT_STREQ(mapping->BlockName(), ".mapping") << c.what;
      std::vector<uint8_t> expected = BytesOf(file.GetBlock(h.mapping));
      // Without a material block there is nothing to link to, and word 0 stays as it was in the
      // source.
      if (hasMaterial) expected = WithWord(expected, 0, copy.material);
      EXPECT_EQ(BytesOf(mapping), expected) << c.what;
    }
    if (hasMaterial) {
      const Block* material = file.GetBlock(copy.material);
      EXPECT_STREQ(material->BlockName(), ".material") << c.what;
      EXPECT_EQ(BytesOf(material), BytesOf(file.GetBlock(h.material))) << c.what;
    }

    // The copy decodes to the same geometry under its new name.
    Mesh copied;
    ASSERT_TRUE(Decode(copied, copy.model)) << c.what;
    EXPECT_EQ(copied.name, "copy-01") << c.what;
    ExpectSameGeometry(source, copied);
  }
}

TEST_F(GeometryTest, CopyModelMakesTheMainInstanceOfTheCopy) {
  const fixture::ModelHandles h = LoadModel(fixture::BoxModel("hut", 2, 2, 2, ""));
  InstallMeshDecoder(&file);
  Mesh* mesh = GetMesh(h.model, 1.0f);
  ASSERT_NE(mesh, nullptr);
  // This instance is never added to the scene, which is why the scene holds one instance after the
  // copy but two meshes.
  Instance source;
  source.mesh = mesh;
  source.name = "hut";
  source.position = {10, 20, 30};
  source.SetRotationEuler({0.0f, 0.0f, 0.5f});
  source.scale = 2.0f;

  Instance* made = CopyModel(source, "shed");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name, "shed");
  ASSERT_NE(made->mesh, nullptr);
  EXPECT_NE(made->mesh, mesh);
  EXPECT_EQ(made->mesh->name, "shed");
  EXPECT_TRUE(made->IsMainInstance());
  EXPECT_EQ(made->position, source.position);
  EXPECT_FLOAT_EQ(made->GetEuler().z, 0.5f);
  EXPECT_EQ(made->scale, 2.0f);
  // The position, rotation and scale are taken over, but the copy starts without a value entry.
  EXPECT_EQ(made->valueIndex, -1);
  EXPECT_EQ(SceneMeshes().Size(), 2u);
  EXPECT_EQ(SceneInstances().Size(), 1u);
  // The name symbol carries the model block's reference and the record's.
  const uint32_t id = file.SymbolId("shed");
  ASSERT_NE(id, kNoSymbol);
  for (const auto& sym : file.Symbols())
    if (sym->id == id) {
      EXPECT_EQ(sym->refCount, 2u);
    }
}

TEST_F(GeometryTest, CopyModelHandsTheRecordToTheGivenMaker) {
  const fixture::ModelHandles h = LoadModel(fixture::QuadModel("tile", ""));
  InstallMeshDecoder(&file);
  Instance source;
  source.mesh = GetMesh(h.model, 1.0f);
  source.position = {1, 2, 3};
  source.scale = 0.5f;
  CopiedModelRecord seen;
  Instance made;
  // The maker stands in for the step that builds an instance. It keeps the record for the checks
  // below and returns a local object, so CopyModel must hand back that very pointer.
  const CopiedModelInstanceMaker maker = [&](const CopiedModelRecord& r) {
    seen = r;
    return &made;
  };
  EXPECT_EQ(CopyModel(Level().meshes, Level().instances, source, "tile2", maker), &made);
  EXPECT_EQ(seen.nameId, file.SymbolId("tile2"));
  EXPECT_EQ(seen.position, source.position);
  EXPECT_EQ(seen.scale, 0.5f);
  // The blocks exist by the time the maker gets the record, so its model handle can be resolved.
  const Block* model = file.GetBlock(seen.modelHandle);
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->BlockName(), "tile2");
}

TEST_F(GeometryTest, CopyModelRefusesWhatItCannotCopy) {
  Instance noMesh;
  EXPECT_EQ(CopyModel(noMesh, "x"), nullptr);  // no container installed

  const fixture::ModelHandles h = LoadModel(fixture::QuadModel("tile", ""));
  InstallMeshDecoder(&file);
  EXPECT_EQ(CopyModel(noMesh, "x"), nullptr);

  // A mesh whose model block is gone.
  Mesh orphan;
  orphan.name = "nothing";
  orphan.modelHandle = 0x0FFFFFF;
  CopiedModelBlocks out;
  // Counted before both refused copies, so the last check covers the two of them together.
  const size_t before = file.BlockCount();
  EXPECT_FALSE(CopyModelBlocks(file, orphan, "x", out));
  // A model whose geometry handle names no block.
  Mesh tile;
  // Decoded while the model is still whole. The patch that follows breaks the geometry link in the
  // file and leaves the mesh as it was, so the refusal has to come from reading the blocks.
  ASSERT_TRUE(Decode(tile, h.model));
  PatchWord(h.model, 1, 0x0FFFFFF);
  EXPECT_FALSE(CopyModelBlocks(file, tile, "x", out));
  EXPECT_EQ(file.BlockCount(), before);  // nothing added
}

TEST_F(GeometryTest, DeleteModelBlocksEmptiesTheModelAndForgetsTheMesh) {
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, fixture::BoxModel("box", 1, 1, 1, "wood"));
  const fixture::ModelHandles keep = fixture::AddModel(b, fixture::QuadModel("keep", "wood"));
  Load(b);
  InstallMeshDecoder(&file);
  Mesh* mesh = GetMesh(h.model, 1.0f);
  Mesh* other = GetMesh(keep.model, 1.0f);
  ASSERT_NE(mesh, nullptr);
  ValueStore store;
  store.roots.push_back(std::make_unique<ValueNode>());
  store.roots.push_back(std::make_unique<ValueNode>());
  // Plain pointers into nodes that the store owns. Deleting the model removes the first root, so
  // afterwards only `survivor` may be compared.
  ValueNode* root = store.roots[0].get();
  ValueNode* survivor = store.roots[1].get();

  EXPECT_TRUE(DeleteModelBlocks(mesh, &store, root));
  for (uint32_t handle : {h.model, h.geometry, h.mapping, h.material}) {
    // The block is emptied but keeps its place, so its handle still resolves and the other handles
    // do not shift.
    const Block* block = file.GetBlock(handle);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->type, kBlockTypeDeleted);
    EXPECT_EQ(block->size, 0u);
    EXPECT_STREQ(block->BlockName(), "deleted");
  }
  for (uint32_t handle : {keep.model, keep.geometry, keep.mapping, keep.material})
    EXPECT_NE(file.GetBlock(handle)->type, kBlockTypeDeleted);
  EXPECT_EQ(SceneMeshes().Size(), 1u);
  EXPECT_EQ(SceneMeshes().Find(h.model), nullptr);
  // The other mesh must stay at the same address, since instances refer to meshes by pointer.
  EXPECT_EQ(SceneMeshes().Find(keep.model), other);
  ASSERT_EQ(store.roots.size(), 1u);
  EXPECT_EQ(store.roots[0].get(), survivor);
  // The deleted model is no longer a model: no mesh for it.
  EXPECT_EQ(GetMesh(h.model, 1.0f), nullptr);
}

TEST_F(GeometryTest, DeleteModelBlocksKeepsBlocksOtherModelsStillUse) {
  ContainerBuilder b;
  const fixture::ModelHandles a = fixture::AddModel(b, fixture::BoxModel("a", 1, 1, 1, "wood"));
  const fixture::ModelHandles c = fixture::AddModel(b, fixture::BoxModel("c", 1, 1, 1, "wood"));
  Load(b);
  // Model c shares a's material block.
  PatchWord(c.mapping, 0, a.material);
  // A local list instead of the scene's, passed with the file to the overload that takes both
  // explicitly.
  MeshCache meshes;
  Mesh decoded;
  ASSERT_TRUE(Decode(decoded, a.model));
  auto owned = std::make_unique<Mesh>();
  ASSERT_TRUE(Decode(*owned, a.model));
  // The list takes over ownership, so `mesh` must not be used once DeleteModelBlocks has dropped
  // it.
  Mesh* mesh = meshes.Adopt(std::move(owned));
  EXPECT_TRUE(DeleteModelBlocks(file, meshes, mesh, nullptr, nullptr));
  EXPECT_EQ(file.GetBlock(a.model)->type, kBlockTypeDeleted);
  EXPECT_EQ(file.GetBlock(a.geometry)->type, kBlockTypeDeleted);
  EXPECT_EQ(file.GetBlock(a.mapping)->type, kBlockTypeDeleted);
  // Model c still reaches this block through its mapping. Emptying it would leave c without its
  // materials.
  EXPECT_NE(file.GetBlock(a.material)->type, kBlockTypeDeleted);
  EXPECT_EQ(meshes.Size(), 0u);
}

TEST_F(GeometryTest, DeleteModelBlocksOfAMeshNotInTheListStillEmptiesItsBlocks) {
  const fixture::ModelHandles h = LoadModel(fixture::QuadModel("q", ""));
  Mesh loose;
  ASSERT_TRUE(Decode(loose, h.model));
  MeshCache meshes;
  // The result tells whether the mesh was in the list, not whether blocks were emptied: it is
  // false here although both blocks are deleted.
  EXPECT_FALSE(DeleteModelBlocks(file, meshes, &loose, nullptr, nullptr));
  EXPECT_EQ(file.GetBlock(h.model)->type, kBlockTypeDeleted);
  EXPECT_EQ(file.GetBlock(h.geometry)->type, kBlockTypeDeleted);
  EXPECT_FALSE(DeleteModelBlocks(file, meshes, nullptr, nullptr, nullptr));
  EXPECT_FALSE(DeleteModelBlocks(nullptr, nullptr, nullptr));  // nothing installed
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

TEST_F(GeometryTest, DeletingAnAlreadyDeletedModelTouchesNoOtherModelOfThatName) {
  ContainerBuilder b;
  const fixture::ModelHandles first = fixture::AddModel(b, fixture::QuadModel("twin", ""));
  const fixture::ModelHandles second = fixture::AddModel(b, fixture::QuadModel("twin", ""));
  Load(b);
  Mesh mesh;
  // Decodes the second twin on purpose. A search by name could stop at the first one and delete
  // the wrong model.
  ASSERT_TRUE(Decode(mesh, second.model));
  MeshCache meshes;
  // The mesh is a local outside the list, so it outlives this call and can be passed in again with
  // its now stale handle.
  DeleteModelBlocks(file, meshes, &mesh, nullptr, nullptr);
  EXPECT_EQ(file.GetBlock(second.model)->type, kBlockTypeDeleted);
  EXPECT_EQ(file.GetBlock(first.model)->type, kBlockTypeModel);  // found by handle, not name
  DeleteModelBlocks(file, meshes, &mesh, nullptr, nullptr);
  EXPECT_EQ(file.GetBlock(first.model)->type, kBlockTypeModel);
  // Type 0 is what an untouched geometry block has, so the first twin keeps its geometry as well.
  EXPECT_EQ(file.GetBlock(first.geometry)->type, 0u);
}

}  // namespace
}  // namespace qe
