// A large generated level (50,000 scattered objects over 2,000 models) saved
// without an edit loads back to the same instances, placements and script
// values: the fast paths of the load must give what the save wrote.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo_level.h"
#include "level/level_load.h"
#include "level/level_save.h"
#include "level/scene_state.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/scratch_dir.h"
#include "texture/load_options.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One script value flattened to text, with its depth, so two trees can be
// compared as lists.
void FlattenValues(const ValueNode& root, std::vector<std::string>& out) {
  std::vector<std::pair<const ValueNode*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    std::string line =
        std::to_string(depth) + " " + std::to_string(node->kind) + " " + node->name + " = ";
    if (node->kind == kValueString)
      line += "\"" + node->text + "\"";
    else if (node->kind == kValueGroup)
      line += std::to_string(node->children.size());
    else
      line += std::to_string(node->value);
    out.push_back(std::move(line));
    for (auto c = node->children.rbegin(); c != node->children.rend(); ++c)
      stack.emplace_back(c->get(), depth + 1);
  }
}

// What a load gives, instance by instance in list order.
struct LoadedInstance {
  std::string name;
  uint32_t modelHandle = 0;
  uint32_t meshHandle = 0;
  uint32_t position[3] = {};
  uint32_t rotation[4] = {};
  uint32_t scale = 0;
  int32_t drawClass = 0;
  bool castsShadow = false, alwaysFace = false, unlit = false;
  std::vector<std::string> values;
};

std::vector<LoadedInstance> Snapshot() {
  std::vector<LoadedInstance> out;
  for (const auto& inst : SceneInstances().Items()) {
    LoadedInstance s;
    s.name = inst->name;
    s.modelHandle = inst->loaded.modelHandle;
    s.meshHandle = inst->mesh != nullptr ? inst->mesh->modelHandle : 0xFFFFFFFFu;
    s.position[0] = Bits(inst->position.x);
    s.position[1] = Bits(inst->position.y);
    s.position[2] = Bits(inst->position.z);
    s.rotation[0] = Bits(inst->rotation.w);
    s.rotation[1] = Bits(inst->rotation.x);
    s.rotation[2] = Bits(inst->rotation.y);
    s.rotation[3] = Bits(inst->rotation.z);
    s.scale = Bits(inst->scale);
    s.drawClass = inst->drawClass;
    s.castsShadow = inst->castsShadow;
    s.alwaysFace = inst->alwaysFace;
    s.unlit = inst->unlit;
    if (inst->values != nullptr) FlattenValues(*inst->values, s.values);
    out.push_back(std::move(s));
  }
  return out;
}

// Loads the written level afresh; true when every file step got through.
bool LoadLevelOf(const DemoManifest& m) {
  KillModels(Level());
  LevelInputs& in = Level().inputs;
  in.levelName = m.name;
  in.grfPath = m.grfPath;
  in.pidPath = m.pidPath;
  in.swpPath = m.swpPath;
  InitModels(Level());
  return LastLoadSucceeded() && Level().incompleteLoad.empty();
}

// A scripted platform, a scratch directory and the level hooks of a load;
// the level is freed and the working directory restored however a test
// ends.
class LargeLevelRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
  }
  void TearDown() override {
    KillModels(Level());
    ResetLevelScene();
    fs::current_path(cwd);
  }

  ScriptedPlatform platform;
  ScratchDir dir;
  const fs::path cwd = fs::current_path();
};

TEST_F(LargeLevelRoundTrip, SavedDemoLevelLoadsBackTheSame) {
  DemoOptions options;
  options.objects = 50000;
  options.models = 2000;
  DemoManifest m;
  std::string error;
  ASSERT_TRUE(MakeDemoLevel(dir.File("level"), options, m, &error)) << error;
  auto load = [&] { return LoadLevelOf(m); };

  ASSERT_TRUE(load());
  const std::vector<LoadedInstance> before = Snapshot();
  const size_t valueRows = FlatRowCount(Level().values);
  ASSERT_GT(before.size(), 50000u);
  ASSERT_TRUE(SaveLevel(Level()));
  ASSERT_TRUE(load());
  const std::vector<LoadedInstance> after = Snapshot();
  EXPECT_EQ(FlatRowCount(Level().values), valueRows);

  ASSERT_EQ(after.size(), before.size());
  size_t withValues = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const LoadedInstance& a = before[i];
    const LoadedInstance& b = after[i];
    SCOPED_TRACE("instance " + std::to_string(i) + " \"" + a.name + "\"");
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.modelHandle, a.modelHandle);
    EXPECT_EQ(b.meshHandle, a.meshHandle);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.position[k], a.position[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.rotation[k], a.rotation[k]);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.drawClass, a.drawClass);
    EXPECT_EQ(b.castsShadow, a.castsShadow);
    EXPECT_EQ(b.alwaysFace, a.alwaysFace);
    EXPECT_EQ(b.unlit, a.unlit);
    EXPECT_EQ(b.values, a.values);
    if (!a.values.empty()) ++withValues;
    if (HasFailure()) break;  // one instance's report is enough
  }
  EXPECT_GT(withValues, 25000u);
}

// Edits of loaded values (whose names and texts view the load's storage
// until an edit gives them their own) are saved and load back, next to the
// values nobody touched: a renamed value, a longer text, a text emptied.
TEST_F(LargeLevelRoundTrip, EditedLoadedValuesSaveAndLoadBack) {
  DemoManifest m;
  std::string error;
  ASSERT_TRUE(MakeDemoLevel(dir.File("level"), DemoOptions(), m, &error)) << error;
  auto load = [&] { return LoadLevelOf(m); };
  ASSERT_TRUE(load());

  // The first three string values of the level, in list order.
  std::vector<ValueNode*> strings;
  for (const auto& inst : SceneInstances().Items()) {
    if (inst->values == nullptr) continue;
    for (const auto& child : inst->values->children)
      if (child->kind == kValueString && strings.size() < 3) strings.push_back(child.get());
  }
  ASSERT_EQ(strings.size(), 3u);
  strings[0]->name = "RenamedEntry";
  strings[1]->text = strings[1]->text + " and a good deal more text than before";
  strings[2]->text.clear();
  const std::vector<LoadedInstance> edited = Snapshot();

  ASSERT_TRUE(SaveLevel(Level()));
  ASSERT_TRUE(load());
  const std::vector<LoadedInstance> after = Snapshot();
  ASSERT_EQ(after.size(), edited.size());
  for (size_t i = 0; i < edited.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i) + " \"" + edited[i].name + "\"");
    EXPECT_EQ(after[i].values, edited[i].values);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qe
