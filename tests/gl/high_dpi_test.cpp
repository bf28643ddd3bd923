// The window and its overlay at the screen's device pixel ratio. The view is
// asked for in logical pixels, like the menu bar and status bar around it,
// so at a ratio of 2 it has twice the device pixels each way; the GL
// viewport covers those device pixels, and the overlay's text and boxes
// grow with the ratio. The plain window-test run checks this at ratio 1;
// gl_window_tests_scale2 runs the same tests with QT_SCALE_FACTOR=2 on a
// 2560 by 2048 screen. Pictures are kept next to the test
// (high_dpi_help.png, high_dpi_readouts.png).
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/readouts.h"
#include "app/shell.h"
#include "app/window.h"
#include "gl_test_util.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "render/overlay.h"
#include "resources/resource_ids.h"
#include "support/frame_listener.h"

namespace qe {
namespace {

// The ratio the run asked Qt for (1 without QT_SCALE_FACTOR), so that a
// run meant to be at ratio 2 cannot pass at ratio 1.
double RequestedRatio() {
  const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
  bool ok = false;
  const double value = factor.toDouble(&ok);
  return ok && value > 0.0 ? value : 1.0;
}

int Scaled(double ratio, int logical) {
  return static_cast<int>(std::lround(logical * ratio));
}

TEST(HighDpiWindow, ViewIsTheLogicalSizeWithTheRatiosDevicePixels) {
  ASSERT_TRUE(gltest::OpenTestWindow(res::MainMenu));
  const double ratio = Plat().ViewPixelRatio();
  EXPECT_DOUBLE_EQ(ratio, RequestedRatio());
  QWindow* view = QtGLView(Plat());
  auto* main = qobject_cast<QMainWindow*>(QtMainWindow(Plat()));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_DOUBLE_EQ(ratio, view->devicePixelRatio());

  // 800 by 600 logical pixels, between a menu bar and a status bar of the
  // same unit.
  EXPECT_EQ(view->width(), 800);
  EXPECT_EQ(view->height(), 600);
  EXPECT_EQ(main->height(), main->menuBar()->height() + 600 + main->statusBar()->height());
  int w = 0, h = 0;
  Plat().GetClientSize(w, h);
  EXPECT_EQ(w, Scaled(ratio, 800));
  EXPECT_EQ(h, Scaled(ratio, 600));
  std::vector<uint8_t> rgba;
  int rw = 0, rh = 0;
  ASSERT_TRUE(Plat().ReadPixels(rgba, rw, rh));
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);

  // Full screen covers the screen's device pixels.
  Plat().DestroyMainWindow();
  WindowSpec spec;
  spec.menuId = res::MainMenu;
  spec.fullScreen = true;
  spec.clientWidth = 1024;
  spec.clientHeight = 768;
  ASSERT_TRUE(Plat().CreateMainWindow(spec));
  gltest::Pump(200);
  main = qobject_cast<QMainWindow*>(QtMainWindow(Plat()));
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isFullScreen());
  Plat().GetClientSize(w, h);
  EXPECT_EQ(w, Scaled(ratio, main->screen()->geometry().width()));
  EXPECT_DOUBLE_EQ(Plat().ViewPixelRatio(), ratio);
  gltest::CloseTestWindow();
}

class HighDpiFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_dpi_XXXXXX", runDir_));
  }
  void TearDown() override {
    gShell.hooks = ShellHooks();
    std::filesystem::current_path(artifactDir_);
    std::error_code ec;
    std::filesystem::remove_all(runDir_, ec);
  }
  std::string artifactDir_, runDir_;
};

// Rows of column x that are white (the read-out boxes are the only white
// over a black view).
int WhiteRows(const gltest::ReadFrame& s, int x) {
  int n = 0;
  for (int y = 0; y < s.height; ++y) n += s.White(x, y);
  return n;
}

// Rows of a read-out box (white in its margin column `boxX`) with text
// (a dark pixel) in [x0, x1).
int TextRows(const gltest::ReadFrame& s, int boxX, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < s.height; ++y) n += s.White(boxX, y) && s.Dark(x0, y, x1, y + 1) > 0;
  return n;
}

// The grey of the help box over black: 0.7 of 0.2.
bool HelpGrey(const gltest::ReadFrame& s, int x, int y) {
  const uint8_t* p = s.At(x, y);
  return p[0] >= 28 && p[0] <= 44 && p[1] >= 28 && p[1] <= 44 && p[2] >= 28 && p[2] <= 44;
}

bool Black(const gltest::ReadFrame& s, int x, int y) {
  const uint8_t* p = s.At(x, y);
  return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

bool Bright(const gltest::ReadFrame& s, int x, int y) {
  return s.At(x, y)[0] > 160;
}

TEST_F(HighDpiFrameTest, ReadoutsAndHelpGrowWithTheRatio) {
  {
    std::ofstream ini(runDir_ + "/quored.ini");
    ini << "[Options]\nDisplayFPS=1\nDisplayLocation=1\n";
  }
  gltest::ReadFrame help, readouts;
  double ratio = 0.0;
  int cy = 0, cyAtOne = 0;
  TestFrames().presented = [&](int frame) {
    if (frame == 5) {
      // The start-up help over black.
      ratio = Plat().ViewPixelRatio();
      Plat().ReadPixels(help.rgba, help.width, help.height);
      // A level without content: the read-outs over the black clear.
      gShell.levelState = LevelState::Loaded;
      gShell.helpVisible = false;
    } else if (frame == 8) {
      Plat().ReadPixels(readouts.rgba, readouts.width, readouts.height);
      int cx = 0;
      Plat().TextExtent(OverlayFontSpec(ShellRender()), "10fps", cx, cy);
      FontSpec atOne = OverlayFontSpec(ShellRender());
      atOne.pixelHeight = 14;
      Plat().TextExtent(atOne, "10fps", cx, cyAtOne);
      gShell.levelState = LevelState::NoLevel;
      Message m;
      m.type = MsgType::Command;
      m.id = cmd::Exit;
      Plat().PostMessage(m);
    } else if (frame > 2000) {
      Message m;
      m.type = MsgType::Command;
      m.id = cmd::Exit;
      Plat().PostMessage(m);
    }
  };
  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  ASSERT_GT(ratio, 0.0);
  EXPECT_DOUBLE_EQ(ratio, RequestedRatio());
  ASSERT_EQ(help.width, Scaled(ratio, 800));
  ASSERT_EQ(help.height, Scaled(ratio, 600));
  ASSERT_EQ(readouts.width, help.width);
  help.Save(artifactDir_ + "/high_dpi_help.png");
  readouts.Save(artifactDir_ + "/high_dpi_readouts.png");
  const int w = help.width, h = help.height;
  auto S = [ratio](int logical) { return Scaled(ratio, logical); };

  // The help box keeps 40 logical pixels from each edge.
  const int margin = S(40);
  for (int y : {h / 2, margin + 2, h - margin - 3}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(Black(help, margin - 2, y));
    EXPECT_TRUE(HelpGrey(help, margin + 1, y));
    EXPECT_TRUE(HelpGrey(help, w - margin - 2, y));
    EXPECT_TRUE(Black(help, w - margin + 1, y));
  }
  EXPECT_TRUE(Black(help, w / 2, margin - 2));
  EXPECT_TRUE(HelpGrey(help, w / 2, margin + 1));
  // The start-up text begins 100 logical pixels from the left, its first
  // line 70 from the top; the third line ("To load a level ...") comes two
  // lines of 18 further down.
  const int left = S(100);
  int before = 0;
  for (int y = margin + 2; y < h - margin - 2; ++y)
    for (int x = margin + 2; x < left - 2; ++x) before += Bright(help, x, y);
  EXPECT_EQ(before, 0) << "text left of its start";
  auto brightIn = [&](int baseline) {
    int n = 0;
    for (int y = baseline - S(3); y < baseline + S(10); ++y)
      for (int x = left; x < left + S(300); ++x) n += Bright(help, x, y);
    return n;
  };
  EXPECT_GT(brightIn(h - S(70)), 40);
  EXPECT_EQ(brightIn(h - S(70 + 18)), 0);  // the empty second line
  EXPECT_GT(brightIn(h - S(70 + 36)), 40);

  // The frame-rate read-out, boxed from (w - 54, h - 24) logical: its box is
  // the text's height plus 3 logical pixels, twice as high at ratio 2 as at
  // ratio 1 (give or take the fonts' rounding), and its glyphs are of the
  // scaled font.
  const int boxLeft = w - S(54);
  EXPECT_TRUE(readouts.White(boxLeft + 1, h - S(24) + 1));
  EXPECT_FALSE(readouts.White(boxLeft - 2, h - S(24) + 1));
  const int boxHeight = WhiteRows(readouts, boxLeft + 1);
  EXPECT_EQ(boxHeight, cy + S(4) - S(1));
  EXPECT_NEAR(boxHeight, ratio * (cyAtOne + 3), 2.0 * ratio);
  // The first digit: about 10 logical pixels high.
  const int digitRows = TextRows(readouts, boxLeft + 1, w - S(50), w - S(50) + S(7));
  EXPECT_GE(digitRows, S(8)) << "glyphs of the unscaled font?";
  EXPECT_LE(digitRows, cy);
  // The location read-out at (10, h - 24) logical, the facing one below it.
  EXPECT_TRUE(readouts.White(S(6) + 1, h - S(28) + 1));
  EXPECT_TRUE(readouts.White(S(6) + 1, h - S(44) + 1));
  EXPECT_FALSE(readouts.White(S(6) - 2, h - S(28) + 1));
}

}  // namespace
}  // namespace qe
