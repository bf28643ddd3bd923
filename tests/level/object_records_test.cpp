// Object records: class rules and switches, level-wide objects (fog, sky,
// player, sun), terrain objects and their layers, terrain-fitting
// exclusions, cloning, and damaged object lists.

#include "level/object_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "level/level_load.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "math/euler.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/region_builder.h"
#include "texture/load_options.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

using fixture::RegionObject;

// Records every texture made; names count up from 1.
class RecordingBackend : public TextureBackend {
 public:
  // SetTextureBackend hands back the backend it replaces, which is kept so that the destructor can
  // put it back. Textures made while this object lives go through it.
  RecordingBackend() { previous_ = SetTextureBackend(Level().textures, this); }
  // The default backend is restored by passing null instead of its address, so the level's setting
  // ends up as one that names no backend of its own.
  ~RecordingBackend() override {
    SetTextureBackend(Level().textures,
                      previous_ == &DefaultTextureBackend() ? nullptr : previous_);
  }
  // Counting up before returning makes the first name 1, so a glName of 0 still means that no
  // texture was made. The same counter tells a test how many uploads took place.
  unsigned CreateTexture(int, int, const uint8_t*) override { return ++made; }
  void DeleteTexture(unsigned) override {}
  unsigned made = 0;

 private:
  TextureBackend* previous_ = nullptr;
};

// Builds the value object of one record: cls becomes its class and `more` its remaining values.
// Passing this with an empty list differs from passing no values at all, as the record then still
// owns a value row.
ValueSpec Class(const std::string& cls, std::vector<ValueSpec> more = {}) {
  return ValueSpec::Object(cls, std::move(more));
}

// Tests describe a level in two builders, b_ for blocks and region_ for object records, then call
// Load, which turns them into the global Level() and scene state. That state outlives the fixture,
// so it is cleared on both sides of each test.
class ObjectRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // Reset leaves the load options alone, so they need their own return to defaults here. Loops
    // that call Reset for each case must therefore set the switches they depend on themselves.
    gLoadOptions = LoadOptions();
    // Two models: a box and a quad. The first block of a container is a
    // placeholder that the model builder adds, so no model lies at 0.
    box_ = fixture::AddModel(b_, fixture::BoxModel("box", 1, 2, 3, "")).model;
    quad_ = fixture::AddModel(b_, fixture::QuadModel("quad", "")).model;
  }
  void TearDown() override { Reset(); }

  // Brings the global level back to empty. It is static and leaves b_, region_, the load options
  // and the trace as they were; a test that loads several levels in a loop has to renew those
  // itself.
  static void Reset() {
    LevelHooks() = LevelLoadHooks();  // they may refer to a test's locals
    KillModels(Level());
    ResetLevelScene();
    Level().textures.file.MaxTexDim = 64;
  }

  // Builds the container with the region and runs the scene part of the load.
  void Load(const std::string& level = "testlevel") {
    // The region's blocks must be in the container before it is loaded, and the level name must be
    // set before LoadLevelData, because fog channel order, terrain height and fitting exclusions
    // depend on it. The ASSERT leaves only this helper on failure, not the calling test.
    region_.AddBlocks(b_);
    Level().inputs.levelName = level;
    ASSERT_TRUE(fixture::LoadContainer(b_, Level().sceneFile));
    InstallMeshDecoder(&Level().sceneFile);
    LoadLevelData(Level());
  }

  // The instance made from record `index`, or null.
  static Instance* ByIndex(int32_t index) {
    // An index is the record's position in the region, counting records that were skipped. Clones
    // get index 0, so after cloning this value no longer identifies one instance.
    for (const auto& inst : SceneInstances().Items())
      if (inst->index == index) return inst.get();
    return nullptr;
  }
  // Compares addresses, not names. Level().objects is narrower than the scene's instances: terrain
  // objects are instances but are missing from this list.
  static bool Listed(const Instance* inst) {
    for (const Instance* o : Level().objects)
      if (o == inst) return true;
    return false;
  }
  // Plain substring search over the whole trace. Callers put a newline in front of the text to tie
  // a match to the start of a line.
  bool TraceHas(const std::string& text) const {
    return platform_.TraceText().find(text) != std::string::npos;
  }

  // Declared first, so it is destroyed after the builders and is still alive while TearDown clears
  // the level.
  ScriptedPlatform platform_;
  ContainerBuilder b_;
  fixture::RegionBuilder region_;
  uint32_t box_ = 0, quad_ = 0;
};

// --- Class rules and switches --------------------------------------------------

struct ClassCase {
  const char* what;
  std::string name;
  // Unset means a record without a value row, which is then expected to have valueIndex -1 and a
  // null values pointer.
  std::optional<ValueSpec> values;
  bool loadAll;
  // When false, no instance may exist and the expectations below are not looked at.
  bool loaded;
  int32_t drawClass;
  bool hidden;
  std::optional<bool> shadow;  // unset: not checked
  bool alwaysFace;
  bool unlit;
};

const std::vector<ClassCase>& ClassCases() {
  // Many cases come in pairs that differ only in loadAll: the record is skipped with it off, and
  // loaded hidden under a special draw class with it on. The classes seen are 0x8000 for a capital
  // F name, 16 for invisible, 4 for a $ name and 8 for a class without a rule of its own. "$gun"
  // shows the name winning over the class: CGun alone gives 1, with the $ it gives 4.
  static const std::vector<ClassCase> cases = {
      {"plain object without values", "tree", std::nullopt, false, true, 1, false, true, false,
       false},
      {"F without values, all off",
       "Fwall",
       std::nullopt,
       false,
       false,
       0,
       false,
       {},
       false,
       false},
      {"F without values, all on",
       "Fwall",
       std::nullopt,
       true,
       true,
       0x8000,
       true,
       {},
       false,
       false},
      {"lower-case f is an ordinary name", "fwall", std::nullopt, false, true, 1, false, true,
       false, false},
      {"CInstance defaults", "rock", Class("CInstance"), false, true, 1, false, true, false, false},
      {"no Class value is CInstance", "rock", ValueSpec::Group("g", {ValueSpec::Int("X", 1)}),
       false, true, 1, false, true, false, false},
      {"invisible and always-face, all off",
       "ghost",
       Class("CInstance", {ValueSpec::Bool("Visible", false), ValueSpec::Bool("AlwaysFace", true)}),
       false,
       false,
       0,
       false,
       {},
       false,
       false},
      {"invisible and always-face, all on", "ghost",
       Class("CInstance", {ValueSpec::Bool("Visible", false), ValueSpec::Bool("AlwaysFace", true)}),
       true, true, 16, true, false, true, false},
      {"always-face casts no shadow", "sprite",
       Class("CInstance", {ValueSpec::Bool("AlwaysFace", true)}), false, true, 1, false, false,
       true, false},
      {"Shadow false, Unlit true", "lamp",
       Class("CInstance", {ValueSpec::Bool("Shadow", false), ValueSpec::Bool("Unlit", true)}),
       false, true, 1, false, false, false, true},
      {"$ name without values, all off",
       "$Box-00",
       std::nullopt,
       false,
       false,
       0,
       false,
       {},
       false,
       false},
      {"$ name without values, all on", "$Box-00", std::nullopt, true, true, 4, true, false, false,
       false},
      {"$ name of a CGun, all on", "$gun", Class("CGun"), true, true, 4, true, false, false, false},
      {"unknown class, all off", "snd", Class("CSound"), false, false, 0, false, {}, false, false},
      {"unknown class, all on", "snd", Class("CSound"), true, true, 8, true, false, false, false},
      {"fog trigger is skipped, all off",
       "trig",
       Class("CStartTrigger"),
       false,
       false,
       0,
       false,
       {},
       false,
       false},
      {"fog trigger, all on", "trig", Class("CStartTrigger"), true, true, 8, true, false, false,
       false},
      {"CGun", "gun", Class("CGun"), false, true, 1, false, true, false, false},
      {"CAnimal", "dog", Class("CAnimal"), false, true, 1, false, true, false, false},
      {"Player", "player", Class("Player"), false, true, 1, false, true, false, false},
      {"CLightDirectional", "sun", Class("CLightDirectional"), false, true, 1, false, true, false,
       false},
  };
  return cases;
}

TEST_F(ObjectRecordsTest, ClassRulesAndSwitches) {
  for (const ClassCase& c : ClassCases()) {
    SCOPED_TRACE(c.what);
    Reset();
    // Blocks and records pile up in the builders, so each case starts with new ones. The model
    // must then be added again, since the handle from SetUp belonged to the discarded container.
    b_ = ContainerBuilder();
    region_ = fixture::RegionBuilder();
    box_ = fixture::AddModel(b_, fixture::BoxModel("box", 1, 2, 3, "")).model;
    gLoadOptions.loadAllInsts = c.loadAll;
    region_.Add({box_, c.name, {1, 2, 3}}, c.values);
    Load();
    Instance* inst = ByIndex(0);
    ASSERT_EQ(inst != nullptr, c.loaded);
    if (!inst) {
      // A skipped record must leave nothing behind in the object list either, not just be missing
      // from the scene.
      EXPECT_TRUE(Level().objects.empty());
      continue;
    }
    EXPECT_EQ(inst->drawClass, c.drawClass);
    EXPECT_EQ(inst->loadedHidden, c.hidden);
    if (c.shadow) {
      EXPECT_EQ(inst->castsShadow, *c.shadow);
    }
    EXPECT_EQ(inst->alwaysFace, c.alwaysFace);
    EXPECT_EQ(inst->unlit, c.unlit);
    EXPECT_EQ(inst->name, c.name);
    EXPECT_TRUE(Listed(inst));
    // The index and the pointer have to agree: both are set when the record has values, and
    // otherwise they are -1 and null.
    EXPECT_EQ(inst->valueIndex >= 0, c.values.has_value());
    EXPECT_EQ(inst->values != nullptr, c.values.has_value());
    EXPECT_FLOAT_EQ(inst->position.y, 2.0f);
    // Bounds follow the placement: the box spans 1 x 2 x 3 from its position.
    EXPECT_FLOAT_EQ(inst->boundsMin.x, 1.0f);
    // The record's z of 3 plus the box's extent of 3 gives 6.
    EXPECT_FLOAT_EQ(inst->boundsMax.z, 6.0f);
  }
}

TEST_F(ObjectRecordsTest, RecordFieldsBecomeThePlacement) {
  // The rotation is a quarter turn about z in radians. It is read back through GetEuler and so
  // compared with a tolerance, while the scale must arrive unchanged.
  region_.Add({quad_, "a", {5, 6, 7}, {0.0f, 0.0f, 1.5707964f}, 2.0f}, Class("CInstance"));
  region_.Add({box_, "b", {0, 0, 0}});
  Load();
  Instance* a = ByIndex(0);
  Instance* bi = ByIndex(1);
  ASSERT_TRUE(a && bi);
  EXPECT_EQ(a->scale, 2.0f);
  const Vector3 e = a->GetEuler();
  EXPECT_NEAR(e.z, 1.5707964f, 1e-5f);
  EXPECT_EQ(a->mesh->modelHandle, quad_);
  EXPECT_EQ(bi->valueIndex, -1);
  EXPECT_EQ(Level().objects.size(), 2u);
}

TEST_F(ObjectRecordsTest, OneMeshPerModelHoweverManyInstances) {
  // Five box records and one quad record give six instances but two meshes. A change made to a
  // mesh through one instance is therefore seen by every other instance of that model.
  for (int i = 0; i < 5; ++i) region_.Add({box_, "b" + std::to_string(i)});
  region_.Add({quad_, "q"});
  Load();
  EXPECT_EQ(SceneInstances().Size(), 6u);
  EXPECT_EQ(SceneMeshes().Size(), 2u);
  EXPECT_EQ(ByIndex(0)->mesh, ByIndex(4)->mesh);
}

// --- Level-wide objects ----------------------------------------------------------

ValueSpec FogTrigger(bool withHalf) {
  // The three channels differ, so a swap of red and blue cannot go unnoticed. FogHalf decides
  // whether the colour is taken over at all.
  std::vector<ValueSpec> v{ValueSpec::Float("FogPower", 2.0f), ValueSpec::Int("R", 10),
                           ValueSpec::Int("G", 20), ValueSpec::Int("B", 30)};
  if (withHalf) v.push_back(ValueSpec::Float("FogHalf", 0.5f));
  return Class("CStartTrigger", std::move(v));
}

TEST_F(ObjectRecordsTest, FogColourByLevelChannelOrder) {
  struct Case {
    const char* level;
    // Expected values in the order they are stored, not as the trigger names them. For "be" and
    // "testscene" red and blue trade places: R 10, G 20, B 30 is stored as 30, 20, 10, so the
    // first component is 30/255.
    int r, g, b;
  } cases[] = {{"be", 30, 20, 10}, {"demo", 10, 20, 30}, {"it", 10, 20, 30},
               {"ij", 10, 20, 30}, {"sum", 10, 20, 30},  {"testscene", 30, 20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Reset();
    // Without this, lines traced by an earlier case could satisfy the checks of a later one; the
    // class line is the same in all of them.
    platform_.ClearTrace();
    b_ = ContainerBuilder();
    region_ = fixture::RegionBuilder();
    box_ = fixture::AddModel(b_, fixture::BoxModel("box", 1, 1, 1, "")).model;
    // With the switch off the trigger makes no instance, yet its fog values must still be read.
    // Reading level-wide values must not depend on the object being kept.
    gLoadOptions.loadAllInsts = false;
    region_.Add({box_, "trig"}, FogTrigger(true));
    Load(c.level);
    const float* fog = Level().fogColour;
    EXPECT_FLOAT_EQ(fog[0], c.r / 255.0f);
    EXPECT_FLOAT_EQ(fog[1], c.g / 255.0f);
    EXPECT_FLOAT_EQ(fog[2], c.b / 255.0f);
    EXPECT_FLOAT_EQ(fog[3], 1.0f);
    EXPECT_TRUE(TraceHas("\n0 of 1, class 'CStartTrigger'"));
    EXPECT_TRUE(TraceHas(FormatText("\n  Found fog, color: %d, %d, %d", c.r, c.g, c.b)));
    EXPECT_EQ(SceneInstances().Size(), 0u);  // the trigger itself stays skipped
  }
}

TEST_F(ObjectRecordsTest, FogTriggerWithoutFogHalfLeavesTheColour) {
  region_.Add({box_, "trig"}, FogTrigger(false));
  Load("demo");
  // The trigger does carry R, G and B here, but without FogHalf all four components stay at the
  // white that a load starts from.
  for (float c : Level().fogColour) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FALSE(TraceHas("Found fog"));
}

TEST_F(ObjectRecordsTest, LoadResetsFogToWhite) {
  // Spoiled after SetUp has already cleared the level, so only the load itself can bring the value
  // back to 1.
  Level().fogColour[0] = 0.25f;
  region_.Add({box_, "b"});
  Load();
  EXPECT_FLOAT_EQ(Level().fogColour[0], 1.0f);
}

TEST_F(ObjectRecordsTest, PlayerSetsTheViewerStart) {
  Vector3 placed;
  float heading = 0;
  int calls = 0;
  // The hook captures this test's locals by reference, so it may run only while the test body is
  // active.
  LevelHooks().placeViewer = [&](const Vector3& p, float h) {
    placed = p;
    heading = h;
    ++calls;
  };
  region_.Add({box_, "player", {10, 20, 30}, {0.1f, 0.2f, 0.5f}, 1.0f}, Class("Player"));
  Load();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(placed.x, 10.0f);
  EXPECT_EQ(placed.z, 30.0f);
  // Only the z rotation counts, converted to degrees and negated: 0.5 radians becomes about
  // -28.65. The x and y angles of 0.1 and 0.2 must have no influence.
  EXPECT_FLOAT_EQ(heading, static_cast<float>(-(0.5 * 57.29577951308232)));
  EXPECT_TRUE(Level().playerStart.found);
  EXPECT_FLOAT_EQ(Level().playerStart.headingDegrees, heading);
  EXPECT_TRUE(TraceHas("\n0 of 1, class 'Player'"));
  // The trace shows the record's own numbers, so the rotation here is in radians and not negated,
  // unlike the heading.
  EXPECT_TRUE(TraceHas(" pos(10.0 20.0 30.0) rot(0.1 0.2 0.5) scale(1.00)"));
}

TEST_F(ObjectRecordsTest, DirectionalLightSetsTheSun) {
  // The set starts with no rotation, which leaves the direction at (0, 0, 1), then turns about x
  // and y alone, and ends with mixed angles that also reveal a wrong order of rotations. A turn
  // about z alone would prove nothing, since it leaves that vector unchanged.
  const Vector3 angles[] = {
      {0, 0, 0}, {0.3f, 0, 0}, {0, -0.7f, 0}, {0.4f, 0.9f, -2.0f}, {-1.2f, 0.5f, 3.0f}};
  for (const Vector3& e : angles) {
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    Reset();
    platform_.ClearTrace();
    b_ = ContainerBuilder();
    region_ = fixture::RegionBuilder();
    box_ = fixture::AddModel(b_, fixture::BoxModel("box", 1, 1, 1, "")).model;
    region_.Add({box_, "light", {0, 0, 0}, e, 1.0f}, Class("CLightDirectional"));
    Load();
    // Rz(z) Ry(y) Rx(x) (0, 0, 1), within the trig tables' 1/64 degree.
    const Vector3 want = EulerToMatrix(e).Apply(Vector3(0, 0, 1));
    const Vector3 sun = Level().sunDirection;
    // 1/64 degree is about 0.00027 radians, so a tolerance of 0.002 leaves room for the errors of
    // three rotations to add up.
    EXPECT_NEAR(sun.x, want.x, 2e-3f);
    EXPECT_NEAR(sun.y, want.y, 2e-3f);
    EXPECT_NEAR(sun.z, want.z, 2e-3f);
    // The expected text is made from the direction actually stored, so rounding to two decimals
    // cannot differ from the traced line.
    EXPECT_TRUE(TraceHas(FormatText("\n  direction(%.2f %.2f %.2f)", sun.x, sun.y, sun.z)));
  }
}

TEST_F(ObjectRecordsTest, SunKeepsItsDirectionWithoutALight) {
  region_.Add({box_, "b"});
  Load();
  EXPECT_FLOAT_EQ(Level().sunDirection.x, kInitialSun[0]);
  EXPECT_FLOAT_EQ(Level().sunDirection.z, kInitialSun[2]);
}

TEST_F(ObjectRecordsTest, SkyTextureFromTheFirstMaterial) {
  RecordingBackend backend;
  ContainerBuilder b;
  const uint32_t sky = fixture::AddModel(b, fixture::QuadModel("sky", "clouds")).model;
  const uint32_t bare = fixture::AddModel(b, fixture::QuadModel("bare", "")).model;
  // Replaces the container from SetUp, so box_ and quad_ name nothing useful in this test; only
  // sky and bare do.
  b_ = std::move(b);
  fixture::TextureSetSpec set;
  set.palettes.push_back({{{0, 0, 0}, {200, 200, 255}}});
  set.textures.push_back(fixture::SolidTexture("clouds", "", 8, 8));
  const fixture::TextureFileBytes files = fixture::BuildTextureFiles(set);
  std::string error;
  ASSERT_TRUE(
      ParseTextureDirectory(files.pid.data(), files.pid.size(), Level().textures.file, error));
  // The texel source has to be in place before the load, because the sky texture is decoded during
  // it and not on first use.
  Level().textures.file.texelSource = std::make_unique<MemoryTexelSource>(files.swp);
  region_.Add({sky, "sky"}, Class("CSky"));
  Load();
  ASSERT_NE(Level().skyTexture, nullptr);
  EXPECT_NE(Level().skyTexture->glName, 0u);  // decoded and made at once
  // The texture of the object's mesh material, counted in the cache on the next line, adds no
  // upload during the load.
  EXPECT_EQ(backend.made, 1u);
  EXPECT_EQ(CachedTextureCount(Level().textures), 1u);  // the sky object's own mesh material
  ASSERT_NE(ByIndex(0), nullptr);                       // the sky is an object as well
  EXPECT_TRUE(TraceHas("\n0 of 1, class 'CSky'"));

  // A sky model without a texture gives no sky texture.
  EXPECT_EQ(MakeSkyTexture(Level(), bare, 1.0f), nullptr);
  // Nor does a handle that names no model block.
  EXPECT_EQ(MakeSkyTexture(Level(), 0x0FFFFFF, 1.0f), nullptr);
}

// --- Terrain objects -------------------------------------------------------------

ValueSpec Terrain(int32_t height) {
  // Height selects the terrain layer. Height 1 is the base ground, which is moved to a fixed z and
  // widens the level's extent; the height 2 object below keeps its z and gets a blended decal
  // mesh.
  return Class("CTerrainObj", {ValueSpec::Int("Height", height)});
}

TEST_F(ObjectRecordsTest, TerrainObjectsByHeight) {
  region_.Add({quad_, "ground", {10, 10, 5}}, Terrain(1));
  region_.Add({box_, "path", {0, 0, 2}}, Terrain(2));
  region_.Add({quad_, "ground2", {-4, 0, 0}}, Terrain(1));
  Load();
  Instance* ground = ByIndex(0);
  Instance* path = ByIndex(1);
  ASSERT_TRUE(ground && path);
  // The record's z of 5 is dropped for base ground.
  EXPECT_FLOAT_EQ(ground->position.z, -0.1f);
  EXPECT_FALSE(ground->mesh->decal);
  EXPECT_TRUE(path->mesh->decal);
  EXPECT_TRUE(path->mesh->blended);
  EXPECT_FLOAT_EQ(path->position.z, 2.0f);
  // Terrain stays out of the object list and is marked hidden, so code that walks the list does
  // not meet it; it is reached through terrainLayers.
  for (Instance* t : {ground, path}) {
    EXPECT_EQ(t->drawClass, kDrawTerrain);
    EXPECT_TRUE(t->loadedHidden);
    EXPECT_FALSE(t->castsShadow);
    EXPECT_FALSE(Listed(t));
  }
  // The size is checked before any layer is indexed, because indexing a map with a missing key
  // would add an empty layer. Within a layer, objects stand in record order.
  ASSERT_EQ(Level().terrainLayers.size(), 2u);
  ASSERT_EQ(Level().terrainLayers[1].size(), 2u);
  EXPECT_EQ(Level().terrainLayers[1][0], ground);
  EXPECT_EQ(Level().terrainLayers[1][1], ByIndex(2));
  EXPECT_EQ(Level().terrainLayers[2][0], path);
  // The extent covers the two base quads (unit squares) only.
  EXPECT_FLOAT_EQ(Level().terrainMin.x, -4.0f);
  // The quad at x 10 is one unit wide, which gives 11; the minimum of -4 comes from the second
  // quad.
  EXPECT_FLOAT_EQ(Level().terrainMax.x, 11.0f);
  EXPECT_FLOAT_EQ(Level().terrainMax.y, 11.0f);
  // Had the path been counted, its box from z 2 to 5 would have raised this to 5.
  EXPECT_FLOAT_EQ(Level().terrainMax.z, -0.1f);
  EXPECT_TRUE(Level().objects.empty());
}

TEST_F(ObjectRecordsTest, TerrainExtentIsOnlyWidened) {
  // A load does not clear the extent, it only grows it. The quad lies well inside these limits, so
  // they must survive.
  Level().terrainMin = Vector3(-100, -100, -100);
  Level().terrainMax = Vector3(100, 100, 100);
  region_.Add({quad_, "ground", {10, 10, 5}}, Terrain(1));
  Load();
  EXPECT_FLOAT_EQ(Level().terrainMin.x, -100.0f);
  EXPECT_FLOAT_EQ(Level().terrainMax.x, 100.0f);
}

TEST_F(ObjectRecordsTest, LevelItLiftsTerrainAndViewer) {
  float viewerZ = 0;
  LevelHooks().setViewerHeight = [&](float z) { viewerZ = z; };
  region_.Add({quad_, "ground", {0, 0, 5}}, Terrain(1));
  Load("it");
  ASSERT_NE(ByIndex(0), nullptr);
  // This level puts base ground 44 above the usual -0.1, again ignoring the record's z of 5. The
  // viewer's height is reported through its own hook, with no Player record needed.
  EXPECT_FLOAT_EQ(ByIndex(0)->position.z, 43.9f);
  EXPECT_FLOAT_EQ(viewerZ, 47.0f);
}

TEST_F(ObjectRecordsTest, TestsceneRaisesOneModelsLayer) {
  // Model handle 0x6C6 (masked to 24 bits): put the quad model there.
  ContainerBuilder b;
  // Filler blocks push the model to the wanted handle. The 3 allows for handles taken before the
  // model's own, and the ASSERT below stops the test if the builder ever uses a different number.
  for (int i = 0; i < 0x6C6 - 3; ++i) b.AddBlock("filler", 0);
  const fixture::ModelHandles h = fixture::AddModel(b, fixture::QuadModel("special", "x"));
  ASSERT_EQ(h.model, 0x6C6u);
  b_ = std::move(b);
  // The record's handle has its top bit set, which must be ignored when it is compared with 0x6C6.
  // The object asks for layer 2 and must end up in layer 7.
  region_.Add({h.model | 0x80000000u, "ground", {0, 0, 0}}, Terrain(2));
  Load("testscene");
  // Uses count because indexing would create the very layer that must be absent.
  EXPECT_EQ(Level().terrainLayers.count(2), 0u);
  ASSERT_EQ(Level().terrainLayers[7].size(), 1u);
}

// --- Terrain fitting ---------------------------------------------------------------

TEST(TerrainFitExclusions, RowsOfTheFixedTable) {
  struct Case {
    const char* level;
    // The set holds model handles first, marked by the top bit, and then record indices without
    // it. The two counts say where one part ends and the other starts.
    size_t models;
    size_t instances;
    uint32_t firstModel;  // 0: none
    uint32_t lastInstance;
  } cases[] = {
      {"other", 1, 6, 1698, 512}, {"testscene", 1, 6, 1698, 512}, {"BE", 1, 6, 1698, 512},
      {"be", 0, 12, 0, 1579},     {"jr", 1, 30, 4212, 5519},      {"it", 9, 11, 1944, 13599},
      {"ij", 6, 3, 6806, 14589},  {"lab", 0, 11, 0, 4729},        {"as", 0, 1, 0, 7384},
      {"as2", 0, 0, 0, 0},        {"sum", 5, 5, 1846, 717},       {"demo", 11, 5, 222, 2293},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::vector<uint32_t> set;
    BuildTerrainFitExclusions(c.level, set);
    ASSERT_EQ(set.size(), c.models + c.instances);
    for (size_t i = 0; i < c.models; ++i) EXPECT_NE(set[i] & 0x80000000u, 0u);
    for (size_t i = c.models; i < set.size(); ++i) EXPECT_EQ(set[i] & 0x80000000u, 0u);
    // An empty part has no first or last entry of its own, and front() or back() on an empty
    // vector is undefined, as it would be for "as2".
    if (c.models) {
      EXPECT_EQ(set.front(), 0x80000000u | c.firstModel);
    }
    if (c.instances) {
      EXPECT_EQ(set.back(), c.lastInstance);
    }
  }
}

TEST_F(ObjectRecordsTest, ExcludedIndicesAndModels) {
  // Level "be" excludes record 128.
  for (int i = 0; i < 130; ++i) region_.Add({box_, "o" + std::to_string(i)});
  Load("be");
  ASSERT_NE(ByIndex(128), nullptr);
  EXPECT_TRUE(ByIndex(128)->noTerrainFit);
  EXPECT_FALSE(ByIndex(127)->noTerrainFit);
  EXPECT_FALSE(ByIndex(129)->noTerrainFit);
}

TEST_F(ObjectRecordsTest, ExcludedModelHandle) {
  ContainerBuilder b;
  // Places the model at block 1698, the handle excluded by the common row; "anything" is a level
  // name that falls back to that row.
  for (int i = 0; i < 1698 - 3; ++i) b.AddBlock("filler", 0);
  const fixture::ModelHandles h = fixture::AddModel(b, fixture::QuadModel("m1698", "x"));
  ASSERT_EQ(h.model, 1698u);
  const uint32_t other = fixture::AddModel(b, fixture::QuadModel("m2", "")).model;
  b_ = std::move(b);
  region_.Add({0x80000000u | 1698, "a"});
  region_.Add({1698, "b"});  // same block, but not the handle the table names
  // Has the top bit but another block number: the bit alone must not exclude an object.
  region_.Add({other | 0x80000000u, "c"});
  Load("anything");
  ASSERT_TRUE(ByIndex(0) && ByIndex(1) && ByIndex(2));
  EXPECT_TRUE(ByIndex(0)->noTerrainFit);
  EXPECT_FALSE(ByIndex(1)->noTerrainFit);
  EXPECT_FALSE(ByIndex(2)->noTerrainFit);
}

TEST_F(ObjectRecordsTest, AnneAndIsOnTerrain) {
  // The name test ignores case but needs the whole name, so the longer name in the last record
  // does not match. It only sets a starting value: a bool _IsOnTerrain is applied afterwards and
  // sets the flag to its opposite.
  region_.Add({box_, "aNNe"});
  region_.Add({box_, "ANNE"}, Class("CInstance", {ValueSpec::Bool("_IsOnTerrain", true)}));
  region_.Add({box_, "rock"}, Class("CInstance", {ValueSpec::Bool("_IsOnTerrain", false)}));
  region_.Add({box_, "rock2"}, Class("CInstance", {ValueSpec::Int("_IsOnTerrain", 0)}));
  region_.Add({box_, "Annette"});
  Load();
  EXPECT_TRUE(ByIndex(0)->noTerrainFit);
  EXPECT_FALSE(ByIndex(1)->noTerrainFit);  // the bool clears it again
  EXPECT_TRUE(ByIndex(2)->noTerrainFit);
  EXPECT_FALSE(ByIndex(3)->noTerrainFit);  // not a bool: ignored
  EXPECT_FALSE(ByIndex(4)->noTerrainFit);
}

// --- Values that change meshes --------------------------------------------------------

TEST_F(ObjectRecordsTest, LaterScrollingInstanceDecides) {
  // Scroll speed is stored in the mesh, and both sea records share the box mesh. The second record
  // therefore overwrites 0.5 and 0.1 with 0.25 and 0.2, for the first instance too.
  region_.Add({box_, "sea1"}, Class("CInstance", {ValueSpec::Float("DeltaX", 0.5f),
                                                  ValueSpec::Float("DeltaY", 0.1f)}));
  region_.Add({box_, "sea2"}, Class("CInstance", {ValueSpec::Float("DeltaX", 0.25f),
                                                  ValueSpec::Float("DeltaY", 0.2f)}));
  // Uses the other model, because the box mesh is already scrolling and would hide the effect of
  // the missing DeltaY.
  region_.Add({quad_, "half"}, Class("CInstance", {ValueSpec::Float("DeltaX", 0.25f)}));
  Load();
  const Mesh* sea = ByIndex(0)->mesh;
  EXPECT_TRUE(sea->scrolling);
  EXPECT_FLOAT_EQ(sea->scrollU, 0.25f);
  EXPECT_FLOAT_EQ(sea->scrollV, 0.2f);
  EXPECT_FALSE(ByIndex(2)->mesh->scrolling);  // needs both values
}

TEST_F(ObjectRecordsTest, AnimalMeshByName) {
  // The Mesh string names a block whose model replaces the one in the record. If no block has that
  // name, the record's own model stays, as the second animal shows.
  region_.Add({box_, "dog"}, Class("CAnimal", {ValueSpec::String("Mesh", "quad")}));
  region_.Add({box_, "cat"}, Class("CAnimal", {ValueSpec::String("Mesh", "no such block")}));
  Load();
  EXPECT_EQ(ByIndex(0)->mesh->modelHandle, quad_);
  EXPECT_EQ(ByIndex(1)->mesh->modelHandle, box_);
}

TEST_F(ObjectRecordsTest, OcclusionMeshGetsDrawClass32) {
  fixture::TextureSetSpec set;
  fixture::TextureSpec hidden = fixture::SolidTexture("occluder", "", 4, 4);
  // The mark sits in the texture's directory entry. The record itself has neither values nor a
  // special name, so the draw class can only come from the texture its model uses.
  hidden.kindFlags = kHiddenSurfaceKind;
  set.textures.push_back(hidden);
  const fixture::TextureFileBytes files = fixture::BuildTextureFiles(set);
  std::string error;
  ASSERT_TRUE(
      ParseTextureDirectory(files.pid.data(), files.pid.size(), Level().textures.file, error));
  const uint32_t occ = fixture::AddModel(b_, fixture::QuadModel("occ", "occluder")).model;
  region_.Add({occ, "occ"});
  Load();
  ASSERT_NE(ByIndex(0), nullptr);
  EXPECT_EQ(ByIndex(0)->drawClass, kDrawOcclusion);
}

// --- Bad input -------------------------------------------------------------------------

TEST_F(ObjectRecordsTest, UnloadableModelsAreSkippedWithATraceLine) {
  // The block exists and has a name, but its twelve zero bytes are no model. This lets the trace
  // name it, whereas the handle on the second record leads to no block and so to no name.
  const uint32_t notModel = b_.AddBlock("plain", 0, std::vector<uint8_t>(12, 0));
  region_.Add({notModel, "x"});
  region_.Add({0x0FFFFFF, "y"});  // no block at all
  region_.Add({notModel, "t"}, Terrain(1));
  region_.Add({box_, "ok"});
  Load();
  EXPECT_TRUE(TraceHas("\nskipped unloadable geometry plain"));
  EXPECT_TRUE(TraceHas("\nskipped unloadable geometry "));
  EXPECT_TRUE(TraceHas("\nskipped unloadable terrain plain"));
  EXPECT_EQ(SceneInstances().Size(), 1u);
  // Skipped records still use up their index, so the one good record is number 3 and not 0.
  ASSERT_NE(ByIndex(3), nullptr);
  EXPECT_EQ(Level().objects.size(), 1u);
}

TEST_F(ObjectRecordsTest, CountLargerThanTheBlockIsCut) {
  region_.Add({box_, "a"});
  region_.Add({box_, "b"});
  // The declared count is far beyond the data. Loading must be bounded by what the block can hold,
  // or it would read past the end.
  region_.SetCountOverride(1000000);
  Load();
  EXPECT_EQ(SceneInstances().Size(), 2u);
  EXPECT_TRUE(TraceHas("declares 1000000 records but holds only 2"));
}

TEST_F(ObjectRecordsTest, BadNamesAndValueRows) {
  RegionObject unnamed(box_, "");
  unnamed.rawNameId = 0xDEADBEEF;  // a name id that names nothing
  region_.Add(unnamed);
  RegionObject pastTable(box_, "r");
  pastTable.rawValueIndex = 999999;  // a row past the table
  pastTable.rawHasValues = 1;
  region_.Add(pastTable);
  // Gives the value table a real row, so the row number of the record before it is past a table
  // that does exist.
  region_.Add({box_, "s"}, Class("CInstance"));
  Load();
  ASSERT_NE(ByIndex(0), nullptr);
  EXPECT_EQ(ByIndex(0)->name, "");
  ASSERT_NE(ByIndex(1), nullptr);  // absent values read as defaults
  EXPECT_EQ(ByIndex(1)->values, nullptr);
  EXPECT_EQ(ByIndex(1)->drawClass, 1);
}

TEST(RegionRecords, CountOfShortBlocks) {
  ScriptedPlatform platform;
  const uint8_t three[3] = {1, 0, 0};
  // Three bytes cannot hold the four-byte count, so the result is 0 and not a partly read number.
  EXPECT_EQ(RegionRecordCount(three, 3), 0u);
  EXPECT_EQ(RegionRecordCount(nullptr, 0), 0u);
  // Room for the count, three whole records of 44 bytes and one that is a byte short: 179 bytes. A
  // declared 4 is cut to (179 - 4) / 44 = 3, rounded down, and a declared 3 is kept despite the
  // spare bytes.
  std::vector<uint8_t> block(4 + 44 * 3 + 43, 0);
  block[0] = 4;
  EXPECT_EQ(RegionRecordCount(block.data(), block.size()), 3u);
  block[0] = 3;
  EXPECT_EQ(RegionRecordCount(block.data(), block.size()), 3u);
}

TEST(RegionRecords, RecordRoundTrip) {
  ObjectRecord r;
  r.modelHandle = 0x80000012;
  r.nameId = 48;
  r.position = Vector3(1.5f, -2.5f, 3.25f);
  r.rotation = Vector3(0.1f, 0.2f, 0.3f);
  r.scale = 0.75f;
  r.valueIndex = 77;
  r.hasValues = 1;
  std::vector<uint8_t> bytes;
  AppendObjectRecord(bytes, r);
  ASSERT_EQ(bytes.size(), kObjectRecordSize);
  // Fixes the byte order: the lowest byte comes first, so 0x80000012 starts with 0x12 and its
  // fourth byte is 0x80.
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[3], 0x80);
  ObjectRecord back;
  ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(), 0, back));
  EXPECT_EQ(back.modelHandle, r.modelHandle);
  EXPECT_EQ(back.nameId, r.nameId);
  EXPECT_EQ(back.position.z, r.position.z);
  EXPECT_EQ(back.rotation.y, r.rotation.y);
  EXPECT_EQ(back.scale, r.scale);
  EXPECT_EQ(back.valueIndex, r.valueIndex);
  EXPECT_EQ(back.hasValues, r.hasValues);
  // A record must fit completely; one missing byte is a failure, not a partial read.
  EXPECT_FALSE(ReadObjectRecord(bytes.data(), bytes.size() - 1, 0, back));
  EXPECT_FALSE(ReadObjectRecord(bytes.data(), bytes.size(), 1, back));
  // The largest index guards against wrap-around. Computed plainly, its offset would wrap to -44,
  // and adding the record size of 44 would give an end of 0, which looks as if it were inside the
  // block.
  EXPECT_FALSE(ReadObjectRecord(bytes.data(), bytes.size(), size_t(-1), back));
}

// --- Cloning ---------------------------------------------------------------------------

TEST_F(ObjectRecordsTest, CloneSharesMeshAndValues) {
  region_.Add({box_, "tree", {1, 2, 3}, {0, 0, 0.5f}, 1.5f}, Class("CInstance"));
  region_.Add({quad_, "plain", {4, 4, 4}});
  Load();
  Instance* tree = ByIndex(0);
  Instance* plain = nullptr;
  for (const auto& inst : SceneInstances().Items())
    if (inst->name == "plain") plain = inst.get();
  ASSERT_TRUE(tree && plain);
  // The record's index was 0, the same as a clone gets. Changing it shows that the clone's index
  // is set and not copied.
  tree->index = 17;

  Instance* copy = CloneInstance(*tree, "tree-01");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "tree-01");
  EXPECT_EQ(copy->mesh, tree->mesh);
  EXPECT_EQ(copy->values, tree->values);
  EXPECT_EQ(copy->valueIndex, tree->valueIndex);
  EXPECT_EQ(copy->index, 0);
  EXPECT_FLOAT_EQ(copy->scale, 1.5f);
  EXPECT_NEAR(copy->GetEuler().z, 0.5f, 1e-5f);
  // Cloning also registers the new name as a symbol of the loaded scene file, so the clone can be
  // found by name like a loaded object.
  EXPECT_NE(Level().sceneFile.SymbolId("tree-01"), kNoSymbol);
  EXPECT_TRUE(Listed(copy));
  EXPECT_EQ(SceneMeshes().Size(), 2u);

  Instance* plainCopy = CloneInstance(*plain, "plain-01");
  ASSERT_NE(plainCopy, nullptr);
  EXPECT_EQ(plainCopy->valueIndex, -1);
  EXPECT_EQ(plainCopy->values, nullptr);

  // An instance without a mesh cannot be cloned; callers must expect null.
  Instance meshless;
  EXPECT_EQ(CloneInstance(meshless, "x"), nullptr);
}

TEST_F(ObjectRecordsTest, ObjectListAddsOnceAndRemovesByMovingTheLast) {
  region_.Add({box_, "a"});
  region_.Add({box_, "b"});
  region_.Add({box_, "c"});
  Load();
  // A reference, so the checks below see each change to the level's own list.
  std::vector<Instance*>& list = Level().objects;
  ASSERT_EQ(list.size(), 3u);
  Instance* a = list[0];
  Instance* c = list[2];
  EXPECT_FALSE(AddToObjectList(a));
  EXPECT_TRUE(RemoveFromObjectList(a));
  ASSERT_EQ(list.size(), 2u);
  // Removing the first of a, b, c moves c into the gap and leaves c, b. Order is not kept, so a
  // loop that removes while walking must look at the same position again.
  EXPECT_EQ(list[0], c);
  // Adding a listed object, removing an unlisted one and adding null are all refused with false
  // and do not stop the program.
  EXPECT_FALSE(RemoveFromObjectList(a));
  EXPECT_FALSE(AddToObjectList(nullptr));
}

}  // namespace
}  // namespace qe
