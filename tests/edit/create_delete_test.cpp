// Clone and delete of instances: numbered names, the last-copy rule, the
// undo command's names and its round trips through undo and redo, and the
// name index kept up to date.
#include "edit/create_delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/log.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/demo_level.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

class CreateDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneInstances().Clear();
    TheSelection().Clear();
    SelectionHooks() = SelectionSeams();
    CreateHooks() = CreateSeams();
    // Copies as the record decoder makes them, without a scene container.
    CreateHooks().makeCopy = [](const Instance& source, const std::string& name) {
      Instance* c = NewInstance();
      c->name = name;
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
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    SceneInstances().Clear();
    CreateHooks() = CreateSeams();
    SelectionHooks() = SelectionSeams();
  }

  Mesh* NewMesh(const std::string& name) {
    meshes_.push_back(std::make_unique<Mesh>());
    meshes_.back()->name = name;
    return meshes_.back().get();
  }

  Instance* Add(const std::string& name, Mesh* mesh, const Vector3& p = Vector3()) {
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = mesh;
    i->position = p;
    return i;
  }

  void Select(const std::vector<Instance*>& members, Instance* primary) {
    Selection& s = TheSelection();
    s.Clear();
    for (Instance* i : members) s.Insert(i);
    s.primary = primary;
  }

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
  a->sphereRadius = 10.0f;
  CreateHooks().viewerRightPlusForward = [] { return Vector3(1, 1, 1); };
  BuildInstanceNameIndex();
  Select({a, b}, b);

  CloneSelection();

  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01", "Tree-02", "Tree-03"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-02", "Tree-03"}));
  ASSERT_NE(TheSelection().primary, nullptr);
  Instance* primaryClone = TheSelection().primary;
  // b was the primary and the offset comes from it (radius 0: no move).
  EXPECT_FLOAT_EQ(primaryClone->position.x, 5.0f);
  Instance* found = FindInstanceByName(primaryClone->name);
  EXPECT_EQ(found, primaryClone);
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(TheUndoStack().UndoCommand()->commandName().rfind("Copy of ", 0), 0u);
  EXPECT_TRUE(LevelModified());

  Undo();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-00", "Tree-01"}));
  EXPECT_EQ(FindInstanceByName("Tree-02"), nullptr);

  Redo();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Tree-00", "Tree-01", "Tree-02", "Tree-03"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Tree-02", "Tree-03"}));
}

TEST_F(CreateDeleteTest, CloneOffsetIsAlongRightPlusForwardOnTheGround) {
  Mesh* mesh = NewMesh("Rock");
  Instance* rock = Add("Rock", mesh, Vector3(0, 0, 0));
  rock->sphereRadius = 20.0f;
  CreateHooks().viewerRightPlusForward = [] { return Vector3(1, 0.5f, 3); };
  const Vector3 offset = CloneOffset(*rock);
  EXPECT_FLOAT_EQ(offset.x, -2.0f);
  EXPECT_FLOAT_EQ(offset.y, -1.0f);
  EXPECT_FLOAT_EQ(offset.z, 0.0f);

  Select({rock}, rock);
  CloneSelection();
  Instance* copy = FindInstanceByName("Rock-01");
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->position.x, -2.0f);
  EXPECT_FLOAT_EQ(copy->position.y, -1.0f);
}

TEST_F(CreateDeleteTest, CloningNothingDoesNothing) {
  Add("Rock", NewMesh("Rock"));
  CloneSelection();
  EXPECT_EQ(SceneInstances().Size(), 1u);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

TEST_F(CreateDeleteTest, LastCopiesAreRefusedWithOneMessageAndTheRestIsRecorded) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* main = Add("Tree-00", tree, Vector3(0, 0, 0));
  Instance* t1 = Add("Tree-000", tree, Vector3(1, 0, 0));
  Instance* t2 = Add("Tree-07", tree, Vector3(0, 4, 0));
  Mesh* rock = NewMesh("Rock");
  Instance* plain = Add("Rock", rock);
  BuildInstanceNameIndex();
  Select({main, t1, t2, plain}, t2);

  EXPECT_EQ(DeleteSelection(), 2);

  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kLastCopyNotDeletedText);
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "QuorEd");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Rock", "Tree-00"}));
  EXPECT_EQ(FindInstanceByName("Tree-07"), nullptr);
  // The refused ones stay selected.
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Rock", "Tree-00"}));
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  auto* command = dynamic_cast<CopyDeleteCommand*>(TheUndoStack().UndoCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->isDelete);
  EXPECT_EQ(command->Size(), 2u);
  EXPECT_EQ(command->sourceNames, (std::vector<std::string>{"Tree-00", "Tree-00"}));
  EXPECT_EQ(command->commandName().rfind("Delete of ", 0), 0u);
}

TEST_F(CreateDeleteTest, UndoingADeletionBringsTheInstancesBackSelected) {
  Mesh* tree = NewMesh("Tree-00");
  Add("Tree-00", tree, Vector3(10, 10, 0));
  Instance* t = Add("Tree-03", tree, Vector3(12, 7, 1));
  t->SetRotationFromEuler(Vector3(0, 0, 1.0f));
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
  // A numbered copy whose mesh has no main instance cannot be brought back.
  Instance* orphan = Add("Bush-04", NewMesh("Bush"));
  Select({main, orphan}, main);
  EXPECT_EQ(DeleteSelection(), 0);
  EXPECT_EQ(SceneInstances().Size(), 2u);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

TEST_F(CreateDeleteTest, DeleteInstanceClearsEveryReference) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* main = Add("Tree-00", tree);
  Instance* t = Add("Tree-01", tree);
  BuildInstanceNameIndex();
  Select({main, t}, t);
  EXPECT_TRUE(DeleteInstance(t));
  EXPECT_EQ(TheSelection().primary, main);
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(FindInstanceByName("Tree-01"), nullptr);
  EXPECT_EQ(SceneInstances().Size(), 1u);
  Instance stranger;
  EXPECT_FALSE(DeleteInstance(&stranger));
  EXPECT_FALSE(DeleteInstance(nullptr));
}

TEST_F(CreateDeleteTest, CopyMeshWantsASingleObject) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree);
  Instance* b = Add("Tree-01", tree);
  Select({a, b}, a);
  CopyMeshOfSelection();
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kSelectSingleObjectNoDotText);
  EXPECT_EQ(SceneInstances().Size(), 2u);
}

TEST_F(CreateDeleteTest, CopyMeshAsksAgainForATakenNameAndStopsOnCancel) {
  Mesh* tree = NewMesh("Tree-00");
  Instance* a = Add("Tree-00", tree);
  Add("Other", NewMesh("OtherMesh"));
  Select({a}, a);
  std::vector<std::string> proposed;
  std::vector<std::string> typed = {"Other", "OtherMesh"};
  CreateHooks().askName = [&](std::string& name) {
    proposed.push_back(name);
    if (typed.empty()) return false;
    name = typed.front();
    typed.erase(typed.begin());
    return true;
  };
  CopyMeshOfSelection();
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
    cwd_ = std::filesystem::current_path();
    LevelHooks() = LevelLoadHooks();
    KillModels();
    ResetLevelScene();
    TheSelection().Clear();
    SelectionHooks() = SelectionSeams();
    CreateHooks() = CreateSeams();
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
    InitModels();
    ASSERT_TRUE(LastLoadSucceeded());
    BuildInstanceNameIndex();
  }

  void TearDown() override {
    ResetEditState();
    TheSelection().Clear();
    ClearInstanceNameIndex();
    KillModels();
    ResetLevelScene();
    CreateHooks() = CreateSeams();
    std::filesystem::current_path(cwd_);
  }

  // A main instance (named like its mesh) with values, when the level has one.
  Instance* SomeMainInstance() const {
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
  const std::string copyName = copy->name;

  TheSelection().SelectOnly(copy);
  ASSERT_EQ(DeleteSelection(), 1);
  EXPECT_EQ(SceneInstances().Size(), before);
  Undo();
  ASSERT_NE(FindInstanceByName(copyName), nullptr);
  EXPECT_EQ(SceneInstances().Size(), before + 1);
}

TEST_F(CreateDeleteLevelTest, DeletingAMeshTakesEveryInstanceOfIt) {
  Instance* main = SomeMainInstance();
  ASSERT_NE(main, nullptr);
  Mesh* mesh = main->mesh;
  const std::string meshName = mesh->name;
  TheSelection().SelectOnly(main);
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
  CreateHooks().askName = [](std::string& name) {
    name = "CopiedModel";
    return true;
  };
  CopyMeshOfSelection();
  ASSERT_EQ(SceneInstances().Size(), before + 1);
  Instance* copy = FindInstanceByName("CopiedModel");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->mesh, nullptr);
  EXPECT_NE(copy->mesh, main->mesh);
  EXPECT_EQ(copy->mesh->name, "CopiedModel");
  EXPECT_TRUE(copy->IsMainInstance());
  EXPECT_EQ(TheSelection().primary, copy);
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

}  // namespace
}  // namespace qe
