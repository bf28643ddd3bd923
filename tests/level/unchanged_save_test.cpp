// A save writes back what it did not change: a level saved without edits
// holds every object record as it was read (the value rows renumbered by the
// value table's rewrite), records that gave no instance included, and a
// second save writes the same bytes. Edited, cloned and created instances
// are written from their placement as the editor shows it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/container_builder.h"
#include "demo/demo_level.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "demo/value_table_builder.h"
#include "edit/create_delete.h"
#include "edit/transform.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/level_save.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/loaded_demo.h"
#include "support/region_builder.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"

namespace qe {
namespace {

namespace fs = std::filesystem;
using fixture::RegionObject;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// The object list of a scene file as it lies on disk.
struct StoredList {
  std::vector<ObjectRecord> records;
  std::vector<std::string> names;  // symbol text of each record's name id
};

StoredList ReadObjectList(const std::string& grfPath) {
  StoredList out;
  BlockFile file;
  if (!file.Load(grfPath)) return out;
  const Block* region = file.FindBlock(kRegionBlockName);
  if (region == nullptr) return out;
  const uint32_t n = RegionRecordCount(region->Bytes(), region->size);
  for (uint32_t i = 0; i < n; ++i) {
    ObjectRecord r;
    if (!ReadObjectRecord(region->Bytes(), region->size, kRegionHeaderSize + i * kObjectRecordSize,
                          r))
      break;
    out.records.push_back(r);
    const char* name = file.SymbolName(r.nameId);
    out.names.push_back(name != nullptr ? name : "");
  }
  return out;
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Field-by-field equality of two records, floats compared bit for bit. The
// value index is checked by the caller (it follows the value rows).
void ExpectSameRecord(const ObjectRecord& a, const ObjectRecord& b, const std::string& what) {
  EXPECT_EQ(b.modelHandle, a.modelHandle) << what;
  EXPECT_EQ(b.nameId, a.nameId) << what;
  EXPECT_EQ(Bits(b.position.x), Bits(a.position.x)) << what << " position x";
  EXPECT_EQ(Bits(b.position.y), Bits(a.position.y)) << what << " position y";
  EXPECT_EQ(Bits(b.position.z), Bits(a.position.z)) << what << " position z";
  EXPECT_EQ(Bits(b.rotation.x), Bits(a.rotation.x)) << what << " rotation x";
  EXPECT_EQ(Bits(b.rotation.y), Bits(a.rotation.y)) << what << " rotation y";
  EXPECT_EQ(Bits(b.rotation.z), Bits(a.rotation.z)) << what << " rotation z";
  EXPECT_EQ(Bits(b.scale), Bits(a.scale)) << what << " scale";
  EXPECT_EQ(b.hasValues, a.hasValues) << what;
}

// The value root each loaded record points at (null without one), taken
// before a save renumbers the rows: after the save the record must point at
// the new row of the same root.
std::vector<const ValueNode*> RootsOf(const StoredList& list) {
  std::vector<const ValueNode*> roots;
  for (const ObjectRecord& r : list.records)
    roots.push_back(r.hasValues != 0 ? FindRoot(Level().values, static_cast<int32_t>(r.valueIndex))
                                     : nullptr);
  return roots;
}

// Loads a level, saves it without an edit and checks the saved list against
// the loaded one record by record; then saves again and reloads and saves,
// each time expecting the same scene file.
void ExpectUnchangedSaves(const std::function<bool()>& load, const std::string& grfPath) {
  ASSERT_TRUE(load());
  const StoredList loaded = ReadObjectList(grfPath);
  ASSERT_FALSE(loaded.records.empty());
  const std::vector<const ValueNode*> roots = RootsOf(loaded);

  SaveLevel(Level());
  const std::vector<uint8_t> first = ReadBytes(grfPath);
  const StoredList saved = ReadObjectList(grfPath);
  ASSERT_EQ(saved.records.size(), loaded.records.size());
  for (size_t i = 0; i < loaded.records.size(); ++i) {
    const std::string what = "record " + std::to_string(i) + " \"" + loaded.names[i] + "\"";
    ExpectSameRecord(loaded.records[i], saved.records[i], what);
    if (roots[i] != nullptr) {
      EXPECT_EQ(saved.records[i].valueIndex, uint32_t(roots[i]->rowIndex)) << what;
    }
  }

  SaveLevel(Level());
  EXPECT_EQ(ReadBytes(grfPath), first) << "a second save changed the scene file";
  ASSERT_TRUE(load());
  SaveLevel(Level());
  EXPECT_EQ(ReadBytes(grfPath), first) << "saving the saved level changed the scene file";
}

// A small level with what an unchanged save tends to rewrite: rotation
// angles outside (-pi, pi], an animal drawn with another model than its
// record's, terrain objects at ground level (Height 1, drawn at z -0.1) and
// above it, and records that give no instance: a model that is not a model
// block, a model block without geometry, a terrain object on a block that is
// no model. Two of those carry values, so their value rows must follow the
// renumbering.
class UnchangedSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    cwd_ = fs::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    box_ = fixture::AddModel(scene_, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    deerBody_ = fixture::AddModel(scene_, fixture::BoxModel("deer_body", 2, 1, 1, "stone")).model;
    ground_ = fixture::AddModel(scene_, fixture::QuadModel("ground", "stone")).model;
    notModel_ = scene_.AddBlock("plain", 0, std::vector<uint8_t>(12, 0));
    noGeometry_ = scene_.AddBlock("husk", kBlockTypeModel, {});
    textures_.palettes.push_back({{{0, 0, 0}, {90, 90, 90}}});
    textures_.textures.push_back(fixture::SolidTexture("stone", "", 16, 16, 1));

    auto object = [](const std::string& cls, int id, std::vector<ValueSpec> more = {}) {
      more.push_back(ValueSpec::Int("Id", id));
      return ValueSpec::Object(cls, std::move(more));
    };
    region_.Add({box_, "crate-00", {1, 2, 3}, {4.49f, -3.5f, 7.0f}, 1.5f}, object("CInstance", 0));
    region_.Add({notModel_, "ghost", {4, 0, 0}, {0.5f, 0, 0}}, object("CInstance", 1));
    region_.Add({box_, "deer-00", {10, 5, 1}, {0.3f, 0.2f, 4.0f}},
                object("CAnimal", 2, {ValueSpec::String("Mesh", "deer_body")}));
    region_.Add({ground_, "ground-00", {5, 5, 2.5f}, {0, 0, -4.0f}, 2.0f},
                object("CTerrainObj", 3, {ValueSpec::Int("Height", 1)}));
    region_.Add({noGeometry_, "husk", {6, 6, 6}, {-3.2f, 0, 0}});
    region_.Add({ground_, "hill-00", {7, 7, 1.25f}, {0, 0, 3.5f}},
                object("CTerrainObj", 5, {ValueSpec::Int("Height", 2)}));
    region_.Add({box_, "crate-01", {-3, 4, 0}, {-3.3f, 1.2f, 3.3f}}, object("CInstance", 6));
    region_.Add({notModel_, "patch", {2, 2, 0}},
                object("CTerrainObj", 7, {ValueSpec::Int("Height", 1)}));
    region_.AddBlocks(scene_);
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "lvl", scene_, textures_, &paths_));
  }
  void TearDown() override {
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    CloseDebugLog();
    fs::current_path(cwd_);
  }

  bool Load() {
    KillModels(Level());
    LevelInputs& in = Level().inputs;
    in.levelName = "lvl";
    in.grfPath = paths_.grf;
    in.pidPath = paths_.pid;
    in.swpPath = paths_.swp;
    InitModels(Level());
    return LastLoadSucceeded();
  }

  static Instance* Named(const std::string& name) {
    for (const auto& inst : SceneInstances().Items())
      if (inst->name == name) return inst.get();
    return nullptr;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  fs::path cwd_;
  ContainerBuilder scene_;
  fixture::RegionBuilder region_;
  fixture::TextureSetSpec textures_;
  fixture::LevelFilePaths paths_;
  uint32_t box_ = 0, deerBody_ = 0, ground_ = 0, notModel_ = 0, noGeometry_ = 0;
};

TEST_F(UnchangedSaveTest, FixtureLevelIsSavedAsItWasRead) {
  ExpectUnchangedSaves([this] { return Load(); }, paths_.grf);
  // What the fixture is meant to hold did load: the animal drawn with the
  // model its values name, the ground-level terrain object lowered, and
  // three records without an instance.
  ASSERT_TRUE(Load());
  EXPECT_EQ(SceneInstances().Size(), region_.Size() - 3);
  ASSERT_NE(Named("deer-00"), nullptr);
  EXPECT_EQ(Named("deer-00")->mesh->modelHandle, deerBody_);
  ASSERT_NE(Named("ground-00"), nullptr);
  EXPECT_EQ(Named("ground-00")->position.z, -0.1f);
}

TEST(DemoUnchangedSave, DemoLevelIsSavedAsItWasRead) {
  ScriptedPlatform platform;
  LoadedDemo demo;
  ASSERT_TRUE(demo.Written()) << demo.Error();
  ExpectUnchangedSaves([&demo] { return demo.Load(); }, demo.Manifest().grfPath);
}

// Moving two objects changes their records and no other: the animal keeps
// its record's model, and both are written where the editor shows them.
TEST_F(UnchangedSaveTest, MovingTwoObjectsChangesOnlyTheirRecords) {
  ASSERT_TRUE(Load());
  SaveLevel(Level());
  const StoredList before = ReadObjectList(paths_.grf);

  Instance* deer = Named("deer-00");
  Instance* ground = Named("ground-00");
  ASSERT_NE(deer, nullptr);
  ASSERT_NE(ground, nullptr);
  MoveInstanceBy(*deer, Vector3(1, 2, 0));
  MoveInstanceBy(*ground, Vector3(0, -3, 0.5f));
  SaveLevel(Level());
  const StoredList after = ReadObjectList(paths_.grf);

  ASSERT_EQ(after.records.size(), before.records.size());
  for (size_t i = 0; i < before.records.size(); ++i) {
    const std::string what = "record " + std::to_string(i) + " \"" + before.names[i] + "\"";
    ASSERT_EQ(after.names[i], before.names[i]) << what;
    const Instance* moved = after.names[i] == deer->name     ? deer
                            : after.names[i] == ground->name ? ground
                                                             : nullptr;
    if (moved == nullptr) {
      ExpectSameRecord(before.records[i], after.records[i], what);
      EXPECT_EQ(after.records[i].valueIndex, before.records[i].valueIndex) << what;
      continue;
    }
    const ObjectRecord& r = after.records[i];
    EXPECT_EQ(r.modelHandle, before.records[i].modelHandle) << what;
    EXPECT_EQ(r.position, moved->position) << what;
    EXPECT_EQ(r.rotation, moved->GetEuler()) << what;
    EXPECT_EQ(r.scale, moved->scale) << what;
    EXPECT_EQ(r.valueIndex, before.records[i].valueIndex) << what;
  }
  EXPECT_EQ(ReadObjectList(paths_.grf).records.size(), region_.Size());
  // The animal's record names its own model, not the one it is drawn with.
  EXPECT_EQ(before.records[2].modelHandle, box_);
  // The ground-level object is written at the height the editor shows.
  EXPECT_FLOAT_EQ(after.records[3].position.z, -0.1f + 0.5f);
}

// Moving an object and moving it back leaves it edited: its record is
// written from the placement (the angles as the rotation gives them), not
// as it was read.
TEST_F(UnchangedSaveTest, MovedBackObjectIsWrittenFromItsPlacement) {
  ASSERT_TRUE(Load());
  Instance* crate = Named("crate-00");
  ASSERT_NE(crate, nullptr);
  MoveInstanceBy(*crate, Vector3(5, 0, 0));
  MoveInstanceBy(*crate, Vector3(-5, 0, 0));
  SaveLevel(Level());
  const StoredList saved = ReadObjectList(paths_.grf);
  ASSERT_EQ(saved.names.at(0), "crate-00");
  EXPECT_EQ(saved.records[0].rotation, crate->GetEuler());
  EXPECT_EQ(saved.records[0].position, crate->position);
}

// A clone of an animal names the model of the animal's record, so that it
// too is drawn with the model its values name; its placement is its own.
TEST_F(UnchangedSaveTest, CloneOfAnAnimalKeepsTheRecordModel) {
  ASSERT_TRUE(Load());
  Instance* deer = Named("deer-00");
  ASSERT_NE(deer, nullptr);
  Instance* copy = CopyWithGeneratedName(*deer, Vector3(3, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mesh->modelHandle, deerBody_);
  SaveLevel(Level());
  const StoredList saved = ReadObjectList(paths_.grf);
  ASSERT_EQ(saved.records.size(), region_.Size() + 1);
  const ObjectRecord& r = saved.records.back();
  EXPECT_EQ(saved.names.back(), copy->name);
  EXPECT_EQ(r.modelHandle, box_);
  EXPECT_EQ(r.position, copy->position);
  EXPECT_EQ(r.rotation, copy->GetEuler());
  const std::string name = copy->name;  // the reload frees the copy
  ASSERT_TRUE(Load());
  ASSERT_NE(Named(name), nullptr);
}

// Records that gave no instance stay in the list, each before the first
// instance that followed it in the file, whatever deletions did to the
// order of the others.
TEST_F(UnchangedSaveTest, RecordsWithoutInstanceKeepTheirPlace) {
  struct Case {
    const char* what;
    std::vector<std::string> deleted;
    std::vector<std::string> want;  // names in the saved list
  } cases[] = {
      {"no edit",
       {},
       {"crate-00", "ghost", "deer-00", "ground-00", "husk", "hill-00", "crate-01", "patch"}},
      // The last instance leaves: nothing else moves.
      {"last instance deleted",
       {"crate-01"},
       {"crate-00", "ghost", "deer-00", "ground-00", "husk", "hill-00", "patch"}},
      // The last instance takes the first one's slot, so both records that
      // came before it in the file go before it.
      {"first instance deleted",
       {"crate-00"},
       {"ghost", "husk", "crate-01", "deer-00", "ground-00", "hill-00", "patch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load());
    for (const std::string& name : c.deleted) ASSERT_TRUE(DeleteInstance(Named(name)));
    SaveLevel(Level());
    const StoredList saved = ReadObjectList(paths_.grf);
    EXPECT_EQ(saved.names, c.want);
    // Every instance's index is its record's position in the saved list.
    for (const auto& inst : SceneInstances().Items()) {
      ASSERT_LT(size_t(inst->index), saved.names.size());
      EXPECT_EQ(saved.names[size_t(inst->index)], inst->name);
    }
    // Put the level back for the next case.
    fs::copy_file(paths_.grf + ".orig", paths_.grf, fs::copy_options::overwrite_existing);
  }
}

// Where the kept records go among the instances, for list orders the edits
// leave behind: deletion moves the last instance into the freed slot, a
// clone is appended (and may itself be moved into a freed slot), and a clone
// is not in the file until the save.
TEST(RegionBlockOrder, KeptRecordsGoBeforeTheFirstLaterInstance) {
  struct Item {
    const char* name;
    int32_t index;
    bool inFile;
  };
  struct Case {
    const char* what;
    std::vector<Item> instances;  // in list order
    std::vector<std::string> want;
  } cases[] = {
      {"as read",
       {{"a", 0, true}, {"b", 2, true}, {"c", 4, true}},
       {"a", "k1", "b", "k3", "c", "k5"}},
      {"clone appended",
       {{"a", 0, true}, {"b", 2, true}, {"c", 4, true}, {"a-01", 0, false}},
       {"a", "k1", "b", "k3", "c", "k5", "a-01"}},
      {"first deleted, last moved into its slot",
       {{"c", 4, true}, {"b", 2, true}},
       {"k1", "k3", "c", "b", "k5"}},
      {"clone moved into a freed slot",
       {{"a-01", 0, false}, {"b", 2, true}, {"c", 4, true}},
       {"a-01", "k1", "b", "k3", "c", "k5"}},
      {"only new instances", {{"a-01", 0, false}}, {"k1", "k3", "k5", "a-01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile scene;
    Mesh mesh;
    mesh.modelHandle = 0x80000005;
    InstanceList list;
    for (const Item& item : c.instances) {
      scene.AddSymbol(item.name);
      Instance* inst = list.NewInstance();
      inst->name = item.name;
      inst->mesh = &mesh;
      inst->index = item.index;
      inst->inFile = item.inFile;
    }
    std::vector<KeptRecord> kept;
    for (int32_t index : {1, 3, 5}) {
      KeptRecord k;
      k.record.nameId = scene.AddSymbol(("k" + std::to_string(index)).c_str());
      k.record.modelHandle = 0x80000077;
      k.index = index;
      kept.push_back(k);
    }
    const std::vector<uint8_t> bytes = BuildRegionBlock(scene, list, ValueStore(), 0, &kept);

    std::vector<std::string> names;
    for (size_t i = 0; i < c.want.size(); ++i) {
      ObjectRecord r;
      ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(), 4 + 44 * i, r));
      const char* name = scene.SymbolName(r.nameId);
      names.push_back(name != nullptr ? name : "?");
      EXPECT_EQ(r.modelHandle, names.back()[0] == 'k' ? 0x80000077u : 0x80000005u);
    }
    EXPECT_EQ(names, c.want);
    EXPECT_EQ(bytes.size(), 4 + 44 * c.want.size() + 4);
    // Each one's index is its new position, and every instance is in the file.
    for (const KeptRecord& k : kept) {
      ASSERT_LT(size_t(k.index), names.size());
      EXPECT_EQ(names[size_t(k.index)], scene.SymbolName(k.record.nameId));
    }
    for (const auto& inst : list.Items()) {
      ASSERT_LT(size_t(inst->index), names.size());
      EXPECT_EQ(names[size_t(inst->index)], inst->name);
      EXPECT_TRUE(inst->inFile);
    }
  }
}

}  // namespace
}  // namespace qe
