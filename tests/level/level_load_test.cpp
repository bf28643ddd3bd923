// The level load sequence: InitModels step by step with its log lines,
// status texts, message boxes and progress, the failures of each file step,
// and KillModels emptying whatever a load left.

#include "level/level_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/counters.h"
#include "base/log.h"
#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "demo/value_table_builder.h"
#include "level/mesh_decoder.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/sanitizer.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/region_builder.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

namespace fs = std::filesystem;
using fixture::RegionObject;

ValueSpec Class(const std::string& cls, std::vector<ValueSpec> more = {}) {
  return ValueSpec::Object(cls, std::move(more));
}

class LevelLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    cwd_ = fs::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    LevelHooks() = LevelLoadHooks();
    gLoadOptions = LoadOptions();
    for (Counter* c : RegisteredCounters()) c->Reset();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    platform_.SetHasStatusBar(true);
    box_ = fixture::AddModel(scene_, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    quad_ = fixture::AddModel(scene_, fixture::QuadModel("quad", "grass")).model;
    textures_.palettes.push_back({{{0, 0, 0}, {90, 90, 90}, {20, 160, 30}}});
    textures_.textures.push_back(fixture::SolidTexture("stone", "", 16, 16, 1));
    textures_.textures.push_back(fixture::SolidTexture("grass", "", 32, 32, 2));
  }
  void TearDown() override {
    LevelHooks() = LevelLoadHooks();  // they refer to the test's locals
    KillModels(Level());
    ResetLevelScene();
    CloseDebugLog();
    fs::current_path(cwd_);
  }

  // Writes the level's files and points the load at them.
  void WriteLevel(bool withRegion = true) {
    if (withRegion) region_.AddBlocks(scene_);
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "demo", scene_, textures_, &paths_));
    LoadFromWrittenFiles();
  }
  // Points the load at the files last written.
  void LoadFromWrittenFiles() {
    LevelInputs& in = Level().inputs;
    in.levelName = "demo";
    in.grfPath = paths_.grf;
    in.pidPath = paths_.pid;
    in.swpPath = paths_.swp;
  }

  // Adds `region`'s value table and object list to `scene` (and, when
  // `namedByAModel`, a model block naming the list as its geometry, which
  // makes the list keep its bytes), writes the level and points the load at
  // it. Returns the list's bytes as written.
  std::vector<uint8_t> WriteListLevel(ContainerBuilder& scene, fixture::RegionBuilder& region,
                                      bool namedByAModel) {
    std::vector<int32_t> rows;
    const uint32_t tableHandle = scene.AddBlock(".valuetable", 0, region.ValueTableBytes(&rows));
    if (namedByAModel) {
      ByteWriter words;
      words.PutU32(0);
      words.PutU32(static_cast<uint32_t>(scene.BlockCount()) + 1);  // the list, added next
      words.PutU32(0);
      scene.AddBlock("odd", kBlockTypeModel, words.Take());
    }
    std::vector<uint8_t> bytes = region.RegionBytes(scene, rows, tableHandle);
    scene.AddBlock(".region", 0, bytes);
    EXPECT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "demo", scene, textures_, &paths_));
    LoadFromWrittenFiles();
    return bytes;
  }

  std::string Log() {
    std::FILE* f = DebugLogFile();
    if (f) std::fflush(f);
    return dir_.Read("debuglog.txt");
  }
  bool TraceHas(const std::string& text) const {
    return platform_.TraceText().find(text) != std::string::npos;
  }
  std::vector<std::string> StatusesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : platform_.StatusHistory())
      if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    return out;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  fs::path cwd_;
  ContainerBuilder scene_;
  fixture::RegionBuilder region_;
  fixture::TextureSetSpec textures_;
  fixture::LevelFilePaths paths_;
  uint32_t box_ = 0, quad_ = 0;
};

TEST_F(LevelLoadTest, LoadsTheWholeLevelInOrder) {
  std::vector<std::string> events;
  LevelHooks().clearSelection = [&] { events.push_back("clearSelection"); };
  LevelHooks().initTerrain = [&] {
    events.push_back("initTerrain:" + std::to_string(SceneInstances().Size()));
  };
  region_.Add({box_, "rock", {1, 1, 0}}, Class("CInstance"));
  region_.Add({box_, "rock2", {3, 1, 0}});
  region_.Add({quad_, "ground"}, Class("CTerrainObj", {ValueSpec::Int("Height", 1)}));
  region_.Add({box_, "player", {5, 6, 7}}, Class("Player"));
  WriteLevel();
  Level().inputs.dataDirectory = dir_.Path();
  gVisibleTris.value = 12345;

  InitModels(Level());

  EXPECT_TRUE(LastLoadSucceeded());
  EXPECT_EQ(events, (std::vector<std::string>{"clearSelection", "initTerrain:4"}));
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  const std::string expectedLog =
      "\n\n    InitModels (load level)\n    ==========" + std::string("\n\nLoading Level 'demo'") +
      "\nLoading GRF file: '" + paths_.grf + "'... done." + "\nLoading PID file: '" + paths_.pid +
      "'... done." + "\nLoading SWP file: '" + paths_.swp + "'... done.";
  EXPECT_EQ(Log(), expectedLog);
  // Status texts in order, the hint given back at the end.
  const std::vector<std::string>& status = platform_.StatusHistory();
  auto at = [&](const std::string& s) {
    return std::find(status.begin(), status.end(), s) - status.begin();
  };
  EXPECT_LT(at("Loading GRF file..."), at("Loading PID file..."));
  EXPECT_LT(at("Loading PID file..."), at("Loading level data..."));
  EXPECT_LT(at("Loading level data..."), at("Loading level data... (0 of 4)"));
  EXPECT_LT(at("Loading level data... (0 of 4)"), static_cast<long>(status.size()));

  // The scene: three objects on the list, one terrain object, two meshes.
  EXPECT_EQ(SceneInstances().Size(), 4u);
  EXPECT_EQ(Level().objects.size(), 3u);
  EXPECT_EQ(SceneMeshes().Size(), 2u);
  EXPECT_EQ(Level().terrainLayers[1].size(), 1u);
  EXPECT_TRUE(Level().playerStart.found);
  EXPECT_EQ(Level().playerStart.position.y, 6.0f);
  EXPECT_GT(Level().textures.file.descriptors.size(), 1u);
  ASSERT_NE(Level().textures.file.texelSource, nullptr);
  EXPECT_EQ(CachedTextureCount(Level().textures), 2u);
  // Materials have their textures, none of them decoded or made yet.
  for (const auto& mesh : SceneMeshes().Meshes()) {
    for (const Material& m : mesh->materials) {
      ASSERT_TRUE(m.textured) << mesh->name;
      ASSERT_NE(m.texture, nullptr);
      EXPECT_EQ(m.texture->glName, 0u);
      EXPECT_FALSE(m.texture->loadFailed);
    }
  }
  // Load counts: the decoded faces (6 quads of the box, 1 quad: 14
  // triangles); no texel was decoded.
  EXPECT_EQ(gVisibleTris.value, 14);
  EXPECT_EQ(gRawRGBTexMem.value + gRawRGBATexMem.value, 16 * 16 + 32 * 32);
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_.Path()));

  // The counters' dump, the load time and the closing newlines.
  const std::string dump = FormatCounters();
  EXPECT_TRUE(TraceHas(dump + "\n\nLevel load time: 0.0 seconds\n\n\n"));
  EXPECT_NE(dump.find("\n" + std::string(gVisibleTris.name) + ": 14"), std::string::npos);
}

// One coordinate of a point by axis number, bit for bit as stored.
uint32_t Axis(const Vector3& v, int a) {
  const float f = a == 0 ? v.x : a == 1 ? v.y : v.z;
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The load bounds its objects mesh by mesh through one borrowed copy of the
// points and leaves no copy in any mesh; every instance's bounds are those
// a fresh walk over its mesh's vertices gives, bit for bit.
TEST_F(LevelLoadTest, LoadLeavesNoPointCopiesAndExactBounds) {
  region_.Add({box_, "rock", {1, 1, 0}});
  region_.Add({box_, "rock2", {3, -2, 4}});
  region_.Add({quad_, "tile", {-5, 2, 1}});
  region_.Add({box_, "rock3", {7, 7, 7}});
  region_.Add({quad_, "ground"}, Class("CTerrainObj", {ValueSpec::Int("Height", 1)}));
  WriteLevel();

  InitModels(Level());

  ASSERT_TRUE(LastLoadSucceeded());
  ASSERT_EQ(SceneInstances().Size(), 5u);
  for (const auto& mesh : SceneMeshes().Meshes()) {
    EXPECT_FALSE(mesh->vertices.empty()) << mesh->name;
    EXPECT_EQ(mesh->boundsPoints.Count(), 0u) << mesh->name;
  }
  for (const std::unique_ptr<Instance>& inst : SceneInstances().Items()) {
    Instance fresh;
    fresh.mesh = inst->mesh;
    fresh.position = inst->position;
    fresh.rotation = inst->rotation;
    fresh.scale = inst->scale;
    fresh.UpdateBounds();
    EXPECT_LT(inst->boundsMin.x, inst->boundsMax.x) << inst->name;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(Axis(inst->boundsMin, a), Axis(fresh.boundsMin, a)) << inst->name << " axis " << a;
      EXPECT_EQ(Axis(inst->boundsMax, a), Axis(fresh.boundsMax, a)) << inst->name << " axis " << a;
      EXPECT_EQ(Axis(inst->sphereCentre, a), Axis(fresh.sphereCentre, a))
          << inst->name << " axis " << a;
    }
    EXPECT_EQ(inst->sphereRadius, fresh.sphereRadius) << inst->name;
  }
  // Meshes decoded after the load get their copy again.
  ASSERT_NE(SceneDecoderOf(SceneMeshes()), nullptr);
  EXPECT_TRUE(SceneDecoderOf(SceneMeshes())->CopyPoints());
  // A mesh finished again builds its copy, and the bounds stay the same.
  Instance* rock = SceneInstances().At(0);
  const Vector3 lo = rock->boundsMin;
  rock->mesh->Finish();
  EXPECT_TRUE(rock->mesh->boundsPoints.Matches(rock->mesh->vertices));
  rock->UpdateBounds();
  EXPECT_EQ(rock->boundsMin, lo);
}

TEST_F(LevelLoadTest, ProgressEveryFiftyObjects) {
  for (int i = 0; i < 120; ++i) region_.Add({box_, "o" + std::to_string(i)});
  WriteLevel();
  InitModels(Level());
  EXPECT_EQ(StatusesStartingWith("Loading level data... ("),
            (std::vector<std::string>{"Loading level data... (0 of 120)",
                                      "Loading level data... (50 of 120)",
                                      "Loading level data... (100 of 120)"}));
  EXPECT_EQ(SceneInstances().Size(), 120u);
  EXPECT_EQ(SceneMeshes().Size(), 1u);
}

struct FailureCase {
  const char* what;
  int damaged;  // 0 grf, 1 pid missing, 2 pid header, 3 swp
  const char* logLine;
  const char* box;
  bool containerLoaded;
  bool directoryLoaded;
};

TEST_F(LevelLoadTest, EachFileStepFailsOnItsOwn) {
  const FailureCase cases[] = {
      {"missing grf", 0, "\n *** grf.Load failed ***", "Could not load GRF file", false, false},
      {"missing pid", 1, "\n *** pid.Load failed ***", "Could not load PID file", true, false},
      {"pid of another version", 2, "\n *** pid.Load failed ***", "Could not load PID file", true,
       false},
      {"missing swp", 3, "\n *** swp.Load failed ***", "Could not load SWP file", true, true},
  };
  region_.Add({box_, "rock"});
  WriteLevel();
  const std::string grf = paths_.grf, pid = paths_.pid, swp = paths_.swp;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    KillModels(Level());
    platform_.ClearTrace();
    const size_t boxesBefore = platform_.MessageBoxes().size();
    const size_t logBefore = Log().size();
    int terrainRuns = 0;
    LevelHooks().initTerrain = [&] { ++terrainRuns; };
    LevelInputs& in = Level().inputs;
    in.grfPath = c.damaged == 0 ? grf + ".missing" : grf;
    in.pidPath = c.damaged == 1 ? pid + ".missing" : pid;
    in.swpPath = c.damaged == 3 ? swp + ".missing" : swp;
    if (c.damaged == 2) {
      std::string bytes = dir_.Read("demo-130.pid");
      ASSERT_GE(bytes.size(), 4u);
      bytes[0] = 0x31;  // version 0x131
      dir_.Write("bad.pid", bytes);
      in.pidPath = dir_.File("bad.pid");
    }

    InitModels(Level());

    EXPECT_FALSE(LastLoadSucceeded());
    ASSERT_EQ(platform_.MessageBoxes().size(), boxesBefore + 1);
    const MessageBoxRecord& box = platform_.MessageBoxes().back();
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.style, mb::Ok);
    EXPECT_FALSE(box.owned);
    const std::string log = Log().substr(logBefore);
    EXPECT_NE(log.find(c.logLine), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - std::string(c.logLine).size()), c.logLine);
    EXPECT_EQ(Level().sceneFile.BlockCount() > 0, c.containerLoaded);
    EXPECT_EQ(!Level().textures.file.descriptors.empty(), c.directoryLoaded);
    EXPECT_EQ(terrainRuns, 0);
    EXPECT_TRUE(SceneInstances().Empty());
    EXPECT_FALSE(TraceHas("Level load time"));
  }
  // What the failed step left is released by the next KillModels.
  KillModels(Level());
  EXPECT_EQ(Level().sceneFile.BlockCount(), 0u);
  EXPECT_TRUE(Level().textures.file.descriptors.empty());
}

TEST_F(LevelLoadTest, NoRegionBlockMeansNoObjectsAndNoError) {
  int terrainRuns = 0;
  LevelHooks().initTerrain = [&] { ++terrainRuns; };
  WriteLevel(false);
  InitModels(Level());
  EXPECT_TRUE(LastLoadSucceeded());
  EXPECT_TRUE(platform_.MessageBoxes().empty());
  EXPECT_TRUE(SceneInstances().Empty());
  EXPECT_EQ(terrainRuns, 1);
  EXPECT_FALSE(TraceHas("Valuetable not found"));
  EXPECT_TRUE(TraceHas("Level load time"));
}

TEST_F(LevelLoadTest, MissingValueTableIsReportedAndObjectsStillLoad) {
  region_.Add({box_, "plain"});
  region_.Add({box_, "withValues"}, Class("CInstance"));
  region_.OmitValueTable(true);
  WriteLevel();
  InitModels(Level());
  EXPECT_TRUE(TraceHas("\nValuetable not found"));
  EXPECT_TRUE(Level().values.entries.empty());
  // The record still claims values; with none to read every lookup gives
  // its default, so both load as ordinary objects.
  EXPECT_EQ(SceneInstances().Size(), 2u);
}

TEST_F(LevelLoadTest, DamagedObjectListStillLoadsWhatIsThere) {
  region_.Add({box_, "a"});
  region_.Add({0x0ABCDEF, "bad model"});
  region_.Add({box_, "b"});
  region_.SetCountOverride(0xFFFFFFFF);
  WriteLevel();
  InitModels(Level());
  EXPECT_EQ(SceneInstances().Size(), 2u);
  EXPECT_TRUE(TraceHas("\nskipped unloadable geometry "));
  EXPECT_TRUE(TraceHas("declares 4294967295 records but holds only 3"));
}

// How a fixture damages its level: the value table's bytes, or the object
// list's count word.
struct CutCase {
  const char* what;
  std::function<void(std::vector<uint8_t>& table)> damageTable;
  std::optional<uint32_t> regionCount;
};

TEST_F(LevelLoadTest, CutObjectListOrValueTableIsReportedAndMarksTheLevel) {
  const CutCase cases[] = {
      {"whole level", nullptr, std::nullopt},
      {"string count of the value table",
       [](std::vector<uint8_t>& t) { std::fill(t.begin() + 6, t.begin() + 10, 0xFF); },
       std::nullopt},
      {"value table cut short", [](std::vector<uint8_t>& t) { t.resize(t.size() - 5); },
       std::nullopt},
      {"object count", nullptr, 0xFFFFFFFFu},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    KillModels(Level());
    ContainerBuilder scene;
    const uint32_t model =
        fixture::AddModel(scene, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    fixture::RegionBuilder region;
    region.Add({model, "a"}, Class("CInstance", {ValueSpec::Int("Id", 1)}));
    region.Add({model, "b"}, Class("CInstance", {ValueSpec::Int("Id", 2)}));
    if (c.regionCount) region.SetCountOverride(*c.regionCount);
    std::vector<int32_t> rows;
    std::vector<uint8_t> table = region.ValueTableBytes(&rows);
    if (c.damageTable) c.damageTable(table);
    const uint32_t tableHandle = scene.AddBlock(".valuetable", 0, table);
    scene.AddBlock(".region", 0, region.RegionBytes(scene, rows, tableHandle));
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "demo", scene, textures_, &paths_));
    LoadFromWrittenFiles();
    // What was left out, in the reader's own words.
    std::vector<std::string> expected;
    if (c.damageTable) {
      ValueStore probe;
      std::string fault;
      ASSERT_FALSE(BuildFlatTable(probe, table.data(), table.size(), &fault));
      expected.push_back("the value table is malformed (" + fault +
                         "), so only part of the script values was read");
    }
    if (c.regionCount) {
      expected.push_back("the object list declares " + std::to_string(*c.regionCount) +
                         " objects but holds only " + std::to_string(region.Size()));
    }
    const size_t boxesBefore = platform_.MessageBoxes().size();
    const size_t logBefore = Log().size();

    InitModels(Level());

    EXPECT_TRUE(LastLoadSucceeded());  // the files themselves loaded
    EXPECT_EQ(Level().incompleteLoad, expected);
    const std::string log = Log().substr(logBefore);
    if (expected.empty()) {
      EXPECT_EQ(platform_.MessageBoxes().size(), boxesBefore);
      EXPECT_EQ(log.find("not loaded whole"), std::string::npos);
      continue;
    }
    ASSERT_EQ(platform_.MessageBoxes().size(), boxesBefore + 1);
    const MessageBoxRecord& shown = platform_.MessageBoxes().back();
    EXPECT_EQ(shown.title, "WARNING");
    EXPECT_TRUE(shown.owned);
    EXPECT_EQ(shown.text, "The level could not be loaded completely:\n- " + expected[0] +
                              "\nThe rest of the level is shown, but it cannot be saved: saving "
                              "would lose what could not be read.");
    EXPECT_NE(log.find("\n *** Level not loaded whole: " + expected[0] + " ***"), std::string::npos)
        << log;
  }
  // Closing the level forgets what its load left out.
  KillModels(Level());
  EXPECT_TRUE(Level().incompleteLoad.empty());
}

// A value table read whole is held by the store alone: the block's bytes as
// read go once the store is built (the save writes the block anew). A table
// that was not read whole keeps them, and so does a table that a model block
// names as one of its parts, which the mesh decoder reads.
TEST_F(LevelLoadTest, ValueTableBytesGoOnceTheStoreHoldsThemUnlessSomethingStillReadsThem) {
  struct ReleaseCase {
    const char* what;
    bool damage;          // the table is cut short
    bool namedByAModel;   // a model block names the table as its geometry
    bool namedAsMapping;  // ... or as its mapping
    bool released;
  };
  const ReleaseCase cases[] = {
      {"whole table", false, false, false, true},
      {"table cut short", true, false, false, false},
      {"table named as a model's geometry", false, true, false, false},
      {"table named as a model's mapping", false, false, true, false},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    KillModels(Level());
    ContainerBuilder scene;
    const uint32_t model =
        fixture::AddModel(scene, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    fixture::RegionBuilder region;
    region.Add({model, "a"}, Class("CInstance", {ValueSpec::Int("Id", 1)}));
    region.Add({model, "b"}, Class("CInstance", {ValueSpec::String("Label", "stone wall")}));
    std::vector<int32_t> rows;
    std::vector<uint8_t> table = region.ValueTableBytes(&rows);
    if (c.damage) table.resize(table.size() - 5);
    const uint32_t tableHandle = scene.AddBlock(".valuetable", 0, table);
    if (c.namedByAModel || c.namedAsMapping) {
      ByteWriter words;
      words.PutU32(0);
      words.PutU32(c.namedByAModel ? tableHandle : model);
      words.PutU32(c.namedAsMapping ? tableHandle : 0);
      scene.AddBlock("odd", kBlockTypeModel, words.Take());
    }
    scene.AddBlock(".region", 0, region.RegionBytes(scene, rows, tableHandle));
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "demo", scene, textures_, &paths_));
    LoadFromWrittenFiles();

    InitModels(Level());

    ASSERT_TRUE(LastLoadSucceeded());
    EXPECT_EQ(SceneInstances().Size(), 2u);
    EXPECT_EQ(Level().incompleteLoad.empty(), !c.damage);
    const Block* block = Level().sceneFile.GetBlock(tableHandle);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->released, c.released);
    // The flat rows are held packed, whatever became of the block.
    EXPECT_TRUE(Level().values.entries.empty());
    EXPECT_FALSE(Level().values.packedRows.empty());
    if (c.released) {
      EXPECT_EQ(block->Bytes(), nullptr);
      EXPECT_EQ(block->size, 0u);
      // The store holds everything the table held.
      ValueStore probe;
      ASSERT_TRUE(BuildFlatTable(probe, table.data(), table.size()));
      EXPECT_EQ(FlatRowCount(Level().values), probe.entries.size());
      ASSERT_EQ(Level().values.roots.size(), 2u);
      EXPECT_EQ(Level().values.roots[1]->children.back()->text, "stone wall");
    } else {
      ASSERT_NE(block->Bytes(), nullptr);
      EXPECT_EQ(std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size), table);
    }
  }
}

// The fields of the object list the level info reads.
bool SameListFields(const ObjectRecord& a, const ObjectRecord& b) {
  return a.modelHandle == b.modelHandle && a.nameId == b.nameId &&
         std::memcmp(&a.position, &b.position, sizeof(Vector3)) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof(Vector3)) == 0 &&
         std::memcmp(&a.scale, &b.scale, sizeof(float)) == 0;
}

void ExpectSameList(const std::vector<ObjectRecord>& got, const std::vector<ObjectRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameListFields(got[i], want[i])) << i;
}

// The object list's bytes go once every record is held by an instance or a
// kept record that can give it back; the list as read is then made from
// them, also after a placement edit or a deletion. A list that was not read
// whole, or that a model block names as one of its parts, keeps its bytes.
TEST_F(LevelLoadTest, ObjectListBytesGoOnceEveryRecordIsHeldAndTheListComesBack) {
  struct ReleaseCase {
    const char* what;
    bool badModel;       // one record gives no instance (kept as read)
    bool cutCount;       // the count word claims more records than there are
    bool namedByAModel;  // a model block names the list as its geometry
    bool released;
  };
  const ReleaseCase cases[] = {
      {"whole list", false, false, false, true},
      {"a record kept as read", true, false, false, true},
      {"count cut", false, true, false, false},
      {"list named as a model's geometry", false, false, true, false},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    KillModels(Level());
    ContainerBuilder scene;
    const uint32_t model =
        fixture::AddModel(scene, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    fixture::RegionBuilder region;
    RegionObject a{model, "a"};
    a.position = Vector3{1.5f, -2.0f, 3.25f};
    a.rotation = Vector3{0.1f, 0.2f, 0.3f};
    a.scale = 2.5f;
    region.Add(a, Class("CInstance", {ValueSpec::Int("Id", 1)}));
    if (c.badModel) region.Add({0x0ABCDEF, "bad model"});
    RegionObject b{model, "b"};
    b.position = Vector3{-7.0f, 8.0f, 0.5f};
    b.scale = 0.75f;
    region.Add(b);
    if (c.cutCount) region.SetCountOverride(7);
    const std::vector<uint8_t> bytes = WriteListLevel(scene, region, c.namedByAModel);

    InitModels(Level());

    ASSERT_TRUE(LastLoadSucceeded());
    std::vector<ObjectRecord> asRead;
    const uint32_t fits = RegionRecordCount(bytes.data(), bytes.size());
    for (uint32_t i = 0; i < fits; ++i) {
      ObjectRecord r;
      ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(),
                                   kRegionHeaderSize + size_t(i) * kObjectRecordSize, r));
      asRead.push_back(r);
    }
    ASSERT_EQ(asRead.size(), c.badModel ? 3u : 2u);
    const Block* block = Level().sceneFile.FindBlock(".region");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->released, c.released);
    EXPECT_EQ(ObjectListCountWord(Level()), c.cutCount ? 7u : asRead.size());
    ExpectSameList(ObjectListAsRead(Level()), asRead);
    if (!c.released) {
      ASSERT_NE(block->Bytes(), nullptr);
      EXPECT_EQ(std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size), bytes);
      continue;
    }
    EXPECT_EQ(block->Bytes(), nullptr);
    // A placement edit and a deletion leave the list as the file holds it.
    ASSERT_EQ(SceneInstances().Size(), 2u);
    SceneInstances().At(1)->MoveTo(Vector3{100.0f, 100.0f, 100.0f});
    SceneInstances().At(1)->SetUniformScale(9.0f);
    ExpectSameList(ObjectListAsRead(Level()), asRead);
    KeepRecordOfDeleted(Level(), *SceneInstances().At(0));
    ASSERT_TRUE(SceneInstances().RemoveAt(0));
    ExpectSameList(ObjectListAsRead(Level()), asRead);
    EXPECT_EQ(ObjectListCountWord(Level()), asRead.size());
    // Closing the level forgets them.
    KillModels(Level());
    EXPECT_TRUE(Level().deletedRecords.empty());
    EXPECT_EQ(Level().objectListCount, 0u);
  }
}

// A list of many records beside enough other data for the load's buffer to
// be mapped: its bytes go in stretches while the records are decoded. Each
// record is still read whole, so the list comes back as read; a list that
// keeps its bytes has them written back where they went.
TEST_F(LevelLoadTest, LongObjectListGoesInStretchesAndComesBackWhole) {
  constexpr uint32_t kRecords = 12000;  // about 2 stretches' worth of bytes
  for (const bool namedByAModel : {false, true}) {
    SCOPED_TRACE(namedByAModel ? "list named as a model's geometry" : "plain list");
    KillModels(Level());
    ContainerBuilder scene;
    const uint32_t model =
        fixture::AddModel(scene, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    scene.AddBlock("filler", 0, std::vector<uint8_t>(size_t(5) << 20, 0x5A));
    fixture::RegionBuilder region;
    for (uint32_t i = 0; i < kRecords; ++i) {
      RegionObject o{model, "o" + std::to_string(i)};
      o.position = Vector3{float(i) * 0.5f, -float(i), 0.25f};
      o.rotation = Vector3{0.0f, 0.0f, float(i % 7) * 0.1f};
      region.Add(o);
    }
    const std::vector<uint8_t> bytes = WriteListLevel(scene, region, namedByAModel);
    ASSERT_GT(bytes.size(), 2 * ObjectListRelease::kStretch);

    InitModels(Level());

    ASSERT_TRUE(LastLoadSucceeded());
    ASSERT_EQ(SceneInstances().Size(), kRecords);
    std::vector<ObjectRecord> asRead;
    for (uint32_t i = 0; i < kRecords; ++i) {
      ObjectRecord r;
      ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(),
                                   kRegionHeaderSize + size_t(i) * kObjectRecordSize, r));
      asRead.push_back(r);
      const Instance* inst = SceneInstances().At(i);
      ASSERT_EQ(inst->index, static_cast<int32_t>(i));
      EXPECT_EQ(inst->name, "o" + std::to_string(i));
      EXPECT_EQ(inst->position.y, -float(i));
    }
    ExpectSameList(ObjectListAsRead(Level()), asRead);
    Block* block = Level().sceneFile.FindBlock(".region");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->released, !namedByAModel);
    if (!namedByAModel) continue;
    ASSERT_EQ(std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size), bytes);

    // The same stretches let go by hand, then written back.
    ObjectListRelease stretches(Level(), *block, true, 0, 0, 64 << 10);
    for (uint32_t i = 0; i < kRecords; ++i) stretches.Decoded(i, SceneInstances().At(i));
    EXPECT_EQ(stretches.ExactRecords(), kRecords);
    const size_t middle = bytes.size() / 2;
    if (!kCheckedByAddressSanitizer) {
      // The buffer is mapped: the pages in the middle of the list are gone.
      EXPECT_TRUE(std::all_of(block->Bytes() + middle, block->Bytes() + middle + 4096,
                              [](uint8_t b) { return b == 0; }));
    }
    stretches.WriteBack();
    EXPECT_EQ(std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size), bytes);

    // A record that does not come back from what it is said to have become
    // stops the stretches there: nothing at or after it goes.
    ObjectListRelease stopped(Level(), *block, true, 0, 0, 64 << 10);
    const uint32_t stop = kRecords / 4;
    for (uint32_t i = 0; i < kRecords; ++i)
      stopped.Decoded(i, SceneInstances().At(i == stop ? stop + 1 : i));
    EXPECT_EQ(stopped.ExactRecords(), stop);
    EXPECT_EQ(std::vector<uint8_t>(block->Bytes() + middle, block->Bytes() + block->size),
              std::vector<uint8_t>(bytes.begin() + middle, bytes.end()));
    stopped.WriteBack();
    EXPECT_EQ(std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size), bytes);
  }
}

TEST_F(LevelLoadTest, KillModelsReleasesEverythingAndTwiceIsHarmless) {
  region_.Add({box_, "rock"});
  region_.Add({quad_, "ground"}, Class("CTerrainObj", {ValueSpec::Int("Height", 1)}));
  WriteLevel();
  InitModels(Level());
  ASSERT_FALSE(SceneInstances().Empty());

  std::vector<std::string> events;
  LevelHooks().killTerrain = [&] {
    events.push_back("killTerrain:" + std::to_string(SceneInstances().Size()));
  };
  LevelHooks().clearShadowCasters = [&] { events.push_back("clearShadowCasters"); };
  LevelHooks().releaseInstance = [&](Instance& inst) { events.push_back("release:" + inst.name); };
  const size_t logBefore = Log().size();
  KillModels(Level());
  EXPECT_EQ(events, (std::vector<std::string>{"killTerrain:2", "clearShadowCasters", "release:rock",
                                              "release:ground"}));
  EXPECT_EQ(Log().substr(logBefore), "\n\n    KillModels\n    ==========");
  EXPECT_TRUE(SceneInstances().Empty());
  EXPECT_EQ(SceneMeshes().Size(), 0u);
  EXPECT_EQ(SceneMeshes().CachedCount(), 0u);
  EXPECT_TRUE(Level().objects.empty());
  EXPECT_TRUE(Level().terrainLayers.empty());
  EXPECT_EQ(CachedTextureCount(Level().textures), 0u);
  EXPECT_EQ(Level().sceneFile.BlockCount(), 0u);
  EXPECT_TRUE(Level().textures.file.descriptors.empty());
  EXPECT_EQ(Level().textures.file.texelSource, nullptr);
  EXPECT_TRUE(Level().values.entries.empty());
  EXPECT_TRUE(Level().values.roots.empty());

  events.clear();
  KillModels(Level());
  EXPECT_EQ(events, (std::vector<std::string>{"killTerrain:0", "clearShadowCasters"}));
  EXPECT_TRUE(SceneInstances().Empty());
}

TEST_F(LevelLoadTest, SecondLoadStartsFromAFreshLevel) {
  region_.Add({box_, "rock"});
  region_.Add({box_, "fog"},
              Class("CStartTrigger",
                    {ValueSpec::Float("FogPower", 1), ValueSpec::Float("FogHalf", 1),
                     ValueSpec::Int("R", 0), ValueSpec::Int("G", 0), ValueSpec::Int("B", 0)}));
  WriteLevel();
  InitModels(Level());
  EXPECT_FLOAT_EQ(Level().fogColour[0], 0.0f);
  const size_t first = SceneInstances().Size();
  KillModels(Level());
  InitModels(Level());
  EXPECT_EQ(SceneInstances().Size(), first);
  EXPECT_EQ(SceneMeshes().Size(), 1u);
}

}  // namespace
}  // namespace qe
