// Clone and delete of instances: numbered names, the last-copy rule, the
// undo command's names and its round trips through undo and redo, and the
// name index kept up to date.
#include "edit/create_delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/demo_level.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

// Works on the current scene, selection, undo stack and seams, which are shared by the tests, so
// each test has to start from a cleared state. Meshes made here belong to the fixture and are not
// put into SceneMeshes; tests that need a mesh there adopt one themselves.
class CreateDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    // Default seams go in before makeCopy is replaced below. A function that another test
    // installed, such as a viewer direction or a name prompt, would otherwise take part in this
    // one.
    TheCreateSeams() = CreateSeams();
    // Copies as the record decoder makes them, without a scene container.
    TheCreateSeams().makeCopy = [](const Instance& source, const std::string& name) {
      // NewInstance also lists the instance in the scene, so the copy is already counted when this
      // returns.
      Instance* c = NewInstance();
      c->name = name;
      // The mesh and the value table are shared with the source through plain pointers, not
      // duplicated. The sphere radius is not carried over.
      c->mesh = source.mesh;
      c->position = source.position;
      c->rotation = source.rotation;
      c->scale = source.scale;
      c->valueIndex = source.valueIndex;
      c->values = source.values;
      return c;
    };
    ClearInstanceNameIndex();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
  }

  void TearDown() override {
    // Edit state and selection are emptied while the instances they refer to still exist. The
    // instances go before the fixture's own members are destroyed, so none is left in the scene
    // pointing at a freed mesh from meshes_.
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    SceneInstances().Clear();
    TheCreateSeams() = CreateSeams();
    TheSelectionSeams() = SelectionSeams();
  }

  // Each mesh has its own allocation, so the returned pointer stays valid when the vector grows.
  Mesh* NewMesh(const std::string& name) {
    meshes_.push_back(std::make_unique<Mesh>());
    meshes_.back()->name = name;
    return meshes_.back().get();
  }

  // Writes the name straight into the instance. Tests that want a complete name index call
  // BuildInstanceNameIndex after their last Add.
  Instance* Add(const std::string& name, Mesh* mesh, const Vector3& p = Vector3()) {
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = mesh;
    i->position = p;
    return i;
  }

  // The primary is assigned after the inserts, so the caller's choice stands whatever Insert does
  // with it. Callers pass one of the members.
  void Select(const std::vector<Instance*>& members, Instance* primary) {
    Selection& s = TheSelection();
    s.Clear();
    for (Instance* i : members) s.Insert(i);
    s.primary = primary;
  }

  // Sorted, so that comparisons do not depend on the order in which the scene lists its instances.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (const auto& item : SceneInstances().Items()) names.push_back(item->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> SelectedNames() const {
    std::vector<std::string> names;
    for (Instance* i : TheSelection().List()) names.push_back(i->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  ScriptedPlatform platform_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
};

TEST_F(CreateDeleteTest, GeneratedNamesFollowTheHighestNumberOfTheFamily) {
  struct Case {
    std::vector<std::string> existing;
    std::string source;
    std::string expected;
  };
  // The family is what stands before the last dash, and the new number is one above the highest in
  // use, padded to two digits: a-b-07 and a-b-120 give a-b-121. A suffix that is not a number is
  // ignored, so Lamp-x7 does not count. Lampost-09 belongs to another family, which leaves 00 as
  // the highest for Lamp and gives Lamp-01.
  const std::vector<Case> cases = {
      {{"Tree-00", "Tree-05"}, "Tree-00", "Tree-06"},
      {{"Rock"}, "Rock", "Rock-01"},
      {{"Bridge-A"}, "Bridge-A", "Bridge-01"},
      {{"Bridge-A", "Bridge-03"}, "Bridge-A", "Bridge-04"},
      {{"Lamp-00", "Lamp-x7", "Lampost-09"}, "Lamp-00", "Lamp-01"},
      {{"a-b-07", "a-b-120"}, "a-b-07", "a-b-121"},
      {{"Wall-00"}, "Wall-00", "Wall-01"},
  };
  for (const Case& c : cases) {
    // Numbers are taken from the names in the scene, so the names of the previous case must be
    // gone.
    SceneInstances().Clear();
    Mesh* mesh = NewMesh("m");
    for (const std::string& name : c.existing) Add(name, mesh);
    EXPECT_EQ(GeneratedCopyName(c.source), c.expected) << c.source;
  }
}

TEST_F(CreateDeleteTest, CloningTwoAtOnceNumbersThemInTurnAndUndoRedoRoundTrips) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree, Vector3(1, 2, 3));
  Instance* b = Add("Tree-01", tree, Vector3(5, 0, 0));
  // Only a gets a radius. If the offset came from a instead of the primary b, it would be -1 on x
  // and the clone of b would stand at 4 instead of 5.
  a->sphereRadius = 10.0f;
  TheCreateSeams().viewerRightPlusForward = [] { return Vector3(1, 1, 1); };
  // Built before the cloning, so the lookups below show that the clone adds its new names to an
  // existing index and the undo takes them out again.
  BuildInstanceNameIndex();
  Select({a, b}, b);

  CloneSelection();

  // The highest number at the start is 01. The first clone takes 02, and the second must already
  // see that one to arrive at 03.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01", "Tree-02", "Tree-03"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-02", "Tree-03"}));
  ASSERT_NE(TheSelection().primary, nullptr);
  Instance* primaryClone = TheSelection().primary;
  // b was the primary and the offset comes from it (radius 0: no move).
  EXPECT_FLOAT_EQ(primaryClone->position.x, 5.0f);
  Instance* found = FindInstanceByName(primaryClone->name);
  EXPECT_EQ(found, primaryClone);
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  // rfind with position 0 can only match at the very start, so this checks the prefix and leaves
  // the rest of the name open.
  EXPECT_EQ(TheUndoStack().UndoCommand()->commandName().rfind("Copy of ", 0), 0u);
  EXPECT_TRUE(LevelModified());

  Undo();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01"}));
  // Undo also puts the selection back on the sources, not just the scene.
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-00", "Tree-01"}));
  EXPECT_EQ(FindInstanceByName("Tree-02"), nullptr);

  Redo();
  // Redo has to give the clones the names they had before, 02 and 03, instead of fresh ones,
  // because a later undo finds them by name.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01", "Tree-02", "Tree-03"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-02", "Tree-03"}));
}

TEST_F(CreateDeleteTest, CloneOffsetIsAlongRightPlusForwardOnTheGround) {
  Mesh* mesh = NewMesh("Rock");
  Instance* rock = Add("Rock", mesh, Vector3(0, 0, 0));
  rock->sphereRadius = 20.0f;
  // Each component is different, so a swapped axis would show. With a radius of 20 the vector is
  // scaled by -2, a tenth of the radius turned backwards: x is 1 * -2 = -2 and y is 0.5 * -2 = -1.
  // The 3 on z is dropped, which keeps the clone at its source's height.
  TheCreateSeams().viewerRightPlusForward = [] { return Vector3(1, 0.5f, 3); };
  const Vector3 offset = CloneOffset(*rock);
  EXPECT_FLOAT_EQ(offset.x, -2.0f);
  EXPECT_FLOAT_EQ(offset.y, -1.0f);
  EXPECT_FLOAT_EQ(offset.z, 0.0f);

  Select({rock}, rock);
  CloneSelection();
  Instance* copy = FindInstanceByName("Rock-01");
  ASSERT_NE(copy, nullptr);
  // The source stands at the origin, so the position of the copy is the offset itself.
  EXPECT_FLOAT_EQ(copy->position.x, -2.0f);
  EXPECT_FLOAT_EQ(copy->position.y, -1.0f);
}

TEST_F(CreateDeleteTest, CloningNothingDoesNothing) {
  // The rock is in the scene but not selected, so an empty selection must not fall back on what is
  // listed.
  Add("Rock", NewMesh("Rock"));
  CloneSelection();
  EXPECT_EQ(SceneInstances().Size(), 1u);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

TEST_F(CreateDeleteTest, LastCopiesAreRefusedWithOneMessageAndTheRestIsRecorded) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* main = Add("Tree-00", tree, Vector3(0, 0, 0));
  // Only the exact ending -00 marks a last copy. Three zeros make an ordinary numbered instance,
  // which can be deleted.
  Instance* t1 = Add("Tree-000", tree, Vector3(1, 0, 0));
  Instance* t2 = Add("Tree-07", tree, Vector3(0, 4, 0));
  Mesh* rock = NewMesh("Rock");
  Instance* plain = Add("Rock", rock);
  BuildInstanceNameIndex();
  Select({main, t1, t2, plain}, t2);

  // Tree-000 and Tree-07 go. Tree-00 and the unnumbered Rock are refused, and the two refusals
  // share a single message box.
  EXPECT_EQ(DeleteSelection(), 2);

  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kLastCopyNotDeletedText);
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "QuorEd");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Rock", "Tree-00"}));
  EXPECT_EQ(FindInstanceByName("Tree-07"), nullptr);
  // The refused ones stay selected.
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Rock", "Tree-00"}));
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  // The stack hands out the base command, so the cast is needed to reach the recorded names; it
  // yields null if another kind of command was recorded.
  auto* command = dynamic_cast<CopyDeleteCommand*>(TheUndoStack().UndoCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->isDelete);
  EXPECT_EQ(command->Size(), 2u);
  // One entry for each deleted instance. Both name Tree-00, the main instance of their mesh,
  // because that is what an undo copies to bring them back.
  EXPECT_EQ(command->sourceNames, (std::vector<std::string>{"Tree-00", "Tree-00"}));
  EXPECT_EQ(command->commandName().rfind("Delete of ", 0), 0u);
}

TEST_F(CreateDeleteTest, UndoingADeletionBringsTheInstancesBackSelected) {
  Mesh* tree = NewMesh("Tree-00");
  Add("Tree-00", tree, Vector3(10, 10, 0));
  // Stands away from Tree-00 and is turned, so an undo that left the copy at the place of its
  // source would fail the checks below.
  Instance* t = Add("Tree-03", tree, Vector3(12, 7, 1));
  t->SetRotationFromEuler(Vector3(0, 0, 1.0f));
  // Read back from the instance, so that the comparison after the undo is with the angles the
  // rotation really yields and not with the input.
  const Vector3 euler = t->GetEuler();
  BuildInstanceNameIndex();
  Select({t}, t);

  ASSERT_EQ(DeleteSelection(), 1);
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_EQ(SceneInstances().Size(), 1u);

  Undo();
  Instance* back = FindInstanceByName("Tree-03");
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->position.x, 12.0f, 1e-4f);
  EXPECT_NEAR(back->position.y, 7.0f, 1e-4f);
  EXPECT_NEAR(back->position.z, 1.0f, 1e-4f);
  EXPECT_NEAR(back->GetEuler().z, euler.z, 1e-4f);
  EXPECT_EQ(TheSelection().primary, back);
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-03"}));

  Redo();
  EXPECT_EQ(FindInstanceByName("Tree-03"), nullptr);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00"}));
}

TEST_F(CreateDeleteTest, NothingDeletableRecordsNoCommand) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* main = Add("Tree-00", tree);
  Instance* plain = Add("Bush", NewMesh("Bush"));
  Select({main, plain}, main);
  // One instance ends in -00 and the other has no number, so both are refused. The message still
  // appears, but an empty command must not reach the undo stack, where it would be a step that
  // does nothing.
  EXPECT_EQ(DeleteSelection(), 0);
  EXPECT_EQ(SceneInstances().Size(), 2u);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

// Numbered instances that no other instance can bring back: a copy whose
// mesh has no main instance, and a main instance with a numbered name. The
// deletion keeps what the undo needs of the instance itself.
TEST_F(CreateDeleteTest, InstancesWithoutAnotherToComeBackFromAreDeletedAndRestored) {
  struct Case {
    std::string name;
    std::string meshName;
  };
  // In the first case no instance is named Bush, so the copy has no main instance to return from.
  // In the second the instance is itself the main one, as its name equals that of its mesh, and it
  // may still be deleted because of its number.
  const Case cases[] = {{"Bush-04", "Bush"}, {"path-01", "path-01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the command of the previous case, whose mesh and value table have been freed at the
    // end of the loop body.
    ResetEditState();
    Level().values.roots.push_back(std::make_unique<ValueNode>());
    // The level owns the table and the instance only points at it, so the undo must restore this
    // same pointer and not a duplicate.
    ValueNode* table = Level().values.roots.back().get();
    // Adopted by SceneMeshes and not made with NewMesh, because here the undo needs the model to
    // be present in the scene's meshes.
    Mesh* mesh = SceneMeshes().Adopt(std::make_unique<Mesh>());
    mesh->name = c.meshName;
    mesh->modelHandle = 0x80000010u;
    Instance* a = Add(c.name, mesh, Vector3(5, -3, 2));
    a->SetRotationFromEuler(Vector3(0.2f, -0.1f, 1.3f));
    // Scale, value index and table all get values a new instance would not have by chance, so a
    // field that the undo forgets is noticed.
    a->scale = 1.75f;
    a->valueIndex = 7;
    a->values = table;
    const Vector3 euler = a->GetEuler();
    BuildInstanceNameIndex();
    Select({a}, a);

    ASSERT_EQ(DeleteSelection(), 1);
    EXPECT_TRUE(platform_.MessageBoxes().empty());
    EXPECT_EQ(FindInstanceByName(c.name), nullptr);
    auto* command = dynamic_cast<CopyDeleteCommand*>(TheUndoStack().UndoCommand());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->createdNames, (std::vector<std::string>{c.name}));
    // The source is the instance's own name, which shows that there is no other instance to copy
    // from.
    EXPECT_EQ(command->sourceNames, (std::vector<std::string>{c.name}));

    // Twice, so that a redo leaves what the next undo needs.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Undo();
      Instance* back = FindInstanceByName(c.name);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->mesh, mesh);
      EXPECT_NEAR(back->position.x, 5.0f, 1e-4f);
      EXPECT_NEAR(back->position.y, -3.0f, 1e-4f);
      EXPECT_NEAR(back->position.z, 2.0f, 1e-4f);
      const Vector3 turned = back->GetEuler();
      EXPECT_NEAR(turned.x, euler.x, 1e-4f);
      EXPECT_NEAR(turned.y, euler.y, 1e-4f);
      EXPECT_NEAR(turned.z, euler.z, 1e-4f);
      EXPECT_FLOAT_EQ(back->scale, 1.75f);
      EXPECT_EQ(back->valueIndex, 7);
      EXPECT_EQ(back->values, table);
      EXPECT_EQ(TheSelection().primary, back);
      Redo();
      EXPECT_EQ(FindInstanceByName(c.name), nullptr);
    }
    EXPECT_EQ(SceneInstances().Size(), 0u);
    // The last redo has removed the instance, so no instance points at the mesh or the table when
    // they are freed.
    SceneMeshes().Clear();
    Level().values.roots.clear();
  }
}

TEST_F(CreateDeleteTest, AnUndoWhoseModelHasGoneRestoresNothing) {
  Mesh* mesh = SceneMeshes().Adopt(std::make_unique<Mesh>());
  mesh->name = "Bush";
  Instance* a = Add("Bush-04", mesh);
  Instance* b = Add("Bush-05", mesh);
  Select({a, b}, a);
  ASSERT_EQ(DeleteSelection(), 2);
  // Delete meshes took the model meanwhile.
  ASSERT_TRUE(SceneMeshes().Remove(mesh));
  Undo();
  EXPECT_EQ(SceneInstances().Size(), 0u);
  EXPECT_TRUE(TheSelection().Empty());
}

TEST_F(CreateDeleteTest, TheConsoleStopsDescribingDeletedInstances) {
  Mesh* tree = NewMesh("Tree-00");
  Add("Tree-00", tree);
  Instance* t = Add("Tree-02", tree);
  BuildInstanceNameIndex();
  Select({t}, t);
  // Puts a description of the instance into the console by hand, so that there is text for the
  // deletion to replace.
  ConsolePrint("Tree-02 instance of Tree-00");
  ASSERT_EQ(DeleteSelection(), 1);
  ScriptedDialog* console = platform_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->GetText(kConsoleEditId).find("Tree-02"), std::string::npos);
  EXPECT_NE(console->GetText(kConsoleEditId).find(kNoSelectionText), std::string::npos);
  // The console dialog was created on this test's platform, so it is closed while that platform
  // still exists.
  ConsoleDestroy();
}

TEST_F(CreateDeleteTest, DeleteInstanceClearsEveryReference) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* main = Add("Tree-00", tree);
  Instance* t = Add("Tree-01", tree);
  BuildInstanceNameIndex();
  Select({main, t}, t);
  // The deleted instance is the primary, so the role has to pass to the member that remains
  // instead of being left on a freed instance.
  EXPECT_TRUE(DeleteInstance(t));
  EXPECT_EQ(TheSelection().primary, main);
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(FindInstanceByName("Tree-01"), nullptr);
  EXPECT_EQ(SceneInstances().Size(), 1u);
  // Not listed in the scene, so it is refused. It lives on the stack, and deleting it would be an
  // error.
  Instance stranger;
  EXPECT_FALSE(DeleteInstance(&stranger));
  EXPECT_FALSE(DeleteInstance(nullptr));
}

TEST_F(CreateDeleteTest, CopyMeshWantsASingleObject) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree);
  Instance* b = Add("Tree-01", tree);
  // Both instances share one mesh, yet the count of selected objects decides, not the count of
  // meshes.
  Select({a, b}, a);
  CopyMeshOfSelection();
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kSelectSingleObjectNoDotText);
  EXPECT_EQ(SceneInstances().Size(), 2u);
}

TEST_F(CreateDeleteTest, CopyMeshAsksAgainForATakenNameAndStopsOnCancel) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree);
  // The instance and its mesh have different names, so each of the two messages can be provoked
  // separately.
  Add("Other", NewMesh("OtherMesh"));
  Select({a}, a);
  // Static, so that the lambda below can use them without a capture. They outlive the test and are
  // therefore set afresh before use.
  static std::vector<std::string> proposed;
  static std::vector<std::string> typed;
  proposed.clear();
  typed = {"Other", "OtherMesh"};
  TheCreateSeams().askName = [](std::string& name) {
    proposed.push_back(name);
    // With no typed names left the prompt answers as if cancelled, which is what ends the loop of
    // questions.
    if (typed.empty()) return false;
    name = typed.front();
    typed.erase(typed.begin());
    return true;
  };
  CopyMeshOfSelection();
  // Each refused name is offered again in the next prompt. Tree-00 is offered first and Other
  // typed, which an instance already has; then Other is offered and OtherMesh typed, which a mesh
  // already has; OtherMesh is offered last and the prompt is cancelled.
  EXPECT_EQ(proposed, (std::vector<std::string>{"Tree-00", "Other", "OtherMesh"}));
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kInstanceNameExistsText);
  EXPECT_EQ(platform_.MessageBoxes()[1].text, kMeshNameExistsText);
  EXPECT_EQ(SceneInstances().Size(), 2u);
}

TEST_F(CreateDeleteTest, DeleteMeshesNeedsAYes) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree);
  Select({a}, a);
  // Queued in advance, because the question is asked and answered inside the call that follows.
  platform_.AnswerMessageBox(IdNo);
  DeleteMeshesOfSelection();
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].title, kDeleteMeshesCaption);
  EXPECT_EQ(SceneInstances().Size(), 1u);
}

}  // namespace
}  // namespace qe

// --- on a loaded level: the record decoder's copies and the mesh blocks ---

namespace qe {
namespace {

class CreateDeleteLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    // Remembered so that TearDown can return to it before the scratch directory goes away with the
    // fixture.
    cwd_ = std::filesystem::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    TheCreateSeams() = CreateSeams();
    ClearInstanceNameIndex();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
    DemoOptions options;
    options.objects = 40;
    options.models = 4;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(dir_.Path(), options, manifest_, &error)) << error;
    LevelInputs& in = Level().inputs;
    in.levelName = manifest_.name;
    in.grfPath = manifest_.grfPath;
    in.pidPath = manifest_.pidPath;
    in.swpPath = manifest_.swpPath;
    in.dataDirectory = dir_.Path();
    InitModels(Level());
    // InitModels is called without looking at a result, so success is asked for separately.
    // Nothing below would mean anything on a half-loaded level.
    ASSERT_TRUE(LastLoadSucceeded());
    BuildInstanceNameIndex();
  }

  void TearDown() override {
    // History, selection and name index are emptied first, as they refer to instances that
    // KillModels releases.
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    KillModels(Level());
    ResetLevelScene();
    TheCreateSeams() = CreateSeams();
    std::filesystem::current_path(cwd_);
  }

  // A main instance (named like its mesh) with values, when the level has one.
  Instance* SomeMainInstance() const {
    // Gives the first one in scene order, or null if there is none; callers assert on that.
    for (const auto& item : SceneInstances().Items()) {
      if (item->IsMainInstance()) return item.get();
    }
    return nullptr;
  }

  ScriptedPlatform platform_;
  ScratchDir dir_;
  DemoManifest manifest_;
  std::filesystem::path cwd_;
};

TEST_F(CreateDeleteLevelTest, ClonesOfALoadedInstanceDeleteAndComeBack) {
  Instance* main = SomeMainInstance();
  ASSERT_NE(main, nullptr);
  const std::string mainName = main->name;
  const size_t before = SceneInstances().Size();
  TheSelection().SelectOnly(main);
  CloneSelection();
  ASSERT_EQ(SceneInstances().Size(), before + 1);
  Instance* copy = TheSelection().primary;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->name, mainName);
  EXPECT_EQ(copy->mesh, main->mesh);
  EXPECT_EQ(copy->values, main->values);
  // Kept as a string, because the instance is destroyed by the deletion and only its name can find
  // the one the undo makes.
  const std::string copyName = copy->name;

  TheSelection().SelectOnly(copy);
  ASSERT_EQ(DeleteSelection(), 1);
  EXPECT_EQ(SceneInstances().Size(), before);
  Undo();
  ASSERT_NE(FindInstanceByName(copyName), nullptr);
  EXPECT_EQ(SceneInstances().Size(), before + 1);
}

// The demo names its objects as the game does: the copies of a model are
// numbered from the instance that carries the model's name. Deleting the
// whole level deletes every numbered object (the rest are last copies),
// and one undo brings each back where it was.
TEST_F(CreateDeleteLevelTest, EveryNumberedObjectIsDeletedAndComesBack) {
  // What each deleted object must look like afterwards. The mesh is kept by name, while the value
  // table is compared by address, since it belongs to the level and outlives the instances.
  struct Was {
    std::string mesh;
    Vector3 position;
    float scale;
    const ValueNode* values;
  };
  std::map<std::string, Was> numbered;
  size_t copiesOfAMain = 0;
  for (const auto& item : SceneInstances().Items()) {
    const size_t dash = item->name.rfind('-');
    // Mirrors the last-copy rule: a name without a dash or ending in exactly -00 is not expected
    // to be deleted, so it is left out of the map.
    if (dash == std::string::npos || item->name.substr(dash) == "-00") continue;
    // A copy comes back as a copy of its main instance (with that one's
    // scale and values); one without a main instance as it was.
    const Instance* main = FindInstanceByName(item->mesh->name);
    const Instance* from = main != nullptr ? main : item.get();
    numbered[item->name] = {item->mesh->name, item->position, from->scale, from->values};
    // True when the part before the last dash is exactly the mesh name, as with Tree-04 on a mesh
    // called Tree. Such a copy must have a main instance.
    if (item->name.compare(0, dash, item->mesh->name) == 0) {
      EXPECT_NE(main, nullptr) << item->name;
      ++copiesOfAMain;
    }
  }
  // Without at least one such copy the test would pass without having tried a return from a main
  // instance.
  ASSERT_GT(copiesOfAMain, 0u);
  const size_t before = SceneInstances().Size();
  for (const auto& item : SceneInstances().Items()) TheSelection().Insert(item.get());

  EXPECT_EQ(DeleteSelection(), static_cast<int>(numbered.size()));
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);  // the last copies stay
  EXPECT_EQ(SceneInstances().Size(), before - numbered.size());

  Undo();
  EXPECT_EQ(SceneInstances().Size(), before);
  // The undo selects just the instances it restored. The last copies, which stayed selected after
  // the deletion, are not among them.
  EXPECT_EQ(TheSelection().Count(), numbered.size());
  for (const auto& [name, was] : numbered) {
    const Instance* back = FindInstanceByName(name);
    ASSERT_NE(back, nullptr) << name;
    ASSERT_NE(back->mesh, nullptr);
    EXPECT_EQ(back->mesh->name, was.mesh) << name;
    EXPECT_NEAR(Distance(back->position, was.position), 0.0f, 1e-3f) << name;
    EXPECT_FLOAT_EQ(back->scale, was.scale) << name;
    EXPECT_EQ(back->values, was.values) << name;
  }
}

TEST_F(CreateDeleteLevelTest, DeletingAMeshTakesEveryInstanceOfIt) {
  Instance* main = SomeMainInstance();
  ASSERT_NE(main, nullptr);
  Mesh* mesh = main->mesh;
  // Copied before the deletion, since the mesh cannot be read afterwards and its address proves
  // nothing.
  const std::string meshName = mesh->name;
  TheSelection().SelectOnly(main);
  // Makes certain that the mesh has at least two users, whatever the demo level contains.
  CloneSelection();
  size_t users = 0;
  for (const auto& item : SceneInstances().Items()) users += item->mesh == mesh ? 1 : 0;
  ASSERT_GE(users, 2u);
  const size_t before = SceneInstances().Size();

  platform_.AnswerMessageBox(IdYes);
  DeleteMeshesOfSelection();

  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_EQ(SceneInstances().Size(), before - users);
  for (const auto& item : SceneInstances().Items()) {
    ASSERT_NE(item->mesh, nullptr);
    EXPECT_NE(item->mesh->name, meshName);
  }
  // The clone's undo names instances that are gone: it does nothing.
  Undo();
  EXPECT_EQ(SceneInstances().Size(), before - users);
}

TEST_F(CreateDeleteLevelTest, CopyMeshMakesANewModelWithItsMainInstanceSelected) {
  Instance* main = SomeMainInstance();
  ASSERT_NE(main, nullptr);
  const size_t before = SceneInstances().Size();
  TheSelection().SelectOnly(main);
  TheCreateSeams().askName = [](std::string& name) {
    name = "CopiedModel";
    return true;
  };
  CopyMeshOfSelection();
  ASSERT_EQ(SceneInstances().Size(), before + 1);
  Instance* copy = FindInstanceByName("CopiedModel");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->mesh, nullptr);
  // The copy has a mesh of its own, so later changes to one model cannot show on the other.
  EXPECT_NE(copy->mesh, main->mesh);
  EXPECT_EQ(copy->mesh->name, "CopiedModel");
  EXPECT_TRUE(copy->IsMainInstance());
  EXPECT_EQ(TheSelection().primary, copy);
  EXPECT_EQ(TheSelection().Count(), 1u);
  // Copying a mesh is not recorded, so there is no step to undo.
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

}  // namespace
}  // namespace qe
