// Flying mode with real pointer motion from the X server (XTest, loaded at
// run time): Esc centres the hidden cursor, a move turns the camera by 0.4
// degrees per pixel, and the moves the program's own cursor warps cause
// change nothing. Skipped where XTest is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/camera_hooks.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

struct PointerMotion {
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);
  using Flush = int (*)(void*);
  void* display = nullptr;
  FakeMotion motion = nullptr;
  Flush flush = nullptr;

  bool Load() {
    gltest::XLibraries x;
    if (!x.Open()) return false;
    display = x.display;
    flush = x.Xlib<Flush>("XFlush");
    motion = x.Xtst<FakeMotion>("XTestFakeMotionEvent");
    return flush && motion;
  }
  // Absolute screen position.
  void MoveTo(int x, int y) {
    motion(display, -1, x, y, 0);
    flush(display);
  }
};

void Post(MsgType type, int keyOrId) {
  Message m;
  m.type = type;
  m.key = keyOrId;
  m.id = keyOrId;
  Plat().PostMessage(m);
}

class FlyingRunTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!pointer_.Load()) GTEST_SKIP() << "XTest not available";
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_fly_XXXXXX", runDir_));
    ResetViewer();
  }
  void TearDown() override {
    gShell.hooks = ShellHooks();
    LevelHooks() = LevelLoadHooks();
    if (!runDir_.empty()) {
      std::filesystem::current_path(artifactDir_);
      std::error_code ec;
      std::filesystem::remove_all(runDir_, ec);
    }
  }
  PointerMotion pointer_;
  std::string artifactDir_, runDir_;
};

TEST_F(FlyingRunTest, PointerLooksAndTheWarpsOwnMovesAreIgnored) {
  InstallCameraHooks();
  int centreX = 0, centreY = 0;
  int mark = 0, step = 0;
  float yawAfterEsc = -1, yawAfterMove = -1, pitchAfterMove = -1, yawAfterSettle = -1;
  bool flying = false, focus = false;
  TestFrames().presented = [&](int frame) {
    if (frame > 3000) {
      Post(MsgType::Command, cmd::Exit);
      return;
    }
    switch (step) {
      case 0:
        if (frame == 10) {
          gShell.helpVisible = false;
          Post(MsgType::KeyDown, vk::Escape);
          Post(MsgType::KeyUp, vk::Escape);
          step = 1;
          mark = frame;
        }
        break;
      case 1:
        // Let the warp's own move arrive and be ignored.
        if (frame >= mark + 20) {
          flying = gShell.input.flying;
          focus = gShell.hasFocus;
          yawAfterEsc = gShell.viewer.yaw;
          int l = 0, t = 0, r = 0, b = 0;
          Plat().GetWindowRect(l, t, r, b);
          centreX = (l + r) / 2;
          centreY = (t + b) / 2;
          pointer_.MoveTo(centreX + 50, centreY + 20);
          step = 2;
          mark = frame;
        }
        break;
      case 2:
        if (frame >= mark + 20) {
          yawAfterMove = gShell.viewer.yaw;
          pitchAfterMove = gShell.viewer.pitch;
          step = 3;
          mark = frame;
        }
        break;
      case 3:
        // Nothing else moves the pointer: the view must hold still.
        if (frame >= mark + 30) {
          yawAfterSettle = gShell.viewer.yaw;
          Post(MsgType::KeyDown, vk::Escape);
          Post(MsgType::KeyUp, vk::Escape);
          Post(MsgType::Command, cmd::Exit);
          step = 4;
        }
        break;
      default:
        break;
    }
  };
  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  ASSERT_EQ(step, 4);
  if (!focus) GTEST_SKIP() << "the window did not get the keyboard focus";
  EXPECT_TRUE(flying);
  EXPECT_EQ(yawAfterEsc, 0.0f);  // entering flying mode turns nothing
  EXPECT_NEAR(yawAfterMove, 0.4f * 50, 1e-3f);
  EXPECT_NEAR(pitchAfterMove, 0.4f * 20, 1e-3f);
  EXPECT_EQ(yawAfterSettle, yawAfterMove);  // the re-centring's move was ignored
}

}  // namespace
}  // namespace qe
