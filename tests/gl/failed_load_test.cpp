// The whole program under a virtual display, loading a level whose texture
// directory has gone: after the error box is answered the view is the one
// the program started with (the help box with the start-up text over
// black), not the cleared colour of a level that is not there. Pictures of
// both are kept next to the test (failed_load_start.png,
// failed_load_after.png).
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shell.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

void PostCommand(int id) {
  Message m;
  m.type = MsgType::Command;
  m.id = id;
  Plat().PostMessage(m);
}

// Largest channel value over [x0, x1) x [y0, y1).
int MaxChannel(const gltest::ReadFrame& f, int x0, int y0, int x1, int y1) {
  int best = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) best = std::max(best, static_cast<int>(f.At(x, y)[c]));
  return best;
}

// Pixels whose colour differs by more than a few steps in any channel.
int DifferentPixels(const gltest::ReadFrame& a, const gltest::ReadFrame& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 4) {
          ++n;
          break;
        }
  return n;
}

class FailedLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_failed_XXXXXX", runDir_));
  }
  void TearDown() override {
    gShell.hooks = ShellHooks();
    LevelHooks() = LevelLoadHooks();
    std::filesystem::current_path(artifactDir_);
    std::error_code ec;
    std::filesystem::remove_all(runDir_, ec);
  }
  std::string artifactDir_, runDir_;
};

TEST_F(FailedLoadTest, ViewAfterAFailedLoadIsTheStartView) {
  DemoOptions options;
  options.objects = 30;
  options.models = 4;
  DemoManifest demo;
  ASSERT_TRUE(MakeDemoLevel(runDir_ + "/demo", options, demo));
  ASSERT_TRUE(std::filesystem::remove(demo.pidPath));

  InstallLevelHooks();
  InstallCameraHooks();
  gltest::SelectDemoLevelFiles(demo);

  gltest::ReadFrame start, after;
  std::string boxText;
  bool loadStarted = false;  // the level state left NoLevel
  int loadFrame = -1;        // first frame after the load ran
  bool timedOut = false;
  constexpr int kStartFrame = 5;

  TestFrames().presented = [&](int frame) {
    Platform& p = Plat();
    if (frame == kStartFrame) {
      p.ReadPixels(start.rgba, start.width, start.height);
      // The load's error box is answered with its OK button.
      gltest::WhenModalShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) return;
        boxText = box->text().toStdString();
        if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("mb_%1").arg(IdOk))) ok->click();
      });
      PostCommand(cmd::LoadLevel);
    } else if (frame > kStartFrame) {
      if (gShell.levelState != LevelState::NoLevel) loadStarted = true;
      if (loadFrame < 0 && loadStarted && gShell.levelState != LevelState::LoadRequested &&
          gShell.levelState != LevelState::LoadingShown)
        loadFrame = frame;
      if (loadFrame >= 0 && frame == loadFrame + 5) {
        p.ReadPixels(after.rgba, after.width, after.height);
        PostCommand(cmd::Exit);
      } else if (frame > 3000) {
        timedOut = true;
        PostCommand(cmd::Exit);
      }
    }
  };

  char arg0[] = "quored";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(WinMain(Plat(), 1, argv), 0);
  ASSERT_FALSE(timedOut);
  std::filesystem::current_path(artifactDir_);

  EXPECT_EQ(boxText, "Could not load PID file");
  ASSERT_EQ(start.width, 800);
  ASSERT_EQ(start.height, 600);
  ASSERT_EQ(after.width, start.width);
  ASSERT_EQ(after.height, start.height);
  EXPECT_TRUE(start.Save(artifactDir_ + "/failed_load_start.png"));
  EXPECT_TRUE(after.Save(artifactDir_ + "/failed_load_after.png"));

  // Black around the help box, with the start-up text in it, as at start.
  EXPECT_LE(MaxChannel(after, 0, 0, 800, 38), 2);
  EXPECT_LE(MaxChannel(after, 762, 0, 800, 600), 2);
  EXPECT_LE(DifferentPixels(start, after), 800 * 600 / 1000);
}

}  // namespace
}  // namespace qe
