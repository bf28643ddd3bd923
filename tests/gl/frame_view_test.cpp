// The frame of the whole program on a small demo level under a virtual
// display: once the level is loaded the location, facing and frame-rate
// read-outs are drawn in their boxes at the top of the view, and they stay
// in place (and the view fills the window) after the window is resized,
// minimised and restored, and across a switch to full screen and back.
// Pictures of each stage are kept next to the test (frame_view_*.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/readouts.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "support/shell_slots.h"

namespace qe {
namespace {

struct Shot : gltest::ReadFrame {
  std::string name;
  bool fullScreen = false;
  int clientW = 0, clientH = 0;  // the window's own idea of its size
  float aspect = 0.0f;
  double ratio = 1.0;  // device pixels per logical pixel
  // Logical pixels of the overlay's places in device pixels.
  int S(int logical) const { return static_cast<int>(std::lround(logical * ratio)); }
};

QMainWindow* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w))
      if (main->isVisible() || main->isMinimized()) return main;
  return nullptr;
}

void PostCommand(int id) {
  Message m;
  m.type = MsgType::Command;
  m.id = id;
  Plat().PostMessage(m);
}

// The read-outs of one picture: white boxes with dark text where the frame
// puts them for the picture's size (places in logical pixels, scaled by the
// device pixel ratio).
void ExpectReadouts(const Shot& s) {
  SCOPED_TRACE(s.name);
  ASSERT_GT(s.width, 100);
  ASSERT_GT(s.height, 100);
  const int w = s.width, h = s.height;
  // "Location: ..." boxed from (6, h - 28); "Facing: ..." from (6, h - 44).
  const int left = s.S(6) + 1;
  EXPECT_TRUE(s.White(left, h - s.S(28) + 1));
  EXPECT_TRUE(s.White(left, h - s.S(14)));
  EXPECT_TRUE(s.White(left, h - s.S(44) + 1));
  EXPECT_GT(s.Dark(s.S(10), h - s.S(24), s.S(150), h - s.S(12)), 20);  // the location text
  EXPECT_GT(s.Dark(s.S(10), h - s.S(40), s.S(120), h - s.S(28)), 20);  // the facing text
  // The frame rate from (w - 54, h - 24).
  EXPECT_TRUE(s.White(w - s.S(54) + 1, h - s.S(24) + 1));
  EXPECT_GT(s.Dark(w - s.S(50), h - s.S(20), w - s.S(10), h - s.S(8)), 5);
  // Nothing boxed below the read-outs at the left edge: the 3D view is there.
  EXPECT_FALSE(s.White(left, h - s.S(60)) && s.White(left, h - s.S(80)) &&
               s.White(left, h - s.S(100)));
}

class FrameViewTest : public testing::Test {
 protected:
  void SetUp() override {
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_frame_XXXXXX", runDir_));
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

TEST_F(FrameViewTest, ReadoutsStayInPlaceThroughResizeMinimiseAndFullScreen) {
  {
    std::ofstream ini(runDir_ + "/quored.ini");
    ini << "[Options]\nDisplayFPS=1\nDisplayLocation=1\n";
  }
  DemoOptions options;
  options.objects = 30;
  options.models = 4;
  DemoManifest demo;
  ASSERT_TRUE(MakeDemoLevel(runDir_ + "/demo", options, demo));

  InstallLevelHooks();
  InstallCameraHooks();
  gltest::SelectDemoLevelFiles(demo);

  enum class Stage {
    Start,
    Loading,
    Loaded,
    Resized,
    Minimised,
    Restored,
    FullScreen,
    Windowed,
    Done
  };
  Stage stage = Stage::Start;
  int mark = 0;  // frame at which the current stage began
  int minimisedPasses = 0;
  bool sawMinimised = false;
  std::vector<Shot> shots;
  Vector3 startPosition;

  auto take = [&](const char* name) {
    Shot s;
    s.name = name;
    Plat().ReadPixels(s.rgba, s.width, s.height);
    s.fullScreen = gShell.fullScreen;
    s.clientW = gShell.window.clientWidth;
    s.clientH = gShell.window.clientHeight;
    s.aspect = gShell.window.aspect;
    s.ratio = Plat().ViewPixelRatio();
    shots.push_back(std::move(s));
  };

  // Passes while minimised draw no frame, but the movement step still runs.
  std::function<void(float)> move = gShell.hooks.moveByKeys;
  TestSlots().moveByKeys = [&](float dt) {
    if (move) move(dt);
    if (stage != Stage::Minimised) return;
    if (!gShell.windowActive) {
      sawMinimised = true;
      if (++minimisedPasses == 20) {
        MainWindow()->showNormal();
        stage = Stage::Restored;
        mark = -1;  // counted from the first frame drawn again
      }
    }
  };

  TestFrames().presented = [&](int frame) {
    if (frame > 4000) {  // something never happened: stop rather than hang
      stage = Stage::Done;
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
          startPosition = gShell.viewer.position;
        }
        break;
      case Stage::Loaded:
        if (frame == mark + 5) {
          take("loaded");
          MainWindow()->resize(1000, 700);
          stage = Stage::Resized;
          mark = frame;
        }
        break;
      case Stage::Resized:
        if (frame >= mark + 10 && gShell.window.clientWidth != shots.back().clientW) {
          take("resized");
          MainWindow()->showMinimized();
          stage = Stage::Minimised;
          mark = frame;
        }
        break;
      case Stage::Minimised:
        // Without a window manager a window may not minimise at all; go on.
        if (frame >= mark + 200) {
          MainWindow()->showNormal();
          stage = Stage::Restored;
          mark = -1;
        }
        break;
      case Stage::Restored:
        if (mark < 0) {
          mark = frame;
        } else if (frame >= mark + 10) {
          take("restored");
          PostCommand(cmd::FullscreenMode);
          stage = Stage::FullScreen;
          mark = frame;
        }
        break;
      case Stage::FullScreen:
        if (gShell.fullScreen && frame >= mark + 10) {
          take("fullscreen");
          PostCommand(cmd::FullscreenMode);
          stage = Stage::Windowed;
          mark = frame;
        }
        break;
      case Stage::Windowed:
        if (!gShell.fullScreen && frame >= mark + 10) {
          take("windowed");
          stage = Stage::Done;
          PostCommand(cmd::Exit);
        }
        break;
      case Stage::Done:
        break;
    }
  };

  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  ASSERT_EQ(stage, Stage::Done);
  ASSERT_EQ(shots.size(), 5u) << "a stage never completed";

  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.Save(artifactDir_ + "/frame_view_" + s.name + ".png"));
    // The picture covers the client area the frame drew for, and the
    // projection follows its shape.
    EXPECT_EQ(s.width, s.clientW);
    EXPECT_EQ(s.height, s.clientH);
    EXPECT_NEAR(s.aspect, static_cast<float>(s.clientW) / s.clientH, 1e-4f);
    ExpectReadouts(s);
  }
  EXPECT_EQ(shots[0].width, shots[0].S(800));
  EXPECT_EQ(shots[0].height, shots[0].S(600));
  EXPECT_NE(shots[1].width, shots[1].S(800));  // the resize reached the view
  EXPECT_EQ(shots[2].width, shots[1].width);
  EXPECT_EQ(shots[2].height, shots[1].height);
  EXPECT_TRUE(shots[3].fullScreen);
  EXPECT_FALSE(shots[4].fullScreen);
  EXPECT_TRUE(sawMinimised);  // the shell saw the minimised window and drew nothing

  // The level put the viewer at its player start.
  EXPECT_NEAR(startPosition.x, demo.playerStart.x, 1e-3f);
  EXPECT_NEAR(startPosition.y, demo.playerStart.y, 1e-3f);
}

Instance* gPrimary = nullptr;
SelectionSummary OnePrimary() {
  return {gPrimary, 1};
}

void PostMouse(MsgType type, int x, int y, unsigned flags) {
  Message m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.flags = flags;
  Plat().PostMessage(m);
}

bool Pink(const uint8_t* p) {
  return p[0] >= 240 && p[1] >= 115 && p[1] <= 140 && p[2] >= 190 && p[2] <= 215;
}

TEST_F(FrameViewTest, RubberBandAndSelectionLineOverTheView) {
  Mesh mesh;
  Instance parent, sub;
  parent.name = "Foo";
  sub.name = "Foo-01";
  sub.mesh = &mesh;
  mesh.masterInstance = &parent;
  gPrimary = &sub;
  SetSelectionSummarySource(&OnePrimary);

  Shot band, released;
  TestFrames().presented = [&](int frame) {
    if (frame == 3) {
      // A level without content: the view is the fog colour's clear.
      gShell.levelState = LevelState::Loaded;
      gShell.helpVisible = false;
      gShell.options.DisplayLocation = false;
      PostMouse(MsgType::LButtonDown, 100, 100, mk::LButton);
      PostMouse(MsgType::MouseMove, 300, 250, mk::LButton);
    } else if (frame == 6) {
      Plat().ReadPixels(band.rgba, band.width, band.height);
      PostMouse(MsgType::LButtonUp, 300, 250, 0);
    } else if (frame == 9) {
      Plat().ReadPixels(released.rgba, released.width, released.height);
      gShell.levelState = LevelState::NoLevel;
      PostCommand(cmd::Exit);
    } else if (frame > 2000) {
      PostCommand(cmd::Exit);
    }
  };
  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  SetSelectionSummarySource(nullptr);
  ASSERT_EQ(band.width, 800);
  ASSERT_EQ(band.height, 600);
  ASSERT_EQ(released.width, 800);
  EXPECT_TRUE(band.Save(artifactDir_ + "/frame_view_band.png"));

  // The outline joins (100, 100) and (300, 250) in window pixels, y down.
  const int h = band.height;
  int pinkEdge = 0;
  for (int x = 110; x < 290; ++x)
    pinkEdge += Pink(band.At(x, h - 100)) || Pink(band.At(x, h - 101));
  EXPECT_GT(pinkEdge, 170);
  pinkEdge = 0;
  for (int y = 110; y < 240; ++y)
    pinkEdge += Pink(band.At(300, h - y)) || Pink(band.At(299, h - y));
  EXPECT_GT(pinkEdge, 120);
  EXPECT_FALSE(Pink(band.At(200, h - 175)));  // only the outline
  // Released: no band.
  int pinkLeft = 0;
  for (int x = 110; x < 290; ++x)
    pinkLeft += Pink(released.At(x, h - 100)) || Pink(released.At(x, h - 101));
  EXPECT_EQ(pinkLeft, 0);

  // "Selected: 'Foo-01'  Parent: 'Foo'" boxed from (16, 26), on one line.
  EXPECT_TRUE(band.White(17, 27));
  EXPECT_GT(band.Dark(20, 30, 120, 42), 20);   // the first part
  EXPECT_GT(band.Dark(130, 30, 230, 42), 10);  // the parent part, further along
  int secondLine = 0;                          // no box on a second line
  for (int y = 48; y < 70; ++y)
    for (int x = 16; x < 300; ++x) secondLine += band.White(x, y);
  EXPECT_EQ(secondLine, 0);
}

}  // namespace
}  // namespace qe
