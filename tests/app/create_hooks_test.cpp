// Creating and deleting wired into the shell: the menu commands reach clone,
// delete and the mesh commands, other commands still reach earlier handlers,
// the name index follows the level, and the name dialog's text.
#include "app/create_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shell.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

class CreateHooksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    TheCreateSeams() = CreateSeams();
    ClearInstanceNameIndex();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
  }

  void TearDown() override {
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    SceneInstances().Clear();
    TheCreateSeams() = CreateSeams();
    TheSelectionSeams() = SelectionSeams();
    ShellTest::TearDown();
  }

  // Two instances of one mesh; copies are plain instances.
  void TwoTrees() {
    mesh_.name = "Tree-00";
    for (const char* name : {"Tree-00", "Tree-01"}) {
      Instance* i = NewInstance();
      i->name = name;
      i->mesh = &mesh_;
    }
    TheCreateSeams().makeCopy = [](const Instance& source, const std::string& name) {
      Instance* c = NewInstance();
      c->name = name;
      c->mesh = source.mesh;
      c->position = source.position;
      return c;
    };
  }

  Mesh mesh_;
};

TEST_F(CreateHooksTest, MenuCommandsCloneAndDeleteAndOthersReachTheirOwnRows) {
  int earlier = 0;
  // Another part's row, added before the create hooks add theirs.
  gShell.hooks.commands.Add(Command(cmd::Undo, [&] { earlier = cmd::Undo; }));
  InstallCreateHooks();
  TwoTrees();
  gShell.document->FinishLoad();
  ASSERT_TRUE(HasInstanceNameIndex());
  Instance* second = FindInstanceByName("Tree-01");
  ASSERT_NE(second, nullptr);
  TheSelection().SelectOnly(second);

  EXPECT_TRUE(RunCommand(cmd::Clone));
  EXPECT_EQ(earlier, 0);
  EXPECT_NE(FindInstanceByName("Tree-02"), nullptr);
  EXPECT_EQ(SceneInstances().Size(), 3u);

  // The clone is selected; deleting it leaves the two trees.
  EXPECT_TRUE(RunCommand(cmd::Delete));
  EXPECT_EQ(FindInstanceByName("Tree-02"), nullptr);
  EXPECT_EQ(SceneInstances().Size(), 2u);
  EXPECT_EQ(TheUndoStack().Size(), 2u);

  EXPECT_TRUE(RunCommand(cmd::Undo));
  EXPECT_EQ(earlier, cmd::Undo);
  // A command nobody added a row for is not handled.
  EXPECT_FALSE(RunCommand(cmd::Redo));
  EXPECT_EQ(earlier, cmd::Undo);
}

TEST_F(CreateHooksTest, TheNameIndexFollowsTheLevelAndServesTheSelection) {
  bool earlierCleared = false;
  LevelHooks().editStateClearing = [&] { earlierCleared = true; };
  InstallCreateHooks();
  TwoTrees();
  gShell.document->FinishLoad();
  ASSERT_TRUE(HasInstanceNameIndex());
  EXPECT_NE(FindInstanceByName("Tree-00"), nullptr);
  EXPECT_EQ(FindInstanceByName("tree-00"), nullptr);  // exact names
  gShell.document->ClearEditState();
  EXPECT_TRUE(earlierCleared);
  EXPECT_FALSE(HasInstanceNameIndex());
}

TEST_F(CreateHooksTest, NameDialogProposesTheNameAndReturnsTheTypedText) {
  std::string shown;
  platform_.ScriptDialog(res::NameDialog, [&](ScriptedDialog& d) {
    shown = d.GetText(ctl::NameEdit);
    d.SetText(ctl::NameEdit, std::string(300, 'x'));
    return IdOk;
  });
  std::string name = "Tree-00";
  EXPECT_TRUE(AskInstanceName(name));
  EXPECT_EQ(shown, "Tree-00");
  EXPECT_EQ(name, std::string(255, 'x'));

  platform_.ScriptDialog(res::NameDialog, [](ScriptedDialog&) { return IdCancel; });
  std::string kept = "Rock";
  EXPECT_FALSE(AskInstanceName(kept));
  EXPECT_EQ(kept, "Rock");
}

}  // namespace
}  // namespace qe
