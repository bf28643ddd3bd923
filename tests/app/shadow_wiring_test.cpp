// Object shadows wired into the editor: on a loaded demo level, the frame
// builds the candidates, and every kind of placement change (a move, a
// placement restored by undo, a clone and its undo, a deletion, closing the
// level) marks the right candidates dirty and gives textures back, leaving
// nothing that points at a destroyed instance. Textures come from a fake
// backend (no GL here).
#include "app/shadow_wiring.h"

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/frame.h"
#include "app/level_commands.h"
#include "app/viewer.h"
#include "app/wiring.h"
#include "demo/demo_level.h"
#include "edit/create_delete.h"
#include "edit/document.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "texture/load_options.h"

namespace qe {
namespace {

bool FakeCreate(ShadowTexture& t) {
  static unsigned next = 0;
  t.glName = ++next;
  return true;
}
void FakeDestroy(ShadowTexture& t) {
  t.glName = 0;
}

class ShadowWiringTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (const char* prefix = getenv("WINEPREFIX")) oldPrefix_ = prefix;
    setenv("WINEPREFIX", Path("no-prefix").c_str(), 1);
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    gLoadOptions = LoadOptions();
    ShadowTextureBackend fake;
    fake.create = &FakeCreate;
    fake.destroy = &FakeDestroy;
    SetShadowTextureBackend(ShellRender(), fake);
    DemoOptions options;
    options.objects = 40;
    options.models = 4;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(Path("level"), options, demo_, &error)) << error;
    InstallEditorHooks();
    Start();
    platform_.AnswerOpenFile(demo_.swpPath);
    platform_.ScriptDialog(108, [](ScriptedDialog&) { return IdOk; });
    HandleCommand(cmd::LoadLevel);
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
  }
  void TearDown() override {
    gShell.document->ReleaseLevel();
    EXPECT_EQ(ObjectShadows(ShellRender()).Pool().InUse(), 0u);
    EXPECT_TRUE(ObjectShadows(ShellRender()).Candidates().empty());
    LevelHooks() = LevelLoadHooks();
    TheCreateSeams() = CreateSeams();
    KillModels(Level());
    ResetLevelScene();
    ResetEditState();
    ObjectShadows(ShellRender()).ForgetAll();
    ObjectShadows(ShellRender()).Pool().DestroyAll();
    SetShadowTextureBackend(ShellRender(), GLShadowTextureBackend());
    gShell.document->level.instances.SetShadowInvalidator(nullptr);
    gShell.hooks.render.drawShadowed = nullptr;
    gLoadOptions = LoadOptions();
    if (oldPrefix_)
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    else
      unsetenv("WINEPREFIX");
    ShellTest::TearDown();
  }

  // A shadow-casting instance of the level with a mesh and some size, and
  // one more of them placed straight under it (the sun shines straight
  // down), so that each lies on the other's sun line.
  void PickPair() {
    Level().sunDirection = Vector3(0, 0, -1);
    for (Instance* inst : Level().objects) {
      if (inst->mesh == nullptr || !inst->castsShadow || inst->loadedHidden) continue;
      if (inst->sphereRadius < 0.5f || inst->sphereRadius > 5.0f) continue;
      if (a_ == nullptr)
        a_ = inst;
      else if (b_ == nullptr && inst->name.find('-') != std::string::npos)
        b_ = inst;
    }
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    b_->MoveTo(a_->position + Vector3(0, 0, -3.0f * (a_->sphereRadius + b_->sphereRadius)));
    gShell.viewer.position = a_->position + Vector3(2.0f * a_->sphereRadius, 0, 0);
  }
  // One frame: the candidates through the frame's hook, then the textures'
  // bookkeeping as the render step keeps it, every dirty one rendered.
  void Frame() {
    ASSERT_TRUE(gShell.hooks.updateShadowCandidates);
    gShell.hooks.updateShadowCandidates();
    for (Instance* i : ObjectShadows(ShellRender()).PlanTextures()) i->shadowDirty = false;
  }
  bool IsCandidate(const Instance* inst) const {
    const auto& c = ObjectShadows(ShellRender()).Candidates();
    return std::any_of(c.begin(), c.end(),
                       [inst](const ShadowCandidate& k) { return k.instance == inst; });
  }

  DemoManifest demo_;
  std::optional<std::string> oldPrefix_;
  Instance* a_ = nullptr;
  Instance* b_ = nullptr;
};

TEST_F(ShadowWiringTest, TheFrameBuildsTheCandidatesAndTexturesFollow) {
  PickPair();
  Frame();
  EXPECT_TRUE(IsCandidate(a_));
  EXPECT_TRUE(IsCandidate(b_));
  EXPECT_NE(a_->Shadow(), nullptr);
  EXPECT_NE(b_->Shadow(), nullptr);
  EXPECT_FALSE(a_->shadowDirty);
}

TEST_F(ShadowWiringTest, AMoveMarksTheOneBelowAndFreesItsOwnTexture) {
  PickPair();
  Frame();
  a_->TranslateBy(Vector3(0.1f, 0, 0));
  EXPECT_EQ(a_->Shadow(), nullptr);
  EXPECT_TRUE(b_->shadowDirty);
  EXPECT_NE(b_->Shadow(), nullptr);
}

TEST_F(ShadowWiringTest, APlacementRestoredByUndoMarksLikeAnEdit) {
  PickPair();
  const Placement before = PlacementOf(*a_);
  a_->TranslateBy(Vector3(50, 0, 0));  // off b's line
  Frame();
  b_->shadowDirty = false;
  ASSERT_NE(a_->Shadow(), nullptr);
  RestorePlacement(*a_, before);  // back over b
  EXPECT_EQ(a_->Shadow(), nullptr);
  EXPECT_TRUE(b_->shadowDirty);
}

TEST_F(ShadowWiringTest, ACloneAndItsUndoLeaveNoTraceInTheShadows) {
  PickPair();
  Frame();
  const size_t count = SceneInstances().Size();
  TheSelection().SelectOnly(b_);
  HandleCommand(cmd::Clone);
  ASSERT_EQ(SceneInstances().Size(), count + 1);
  // The copy stands next to b, under a: both see its shadow come.
  EXPECT_TRUE(a_->shadowDirty);
  Frame();
  Instance* copy = SceneInstances().At(SceneInstances().Size() - 1);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, b_);
  EXPECT_TRUE(IsCandidate(copy));
  HandleCommand(cmd::Undo);
  ASSERT_EQ(SceneInstances().Size(), count);
  // The copy is gone from the candidates before the next frame; a move now
  // walks only live instances.
  EXPECT_FALSE(IsCandidate(copy));
  EXPECT_TRUE(a_->shadowDirty);
  a_->TranslateBy(Vector3(0.1f, 0, 0));
  Frame();
}

TEST_F(ShadowWiringTest, ADeletedInstanceGivesItsTextureBack) {
  PickPair();
  Frame();
  const size_t inUse = ObjectShadows(ShellRender()).Pool().InUse();
  a_->shadowDirty = false;
  ASSERT_TRUE(DeleteInstance(b_));
  b_ = nullptr;
  EXPECT_EQ(ObjectShadows(ShellRender()).Pool().InUse(), inUse - 1);
  EXPECT_TRUE(a_->shadowDirty);
  Frame();
}

TEST_F(ShadowWiringTest, ClosingTheLevelGivesEveryTextureBack) {
  PickPair();
  Frame();
  ASSERT_GT(ObjectShadows(ShellRender()).Pool().InUse(), 0u);
  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::CloseLevel);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_EQ(ObjectShadows(ShellRender()).Pool().InUse(), 0u);
  EXPECT_TRUE(ObjectShadows(ShellRender()).Candidates().empty());
}

// The textures and carriers the level's instances held are kept beside the
// instances: deleting one and closing the level take their entries along.
TEST_F(ShadowWiringTest, DeletingAndClosingLeaveNoSideLinksBehind) {
  PickPair();
  Frame();
  auto linked = [] {
    size_t n = 0;
    for (const auto& item : SceneInstances().Items())
      if (item->Carrier() != nullptr || item->Shadow() != nullptr) ++n;
    return n;
  };
  ASSERT_NE(b_->Shadow(), nullptr);
  const size_t held = linked();
  const size_t entries = InstanceSideLinkCount();
  ASSERT_GE(entries, held);
  const size_t outside = entries - held;  // entries of instances of no level

  ASSERT_TRUE(DeleteInstance(b_));
  b_ = nullptr;
  EXPECT_EQ(linked(), held - 1);
  EXPECT_EQ(InstanceSideLinkCount(), outside + held - 1);

  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::CloseLevel);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_TRUE(SceneInstances().Empty());
  EXPECT_EQ(InstanceSideLinkCount(), outside);
}

}  // namespace
}  // namespace qe
