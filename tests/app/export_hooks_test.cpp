/*
 * Runs the export commands through the shell's command rows, with a scripted platform answering
 * the dialogs and a scratch directory taking the files. A test queues its answers first and then
 * issues the command, because the dialogs run inside that call. The base fixture resets the global
 * shell and level state around each test, and the derived one adds a private settings file and a
 * cube to export. The path of the last export passes from one command to the next through the
 * Recent3DS setting, which decides where the next save dialog opens.
 */
#include "app/export_hooks.h"

#include <gtest/gtest.h>

#include "app/shell.h"
#include "base/settings.h"
#include "edit/selection.h"
#include "export/level_info.h"
#include "export/selection_export.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

// The working directory is the scratch directory and the level is named "sample", so the level
// info files land there as "sample" plus a suffix.
class ExportHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetLevelScene();
    gShell.hooks = ShellHooks{};
    ASSERT_TRUE(dir_.Ok());
    gShell.workingDirectory = dir_.Path();
    Level().inputs.levelName = "sample";
  }
  void TearDown() override {
    gShell.hooks = ShellHooks{};
    ResetLevelScene();
    ResetShellState();
  }
  // Goes through the exporter's own suffix list and fails at the first missing file.
  bool AllFilesWritten() const {
    for (const char* suffix : kLevelInfoSuffixes)
      if (!dir_.Exists(std::string("sample") + suffix)) return false;
    return true;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
};

TEST_F(ExportHooksTest, ExtractLevelInfoWritesTheFiveFilesOfALoadedLevel) {
  InstallExportHooks();
  // The state is set by hand: the command needs a loaded level, but no level file is read here.
  gShell.levelState = LevelState::Loaded;
  HandleCommand(cmd::ExtractLevelInfo);
  EXPECT_TRUE(AllFilesWritten());
}

TEST_F(ExportHooksTest, NothingIsWrittenWithoutALevel) {
  InstallExportHooks();
  gShell.levelState = LevelState::NoLevel;
  HandleCommand(cmd::ExtractLevelInfo);
  EXPECT_FALSE(dir_.Exists("sample_region.txt.csv"));
}

TEST_F(ExportHooksTest, OtherCommandsReachTheRowAddedBefore) {
  int seen = 0;
  // This row goes in before the export hooks, so the test would fail if installing them replaced
  // the existing rows.
  gShell.hooks.commands.Add(Command(cmd::Undo, [&seen] { seen = cmd::Undo; }));
  InstallExportHooks();
  EXPECT_TRUE(RunCommand(cmd::Undo));
  EXPECT_EQ(seen, cmd::Undo);
  EXPECT_TRUE(RunCommand(cmd::ExtractLevelInfo));
  EXPECT_EQ(seen, cmd::Undo);
}

class ExportSelectionCommandTest : public ExportHooksTest {
 protected:
  void SetUp() override {
    ExportHooksTest::SetUp();
    // With settings kept in the scratch directory, each test starts without a recent export path
    // and leaves the user's own settings alone.
    SetSettingsPath(dir_.File("quored.ini"));
    mesh_ = MakeCubeMesh(1.0f, "crate");
    instance_.name = "crate-00";
    instance_.mesh = mesh_.get();
    instance_.UpdateBounds();
    gShell.levelState = LevelState::Loaded;
    InstallExportHooks();
  }
  void TearDown() override {
    // The selection points at a member of this fixture, so it must be emptied before the fixture
    // goes away.
    TheSelection().Clear();
    ExportHooksTest::TearDown();
  }
  // Owns the mesh that the instance refers to by raw pointer. Declared first, it is destroyed
  // after the instance.
  std::unique_ptr<Mesh> mesh_;
  Instance instance_;
};

TEST_F(ExportSelectionCommandTest, WritesTheChosenFileAndRemembersWhere) {
  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  // The answer has no extension; the export adds ".3ds", and the setting stores the completed
  // path.
  platform_.AnswerSaveFile(dir_.File("out"));
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].spec.title, "Export .3DS file");
  // The proposed name is "crate", without the "-00" of the instance's name.
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialFile, "crate.3ds");
  // With neither a recent export nor a level path to go by, the dialog starts at the root.
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialDirectory, "/");
  EXPECT_TRUE(dir_.Exists("out.3ds"));
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "", 260), dir_.File("out.3ds"));

  // The next export starts in the directory of the last one.
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  // An empty answer means the dialog was cancelled. The request is still recorded, so its start
  // directory can be checked.
  platform_.AnswerSaveFile("");
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.FileDialogs().size(), 2u);
  EXPECT_EQ(platform_.FileDialogs()[1].spec.initialDirectory, dir_.Path() + "/");
}

TEST_F(ExportSelectionCommandTest, FirstExportStartsInTheLevelsDirectory) {
  // Only the path text matters, the file need not exist: "levels/isle.grf" is cut after its last
  // slash to give "levels/".
  Level().inputs.grfPath = dir_.File("levels/isle.grf");
  EXPECT_EQ(ExportStartDirectory(), dir_.File("levels/"));
  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  platform_.AnswerSaveFile("");
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialDirectory, dir_.File("levels/"));
  // Once an export went somewhere, that is where the next one starts.
  WriteSettingString("Paths", "Recent3DS", dir_.File("out/x.3ds"));
  // The level path is still set, so this also shows that a recent export takes precedence over it.
  EXPECT_EQ(ExportStartDirectory(), dir_.File("out/"));
}

TEST_F(ExportSelectionCommandTest, AFailedExportSaysSo) {
  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  // These directories are not created, so opening the output file fails.
  platform_.AnswerSaveFile(dir_.File("no/such/dir/out.3ds"));
  HandleCommand(cmd::ExportSelection);
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.LastMessageBox()->title, "QuorEd");
  EXPECT_EQ(platform_.LastMessageBox()->text,
            "Could not write '" + dir_.File("no/such/dir/out.3ds") + "'.\nNothing was exported.");

  // A complete export shows no message.
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdOk; });
  platform_.AnswerSaveFile(dir_.File("out.3ds"));
  HandleCommand(cmd::ExportSelection);
  // The count is still 1 from the failed export above.
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

TEST(ExportFailureText, ListsTheFilesThatAreMissing) {
  Write3dsReport report;
  // With the scene itself written, the text reports an incomplete export rather than one that
  // wrote nothing.
  report.sceneWritten = true;
  report.failedFiles = {"/out/bark.bmp", "/out/x.names.txt"};
  EXPECT_EQ(ExportFailureText("/out/x.3ds", report),
            "The export to '/out/x.3ds' is incomplete: 2 file(s) could not be written:\n"
            "/out/bark.bmp\n/out/x.names.txt\nSee debuglog.txt for the reasons.");
  // Ten names are listed at most, so 12 failures leave "(and 2 more)", while the heading still
  // gives the full count.
  report.failedFiles.assign(12, "/out/a.bmp");
  const std::string many = ExportFailureText("/out/x.3ds", report);
  EXPECT_NE(many.find("12 file(s)"), std::string::npos);
  EXPECT_NE(many.find("\n(and 2 more)\n"), std::string::npos);
}

TEST_F(ExportSelectionCommandTest, NothingWithoutAPrimaryOrWhenCancelled) {
  HandleCommand(cmd::ExportSelection);
  EXPECT_TRUE(platform_.ModalDialogs().empty());

  TheSelection().SelectOnly(&instance_);
  platform_.ScriptDialog(111, [](ScriptedDialog&) { return IdCancel; });
  HandleCommand(cmd::ExportSelection);
  // Cancelling the first dialog ends the command before a file is asked for, so no file answer is
  // queued.
  EXPECT_TRUE(platform_.FileDialogs().empty());
  EXPECT_FALSE(dir_.Exists("out.3ds"));
}

TEST_F(ExportSelectionCommandTest, GltfExportWritesTheChosenFile) {
  TheSelection().SelectOnly(&instance_);
  platform_.AnswerSaveFile(dir_.File("scene"));
  HandleCommand(cmd::ExportSelectionGltf);
  ASSERT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(platform_.FileDialogs()[0].spec.title, "Export glTF file");
  EXPECT_EQ(platform_.FileDialogs()[0].spec.initialFile, "crate.glb");
  // No options dialog: the .3ds export's "centre" option applies.
  EXPECT_TRUE(platform_.ModalDialogs().empty());
  ASSERT_TRUE(dir_.Exists("scene.glb"));
  // A binary glTF file begins with these four characters.
  EXPECT_EQ(dir_.Read("scene.glb").substr(0, 4), "glTF");
  // Both export formats share this one setting, so a glTF export also moves the start directory of
  // the next .3ds export.
  EXPECT_EQ(ReadSettingString("Paths", "Recent3DS", "", 260), dir_.File("scene.glb"));

  // A .gltf name keeps its form; a failed write says so in a box.
  platform_.AnswerSaveFile(dir_.File("text.gltf"));
  HandleCommand(cmd::ExportSelectionGltf);
  EXPECT_TRUE(dir_.Exists("text.gltf"));
  // The text form keeps its binary data in a .bin file beside it.
  EXPECT_TRUE(dir_.Exists("text.bin"));
  platform_.AnswerSaveFile(dir_.File("missing/x.glb"));
  HandleCommand(cmd::ExportSelectionGltf);
  ASSERT_FALSE(platform_.MessageBoxes().empty());
  EXPECT_EQ(platform_.MessageBoxes().back().title, "ERROR");
}

}  // namespace
}  // namespace qe
