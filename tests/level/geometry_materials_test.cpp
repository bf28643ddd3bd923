// Materials of decoded meshes: the pseudo-random colours, the four-step
// texture lookup and its transparency verdicts, shared textures, hidden
// surfaces and bump variants.

#include "geometry_fixture.h"

namespace qe {
namespace {

// A quad model with the given materials, polygon i using material i % M.
fixture::ModelSpec QuadWithMaterials(const std::vector<fixture::ModelMaterialSpec>& materials) {
  // The texture name passed here does not survive, since the next line replaces the whole material
  // list. It is not empty because QuadModel with an empty name gives a quad without materials, as
  // the "bare" model further down shows.
  fixture::ModelSpec s = fixture::QuadModel("quad", "placeholder");
  s.materials = materials;
  return s;
}

// The second name stands for either a bump or an opacity id, depending on which of the material's
// ids a test wants to match. The value is what a lookup compares with the diffuse passed to
// Decode, 1.0 where a test passes none. The 16 x 16 size matters to the test that counts texels.
fixture::TextureSpec Tex(float value, const std::string& first, const std::string& second,
                         bool transparent = false) {
  fixture::TextureSpec t = fixture::SolidTexture(first, second, 16, 16);
  t.value = value;
  t.transparent = transparent;
  return t;
}

TEST_F(GeometryTest, EveryMaterialDrawsThreeColourValues) {
  // The middle material is textured; it still draws its three values.
  fixture::TextureSetSpec set;
  set.textures.push_back(Tex(1.0f, "brick", ""));
  UseTextures(set);
  const fixture::ModelHandles h =
      LoadModel(QuadWithMaterials({{"a", "", ""}, {"brick", "", ""}, {"c", "", ""}}));
  // Seeding has to come before the decode, which draws the colours while it builds the materials.
  SeedMaterialColours(1);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  ASSERT_EQ(mesh.materials.size(), 3u);
  ReferenceRandom r;
  for (size_t i = 0; i < 3; ++i) {
    // The three draws are taken in order, but the second one feeds channel 0 and the first one
    // channel 1. Swapping these names would hide a change in the draw order.
    const int r0 = r.Next(), r1 = r.Next(), r2 = r.Next();
    const Material& m = mesh.materials[i];
    // A draw maps linearly onto 0.2 to 0.8: 0 gives 0.2, 16384 gives about 0.5 and 32767 gives
    // 0.8.
    EXPECT_FLOAT_EQ(m.colour[0], 0.2f + 0.6f * r1 / 32767.0f) << i;
    EXPECT_FLOAT_EQ(m.colour[1], 0.2f + 0.6f * r0 / 32767.0f) << i;
    EXPECT_FLOAT_EQ(m.colour[2], 0.2f + 0.6f * r2 / 32767.0f) << i;
    EXPECT_EQ(m.colour[3], 1.0f);
  }
  // Materials 0 and 2 name textures that the directory lacks, so they fall back to their plain
  // colour.
  EXPECT_FALSE(mesh.materials[0].textured);
  EXPECT_TRUE(mesh.materials[1].textured);
  EXPECT_FALSE(mesh.materials[2].textured);
}

TEST_F(GeometryTest, ColourSequenceContinuesOverMeshes) {
  ContainerBuilder b;
  const fixture::ModelHandles a = fixture::AddModel(b, QuadWithMaterials({{"a", "", ""}}));
  const fixture::ModelHandles c = fixture::AddModel(b, QuadWithMaterials({{"c", "", ""}}));
  Load(b);
  // The seed is set once for both decodes; setting it again in between would restart the sequence.
  SeedMaterialColours(1);
  Mesh first, second;
  ASSERT_TRUE(Decode(first, a.model));
  ASSERT_TRUE(Decode(second, c.model));
  ReferenceRandom r;
  // Skips the three draws used by the single material of the first mesh, so the next two are draws
  // 4 and 5.
  for (int i = 0; i < 3; ++i) r.Next();
  const int r0 = r.Next(), r1 = r.Next();
  EXPECT_FLOAT_EQ(second.materials[0].colour[0], 0.2f + 0.6f * r1 / 32767.0f);
  EXPECT_FLOAT_EQ(second.materials[0].colour[1], 0.2f + 0.6f * r0 / 32767.0f);
}

TEST_F(GeometryTest, ALevelsColourSequenceGoesOnOverItsLoads) {
  ContainerBuilder b;
  const fixture::ModelHandles a = fixture::AddModel(b, QuadWithMaterials({{"a", "", ""}}));
  Load(b);
  SeedMaterialColours(1);
  InstallMeshDecoder(&file);
  ASSERT_NE(GetMesh(a.model, 1.0f), nullptr);
  // The level closes and the same file loads again: its mesh is decoded
  // anew and draws the next values.
  SceneMeshes().Clear();
  // Neither this reset nor the load after it may reseed the colours: the test does not seed again
  // and still expects draws 4 and 5 below.
  ResetLevelScene();
  Load(b);
  InstallMeshDecoder(&file);
  Mesh* again = GetMesh(a.model, 1.0f);
  ASSERT_NE(again, nullptr);
  ReferenceRandom r;
  // The first load used up draws 1 to 3 on the one material.
  for (int i = 0; i < 3; ++i) r.Next();
  const int r0 = r.Next(), r1 = r.Next();
  EXPECT_FLOAT_EQ(again->materials[0].colour[0], 0.2f + 0.6f * r1 / 32767.0f);
  EXPECT_FLOAT_EQ(again->materials[0].colour[1], 0.2f + 0.6f * r0 / 32767.0f);
  // A generator of its own starts at 1.
  MaterialColours fresh;
  ReferenceRandom first;
  EXPECT_EQ(fresh.Next(), first.Next());
}

// One row of the lookup table. Steps 1 and 2 match the texture's value against the diffuse
// exactly, with the bump id first and then the opacity id. Steps 3 and 4 accept a texture of
// another value, again bump before opacity.
struct LookupCase {
  const char* what;
  // The order counts, because `descriptor` refers to positions in this list.
  std::vector<fixture::TextureSpec> directory;
  fixture::ModelMaterialSpec material;
  float diffuse;
  int step;        // 0: not found
  int descriptor;  // index into `directory` of the expected image
  // The expected verdict, not a copy of the descriptor's flag: the rows for steps 3 and 4 expect
  // the opposite of what their texture declares. It is not compared when the step is 0.
  bool transparent;
};

std::vector<LookupCase> LookupCases() {
  // The fields are texture, opacity, bump, whereas LookupMaterialTexture takes the bump name
  // before the opacity name. In the scale-order row neither 0.9 nor 1.2 equals the diffuse 0.3, so
  // both textures can match only as variants. The one at index 1 wins, which shows that the scale
  // decides and not the place in the directory.
  const fixture::ModelMaterialSpec rock{"rock", "rockop", "rockbump"};
  return {
      {"bump id, descriptor transparent",
       {Tex(1.0f, "rock", "rockbump", true)},
       rock,
       1.0f,
       1,
       0,
       true},
      {"opacity id, descriptor opaque", {Tex(0.7f, "rock", "rockop")}, rock, 0.7f, 2, 0, false},
      {"bump id wins over opacity id",
       {Tex(1.0f, "rock", "rockop", true), Tex(1.0f, "rock", "rockbump")},
       rock,
       1.0f,
       1,
       1,
       false},
      {"bump variant is opaque", {Tex(0.5f, "rock", "rockbump", true)}, rock, 0.7f, 3, 0, false},
      {"opacity variant is transparent", {Tex(0.2f, "rock", "rockop")}, rock, 0.7f, 4, 0, true},
      {"variant scale order: 1.2 before 0.9",
       {Tex(0.9f, "rock", "rockbump"), Tex(1.2f, "rock", "rockbump")},
       rock,
       0.3f,
       3,
       1,
       false},
      {"nothing held", {Tex(1.0f, "other", "")}, rock, 1.0f, 0, -1, false},
      {"empty name stops before the variants",
       {Tex(0.5f, "", "b")},
       {"", "o", "b"},
       0.7f,
       0,
       -1,
       false},
      {"empty name found by its own id",
       {Tex(0.7f, "", "b", true)},
       {"", "o", "b"},
       0.7f,
       1,
       0,
       true},
      {"names are compared without case and with slashes",
       {Tex(1.0f, "dir/rock", "")},
       {"Dir\\ROCK", "", ""},
       1.0f,
       1,
       0,
       false},
  };
}

TEST_F(GeometryTest, TextureLookupStepsTable) {
  for (const LookupCase& c : LookupCases()) {
    // Each row starts from a fresh level, so a directory or cached texture of the row before
    // cannot satisfy this one.
    ResetLevel();
    fixture::TextureSetSpec set;
    set.textures = c.directory;
    // Built a second time just for firstDescriptor, which turns a position in the row's directory
    // into a descriptor index. The two can differ once a texture has reduced copies, since these
    // take descriptors of their own.
    const fixture::TextureFileBytes files = fixture::BuildTextureFiles(set);
    UseTextures(set);
    const int expected = c.descriptor < 0 ? -1 : files.firstDescriptor[c.descriptor];

    // The lookup is called directly first, so a wrong step shows up apart from any fault in how
    // Decode uses the result.
    const MaterialTextureLookup found = LookupMaterialTexture(
        Level().textures.file, c.diffuse, c.material.texture, c.material.bump, c.material.opacity);
    EXPECT_EQ(found.step, c.step) << c.what;
    EXPECT_EQ(found.descriptor, expected) << c.what;
    if (c.step != 0) {
      EXPECT_EQ(found.transparent, c.transparent) << c.what;
    }

    // The same through a decoded material.
    const fixture::ModelHandles h = LoadModel(QuadWithMaterials({c.material}));
    Mesh mesh;
    // The diffuse must be the one used in the direct lookup, or the two halves of the row would
    // test different steps.
    ASSERT_TRUE(Decode(mesh, h.model, c.diffuse)) << c.what;
    const Material& m = mesh.materials[0];
    EXPECT_EQ(m.textured, c.step != 0) << c.what;
    if (c.step == 0) {
      EXPECT_EQ(m.texture, nullptr) << c.what;
      EXPECT_TRUE(m.textureName.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(m.descriptorIndex, expected) << c.what;
    ASSERT_NE(m.texture, nullptr) << c.what;
    // Comparing pointers shows that the material refers to the texture in the level's cache and
    // has no copy of its own.
    EXPECT_EQ(m.texture, FindCachedTexture(Level().textures, expected)) << c.what;
    // The alpha of the made texture follows the lookup's verdict. For the opaque bump variant it
    // is false although the descriptor is marked transparent.
    EXPECT_EQ(m.texture->hasAlpha, c.transparent) << c.what;
    EXPECT_EQ(m.textureName, c.material.texture) << c.what;
    EXPECT_EQ(m.bumpName, c.material.bump) << c.what;
    EXPECT_EQ(m.opacityName, c.material.opacity) << c.what;
    EXPECT_FALSE(m.bumped) << c.what;
  }
}

TEST_F(GeometryTest, EmptyNameWithEqualIdsIsUntexturedWithoutLookup) {
  // The directory holds the id an empty name would make, so only the
  // "no texture" rule keeps the first material untextured.
  fixture::TextureSetSpec set;
  set.textures.push_back(Tex(1.0f, "", ""));
  UseTextures(set);
  // Both materials start out identical. The patch below has to come before Decode, which reads the
  // ids from the block.
  const fixture::ModelHandles h = LoadModel(QuadWithMaterials({{"", "", ""}, {"", "", ""}}));
  // Give the second material an opacity id that names no symbol: its name is
  // still empty, but the ids differ, so it is looked up (and found).
  PatchWord(h.material, 1 + 2 + 1, 0x7777);  // opacity id of material 1
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_FALSE(mesh.materials[0].textured);
  EXPECT_TRUE(mesh.materials[1].textured);
  // Both materials would resolve to the same image, so this count shows one texture made, while
  // the textured flags above show which material asked for it.
  EXPECT_EQ(CachedTextureCount(Level().textures), 1u);
}

TEST_F(GeometryTest, MaterialsOfOneImageShareItsTexture) {
  fixture::TextureSetSpec set;
  set.textures.push_back(Tex(1.0f, "wood", ""));
  UseTextures(set);
  ContainerBuilder b;
  const fixture::ModelHandles a =
      fixture::AddModel(b, QuadWithMaterials({{"wood", "", ""}, {"wood", "", ""}}));
  // The upper-case name has to reach the same image, so sharing depends on the descriptor found
  // and not on the spelling.
  const fixture::ModelHandles c = fixture::AddModel(b, QuadWithMaterials({{"WOOD", "", ""}}));
  Load(b);
  Mesh first, second;
  ASSERT_TRUE(Decode(first, a.model));
  ASSERT_TRUE(Decode(second, c.model));
  ASSERT_NE(first.materials[0].texture, nullptr);
  EXPECT_EQ(first.materials[0].texture, first.materials[1].texture);
  EXPECT_EQ(first.materials[0].texture, second.materials[0].texture);
  EXPECT_EQ(CachedTextureCount(Level().textures), 1u);
  // The 256 texels are counted once, when the texture is made; counting each of the three uses
  // would give 768.
  EXPECT_EQ(gRawRGBTexMem.value, 16 * 16);
}

TEST_F(GeometryTest, HiddenSurfaceKindMarksTheMaterial) {
  fixture::TextureSetSpec set;
  set.textures.push_back(Tex(1.0f, "occluder", ""));
  set.textures.back().kindFlags = kHiddenSurfaceKind;
  set.textures.push_back(Tex(1.0f, "almost", ""));
  // The extra bit shows that the kind is compared as a whole. A test for the flag bits alone would
  // hide this material too.
  set.textures.back().kindFlags = kHiddenSurfaceKind | 1;
  UseTextures(set);
  ContainerBuilder b;
  const fixture::ModelHandles a = fixture::AddModel(b, QuadWithMaterials({{"occluder", "", ""}}));
  const fixture::ModelHandles c = fixture::AddModel(b, QuadWithMaterials({{"almost", "", ""}}));
  Load(b);
  Mesh hidden, shown;
  ASSERT_TRUE(Decode(hidden, a.model));
  ASSERT_TRUE(Decode(shown, c.model));
  EXPECT_TRUE(hidden.materials[0].hidden);
  EXPECT_TRUE(hidden.HasOnlyHiddenMaterial());
  EXPECT_FALSE(shown.materials[0].hidden);
}

// A 128 x 128 image with a 64 x 64 reduced copy.
fixture::TextureSetSpec BumpSet(bool bumpVariant) {
  fixture::TextureSetSpec set;
  fixture::TextureSpec t = fixture::SolidTexture("bumpy", "", 128, 128);
  t.bumpVariant = bumpVariant;
  // The full image takes descriptor 0 and this copy descriptor 1, which is how the tests below
  // tell which size was chosen.
  t.reduced.push_back({64, 64, {}});
  set.textures.push_back(t);
  return set;
}

struct BumpCase {
  bool variant;
  bool loadBumpmaps;
  int detail;    // texture detail (gLoadOptions.maxTexDim) and MaxTexDim
  bool reduced;  // the 64 x 64 copy is used
  bool bumped;
};

TEST_F(GeometryTest, BumpVariantsTable) {
  const BumpCase cases[] = {
      {false, false, 64, true, false},  // plain lookup at the detail
      {true, false, 64, true, false},   // bump maps not loaded
      {false, true, 64, true, false},   // no bump variant
      {true, true, 64, false, true},    // looked up again at 128
      {true, true, 32, true, true},     // twice 32 is 64: the reduced copy
      {true, true, 256, false, true},   // doubled is capped at 256
  };
  for (const BumpCase& c : cases) {
    ResetLevel();
    UseTextures(BumpSet(c.variant));
    gLoadOptions.loadBumpmaps = c.loadBumpmaps;
    gLoadOptions.maxTexDim = c.detail;
    // The detail is held in two places, the load options and the texture file, and a row sets both
    // to the same value. This one is set after UseTextures because it belongs to the directory
    // loaded there.
    Level().textures.file.MaxTexDim = c.detail;
    const fixture::ModelHandles h = LoadModel(QuadWithMaterials({{"bumpy", "", ""}}));
    Mesh mesh;
    ASSERT_TRUE(Decode(mesh, h.model));
    const Material& m = mesh.materials[0];
    const std::string what = "variant " + std::to_string(c.variant) + " load " +
                             std::to_string(c.loadBumpmaps) + " detail " + std::to_string(c.detail);
    ASSERT_TRUE(m.textured) << what;
    EXPECT_EQ(m.descriptorIndex, c.reduced ? 1 : 0) << what;
    EXPECT_EQ(m.bumped, c.bumped) << what;
    EXPECT_EQ(mesh.hasBumpMaps, c.bumped) << what;
    if (c.bumped) {
      ASSERT_NE(m.bumpTexture, nullptr) << what;
      // Bump textures are found through a lookup separate from FindCachedTexture, though keyed by
      // the same descriptor index.
      EXPECT_EQ(m.bumpTexture, FindBumpTexture(Level().textures, m.descriptorIndex)) << what;
      EXPECT_FALSE(m.bumpTexture->hasAlpha) << what;
    } else {
      EXPECT_EQ(m.bumpTexture, nullptr) << what;
    }
    // The limit is shared by the whole level. Left at the doubled value of 128, it would make the
    // next plain lookup at detail 64 pick the full image.
    EXPECT_EQ(Level().textures.file.MaxTexDim, c.detail) << what;  // restored
  }
}

TEST_F(GeometryTest, LookupUsesTheCurrentDetailLimit) {
  UseTextures(BumpSet(false));
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, QuadWithMaterials({{"bumpy", "", ""}}));
  Load(b);
  Level().textures.file.MaxTexDim = 128;
  Mesh full;
  ASSERT_TRUE(Decode(full, h.model));
  EXPECT_EQ(full.materials[0].descriptorIndex, 0);
  // Nothing is reloaded between the decodes, so the limit has to be read at each lookup. The
  // second mesh gets the 64 x 64 copy even though the full image is already in use.
  Level().textures.file.MaxTexDim = 64;
  Mesh reduced;
  ASSERT_TRUE(Decode(reduced, h.model));
  EXPECT_EQ(reduced.materials[0].descriptorIndex, 1);
}

TEST_F(GeometryTest, TexturedMaterialsOutsideUnitSquareLoseClampUV) {
  fixture::TextureSetSpec set;
  set.textures.push_back(Tex(1.0f, "tile", ""));
  UseTextures(set);
  fixture::ModelSpec s = QuadWithMaterials({{"tile", "", ""}});
  // Moves one corner 0.02 past the edge; a single vertex outside is enough to lose clamping for
  // the material.
  s.vertices[2].u = 1.02f;
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_FALSE(mesh.materials[0].clampUV);
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

TEST_F(GeometryTest, MaterialNamesOfAModelWithoutDecodingIt) {
  ContainerBuilder b;
  const fixture::ModelHandles sky =
      fixture::AddModel(b, QuadWithMaterials({{"clouds", "cloudsop", "cloudsbump"}, {"", "", ""}}));
  const fixture::ModelHandles bare = fixture::AddModel(b, fixture::QuadModel("bare", ""));
  Load(b);
  const std::vector<ModelMaterialNames> names = ReadModelMaterialNames(file, sky.model);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].texture, "clouds");
  EXPECT_EQ(names[0].opacity, "cloudsop");
  EXPECT_EQ(names[0].bump, "cloudsbump");
  // The three names differ, so their ids do too. Three empty names, as in the second material,
  // count as equal ids, which is the rule that leaves a material untextured.
  EXPECT_FALSE(names[0].sameIds);
  EXPECT_TRUE(names[1].texture.empty());
  EXPECT_TRUE(names[1].sameIds);
  EXPECT_TRUE(ReadModelMaterialNames(file, bare.model).empty());
  EXPECT_TRUE(ReadModelMaterialNames(file, sky.geometry).empty());  // not a model block
  // Spoils the first word of the material block. The reader has to give up with an empty list
  // instead of walking past the end of the block.
  PatchWord(sky.material, 0, 0xFFFFFFFFu);
  EXPECT_TRUE(ReadModelMaterialNames(file, sky.model).empty());
}

}  // namespace
}  // namespace qe
