// The whole program on the demo level under a virtual display: the house is
// selected with its parts (Select subobjects), dragged with the right mouse
// button, the drag is undone and the level saved. Every part moves by the
// house's offset, comes back exactly, and a reload of the saved files finds
// them where the first load did.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/wiring.h"
#include "demo/demo_level.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "gl_test_util.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/frame_listener.h"

namespace qe {
namespace {

const char* const kHouseAndParts[] = {"house", "$Box", "$Box-01", "house_chimney", "house_shadow"};

void PostMouse(MsgType type, int x, int y, uint32_t flags) {
  Message m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.flags = flags;
  Plat().PostMessage(m);
}

void PostCommand(int id) {
  Message m;
  m.type = MsgType::Command;
  m.id = id;
  Plat().PostMessage(m);
}

using Positions = std::map<std::string, Vector3>;

Positions PositionsNow() {
  Positions out;
  for (const char* name : kHouseAndParts) {
    if (Instance* inst = FindInstanceByName(name)) out[name] = inst->position;
  }
  return out;
}

TEST(SubobjectDragGL, PartsFollowADragAndComeBackExactlyThroughUndoSaveAndReload) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_subobj_XXXXXX", runDir));
  DemoOptions options;
  options.objects = 40;
  options.models = 4;
  DemoManifest demo;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", options, demo));

  InstallEditorHooks();
  gltest::SelectDemoLevelFiles(demo);
  gltest::AnswerOk answer;  // the load options and the save's note

  enum class Stage { Start, Loading, Loaded, Selected, Dragged, Undone, Saved, Done };
  Stage stage = Stage::Start;
  int mark = 0;
  Positions loaded, dragged, undone;
  size_t selected = 0;
  std::string primary;
  size_t houseParts = 0;
  // Pictures for a person to look at: the selection before and after the drag.
  std::vector<uint8_t> before, after;
  int width = 0, height = 0, width2 = 0, height2 = 0;

  TestFrames().presented = [&](int frame) {
    if (frame > 4000) {  // something never happened: stop rather than hang
      stage = Stage::Done;
      gShell.levelModified = false;
      PostCommand(cmd::Exit);
      return;
    }
    switch (stage) {
      case Stage::Start:
        if (frame == 3) {
          PostCommand(cmd::LoadLevel);
          stage = Stage::Loading;
        }
        break;
      case Stage::Loading:
        if (gShell.levelState == LevelState::Loaded) {
          stage = Stage::Loaded;
          mark = frame;
        }
        break;
      case Stage::Loaded:
        if (frame == mark + 3) {
          gShell.helpVisible = false;
          loaded = PositionsNow();
          Instance* house = FindInstanceByName("house");
          if (house == nullptr) {
            stage = Stage::Done;
            PostCommand(cmd::Exit);
            break;
          }
          houseParts = house->mesh->subInstances.size();
          TheSelection().SelectOnly(house);
          PostCommand(cmd::SelectSubobjects);
          stage = Stage::Selected;
          mark = frame;
        }
        break;
      case Stage::Selected:
        if (frame == mark + 3) {
          selected = TheSelection().Count();
          Plat().ReadPixels(before, width, height);
          if (TheSelection().primary) primary = TheSelection().primary->name;
          const int cx = 400, cy = 300;
          PostMouse(MsgType::MouseMove, cx, cy, 0);
          PostMouse(MsgType::RButtonDown, cx, cy, mk::RButton);
          PostMouse(MsgType::MouseMove, cx + 25, cy - 10, mk::RButton);
          PostMouse(MsgType::MouseMove, cx + 60, cy - 4, mk::RButton);
          PostMouse(MsgType::RButtonUp, cx + 60, cy - 4, 0);
          stage = Stage::Dragged;
          mark = frame;
        }
        break;
      case Stage::Dragged:
        if (frame == mark + 4) {
          dragged = PositionsNow();
          Plat().ReadPixels(after, width2, height2);
          PostCommand(cmd::Undo);
          stage = Stage::Undone;
          mark = frame;
        }
        break;
      case Stage::Undone:
        if (frame == mark + 3) {
          undone = PositionsNow();
          PostCommand(cmd::SaveLevel);
          stage = Stage::Saved;
          mark = frame;
        }
        break;
      case Stage::Saved:
        if (frame == mark + 3) {
          stage = Stage::Done;
          gShell.levelModified = false;  // saved: no question at exit
          PostCommand(cmd::Exit);
        }
        break;
      case Stage::Done:
        break;
    }
  };

  char arg0[] = "quored";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(WinMain(Plat(), 1, argv), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  std::filesystem::current_path(runDir);

  ASSERT_EQ(stage, Stage::Done);
  ASSERT_EQ(loaded.size(), std::size(kHouseAndParts));
  EXPECT_EQ(houseParts, 4u);
  EXPECT_EQ(selected, std::size(kHouseAndParts));
  EXPECT_EQ(primary, "house");

  // The drag moved the house, and every part by the same offset.
  ASSERT_EQ(dragged.size(), loaded.size());
  const Vector3 d = dragged["house"] - loaded["house"];
  EXPECT_GT(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 0.01f);
  for (const auto& [name, at] : loaded) {
    const Vector3 moved = dragged[name] - at;
    EXPECT_NEAR(moved.x, d.x, 1e-3f) << name;
    EXPECT_NEAR(moved.y, d.y, 1e-3f) << name;
    EXPECT_NEAR(moved.z, d.z, 1e-3f) << name;
  }
  if (width > 0)
    gltest::SavePicture(before, width, height, artifactDir + "/subobjects_selected.png");
  if (width2 > 0)
    gltest::SavePicture(after, width2, height2, artifactDir + "/subobjects_dragged.png");

  // The undo puts each back exactly.
  EXPECT_EQ(undone, loaded);

  // The save ran (it backs the scene file up first).
  EXPECT_TRUE(std::filesystem::exists(demo.grfPath + ".orig"));

  // A fresh load of what was saved.
  LevelInputs& in = Level().inputs;
  in.levelName = demo.name;
  in.grfPath = demo.grfPath;
  in.pidPath = demo.pidPath;
  in.swpPath = demo.swpPath;
  InitModels(Level());
  ASSERT_TRUE(LastLoadSucceeded());
  ClearInstanceNameIndex();
  EXPECT_EQ(PositionsNow(), loaded);
  KillModels(Level());
  ResetLevelScene();

  std::filesystem::current_path(artifactDir);
  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

}  // namespace
}  // namespace qe
