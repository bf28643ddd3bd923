// The whole program under a virtual display: QuorEd starts with no settings
// file, shows the help box with the start-up text over black, F1 clears it,
// Exit writes the options. Screenshots of both frames are saved next to the
// test as shell_start.png and shell_help_hidden.png.
#include "app/shell.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window.h"
#include "base/settings.h"
#include "gl_test_util.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "support/frame_listener.h"

namespace qe {
namespace {

struct Picture {
  std::vector<uint8_t> rgba;  // bottom row first
  int width = 0, height = 0;

  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Largest channel value over a rectangle [x0, x1) x [y0, y1).
  int MaxChannel(int x0, int y0, int x1, int y1) const {
    int best = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) best = std::max(best, static_cast<int>(At(x, y)[c]));
    return best;
  }
  int CountBright(int x0, int y0, int x1, int y1, int threshold) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(x, y)[0] > threshold && At(x, y)[1] > threshold && At(x, y)[2] > threshold) ++n;
    return n;
  }
  bool Save(const std::string& path) const {
    return gltest::SavePicture(rgba, width, height, path);
  }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShellRunTest : public testing::Test {
 protected:
  void SetUp() override {
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_run_XXXXXX", runDir_));
  }
  void TearDown() override {
    gShell.hooks = ShellHooks();
    std::filesystem::current_path(artifactDir_);
    std::error_code ec;
    std::filesystem::remove_all(runDir_, ec);
  }
  std::string artifactDir_, runDir_;
};

TEST_F(ShellRunTest, StartsWithHelpOverBlackF1ClearsItExitWritesOptions) {
  ASSERT_FALSE(std::filesystem::exists(runDir_ + "/quored.ini"));
  Picture start, hidden;
  int clientW = 0, clientH = 0;
  int f1Frame = 0;
  bool readFailed = false;
  // The first frames are drawn while the window is still being mapped; the
  // picture is the same every frame until input arrives, so read a later one.
  constexpr int kStartFrame = 5;
  TestFrames().presented = [&](int frame) {
    Platform& p = Plat();
    if (frame == kStartFrame) {
      p.GetClientSize(clientW, clientH);
      if (!p.ReadPixels(start.rgba, start.width, start.height)) readFailed = true;
      Message key;
      key.type = MsgType::KeyDown;
      key.key = vk::F1;
      p.PostMessage(key);
      key.type = MsgType::KeyUp;
      p.PostMessage(key);
      f1Frame = frame + 1;
    } else if (f1Frame && frame == f1Frame) {
      if (!p.ReadPixels(hidden.rgba, hidden.width, hidden.height)) readFailed = true;
      Message exit;
      exit.type = MsgType::Command;
      exit.id = cmd::Exit;
      p.PostMessage(exit);
    } else if (frame > 2000) {
      readFailed = true;  // the Exit never arrived: stop rather than hang
      Message exit;
      exit.type = MsgType::Command;
      exit.id = cmd::Exit;
      p.PostMessage(exit);
    }
  };

  char arg0[] = "quored";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(WinMain(Plat(), 1, argv), 0);
  ASSERT_FALSE(readFailed);

  EXPECT_EQ(clientW, 800);
  EXPECT_EQ(clientH, 600);
  ASSERT_EQ(start.width, 800);
  ASSERT_EQ(start.height, 600);
  EXPECT_TRUE(start.Save(artifactDir_ + "/shell_start.png"));
  EXPECT_TRUE(hidden.Save(artifactDir_ + "/shell_help_hidden.png"));

  // Black outside the help box.
  EXPECT_LE(start.MaxChannel(0, 0, 800, 38), 2);
  EXPECT_LE(start.MaxChannel(0, 0, 38, 600), 2);
  EXPECT_LE(start.MaxChannel(762, 0, 800, 600), 2);
  // The box: 0.2 grey at 70% over black, about 36 of 255.
  const uint8_t* grey = start.At(50, 50);
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(grey[c], 30) << c;
    EXPECT_LE(grey[c], 42) << c;
  }
  EXPECT_LE(start.MaxChannel(45, 45, 755, 300), 42);  // no text in the lower half
  // White start-up text from (100, height - 70) down six lines.
  EXPECT_GT(start.CountBright(95, 600 - 70 - 6 * 18, 700, 600 - 55, 200), 300);
  EXPECT_EQ(start.CountBright(0, 0, 95, 600, 200), 0);  // text starts at x = 100

  // F1 leaves a black screen.
  ASSERT_EQ(hidden.width, 800);
  EXPECT_LE(hidden.MaxChannel(0, 0, 800, 600), 2);

  // Exit wrote the seven options with their defaults.
  const std::string ini = runDir_ + "/quored.ini";
  ASSERT_TRUE(std::filesystem::exists(ini));
  const char* keys[] = {"DisplayFPS", "DisplayLocation",  "TerrainShadows",      "ObjectShadows",
                        "Fog",        "DrawTerrainInsts", "AlternatePickingHack"};
  const int defaults[] = {0, 1, 1, 0, 1, 0, 0};
  SetSettingsPath(ini);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadSetting("Options", keys[i], 7), defaults[i]) << keys[i];

  const std::string log = ReadAll(runDir_ + "/debuglog.txt");
  const std::string header = "\nQuorEd debug log\n==================\nRelease date: May 27 2002\n";
  EXPECT_EQ(log.substr(0, header.size()), header);
  EXPECT_NE(log.find("\n\n    KillGLWindow\n    ============\n"), std::string::npos);
}

// Posts a message from inside the loop.
void Post(MsgType type, int keyOrId) {
  Message m;
  m.type = type;
  m.key = keyOrId;
  m.id = keyOrId;
  Plat().PostMessage(m);
}

TEST_F(ShellRunTest, HelpTopicTabsAndTheBoxedFrameRate) {
  {
    std::ofstream ini(runDir_ + "/quored.ini");
    ini << "[Options]\nDisplayFPS=1\nDisplayLocation=0\n";
  }
  Picture page;
  bool readFailed = false;
  TestFrames().presented = [&](int frame) {
    if (frame == 3) {
      // A level without content: the frame clears to the (black) fog colour,
      // draws the read-outs and the page of the current topic.
      gShell.levelState = LevelState::Loaded;
      Post(MsgType::KeyDown, '2');
      Post(MsgType::KeyUp, '2');
    } else if (frame == 8) {
      if (!Plat().ReadPixels(page.rgba, page.width, page.height)) readFailed = true;
      gShell.levelState = LevelState::NoLevel;
      Post(MsgType::Command, cmd::Exit);
    } else if (frame > 2000) {
      readFailed = true;
      Post(MsgType::Command, cmd::Exit);
    }
  };
  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  ASSERT_FALSE(readFailed);
  ASSERT_EQ(page.width, 800);
  ASSERT_EQ(page.height, 600);
  EXPECT_TRUE(page.Save(artifactDir_ + "/shell_topic2.png"));
  EXPECT_EQ(gShell.helpTopic, 2);

  // Topic 2 starts at (80, height - 80) with an empty line; line 10 is
  // "  F1<tab>Toggle this help screen": the tab puts "Toggle" at 80 + 100.
  const int baseline = 600 - 80 - 10 * 18;
  const int top = baseline + 14, bottom = baseline - 4;
  EXPECT_GT(page.CountBright(80, bottom, 110, top, 200), 10);  // "F1"
  EXPECT_EQ(page.CountBright(112, bottom, 178, top, 200), 0);  // the tab's gap
  EXPECT_GT(page.CountBright(179, bottom, 190, top, 200), 5);  // "T" of Toggle

  // The frame rate: black text on a white box from (width - 54, height - 24).
  const uint8_t* box = page.At(800 - 53, 600 - 23);
  for (int c = 0; c < 3; ++c) EXPECT_GE(box[c], 250) << c;
  EXPECT_GT(page.CountBright(800 - 54, 600 - 24, 800, 600 - 8, 250), 100);
  int dark = 0;
  for (int y = 600 - 20; y < 600 - 8; ++y)
    for (int x = 800 - 50; x < 800 - 20; ++x)
      if (page.At(x, y)[0] < 100) ++dark;
  EXPECT_GT(dark, 10);  // the digits
}

// The main window's client size and frame rectangle.
struct WindowBox {
  int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
  static WindowBox Now() {
    WindowBox b;
    Plat().GetClientSize(b.width, b.height);
    Plat().GetWindowRect(b.left, b.top, b.right, b.bottom);
    return b;
  }
};

TEST_F(ShellRunTest, FullScreenAndBackKeepsATextureAndTheWindowedSizeAndPlace) {
  GLuint texture = 0;
  std::vector<bool> modes, valid;
  WindowBox before, after;
  int step = 0, mark = 0;
  TestFrames().presented = [&](int frame) {
    if (frame > 2000) {
      Post(MsgType::Command, cmd::Exit);
      return;
    }
    if (step == 0 && frame == 3) {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      const uint8_t texel[4] = {255, 0, 0, 255};
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      glBindTexture(GL_TEXTURE_2D, 0);
      before = WindowBox::Now();
      Post(MsgType::Command, cmd::FullscreenMode);
    } else if ((step == 1 || step == 2) && frame == mark + 3) {
      // The switch happens at the end of the pass after the command.
      modes.push_back(gShell.fullScreen);
      valid.push_back(glIsTexture(texture) == GL_TRUE);
      if (step == 2) after = WindowBox::Now();
      Post(MsgType::Command, step == 1 ? cmd::FullscreenMode : cmd::Exit);
    } else {
      return;
    }
    ++step;
    mark = frame;
  };
  EXPECT_EQ(WinMain(Plat(), 0, nullptr), 0);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_TRUE(modes[0]);   // full screen after the first switch
  EXPECT_FALSE(modes[1]);  // windowed again after the second
  EXPECT_TRUE(valid[0]);
  EXPECT_TRUE(valid[1]);
  // Back at the size and place it had, not at the 1024 by 768 it was made.
  EXPECT_EQ(before.width, 800);
  EXPECT_EQ(before.height, 600);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
}

}  // namespace
}  // namespace qe
