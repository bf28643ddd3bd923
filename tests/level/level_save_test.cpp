// The level save: backups made once, the object list and the script values
// rewritten from the instances and the value trees, the saved-scene file's
// state blocks emptied, every refusal and failure with its message, files
// replaced whole, and a save and reload of the demo level giving back the
// same objects.

#include "level/level_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/container_builder.h"
#include "demo/demo_level.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "demo/value_table_builder.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_level.h"
#include "support/file_size_limit.h"
#include "support/level_hooks_stub.h"
#include "support/loaded_demo.h"
#include "support/region_builder.h"
#include "support/scratch_dir.h"
#include "support/unprivileged.h"
#include "texture/load_options.h"

namespace qe {
namespace {

namespace fs = std::filesystem;
using fixture::RegionObject;

const char kReadOnlyHint[] = "\nPlease check the file properties and ensure it is not 'read only'.";

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An object of class "CInstance" that carries its number, so a record can be
// traced back to the object it was made from after any renumbering.
ValueSpec Numbered(int id) {
  return ValueSpec::Group("obj",
                          {ValueSpec::String("Class", "CInstance"), ValueSpec::Int("Id", id)});
}

// The "Id" value of an instance's tree, -1 without one.
int IdOf(const Instance& inst) {
  if (inst.values == nullptr) return -1;
  for (const auto& c : inst.values->children)
    if (c->name == "Id") return c->IntValue();
  return -1;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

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

// A small level of numbered boxes with its three files and a saved-scene
// file whose blocks cover both sides of the clean-up rule.
class LevelSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    cwd_ = fs::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    platform_.SetHasStatusBar(true);
    box_ = fixture::AddModel(scene_, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    textures_.palettes.push_back({{{0, 0, 0}, {90, 90, 90}}});
    textures_.textures.push_back(fixture::SolidTexture("stone", "", 16, 16, 1));
  }
  void TearDown() override {
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    CloseDebugLog();
    fs::current_path(cwd_);
  }

  // `count` numbered boxes at x = 0, 10, 20 ...
  void AddBoxes(int count) {
    for (int i = 0; i < count; ++i)
      region_.Add({box_, "box" + std::to_string(i), {10.0f * i, 2, 3}, {0.1f, 0.2f, 0.3f}, 1.5f},
                  Numbered(i));
  }

  // Saved-scene blocks: which the save must empty and which it must keep.
  const std::vector<std::string> kEmptied = {"1state", "9x",       "Astate",
                                             "Fdoor",  "Ttrigger", "Pplayer"};
  const std::vector<std::string> kKept = {"tlower", "Gglobal", "deleted", "dthing",
                                          "astate", ".x",      "Zed"};

  void WriteScn() {
    ContainerBuilder scn;
    uint8_t fill = 1;
    for (const std::string& n : kEmptied) scn.AddBlock(n, 7, {fill, fill, fill++});
    for (const std::string& n : kKept) scn.AddBlock(n, 7, {fill, fill, fill++});
    ASSERT_TRUE(scn.WriteFile(ScnPath()));
  }

  // Writes the level's files and loads it.
  void WriteAndLoad(bool withScn = true, bool withRegion = true) {
    if (withRegion) region_.AddBlocks(scene_);
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_.Path(), "lvl", scene_, textures_, &paths_));
    if (withScn) WriteScn();
    LevelInputs& in = Level().inputs;
    in.levelName = "lvl";
    in.grfPath = paths_.grf;
    in.pidPath = paths_.pid;
    in.swpPath = paths_.swp;
    InitModels(Level());
    ASSERT_TRUE(LastLoadSucceeded());
    platform_.ClearTrace();
    // Only what the save writes is of interest.
    CloseDebugLog();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
  }

  std::string ScnPath() const { return dir_.File("lvl.scn"); }
  std::string Log() {
    if (std::FILE* f = DebugLogFile()) std::fflush(f);
    return dir_.Read("debuglog.txt");
  }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  // Files in the level's directory (temporary files would show up here).
  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      out.insert(e.path().filename().string());
    return out;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  fs::path cwd_;
  ContainerBuilder scene_;
  fixture::RegionBuilder region_;
  fixture::TextureSetSpec textures_;
  fixture::LevelFilePaths paths_;
  uint32_t box_ = 0;
};

TEST_F(LevelSaveTest, FirstSaveBacksUpBothFilesAndWritesTheLevel) {
  AddBoxes(3);
  WriteAndLoad();
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());

  SaveLevel(Level());

  EXPECT_EQ(ReadBytes(paths_.grf + ".orig"), grfBefore);
  EXPECT_EQ(ReadBytes(ScnPath() + ".orig"), scnBefore);
  const std::string expected = "\n\n    SaveLevel\n    =========" +
                               ("\n\nBacked up GRF file as: '" + paths_.grf + ".orig'") +
                               ("\nBacked up SCN file as: '" + ScnPath() + "'.orig") +
                               ("\nSaving GRF file: '" + paths_.grf + "'... done.") +
                               ("\nSaving SCN file: '" + ScnPath() + "'... done.");
  EXPECT_EQ(Log(), expected);
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = platform_.MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "Saving level. Original files are backed up with a '.orig'\nextension if they haven't "
            "been already.");
  EXPECT_EQ(box.title, "Level Save");
  EXPECT_EQ(box.style, mb::Ok);
  EXPECT_TRUE(box.owned);
  const std::vector<std::string>& status = platform_.StatusHistory();
  const auto saving = std::find(status.begin(), status.end(), "Saving level files...");
  ASSERT_NE(saving, status.end());
  EXPECT_NE(std::find(saving, status.end(), "done."), status.end());
  // The scene file in memory is what was written.
  BlockFile written;
  ASSERT_TRUE(written.Load(paths_.grf));
  ASSERT_EQ(written.BlockCount(), Level().sceneFile.BlockCount());
  for (size_t i = 0; i < written.BlockCount(); ++i) {
    const Block& a = *written.Blocks()[i];
    const Block& b = *Level().sceneFile.Blocks()[i];
    ASSERT_EQ(a.size, b.size) << i;
    EXPECT_TRUE(a.size == 0 || std::equal(a.Bytes(), a.Bytes() + a.size, b.Bytes())) << i;
    EXPECT_EQ(a.fileOffset, b.fileOffset) << i;
  }
  // No temporary file is left beside the level.
  EXPECT_EQ(Files(), (std::set<std::string>{"debuglog.txt", "lvl.grf", "lvl.grf.orig", "lvl.scn",
                                            "lvl.scn.orig", "lvl-130.pid", "lvl-130.swp"}));
}

TEST_F(LevelSaveTest, SecondSaveFindsTheBackupsAndLeavesThem) {
  AddBoxes(3);
  WriteAndLoad();
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
  SaveLevel(Level());
  SceneInstances().At(0)->MoveTo(Vector3(-5, -5, -5));
  CloseDebugLog();
  ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));

  SaveLevel(Level());

  const std::string log = Log();
  EXPECT_NE(log.find("\nBacked up GRF file already exists: '" + paths_.grf + ".orig'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nBacked up SCN file already exists: '" + ScnPath() + ".orig'"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Backed up GRF file as"), std::string::npos);
  EXPECT_EQ(ReadBytes(paths_.grf + ".orig"), grfBefore);
  EXPECT_EQ(ReadBytes(ScnPath() + ".orig"), scnBefore);
  // The move was saved all the same.
  BlockFile written;
  ASSERT_TRUE(written.Load(paths_.grf));
  const Block* region = written.FindBlock(".region");
  ASSERT_NE(region, nullptr);
  ObjectRecord r;
  ASSERT_TRUE(ReadObjectRecord(region->Bytes(), region->size, 4, r));
  EXPECT_EQ(r.position.x, -5.0f);
}

// Deleting takes the instance out of the list (the list's last instance
// moves into its slot); the saved list follows the instance list, records
// and indices renumbered, and each record points at its object's values in
// the renumbered table.
TEST_F(LevelSaveTest, DeletingOneOfTenSavesNineRenumberedRecords) {
  AddBoxes(10);
  WriteAndLoad();
  InstanceList& list = SceneInstances();
  ASSERT_EQ(list.Size(), 10u);
  ASSERT_TRUE(list.RemoveAt(3));
  std::vector<int> ids;
  for (size_t i = 0; i < list.Size(); ++i) ids.push_back(IdOf(*list.At(i)));
  ASSERT_EQ(ids, (std::vector<int>{0, 1, 2, 9, 4, 5, 6, 7, 8}));
  // A value added to the first object (as the value editor does) moves every
  // later group one row on in the saved table.
  auto extra = std::make_unique<ValueNode>();
  extra->kind = kValueInt;
  extra->name = "Extra";
  extra->SetInt(5);
  ASSERT_NE(list.At(0)->values, nullptr);
  list.At(0)->values->children.push_back(std::move(extra));
  const int32_t oldRowOfLast = list.At(8)->values->rowIndex;

  SaveLevel(Level());

  BlockFile written;
  ASSERT_TRUE(written.Load(paths_.grf));
  const Block* region = written.FindBlock(".region");
  const Block* table = written.FindBlock(".valuetable");
  ASSERT_NE(region, nullptr);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(region->size, 44u * 9 + 8);
  EXPECT_EQ(GetU32(region->Bytes()), 9u);
  EXPECT_EQ(GetU32(region->Bytes() + 4 + 44 * 9), written.FindHandle(".valuetable"));
  ValueStore flat;
  ASSERT_TRUE(BuildFlatTable(flat, table->Bytes(), table->size));
  for (size_t k = 0; k < 9; ++k) {
    const Instance& inst = *list.At(k);
    EXPECT_EQ(inst.index, static_cast<int32_t>(k));
    ObjectRecord r;
    ASSERT_TRUE(ReadObjectRecord(region->Bytes(), region->size, 4 + 44 * k, r));
    EXPECT_EQ(r.modelHandle, box_) << k;
    ASSERT_NE(written.SymbolName(r.nameId), nullptr) << k;
    EXPECT_EQ(std::string(written.SymbolName(r.nameId)), "box" + std::to_string(ids[k]));
    EXPECT_EQ(r.position.x, 10.0f * ids[k]);
    EXPECT_EQ(r.hasValues, 1u);
    ASSERT_NE(inst.values, nullptr);
    EXPECT_EQ(r.valueIndex, static_cast<uint32_t>(inst.values->rowIndex));
    EXPECT_EQ(GetInt(flat, r.valueIndex, "Id"), ids[k]) << k;
    EXPECT_EQ(GetString(flat, r.valueIndex, "Class"), "CInstance");
  }
  EXPECT_EQ(GetInt(flat, static_cast<uint32_t>(list.At(0)->values->rowIndex), "Extra"), 5);
  EXPECT_EQ(list.At(8)->values->rowIndex, oldRowOfLast + 1);
  // The deleted object's values stay in the table (the trees belong to the
  // store), so all ten groups were written: 3 nodes each and the new one.
  EXPECT_EQ(flat.entries.size(), 31u);
}

TEST_F(LevelSaveTest, SavedSceneStateBlocksAreEmptied) {
  AddBoxes(1);
  WriteAndLoad();
  SaveLevel(Level());

  BlockFile scn;
  ASSERT_TRUE(scn.Load(ScnPath()));
  ASSERT_EQ(scn.BlockCount(), kEmptied.size() + kKept.size());
  for (size_t i = 0; i < kEmptied.size(); ++i) {
    const Block& b = *scn.Blocks()[i];
    EXPECT_EQ(b.size, 0u) << kEmptied[i];
    EXPECT_EQ(b.type, kBlockTypeDeleted) << kEmptied[i];
    ASSERT_NE(b.BlockName(), nullptr);
    EXPECT_STREQ(b.BlockName(), "deleted");
    EXPECT_EQ(b.Index(), i);
  }
  for (size_t i = 0; i < kKept.size(); ++i) {
    const Block& b = *scn.Blocks()[kEmptied.size() + i];
    ASSERT_NE(b.BlockName(), nullptr);
    EXPECT_EQ(std::string(b.BlockName()), kKept[i]);
    EXPECT_EQ(b.type, 7u) << kKept[i];
    EXPECT_EQ(b.size, 3u) << kKept[i];
  }
}

TEST(SavedSceneNameRule, FirstCharacterDecides) {
  struct Case {
    const char* name;
    bool emptied;
  } cases[] = {
      {"0", true},  {"1abc", true},     {"9", true},       {"A", true},        {"Fxyz", true},
      {"F", true},  {"T", true},        {"Pplayer", true}, {"G", false},       {"Z", false},
      {"S", false}, {"t", false},       {"p", false},      {"a", false},       {"f", false},
      {"d", false}, {"deleted", false}, {"", false},       {".region", false}, {"_x", false},
      {"@", false}, {":", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSavedSceneStateBlock(c.name), c.emptied) << c.name;
  EXPECT_FALSE(IsSavedSceneStateBlock(nullptr));
}

TEST(SavedScenePathRule, LastThreeCharactersBecomeScn) {
  EXPECT_EQ(SavedScenePath("/g/data/lvl.grf"), "/g/data/lvl.scn");
  EXPECT_EQ(SavedScenePath("LEVEL.GRF"), "LEVEL.scn");
  EXPECT_EQ(SavedScenePath("abc"), "scn");
  EXPECT_EQ(SavedScenePath("ab"), "");
  EXPECT_EQ(SavedScenePath(""), "");
}

TEST_F(LevelSaveTest, ReadOnlySceneFileIsRefusedAndNothingIsWritten) {
  AddBoxes(2);
  WriteAndLoad(/*withScn=*/false);
  ASSERT_EQ(::chmod(paths_.grf.c_str(), 0444), 0);
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  SceneInstances().At(0)->MoveTo(Vector3(1, 1, 1));

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  const MessageBoxRecord& box = platform_.MessageBoxes()[1];
  EXPECT_EQ(box.text, "Could not save GRF file '" + paths_.grf + "'\n'" + paths_.grf +
                          "' is read-only." + kReadOnlyHint);
  EXPECT_EQ(box.title, "ERROR");
  EXPECT_EQ(box.style, mb::Ok);
  EXPECT_FALSE(box.owned);
  const std::string log = Log();
  EXPECT_NE(log.find("\nSaving GRF file: '" + paths_.grf + "'...\n *** grf.Save failed ***\n'" +
                     paths_.grf + "' is read-only"),
            std::string::npos)
      << log;
  EXPECT_EQ(platform_.StatusText(), "Ready");
  EXPECT_EQ(log.find("Saving SCN file"), std::string::npos);
  EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
  EXPECT_FALSE(fs::exists(ScnPath()));
  struct stat st;
  ASSERT_EQ(::stat(paths_.grf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // The backup of the scene file was made before the write was refused,
  // and no temporary file is left.
  EXPECT_EQ(Files(), (std::set<std::string>{"debuglog.txt", "lvl.grf", "lvl.grf.orig",
                                            "lvl-130.pid", "lvl-130.swp"}));
}

TEST_F(LevelSaveTest, ReadOnlySceneFileLeavesAnExistingSavedSceneAlone) {
  AddBoxes(1);
  WriteAndLoad();
  ASSERT_EQ(::chmod(paths_.grf.c_str(), 0444), 0);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
  SaveLevel(Level());
  EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->title, "ERROR");
}

TEST_F(LevelSaveTest, ReadOnlySavedSceneFileFailsAfterTheSceneFileWasSaved) {
  AddBoxes(1);
  WriteAndLoad();
  ASSERT_EQ(::chmod(ScnPath().c_str(), 0444), 0);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  SceneInstances().At(0)->MoveTo(Vector3(7, 7, 7));

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  const MessageBoxRecord& box = platform_.MessageBoxes()[1];
  EXPECT_EQ(box.text, "Could not save SCN file '" + ScnPath() + "'\n'" + ScnPath() +
                          "' is read-only." + kReadOnlyHint);
  EXPECT_EQ(box.title, "ERROR");
  EXPECT_FALSE(box.owned);
  const std::string log = Log();
  EXPECT_NE(
      log.find("'... done.\nSaving SCN file: '" + ScnPath() + "'...\n *** scn.Save failed ***"),
      std::string::npos)
      << log;
  EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
  EXPECT_NE(ReadBytes(paths_.grf), grfBefore);
  const std::vector<std::string>& status = platform_.StatusHistory();
  EXPECT_EQ(std::find(status.begin(), status.end(), "done."), status.end());
  EXPECT_EQ(platform_.StatusText(), "Ready");
}

TEST_F(LevelSaveTest, RefusedWhenNonVisibleObjectsWereNotLoaded) {
  AddBoxes(2);
  gLoadOptions.loadAllInsts = false;
  WriteAndLoad();
  const std::set<std::string> filesBefore = Files();
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  // The next load's dialog ticks the option; this level still lacks them.
  gLoadOptions.loadAllInsts = true;

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = platform_.MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "Can't save level as non-visual objects weren't loaded.\nPlease ensure the \"Load "
            "non-visual objects\" option is checked in the\nlevel load dialog.");
  EXPECT_EQ(box.title, "Level Save");
  EXPECT_TRUE(box.owned);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Files(), filesBefore);
  EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
}

TEST_F(LevelSaveTest, OptionsChosenAfterTheLoadDoNotStopTheSave) {
  AddBoxes(2);
  WriteAndLoad();                     // with the non-visible objects
  gLoadOptions.loadAllInsts = false;  // the next load's dialog

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text.rfind("Saving level.", 0), 0u);
  EXPECT_TRUE(fs::exists(paths_.grf + ".orig"));
  EXPECT_TRUE(LogHas("\nSaving GRF file: '" + paths_.grf + "'... done."));
}

TEST_F(LevelSaveTest, RefusedWhenTheLevelWasNotLoadedWhole) {
  // Both the object list and the value table are damaged: a count says
  // more than the block holds.
  AddBoxes(3);
  region_.SetCountOverride(7);
  std::vector<int32_t> rows;
  std::vector<uint8_t> table = region_.ValueTableBytes(&rows);
  std::fill(table.begin() + 6, table.begin() + 10, 0xFF);  // the string count
  const uint32_t tableHandle = scene_.AddBlock(".valuetable", 0, table);
  scene_.AddBlock(".region", 0, region_.RegionBytes(scene_, rows, tableHandle));
  WriteAndLoad(/*withScn=*/true, /*withRegion=*/false);
  const std::vector<std::string> parts = Level().incompleteLoad;
  ASSERT_EQ(parts.size(), 2u);  // the load said why (its own tests check how)
  const std::set<std::string> filesBefore = Files();
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
  const size_t boxesBefore = platform_.MessageBoxes().size();

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), boxesBefore + 1);
  const MessageBoxRecord& box = platform_.MessageBoxes().back();
  EXPECT_EQ(box.text, "Can't save level as it was not loaded completely:\n- " + parts[0] + "\n- " +
                          parts[1] +
                          "\nSaving would overwrite its files without what could not be read.");
  EXPECT_EQ(box.title, "Level Save");
  EXPECT_EQ(box.style, mb::Ok);
  EXPECT_TRUE(box.owned);
  EXPECT_EQ(Log(), "\n *** SaveLevel refused: the level was not loaded completely ***");
  EXPECT_EQ(Files(), filesBefore);
  EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
  EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
}

TEST_F(LevelSaveTest, MissingSavedSceneFileBecomesAnEmptyContainer) {
  AddBoxes(1);
  WriteAndLoad(/*withScn=*/false);
  SaveLevel(Level());
  const std::vector<uint8_t> scn = ReadBytes(ScnPath());
  ASSERT_EQ(scn.size(), 48u);
  EXPECT_EQ(GetU32(scn.data()), kBlockFileMagic);
  EXPECT_EQ(GetU32(scn.data() + 0x14), 48u);
  EXPECT_FALSE(fs::exists(ScnPath() + ".orig"));
  EXPECT_TRUE(LogHas("\nNo SCN file to back up: '" + ScnPath() + "'"));
  EXPECT_TRUE(LogHas("\nSaving SCN file: '" + ScnPath() + "'... done."));
  // A file the save creates gets the ordinary permissions of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(ScnPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(LevelSaveTest, WithoutObjectListNothingIsWritten) {
  AddBoxes(2);
  // Values but no ".region" block.
  std::vector<int32_t> rows;
  scene_.AddBlock(".valuetable", 0, region_.ValueTableBytes(&rows));
  WriteAndLoad(/*withScn=*/true, /*withRegion=*/false);
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());

  SaveLevel(Level());

  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);  // only the notice
  EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
  EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
  EXPECT_EQ(Log().find("Saving GRF file"), std::string::npos);
}

TEST_F(LevelSaveTest, SaveKeepsTheSceneFilesPermissions) {
  AddBoxes(1);
  WriteAndLoad();
  ASSERT_EQ(::chmod(paths_.grf.c_str(), 0640), 0);
  SaveLevel(Level());
  struct stat st;
  ASSERT_EQ(::stat(paths_.grf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A level file reached through a symbolic link is saved into the file the
// link names; the link stays.
TEST_F(LevelSaveTest, SymbolicLinkToTheSceneFileIsFollowed) {
  AddBoxes(2);
  WriteAndLoad();
  const std::string real = dir_.File("real.grf");
  fs::rename(paths_.grf, real);
  fs::create_symlink(real, paths_.grf);
  SceneInstances().At(1)->MoveTo(Vector3(4, 5, 6));

  SaveLevel(Level());

  EXPECT_TRUE(fs::is_symlink(paths_.grf));
  BlockFile written;
  ASSERT_TRUE(written.Load(real));
  const Block* region = written.FindBlock(".region");
  ASSERT_NE(region, nullptr);
  ObjectRecord r;
  ASSERT_TRUE(ReadObjectRecord(region->Bytes(), region->size, 4 + 44, r));
  EXPECT_EQ(r.position.z, 6.0f);
}

// When a backup cannot be made although its file is there, the level file
// is not replaced: it would lose its only copy. (A backup name longer than
// the file system allows is a failure even a privileged user meets.)
TEST_F(LevelSaveTest, FailedBackupStopsTheSave) {
  AddBoxes(1);
  WriteAndLoad(/*withScn=*/false);
  // The loaded level now lives under a name of 255 characters, so its
  // backup's name does not fit.
  const std::string grf = dir_.File(std::string(251, 'q') + ".grf");
  fs::copy_file(paths_.grf, grf);
  Level().inputs.grfPath = grf;
  const std::vector<uint8_t> grfBefore = ReadBytes(grf);
  const std::set<std::string> filesBefore = Files();
  SceneInstances().At(0)->MoveTo(Vector3(9, 9, 9));

  SaveLevel(Level());

  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  const MessageBoxRecord& box = platform_.MessageBoxes()[1];
  const std::string cause =
      "Cannot create a temporary file beside '" + grf + ".orig': " + std::strerror(ENAMETOOLONG);
  EXPECT_EQ(box.text, "Could not back up GRF file '" + grf + "' as '" + grf + ".orig'.\n" + cause +
                          ".\nThe level was not saved.");
  EXPECT_EQ(box.title, "ERROR");
  EXPECT_FALSE(box.owned);
  EXPECT_TRUE(LogHas("\n *** GRF backup failed ***\n" + cause));
  EXPECT_EQ(platform_.StatusText(), "Ready");
  EXPECT_FALSE(LogHas("Saving GRF file"));
  EXPECT_EQ(ReadBytes(grf), grfBefore);
  EXPECT_EQ(Files(), filesBefore);
}

// The game's files may differ in case from the names the save derives; the
// saved-scene file that exists is the one cleaned and backed up.
TEST_F(LevelSaveTest, SavedSceneFileIsFoundWhateverItsCase) {
  AddBoxes(1);
  WriteAndLoad();
  const std::string upper = dir_.File("lvl.SCN");
  fs::rename(ScnPath(), upper);
  const std::vector<uint8_t> scnBefore = ReadBytes(upper);

  SaveLevel(Level());

  EXPECT_FALSE(fs::exists(ScnPath()));
  EXPECT_EQ(ReadBytes(upper + ".orig"), scnBefore);
  BlockFile scn;
  ASSERT_TRUE(scn.Load(upper));
  EXPECT_EQ(scn.FindBlock("Fdoor"), nullptr);
  EXPECT_NE(scn.FindBlock("Gglobal"), nullptr);
  EXPECT_TRUE(LogHas("\nSaving SCN file: '" + upper + "'... done."));
}

// A scene file whose name already ends in "scn" has no saved-scene file of
// its own: writing one would overwrite the level just saved.
TEST_F(LevelSaveTest, SceneFileNamedLikeASavedSceneIsNotOverwritten) {
  AddBoxes(2);
  WriteAndLoad(/*withScn=*/false);
  const std::string odd = dir_.File("odd.scn");
  fs::copy_file(paths_.grf, odd);
  Level().inputs.grfPath = odd;

  SaveLevel(Level());

  BlockFile written;
  ASSERT_TRUE(written.Load(odd));
  const Block* region = written.FindBlock(".region");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(GetU32(region->Bytes()), 2u);
  EXPECT_TRUE(LogHas("\nNo SCN file name for the GRF file: '" + odd + "'"));
  EXPECT_FALSE(LogHas("Saving SCN file"));
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

// A backup cut short (as by a crash during the first save of an earlier
// version) is never taken for a good one: the log and a question say what is
// wrong with it, and the user decides whether to save all the same. Whole
// backups, and backups of a file that is no container at all, raise nothing.
TEST_F(LevelSaveTest, IncompleteBackupIsReported) {
  const size_t all = std::string::npos;
  struct Case {
    const char* label;
    size_t keep;   // bytes of the real file the backup keeps (all: every byte)
    bool foreign;  // a backup that is no container
    int answer;    // to the question, when one is asked
  } cases[] = {
      {"cut in the middle, saved anyway", 100, false, IdYes},
      {"cut in the middle, not saved", 100, false, IdNo},
      {"empty", 0, false, IdNo},
      {"a few bytes", 5, false, IdYes},
      {"whole", all, false, IdYes},
      {"foreign", all, true, IdYes},
  };
  AddBoxes(4);
  WriteAndLoad();
  const std::vector<uint8_t> grf = ReadBytes(paths_.grf);
  const std::vector<uint8_t> scn = ReadBytes(ScnPath());
  ASSERT_GT(grf.size(), 100u);
  SceneInstances().At(0)->MoveTo(Vector3(-3, -3, -3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from the level as it was loaded, with this backup.
    WriteBytes(paths_.grf, grf);
    WriteBytes(ScnPath(), scn);
    std::vector<uint8_t> backup(grf.begin(), c.keep == all ? grf.end() : grf.begin() + c.keep);
    if (c.foreign) backup.assign({'n', 'o', 't', ' ', 'a', ' ', 'l', 'e', 'v', 'e', 'l'});
    WriteBytes(paths_.grf + ".orig", backup);
    std::remove((ScnPath() + ".orig").c_str());
    CloseDebugLog();
    ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
    const size_t boxesBefore = platform_.MessageBoxes().size();
    platform_.AnswerMessageBox(IdOk);  // the notice
    // What is wrong with the backup, from what was cut off.
    std::string defect;
    if (c.foreign || c.keep == all)
      defect = "";
    else if (c.keep < 8)
      defect = "holds only " + std::to_string(c.keep) + " bytes, less than a container header";
    else
      defect = "holds " + std::to_string(c.keep) + " of the " + std::to_string(grf.size()) +
               " bytes its header gives";
    if (!defect.empty()) platform_.AnswerMessageBox(c.answer);

    SaveLevel(Level());

    const std::vector<MessageBoxRecord> boxes(platform_.MessageBoxes().begin() + boxesBefore,
                                              platform_.MessageBoxes().end());
    const std::string log = Log();
    EXPECT_EQ(ReadBytes(paths_.grf + ".orig"), backup);  // never replaced
    if (defect.empty()) {
      EXPECT_EQ(log.find("incomplete"), std::string::npos) << log;
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_NE(ReadBytes(paths_.grf), grf);
      continue;
    }
    EXPECT_NE(
        log.find("\nBacked up GRF file already exists: '" + paths_.grf +
                 ".orig'\nBacked up GRF file is incomplete: '" + paths_.grf + ".orig' " + defect),
        std::string::npos)
        << log;
    ASSERT_EQ(boxes.size(), 2u);
    const MessageBoxRecord& box = boxes[1];
    EXPECT_EQ(box.text, "The backup of the GRF file, '" + paths_.grf +
                            ".orig', is incomplete: it " + defect +
                            ".\nIt is not a whole copy of the original file.\n\nSave the level "
                            "anyway?");
    EXPECT_EQ(box.title, "Level Save");
    EXPECT_EQ(box.style, mb::YesNo | mb::IconExclamation);
    EXPECT_TRUE(box.owned);
    if (c.answer == IdYes) {
      EXPECT_NE(ReadBytes(paths_.grf), grf);
      EXPECT_NE(log.find("Saving SCN file"), std::string::npos) << log;
    } else {
      EXPECT_EQ(ReadBytes(paths_.grf), grf);
      EXPECT_NE(log.find("\nLevel not saved: the GRF backup is incomplete."), std::string::npos)
          << log;
      EXPECT_EQ(log.find("Saving GRF file"), std::string::npos) << log;
      EXPECT_EQ(platform_.StatusText(), "Ready");
    }
  }
}

// The saved-scene file's backup is checked the same way.
TEST_F(LevelSaveTest, IncompleteSavedSceneBackupIsReported) {
  AddBoxes(1);
  WriteAndLoad();
  const std::vector<uint8_t> scn = ReadBytes(ScnPath());
  ASSERT_GT(scn.size(), 60u);
  WriteBytes(ScnPath() + ".orig", std::vector<uint8_t>(scn.begin(), scn.begin() + 60));
  platform_.AnswerMessageBox(IdOk);
  platform_.AnswerMessageBox(IdNo);
  const std::vector<uint8_t> grf = ReadBytes(paths_.grf);
  SceneInstances().At(0)->MoveTo(Vector3(2, 2, 2));

  SaveLevel(Level());

  const std::string defect =
      "holds 60 of the " + std::to_string(scn.size()) + " bytes its header gives";
  EXPECT_TRUE(LogHas("\nBacked up SCN file is incomplete: '" + ScnPath() + ".orig' " + defect))
      << Log();
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_EQ(
      platform_.MessageBoxes()[1].text.rfind(
          "The backup of the SCN file, '" + ScnPath() + ".orig', is incomplete: it " + defect, 0),
      0u);
  EXPECT_EQ(ReadBytes(paths_.grf), grf);
  EXPECT_EQ(ReadBytes(ScnPath()), scn);
  EXPECT_EQ(platform_.StatusText(), "Ready");
}

// Root saving a level that belongs to another user leaves both files, and
// the backups made of them, with the user's owner, group and mode.
TEST_F(LevelSaveTest, SaveKeepsOwnerGroupAndModeOfAnotherUsersFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged user may save another user's files";
  AddBoxes(2);
  WriteAndLoad();
  struct Want {
    std::string path;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  const std::vector<Want> files = {{paths_.grf, 65534, 65534, 0640}, {ScnPath(), 65534, 100, 0604}};
  for (const Want& w : files) {
    ASSERT_EQ(::chown(w.path.c_str(), w.uid, w.gid), 0);
    ASSERT_EQ(::chmod(w.path.c_str(), w.mode), 0);
  }
  for (int save = 0; save < 2; ++save) {
    SceneInstances().At(0)->MoveTo(Vector3(float(save), 1, 1));
    SaveLevel(Level());
    ASSERT_EQ(platform_.MessageBoxes().size(), size_t(save + 1))
        << platform_.LastMessageBox()->text;
    for (const Want& w : files) {
      for (const std::string& path : {w.path, w.path + ".orig"}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, w.uid) << path;
        EXPECT_EQ(st.st_gid, w.gid) << path;
        EXPECT_EQ(st.st_mode & 07777, w.mode) << path;
      }
    }
  }
}

// A save that was killed leaves temporary files of its own naming beside
// the files it was writing; the next save removes them and says so. Files
// that only look similar are left alone.
TEST_F(LevelSaveTest, LeftoverTemporariesAreRemovedAtTheNextSave) {
  AddBoxes(1);
  WriteAndLoad();
  const std::vector<std::string> leftovers = {"lvl.grf.orig.tmp-Q1w2E3", "lvl.grf.tmp-aaaaaa",
                                              "lvl.grf.tmp-Zz0099", "lvl.scn.orig.tmp-000000",
                                              "lvl.scn.tmp-kK7kK7"};
  const std::vector<std::string> others = {"lvl.grf.tmp-short", "lvl.grf.tmp-toolong1",
                                           "lvl.pid.tmp-aaaaaa", "lvl.grf.bak"};
  for (const std::string& n : leftovers) dir_.Write(n, std::string(5000, 'x'));
  for (const std::string& n : others) dir_.Write(n, "keep");
  std::set<std::string> expected = Files();
  for (const std::string& n : leftovers) expected.erase(n);
  expected.insert({"lvl.grf.orig", "lvl.scn.orig"});

  SaveLevel(Level());

  EXPECT_EQ(Files(), expected);
  for (const std::string& n : others) EXPECT_EQ(dir_.Read(n), "keep") << n;
  for (const std::string& n : leftovers)
    EXPECT_TRUE(
        LogHas("\nRemoved a temporary file left by an earlier save: '" + dir_.File(n) + "'"))
        << n << Log();
  EXPECT_TRUE(LogHas("\nSaving SCN file: '" + ScnPath() + "'... done."));
}

// A write that the system refuses for want of room says so, naming the
// file and the system's reason, with no word of read-only files; the status
// bar is reset and nothing of the new file is left. (A file size limit
// stands in for a full disk here: both end a write with the system's error.)
TEST_F(LevelSaveTest, FailedWriteNamesTheSystemsReason) {
  AddBoxes(300);
  WriteAndLoad();
  SaveLevel(Level());  // makes the backups, which the limit would stop
  const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
  ASSERT_GT(grfBefore.size(), 16000u);
  const std::set<std::string> filesBefore = Files();
  CloseDebugLog();
  ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
  SceneInstances().At(0)->MoveTo(Vector3(8, 8, 8));

  WithFileSizeLimit(8192, [&] { return SaveLevel(Level()); });

  const std::string reason = std::strerror(EFBIG);
  ASSERT_EQ(platform_.MessageBoxes().size(), 3u);  // the notice twice, then the error
  const MessageBoxRecord& box = platform_.MessageBoxes()[2];
  const std::string head = "Could not save GRF file '" + paths_.grf + "'\n'" + paths_.grf + ".tmp-";
  EXPECT_EQ(box.text.rfind(head, 0), 0u) << box.text;
  EXPECT_NE(box.text.find(reason + "."), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("read only"), std::string::npos) << box.text;
  EXPECT_EQ(box.title, "ERROR");
  const std::string log = Log();
  EXPECT_NE(log.find("\n *** grf.Save failed ***\n'" + paths_.grf + ".tmp-"), std::string::npos)
      << log;
  EXPECT_NE(log.find(reason), std::string::npos) << log;
  EXPECT_EQ(platform_.StatusText(), "Ready");
  EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
  EXPECT_EQ(Files(), filesBefore);
}

// Where a save of the scene file writes: the end of the header and
// directory, the start of the object list or the value table (whichever
// comes first: the blocks from there on are made while the ones before are
// written) and the file's end.
struct SaveOffsets {
  uint64_t dataStart = 0, firstPending = 0, end = 0;
};
SaveOffsets OffsetsOf(const std::string& grf) {
  SaveOffsets o;
  BlockFile f;
  if (!f.Load(grf)) return o;
  o.dataStart = kBlockHeaderSize + uint64_t(f.BlockCount()) * kBlockDirEntrySize;
  o.end = fs::file_size(grf);
  o.firstPending = o.end;
  for (const auto& b : f.Blocks()) {
    const char* name = b->BlockName();
    if (name != nullptr &&
        (std::strcmp(name, ".region") == 0 || std::strcmp(name, ".valuetable") == 0))
      o.firstPending = std::min<uint64_t>(o.firstPending, b->fileOffset);
  }
  return o;
}

// A write refused for want of room at any point of the save, before, in and
// after the blocks written while the object list and the values are made:
// the error names the system's reason and the level's files are whole.
TEST_F(LevelSaveTest, WriteRefusedAnywhereLeavesTheLevelWhole) {
  AddBoxes(300);
  WriteAndLoad();
  SaveLevel(Level());  // makes the backups, which the limit would stop
  const SaveOffsets at = OffsetsOf(paths_.grf);
  ASSERT_LT(at.dataStart, at.firstPending);  // some blocks come before the pending ones
  ASSERT_LT(at.firstPending, at.end);
  const uint64_t limits[] = {at.dataStart / 2,
                             at.dataStart + 1,
                             (at.dataStart + at.firstPending) / 2,
                             at.firstPending + 1,
                             (at.firstPending + at.end) / 2,
                             at.end - 1};
  for (size_t i = 0; i < std::size(limits); ++i) {
    SCOPED_TRACE(testing::Message() << "limit " << limits[i]);
    const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
    const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
    const std::set<std::string> filesBefore = Files();
    const size_t boxesBefore = platform_.MessageBoxes().size();
    SceneInstances().At(0)->MoveTo(Vector3(8, 8, 8.0f + static_cast<float>(i)));

    const bool saved = WithFileSizeLimit(limits[i], [&] { return SaveLevel(Level()); });

    EXPECT_FALSE(saved);
    ASSERT_GT(platform_.MessageBoxes().size(), boxesBefore);
    const MessageBoxRecord& box = platform_.MessageBoxes().back();
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_NE(box.text.find(std::string(std::strerror(EFBIG)) + "."), std::string::npos)
        << box.text;
    EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
    EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
    EXPECT_EQ(Files(), filesBefore);
  }
  // Without the limit the same level saves and loads again.
  EXPECT_TRUE(SaveLevel(Level()));
  BlockFile back;
  EXPECT_TRUE(back.Load(paths_.grf)) << back.LastError();
}

// A save that cannot write the blocks before the object list marks nothing
// as saved: after a deletion the instances keep the places they have in the
// file, and the value nodes their rows, until a save that succeeds gives
// them their new ones.
TEST_F(LevelSaveTest, AWriteRefusedBeforeTheObjectListKeepsThePlacesInTheFile) {
  AddBoxes(300);
  WriteAndLoad();
  SaveLevel(Level());  // makes the backups, which the limit would stop
  const SaveOffsets at = OffsetsOf(paths_.grf);
  ASSERT_LT(at.dataStart, at.firstPending);
  KeepRecordOfDeleted(Level(), *SceneInstances().At(0));
  ASSERT_TRUE(SceneInstances().RemoveAt(0));
  std::vector<int32_t> places;
  for (size_t i = 0; i < SceneInstances().Size(); ++i)
    places.push_back(SceneInstances().At(i)->index);
  ASSERT_NE(places[0], 0);
  // The value nodes as if made since: a save gives each its row.
  auto treeRows = [&](bool forget) {
    std::vector<int32_t> rows;
    std::vector<ValueNode*> stack;
    for (const std::unique_ptr<ValueNode>& root : Level().values.roots) stack.push_back(root.get());
    while (!stack.empty()) {
      ValueNode* node = stack.back();
      stack.pop_back();
      if (forget) node->rowIndex = -1;
      rows.push_back(node->rowIndex);
      for (const std::unique_ptr<ValueNode>& child : node->children) stack.push_back(child.get());
    }
    return rows;
  };
  const std::vector<int32_t> rowsBefore = treeRows(true);
  ASSERT_GT(rowsBefore.size(), 300u);

  const bool saved =
      WithFileSizeLimit((at.dataStart + at.firstPending) / 2, [&] { return SaveLevel(Level()); });
  EXPECT_FALSE(saved);
  for (size_t i = 0; i < SceneInstances().Size(); ++i)
    EXPECT_EQ(SceneInstances().At(i)->index, places[i]) << i;
  EXPECT_EQ(treeRows(false), rowsBefore);

  ASSERT_TRUE(SaveLevel(Level()));
  for (size_t i = 0; i < SceneInstances().Size(); ++i)
    EXPECT_EQ(SceneInstances().At(i)->index, static_cast<int32_t>(i)) << i;
  EXPECT_NE(treeRows(false), rowsBefore);
}

// A save killed at any point (here by the system, when a write passes the
// file size limit) leaves the level's files as they were; the next save
// removes what the killed one left and writes the level.
TEST_F(LevelSaveTest, SaveKilledAnywhereLeavesTheLevelWhole) {
  AddBoxes(300);
  WriteAndLoad();
  SaveLevel(Level());  // makes the backups
  const SaveOffsets at = OffsetsOf(paths_.grf);
  ASSERT_LT(at.dataStart, at.firstPending);
  const uint64_t limits[] = {at.dataStart + 1, (at.dataStart + at.firstPending) / 2,
                             at.firstPending + 1, at.end - 1};
  for (uint64_t limit : limits) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    SceneInstances().At(0)->MoveTo(Vector3(8, 8, static_cast<float>(limit % 97)));
    const std::vector<uint8_t> grfBefore = ReadBytes(paths_.grf);
    const std::vector<uint8_t> scnBefore = ReadBytes(ScnPath());
    const std::set<std::string> filesBefore = Files();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit noCore = {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      std::signal(SIGXFSZ, SIG_DFL);
      CloseDebugLog();  // only the save's own files are written
      struct rlimit limited;
      ::getrlimit(RLIMIT_FSIZE, &limited);
      limited.rlim_cur = limit;
      ::setrlimit(RLIMIT_FSIZE, &limited);
      SaveLevel(Level());
      ::_exit(3);  // not reached: the write past the limit ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(paths_.grf), grfBefore);
    EXPECT_EQ(ReadBytes(ScnPath()), scnBefore);
    EXPECT_NE(Files(), filesBefore);  // the killed save's temporary file

    ASSERT_TRUE(SaveLevel(Level()));
    EXPECT_EQ(Files(), filesBefore);
    BlockFile back;
    EXPECT_TRUE(back.Load(paths_.grf)) << back.LastError();
  }
}

// A directory the user may not write: the box names the file that could not
// be created and the system's reason, and points at the read-only setting.
TEST_F(LevelSaveTest, ReadOnlyDirectoryNamesTheCause) {
  AddBoxes(1);
  WriteAndLoad();
  SaveLevel(Level());  // the backups exist; now the directory becomes read-only
  // The files are the saving user's own; only the directory refuses.
  if (::geteuid() == 0) {
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::chown(dir_.Path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
  const std::string expected = "Could not save GRF file '" + paths_.grf +
                               "'\nCannot create a temporary file beside '" + paths_.grf +
                               "': " + std::strerror(EACCES) + "." + kReadOnlyHint;
  EXPECT_TRUE(AsUnprivileged([&] {
    SaveLevel(Level());
    // The notice twice, then the error; the status no longer says "Saving".
    return platform_.MessageBoxes().size() == 3u && platform_.MessageBoxes()[2].text == expected &&
           platform_.StatusText() == "Ready";
  }));
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
}

// The record of each instance, field by field, against hand-made instances.
TEST(RegionBlock, RecordsFollowTheInstances) {
  BlockFile scene;
  const uint32_t named = scene.AddSymbol("named");
  const size_t symbols = scene.SymbolCount();
  ValueStore values;
  auto group = std::make_unique<ValueNode>();
  group->kind = kValueGroup;
  group->rowIndex = 17;
  auto single = std::make_unique<ValueNode>();  // a root that was not written
  single->rowIndex = -1;
  ValueNode* groupRoot = group.get();
  ValueNode* singleRoot = single.get();
  values.roots.push_back(std::move(group));
  values.roots.push_back(std::move(single));
  ValueNode stray;  // not a root of the store
  stray.kind = kValueGroup;
  stray.rowIndex = 3;

  Mesh mesh;
  mesh.modelHandle = 0x80000005;
  InstanceList list;
  struct Case {
    const char* name;
    ValueNode* values;
    uint32_t wantNameId;
    uint32_t wantIndex;
    uint32_t wantHas;
  } cases[] = {
      {"named", groupRoot, named, 17, 1},
      {"unknown", nullptr, kNoSymbol, 0, 0},
      {"named", singleRoot, named, 0, 0},
      {"named", &stray, named, 0, 0},
  };
  for (const Case& c : cases) {
    Instance* inst = list.NewInstance();
    inst->name = c.name;
    inst->values = c.values;
    inst->mesh = &mesh;
    inst->index = 99;
    inst->position = Vector3(1, 2, 3);
    inst->SetRotationEuler(Vector3(0.25f, -0.5f, 1.0f));
    inst->scale = 2.5f;
  }
  Instance* noMesh = list.NewInstance();
  noMesh->name = "named";

  const std::vector<uint8_t> bytes = BuildRegionBlock(scene, list, values, 0x80000009);

  const size_t n = std::size(cases) + 1;
  ASSERT_EQ(bytes.size(), 44 * n + 8);
  EXPECT_EQ(GetU32(bytes.data()), n);
  EXPECT_EQ(GetU32(bytes.data() + 4 + 44 * n), 0x80000009u);
  EXPECT_EQ(scene.SymbolCount(), symbols);  // no name was added
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ObjectRecord r;
    ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(), 4 + 44 * i, r));
    EXPECT_EQ(r.modelHandle, 0x80000005u) << i;
    EXPECT_EQ(r.nameId, c.wantNameId) << i;
    EXPECT_EQ(r.valueIndex, c.wantIndex) << i;
    EXPECT_EQ(r.hasValues, c.wantHas) << i;
    EXPECT_EQ(r.position.y, 2.0f);
    const Vector3 e = list.At(i)->GetEuler();
    EXPECT_EQ(r.rotation.x, e.x);
    EXPECT_EQ(r.rotation.y, e.y);
    EXPECT_EQ(r.rotation.z, e.z);
    EXPECT_NEAR(r.rotation.z, 1.0f, 1e-5);
    EXPECT_EQ(r.scale, 2.5f);
    EXPECT_EQ(list.At(i)->index, static_cast<int32_t>(i));
  }
  ObjectRecord last;
  ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(), 4 + 44 * (n - 1), last));
  EXPECT_EQ(last.modelHandle, kNoHandle);
}

// An instance read from a record is written with the id of the first symbol
// that holds its name now, whatever id its record had: renamed, named by an
// id the container no longer has, or named by the second of two symbols
// that share a text.
TEST(RegionBlock, NameIdIsTheFirstSymbolOfTheCurrentName) {
  BlockFile scene;
  const uint32_t kept = scene.AddSymbol("kept");
  const uint32_t before = scene.AddSymbol("before");
  const uint32_t after = scene.AddSymbol("after");
  const uint32_t twinA = scene.AddSymbol("twin-a");
  const uint32_t twinB = scene.AddSymbol("twin-b");
  Mesh mesh;
  struct Case {
    const char* name;   // the instance's name at the save
    uint32_t recordId;  // the name id its record had
    bool twins;         // "twin-a" and "twin-b" both read "twin"
    uint32_t wantNameId;
  } cases[] = {
      {"kept", kept, false, kept},
      {"after", before, false, after},    // renamed since the load
      {"kept", 0x12345670, false, kept},  // the record's id names no symbol
      {"unknown", kept, false, kNoSymbol},
      {"twin", twinB, true, twinA},  // "twin-a" comes first in the list
      {"twin", twinA, true, twinA},
  };
  for (const Case& c : cases) {
    for (const auto& sym : scene.Symbols()) {
      if (sym->id == twinA) sym->text = c.twins ? "twin" : "twin-a";
      if (sym->id == twinB) sym->text = c.twins ? "twin" : "twin-b";
    }
    scene.InvalidateIndex();
    InstanceList list;
    Instance* inst = list.NewInstance();
    inst->name = c.name;
    inst->mesh = &mesh;
    inst->fromRecord = true;
    inst->loaded.nameId = c.recordId;
    const std::vector<uint8_t> bytes = BuildRegionBlock(scene, list, ValueStore(), 0);
    ObjectRecord r;
    ASSERT_TRUE(ReadObjectRecord(bytes.data(), bytes.size(), 4, r)) << c.name;
    EXPECT_EQ(r.nameId, c.wantNameId) << c.name << " read as " << c.recordId;
  }
}

// What a load made of the level, for comparing one load with another.
struct LoadedObject {
  std::string name;
  uint32_t model = 0;
  Vector3 position;
  Quaternion rotation;
  float scale = 0;
  int32_t drawClass = 0;
  ValueSpec values;
};

std::vector<LoadedObject> Snapshot() {
  std::vector<LoadedObject> out;
  for (const auto& inst : SceneInstances().Items()) {
    LoadedObject o;
    o.name = inst->name;
    o.model = inst->mesh != nullptr ? inst->mesh->modelHandle : 0;
    o.position = inst->position;
    o.rotation = inst->rotation;
    o.scale = inst->scale;
    o.drawClass = inst->drawClass;
    if (inst->values != nullptr) o.values = SpecFromNode(*inst->values);
    out.push_back(std::move(o));
  }
  return out;
}

TEST(DemoLevelSave, SaveAndReloadGivesTheSameInstances) {
  ScriptedPlatform platform;
  LoadedDemo demo;
  ASSERT_TRUE(demo.Written()) << demo.Error();
  const DemoManifest& m = demo.Manifest();
  auto load = [&demo] { return demo.Load(); };
  ASSERT_TRUE(load());
  ASSERT_EQ(SceneInstances().Size(), m.loadAll.instances);
  const std::vector<LoadedObject> before = Snapshot();
  const std::vector<ValueSpec> valuesBefore = SpecsFromStore(Level().values);

  SaveLevel(Level());
  ASSERT_EQ(platform.MessageBoxes().size(), 1u) << platform.LastMessageBox()->text;

  ASSERT_TRUE(load());
  const std::vector<LoadedObject> after = Snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const LoadedObject& a = before[i];
    const LoadedObject& b = after[i];
    EXPECT_EQ(b.name, a.name) << i;
    EXPECT_EQ(b.model, a.model) << i;
    EXPECT_EQ(b.position.x, a.position.x) << i;
    EXPECT_EQ(b.position.y, a.position.y) << i;
    EXPECT_EQ(b.position.z, a.position.z) << i;
    // The rotation travels as Euler angles: the same turn, within rounding
    // (q and -q are the same turn).
    const float dot = a.rotation.x * b.rotation.x + a.rotation.y * b.rotation.y +
                      a.rotation.z * b.rotation.z + a.rotation.w * b.rotation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << i;
    EXPECT_EQ(b.scale, a.scale) << i;
    EXPECT_EQ(b.drawClass, a.drawClass) << i;
    EXPECT_EQ(b.values, a.values) << i << " " << a.name;
  }
  EXPECT_EQ(SpecsFromStore(Level().values), valuesBefore);
  // The saved scene lost exactly its state blocks.
  BlockFile scn;
  ASSERT_TRUE(scn.Load(m.scnPath));
  for (const std::string& n : m.scnBlocksKept) EXPECT_NE(scn.FindBlock(n.c_str()), nullptr) << n;
  for (const std::string& n : m.scnBlocksEmptied) EXPECT_EQ(scn.FindBlock(n.c_str()), nullptr) << n;
}

}  // namespace
}  // namespace qe
