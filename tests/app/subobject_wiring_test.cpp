// The sub-object links as the wired editor keeps them on the demo level:
// built after the load (parts, magnets, joints), kept by value edits, the
// two Hacking menu commands with their confirmation, and emptied on close.
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/wiring.h"
#include "demo/demo_level.h"
#include "edit/create_delete.h"
#include "edit/document.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/undo.h"
#include "edit/value_editor.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// Each test begins with a demo level that was loaded through the real Load Level command with the
// editor's own hooks in place. The level, the scene, the edit state and the load options live
// outside the fixture, so they are reset both before and after each test.
class SubobjectWiringTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform_.SetHasStatusBar(true);
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after the setenv below.
    if (const char* prefix = getenv("WINEPREFIX")) oldPrefix_ = prefix;
    setenv("WINEPREFIX", Path("no-prefix").c_str(), 1);  // no game registry
    // The level hooks are emptied first, so that none left over from elsewhere can run during the
    // resets that follow.
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
    DemoOptions options;
    options.objects = 30;
    options.models = 4;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(Path("level"), options, demo_, &error)) << error;
    // This has to come after the base SetUp, which replaces gShell.hooks with an empty set, and
    // before Start and the load, which are meant to run with these hooks.
    InstallEditorHooks();
    Start();
    // The file answer and the dialog script are laid down before the command, since the command
    // asks for them while it runs.
    platform_.AnswerOpenFile(demo_.swpPath);
    platform_.ScriptDialog(108, [](ScriptedDialog& d) {
      d.ClickCheck(ctl::LoadAllInstances, true);
      return IdOk;
    });
    HandleCommand(cmd::LoadLevel);
    // The command only requests the load: the first frame shows the loading text, the second reads
    // the level, and the third is an ordinary frame with the level present. If the level is not
    // loaded after that, the assertion keeps the test body from running.
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
  }
  void TearDown() override {
    // The document lets go of the level while its models and instances still exist; the calls
    // below then destroy them. The base TearDown comes last because it deletes the directory that
    // holds the demo files.
    gShell.document->ReleaseLevel();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
    if (oldPrefix_)
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    else
      unsetenv("WINEPREFIX");
    ShellTest::TearDown();
  }

  static Instance* Named(const std::string& name) { return FindInstanceByName(name); }

  // The names come in the order the mesh holds its parts, so comparisons with a list also check
  // the order. An unknown instance or one without a mesh gives an empty list too, so emptiness
  // alone does not prove that the instance exists.
  static std::vector<std::string> PartNames(const std::string& main) {
    std::vector<std::string> names;
    Instance* m = Named(main);
    if (m == nullptr || m->mesh == nullptr) return names;
    for (const Instance* part : m->mesh->subInstances) names.push_back(part->name);
    return names;
  }

  size_t LinkCount() const {
    size_t n = 0;
    for (const auto& item : SceneInstances().Items())
      if (item->Carrier() != nullptr) ++n;
    return n;
  }

  DemoManifest demo_;
  // Empty when the variable was not set at all, so TearDown can remove it again instead of leaving
  // it set to an empty text.
  std::optional<std::string> oldPrefix_;
};

TEST_F(SubobjectWiringTest, TheLoadLinksPartsMagnetsAndJoints) {
  EXPECT_TRUE(HasInstanceNameIndex());
  EXPECT_EQ(PartNames("house"),
            (std::vector<std::string>{"$Box", "$Box-01", "house_chimney", "house_shadow"}));
  EXPECT_EQ(PartNames("gun"), (std::vector<std::string>{"gun_barrel"}));
  EXPECT_EQ(PartNames("crane"), (std::vector<std::string>{"magnet", "magnet-01"}));
  EXPECT_EQ(PartNames("bridge"), (std::vector<std::string>{"$Jbridge0", "$Jbridge1", "$Jbridge2"}));
  EXPECT_EQ(TheSubobjectLinks().Magnets().size(), 2u);
  // The read-out's parent.
  EXPECT_EQ(Named("house_chimney")->mesh->masterInstance, Named("house"));
  // The history is searched because the recalculation text is shown only during the load and has
  // been replaced by the time the test looks.
  const auto& status = platform_.StatusHistory();
  EXPECT_NE(std::find(status.begin(), status.end(), kRecalculatingSubobjectsText), status.end());
}

TEST_F(SubobjectWiringTest, AnsweringNoToAutoMoveChangesNothing) {
  TheSelection().SelectOnly(Named("$Box-01"));
  HandleCommand(cmd::Clone);
  ASSERT_TRUE(CanUndo());
  // The counts are taken after the clone, so they include whatever links the copy brought and only
  // the refused command can make a difference.
  const size_t links = LinkCount();
  const std::vector<std::string> parts = PartNames("house");
  const bool checked = platform_.IsMenuItemChecked(cmd::AutoMoveSubobjects);

  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::AutoMoveSubobjects);
  EXPECT_TRUE(CanUndo());
  EXPECT_EQ(LinkCount(), links);
  EXPECT_EQ(PartNames("house"), parts);
  EXPECT_TRUE(gShell.options.autoMoveSubobjects);
  EXPECT_EQ(platform_.IsMenuItemChecked(cmd::AutoMoveSubobjects), checked);
}

TEST_F(SubobjectWiringTest, AutoMoveOffMovesOnlyTheMainInstanceAndOnRelinks) {
  Instance* house = Named("house");
  Instance* box = Named("$Box-01");
  TheSelection().SelectOnly(house);
  HandleCommand(cmd::Clone);  // something in the history
  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::AutoMoveSubobjects);
  EXPECT_FALSE(CanUndo());
  EXPECT_FALSE(gShell.options.autoMoveSubobjects);
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::AutoMoveSubobjects));
  EXPECT_EQ(LinkCount(), 0u);

  // While the links are off the house moves by 3 and the box stays. After the relink the house
  // moves back by 3 and takes the box along, so the box ends 3 short of its starting place: links
  // follow the names, not the distance between the two.
  const Vector3 boxAt = box->position;
  house->TranslateBy(Vector3(3, 0, 0));
  EXPECT_EQ(box->position, boxAt);
  // Recalculate does nothing while the option is off.
  HandleCommand(cmd::RecalculateSubobjects);
  EXPECT_EQ(LinkCount(), 0u);

  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::AutoMoveSubobjects);
  EXPECT_TRUE(gShell.options.autoMoveSubobjects);
  EXPECT_EQ(box->Carrier(), house);
  house->TranslateBy(Vector3(-3, 0, 0));
  EXPECT_EQ(box->position, boxAt + Vector3(-3, 0, 0));
}

TEST_F(SubobjectWiringTest, RecalculateRepairsBrokenLinks) {
  Instance* house = Named("house");
  // A link is held on both sides, in the part list of the mesh and as the carrier of the part.
  // Both are cleared, so the command has to rebuild them from the values alone.
  house->mesh->subInstances.clear();
  for (const auto& item : SceneInstances().Items()) item->SetCarrier(nullptr);
  HandleCommand(cmd::RecalculateSubobjects);
  EXPECT_EQ(PartNames("house").size(), 4u);
  EXPECT_EQ(Named("$Box")->Carrier(), house);
}

TEST_F(SubobjectWiringTest, AValueEditMovesTheLink) {
  Instance* house = Named("house");
  ValueNode* entry = nullptr;
  for (auto& child : house->values->children)
    if (child->name == "Detail01") entry = child.get();
  ASSERT_NE(entry, nullptr);
  entry->text = "gun_barrel";
  // Changing the text does not touch the links by itself; this call brings them up to date. A part
  // has one carrier at a time, so the barrel leaves the gun when the house names it.
  AfterValuesChanged(*house);
  EXPECT_EQ(Named("house_chimney")->Carrier(), nullptr);
  EXPECT_EQ(Named("gun_barrel")->Carrier(), house);
  EXPECT_TRUE(PartNames("gun").empty());
  // Named by no value any more, the chimney is carried by nothing.
  EXPECT_EQ(Named("house_chimney")->Carrier(), nullptr);
}

TEST_F(SubobjectWiringTest, UndoAndRedoOfAValueEditMoveTheLinkBackAndForth) {
  Instance* house = Named("house");
  // The command is built before the text changes because Undo must bring back the earlier values,
  // and it is pushed only after the edit is complete. It is given just the house, yet undoing it
  // must also return the barrel to the gun.
  auto command =
      std::make_unique<ValueEditCommand>(TheSubobjectLinks(), Level(), TheNameIndex(), *house);
  for (auto& child : house->values->children)
    if (child->name == "DetailShadow") child->text = "gun_barrel";
  AfterValuesChanged(*house);
  PushCommand(std::move(command));
  ASSERT_EQ(Named("gun_barrel")->Carrier(), house);
  ASSERT_EQ(Named("house_shadow")->Carrier(), nullptr);

  HandleCommand(cmd::Undo);
  EXPECT_EQ(Named("house_shadow")->Carrier(), house);
  EXPECT_EQ(Named("gun_barrel")->Carrier(), Named("gun"));  // back with the gun
  HandleCommand(cmd::Redo);
  EXPECT_EQ(Named("gun_barrel")->Carrier(), house);
  EXPECT_EQ(Named("house_shadow")->Carrier(), nullptr);
}

TEST_F(SubobjectWiringTest, DeletingAPartAndUndoingKeepTheLinks) {
  Instance* house = Named("house");
  TheSelection().SelectOnly(Named("$Box-01"));
  HandleCommand(cmd::Delete);
  EXPECT_EQ(Named("$Box-01"), nullptr);
  EXPECT_EQ(PartNames("house"),
            (std::vector<std::string>{"$Box", "house_chimney", "house_shadow"}));
  HandleCommand(cmd::Undo);
  // The box is looked up by name again after the undo instead of through a pointer kept from
  // before the deletion.
  ASSERT_NE(Named("$Box-01"), nullptr);
  EXPECT_EQ(Named("$Box-01")->Carrier(), house);
  EXPECT_EQ(PartNames("house").size(), 4u);
}

TEST_F(SubobjectWiringTest, ClosingEmptiesLinksAndMagnets) {
  platform_.AnswerMessageBox(IdNo);  // no save
  HandleCommand(cmd::CloseLevel);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  // The links object can still be asked after the level is gone, so its magnet list has to be
  // emptied along with the scene and not just left behind.
  EXPECT_TRUE(TheSubobjectLinks().Magnets().empty());
  EXPECT_FALSE(HasInstanceNameIndex());
}

}  // namespace
}  // namespace qe
