// Level info texts: exact lines for a small level built in memory, and the
// files written under safe names.

#include "export/level_info.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "export/export_names.h"
#include "level/block_file.h"
#include "level/object_records.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_level.h"
#include "support/decimal_comma_locale.h"
#include "support/scratch_dir.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

Material Textured(int32_t descriptor, std::string texture, std::string bump = "",
                  std::string opacity = "") {
  Material m;
  m.textured = true;
  m.descriptorIndex = descriptor;
  m.textureName = std::move(texture);
  m.bumpName = std::move(bump);
  m.opacityName = std::move(opacity);
  return m;
}

// Flat rows view their names, texts and child rows: the rows made here view
// copies kept until the test program ends.
std::string_view Kept(std::string text) {
  static std::deque<std::string> kept;
  return kept.emplace_back(std::move(text));
}

ValueEntry Row(int32_t kind, std::string name, std::vector<uint32_t> children = {}) {
  static std::deque<std::vector<uint32_t>> keptRows;
  ValueEntry e;
  e.kind = kind;
  e.name = Kept(std::move(name));
  const std::vector<uint32_t>& rows = keptRows.emplace_back(std::move(children));
  e.children = ValueRows(rows.data(), rows.size());
  return e;
}

// A small level, every part built directly:
//  blocks   0 "tree" (model), 1 ".region", 2 "rock" (model), 3 "spare"
//           (model, placed nowhere), 4 "notes" (not a model);
//  records  0 tree "tree01"  -> loaded normal instance with values (row 0)
//           1 rock "rock%d"  -> not loaded (handle carries flag bit 31)
//           2 tree "lost"    -> only in a terrain layer
//           3 rock, no name  -> loaded occlusion object (hidden material)
//           4 handle 0x01000000: no block by its 28-bit number, but tree by
//             its low 24 bits -> loaded hidden "dollar" object, values row 7;
//  textures 0 full, 1 reduced copy of 0, 2 full, 3 full, 4 reduced copy of
//           3, 5 full and unused;
//  meshes   tree: bark (via the reduced copy 1), leaf with bump and opacity
//           names, an untextured material naming "missing.bmp", a texture
//           index outside the directory; rock: one hidden material (via 4);
//           leaf: the leaf texture again (instance 7, visible, last);
//  values   two root groups with nesting, an empty group, a group with a
//           loop and a row outside the table, and a row outside any group.
class LevelInfoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ContainerBuilder b;
    b.AddBlock("tree", kBlockTypeModel);
    const uint32_t region = b.AddBlock(".region", 0);
    b.AddBlock("rock", kBlockTypeModel);
    b.AddBlock("spare", kBlockTypeModel);
    b.AddBlock("notes", 7);
    const uint32_t tree01 = b.AddSymbol("tree01");
    const uint32_t rockName = b.AddSymbol("rock%d");
    const uint32_t lost = b.AddSymbol("lost");
    for (const char* s : {"bark.bmp", "leaf.bmp", "leaf_b.bmp", "leaf_o.bmp", "stone.bmp",
                          "orphan.bmp", "Upper.BMP", "missing.bmp", "bmp", "%s.bmp"}) {
      b.AddSymbol(s);
    }

    struct Rec {
      uint32_t model, name;
      Vector3 at;
      float scale;
    };
    const Rec recs[] = {{0, tree01, {10.04f, -7.36f, 0}, 1.5f},
                        {0x80000002u, rockName, {0, 0, 0}, 1},
                        {0, lost, {1, 2, 3}, 0.333f},
                        {2, 0xFFFFFFFFu, {-0.04f, 100, 5.54f}, 2},
                        {0x01000000u, tree01, {0, 0, 0}, 1}};
    std::vector<uint8_t> bytes = {5, 0, 0, 0};
    for (const Rec& r : recs) {
      ObjectRecord rec;
      rec.modelHandle = r.model;
      rec.nameId = r.name;
      rec.position = r.at;
      rec.scale = r.scale;
      AppendObjectRecord(bytes, rec);
    }
    b.BlockAt(region).bytes = bytes;
    ASSERT_TRUE(fixture::LoadContainer(b, scene));

    for (uint32_t reduced : {0u, 8u, 0u, 0u, 16u, 0u}) {
      TextureDescriptor d;
      d.reducedWidth = reduced;
      textures.descriptors.push_back(d);
    }

    treeMesh.name = "tree";
    treeMesh.materials = {Textured(1, "bark.bmp"),
                          Textured(2, "leaf.bmp", "leaf_b.bmp", "leaf_o.bmp"), Material(),
                          Textured(99, "far.bmp")};
    treeMesh.materials[2].textureName = "missing.bmp";  // named but not found
    rockMesh.name = "rock";
    rockMesh.materials = {Textured(4, "stone.bmp")};
    rockMesh.materials[0].hidden = true;
    leafMesh.name = "leaf";
    leafMesh.materials = {Textured(2, "leaf.bmp", "leaf_b.bmp", "leaf_o.bmp")};

    treeRoot.name = "tree01";
    treeRoot.rowIndex = 0;
    emptyRoot.name = "Empty";
    emptyRoot.rowIndex = 7;

    Instance* a = instances.NewInstance();
    a->index = 0;
    a->mesh = &treeMesh;
    a->valueIndex = 0;
    a->values = &treeRoot;
    Instance* d = instances.NewInstance();
    d->index = 3;
    d->mesh = &rockMesh;
    d->drawClass = kDrawOcclusion;
    Instance* e = instances.NewInstance();
    e->index = 4;
    e->mesh = &treeMesh;
    e->drawClass = kDrawDollar;
    e->loadedHidden = true;
    e->valueIndex = 7;
    e->values = &emptyRoot;
    Instance* f = instances.NewInstance();
    f->index = 7;
    f->mesh = &leafMesh;
    terrainOnly.index = 2;
    terrainOnly.drawClass = kDrawTerrain;
    layers[1] = {&terrainOnly};

    ValueEntry count = Row(kValueInt, "Count");
    count.intValue = 7;
    ValueEntry scale = Row(kValueFloat, "Scale");
    scale.floatValue = 2.5f;
    ValueEntry label = Row(kValueString, "Label");
    label.text = "50% off";
    ValueEntry visible = Row(kValueBool, "Visible");
    visible.boolValue = true;
    ValueEntry orphan = Row(kValueString, "orphan");
    orphan.text = "x";
    values.entries = {Row(kValueGroup, "tree01", {1, 2, 5}),  // 0
                      count,                                  // 1
                      Row(kValueGroup, "Inner", {3, 4}),      // 2
                      scale,                                  // 3
                      label,                                  // 4
                      visible,                                // 5
                      orphan,                                 // 6
                      Row(kValueGroup, "Empty"),              // 7
                      Row(kValueGroup, "Loop", {9, 10}),      // 8
                      Row(kValueNone, "Nothing"),             // 9
                      Row(kValueGroup, "Back", {10, 99})};    // 10

    sources.sceneFile = &scene;
    sources.instances = &instances;
    sources.terrainLayers = &layers;
    sources.textures = &textures;
    sources.values = &values;
  }

  BlockFile scene;
  TextureFile textures;
  Mesh treeMesh, rockMesh, leafMesh;
  ValueNode treeRoot, emptyRoot;
  InstanceList instances;
  Instance terrainOnly;
  std::map<int32_t, std::vector<Instance*>> layers;
  ValueStore values;
  LevelInfoSources sources;
};

const char kRegionText[] =
    "RegionEntry,X,Y,Z,Scale,InstanceName,ModelName,Type,IsLoaded,HasValues,Value,ValueName\n"
    "0,10.0,-7.4,0.0,1.50,\"tree01\",\"tree\",normal,1,1,0,tree01\n"
    "1,0.0,0.0,0.0,1.00,\"rock%d\",\"rock\",unknown,0,0,0,\n"
    "2,1.0,2.0,3.0,0.33,\"lost\",\"tree\",terrain,1,0,0,\n"
    "3,-0.0,100.0,5.5,2.00,\"\",\"rock\",unknown(occlusion),1,0,0,\n"
    "4,0.0,0.0,0.0,1.00,\"tree01\",\"\",dollar,1,1,7,Empty\n";

const char kModelsText[] =
    "Block,ModelName,UseCount\n"
    "0,tree,3\n"
    "2,rock,2\n"
    "3,spare,0\n";

const char kPidText[] =
    "PIDblock,UsedByVisibleObject,TextureName,BumpName,OpacityName\n"
    "0,0,\"bark.bmp\",\"\",\"\"\n"
    "2,1,\"leaf.bmp\",\"leaf_b.bmp\",\"leaf_o.bmp\"\n"
    "3,1,\"stone.bmp\",\"\",\"\"\n"
    "5,0,\"\",\"\",\"\"\n";

const char kOtherText[] =
    "\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n"
    "orphan.bmp\n"
    "missing.bmp\n"
    "bmp\n"
    "%s.bmp\n";

const char kValuesText[] =
    "Valuetable containing 'Quorvane script'\n"
    "=========================================\n\n"
    "\n    0    tree01 = {"
    "\n    5        Visible = true"
    "\n    2        Inner = {"
    "\n    4            Label = \"50% off\""
    "\n    3            Scale = 2.500000f"
    "\n    2        }"
    "\n    1        Count = 7"
    "\n    0    }"
    "\n\n"
    "\n    7    Empty = {"
    "\n    7    }"
    "\n\n"
    "\n    8    Loop = {"
    "\n   10        Back = {"
    "\n   10        }"
    "\n    9        Nothing = "
    "\n    8    }"
    "\n\n";

TEST_F(LevelInfoFixture, RegionLines) {
  EXPECT_EQ(RegionInfoText(sources), kRegionText);
}
TEST_F(LevelInfoFixture, ModelLinesCountPlacementsByLow24Bits) {
  EXPECT_EQ(ModelsInfoText(sources), kModelsText);
}
TEST_F(LevelInfoFixture, PidLinesForFullSizeImages) {
  EXPECT_EQ(PidInfoText(sources), kPidText);
}
TEST_F(LevelInfoFixture, OtherListsUnusedBmpSymbols) {
  EXPECT_EQ(OtherInfoText(sources), kOtherText);
}
TEST_F(LevelInfoFixture, ValuesGroupByGroup) {
  EXPECT_EQ(ValuesInfoText(sources), kValuesText);
}

// A user's decimal-comma locale changes nothing: the CSV keeps one field per
// column and the values file its "2.500000f".
TEST_F(LevelInfoFixture, TextsAreTheSameUnderADecimalCommaLocale) {
  DecimalCommaLocale locale;
  ASSERT_TRUE(locale.Active()) << DecimalCommaLocale::kMissing;
  EXPECT_EQ(RegionInfoText(sources), kRegionText);
  EXPECT_EQ(ModelsInfoText(sources), kModelsText);
  EXPECT_EQ(PidInfoText(sources), kPidText);
  EXPECT_EQ(OtherInfoText(sources), kOtherText);
  EXPECT_EQ(ValuesInfoText(sources), kValuesText);
}

TEST_F(LevelInfoFixture, TextureUseFollowsTheLastInstance) {
  const auto uses = CollectTextureUse(sources);
  ASSERT_EQ(uses.size(), 3u);  // 0, 2, 3; the index 99 is left out
  // Texture 0: a visible instance, then a hidden one last.
  EXPECT_EQ(uses.at(0).visible, 0);
  // Texture 2: the hidden instance, then a visible one last.
  EXPECT_EQ(uses.at(2).visible, 1);
  EXPECT_EQ(uses.at(3).textureName, "stone.bmp");
}

TEST_F(LevelInfoFixture, AReducedCopyAtTheStartStaysInRange) {
  textures.descriptors[0].reducedWidth = 4;  // damaged: no full-size image before 1
  const auto uses = CollectTextureUse(sources);
  EXPECT_EQ(uses.count(0), 1u);
  EXPECT_EQ(PidInfoText(sources).find("\n0,"), std::string::npos);
}

TEST_F(LevelInfoFixture, EmptySourcesGiveHeadersOnly) {
  const LevelInfoSources none;
  EXPECT_EQ(RegionInfoText(none),
            "RegionEntry,X,Y,Z,Scale,InstanceName,ModelName,Type,IsLoaded,HasValues,Value,"
            "ValueName\n");
  EXPECT_EQ(ModelsInfoText(none), "Block,ModelName,UseCount\n");
  EXPECT_EQ(PidInfoText(none), "PIDblock,UsedByVisibleObject,TextureName,BumpName,OpacityName\n");
  EXPECT_EQ(OtherInfoText(none),
            "\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n");
  EXPECT_EQ(ValuesInfoText(none),
            "Valuetable containing 'Quorvane script'\n"
            "=========================================\n\n");
}

TEST_F(LevelInfoFixture, RecordCountBeyondTheBlockIsCut) {
  Block* region = scene.FindBlock(".region");
  ASSERT_NE(region, nullptr);
  region->data[0] = 200;  // claims 200 records, holds 5
  const std::string text = RegionInfoText(sources);
  EXPECT_EQ(text, kRegionText);
  // A block too short for its count word gives no records.
  ASSERT_TRUE(region->SetData(std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(ModelsInfoText(sources), "Block,ModelName,UseCount\n0,tree,0\n2,rock,0\n3,spare,0\n");
}

TEST(LevelInfo, DrawClassNames) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "normal"},     {4, "dollar"},   {8, "class"},   {16, "invisible"}, {256, "terrain"},
      {0x8000, "other"}, {32, "unknown"}, {0, "unknown"}, {2, "unknown"},    {257, "unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(DrawClassTypeName(c.first), c.second) << c.first;
}

TEST(LevelInfo, LongValueGroupIsCutAt4095Characters) {
  ValueStore store;
  ValueEntry text = Row(kValueString, "Long");
  text.text = Kept(std::string(5000, 'x'));
  store.entries = {Row(kValueGroup, "G", {1}), text};
  LevelInfoSources s;
  s.values = &store;
  const std::string header =
      "Valuetable containing 'Quorvane script'\n=========================================\n\n";
  const std::string out = ValuesInfoText(s);
  ASSERT_EQ(out.size(), header.size() + 4095 + 2);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  EXPECT_EQ(out.substr(header.size(), 29), "\n    0    G = {\n    1        ");
}

TEST(LevelInfo, DeepAndWideValueTablesFinish) {
  // A chain deeper than any tree the loader builds, then a group whose
  // children all name one wide group: output is bounded either way.
  ValueStore store;
  const uint32_t depth = 2000;
  for (uint32_t r = 0; r < depth; ++r) store.entries.push_back(Row(kValueGroup, "g", {r + 1}));
  store.entries.push_back(Row(kValueInt, "leaf"));
  std::vector<uint32_t> many(100000, depth + 2);
  store.entries.push_back(Row(kValueGroup, "wide", many));    // depth + 1
  store.entries.push_back(Row(kValueGroup, "shared", many));  // depth + 2, loops on itself
  LevelInfoSources s;
  s.values = &store;
  const std::string out = ValuesInfoText(s);
  EXPECT_LT(out.size(), 3u * 4096u);
  EXPECT_NE(out.find("    0    g = {"), std::string::npos);
  EXPECT_NE(out.find("wide = {"), std::string::npos);
}

class LevelInfoFiles : public LevelInfoFixture {
 protected:
  ScratchDir dir;
};

TEST_F(LevelInfoFiles, WritesTheFiveFiles) {
  LevelInfoReport report;
  ASSERT_TRUE(WriteLevelInfo(sources, dir.Path(), "lvl", &report));
  EXPECT_EQ(report.failures, 0);
  ASSERT_EQ(report.paths.size(), 5u);
  const std::pair<const char*, const char*> files[] = {{"lvl_region.txt.csv", kRegionText},
                                                       {"lvl_models.txt.csv", kModelsText},
                                                       {"lvl_pid.txt.csv", kPidText},
                                                       {"lvl_other.txt", kOtherText},
                                                       {"lvl_values.txt", kValuesText}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(report.paths[i], dir.File(files[i].first));
    EXPECT_TRUE(report.written[i]);
    EXPECT_EQ(dir.Read(files[i].first), files[i].second) << files[i].first;
  }
}

TEST_F(LevelInfoFiles, LevelNameCannotLeaveTheDirectory) {
  ASSERT_TRUE(WriteLevelInfo(sources, dir.Path() + "/", "../up/x", nullptr));
  EXPECT_TRUE(dir.Exists(".._up_x_region.txt.csv"));
  EXPECT_TRUE(dir.Exists(".._up_x_values.txt"));
  ASSERT_TRUE(WriteLevelInfo(sources, dir.Path(), "", nullptr));
  EXPECT_TRUE(dir.Exists("__pid.txt.csv"));
}

TEST_F(LevelInfoFiles, EachFileFailsOnItsOwn) {
  // A directory in the place of one file: that one fails, the rest are
  // written.
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("lvl_pid.txt.csv")));
  ScriptedPlatform platform;
  LevelInfoReport report;
  EXPECT_FALSE(WriteLevelInfo(sources, dir.Path(), "lvl", &report));
  EXPECT_EQ(report.failures, 1);
  EXPECT_EQ(report.written, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(dir.Read("lvl_values.txt"), kValuesText);
  EXPECT_FALSE(WriteLevelInfo(sources, dir.File("missing"), "lvl", &report));
  EXPECT_EQ(report.failures, 5);
}

TEST(ExportNames, SafeFileNames) {
  const std::pair<const char*, const char*> cases[] = {{"tree.bmp", "tree.bmp"},
                                                       {"a/b", "a_b"},
                                                       {"a\\b", "a_b"},
                                                       {"", "_"},
                                                       {".", "_."},
                                                       {"..", "_.."},
                                                       {"...", "..."},
                                                       {"%s", "%s"},
                                                       {"../../etc", ".._.._etc"}};
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.first), c.second) << c.first;
  EXPECT_EQ(SafeFileName(std::string("a\0b", 3)), "a_b");
}

TEST(ExportNames, StoredFileNames) {
  const std::pair<const char*, const char*> cases[] = {{"art\\trees\\oak.tga", "oak.tga"},
                                                       {"art/oak.bmp", "oak.bmp"},
                                                       {"oak.bmp", "oak.bmp"},
                                                       {"art\\..", "_.."},
                                                       {"art\\", "_"}};
  for (const auto& c : cases) EXPECT_EQ(StoredFileName(c.first), c.second) << c.first;
  EXPECT_EQ(JoinPath("/tmp", "a"), "/tmp/a");
  EXPECT_EQ(JoinPath("/tmp/", "a"), "/tmp/a");
  EXPECT_EQ(JoinPath("", "a"), "a");
}

}  // namespace
}  // namespace qe
