// The whole program on the demo level given on its command line, under a
// virtual display: the Level Load Options dialog is answered with OK, the
// level loads, and a picture of the view is kept next to the test for a
// person to look at (demo_start.png, and demo_terrain_objects.png with the
// terrain objects drawn).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shell.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/demo_level.h"

namespace qe {
namespace {

bool SavePicture(const std::vector<uint8_t>& rgba, int width, int height, const std::string& path) {
  QImage image(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(height - 1 - y), &rgba[static_cast<size_t>(y) * width * 4],
                static_cast<size_t>(width) * 4);
  return image.save(QString::fromStdString(path));
}

void PostExit() {
  Message exit;
  exit.type = MsgType::Command;
  exit.id = cmd::Exit;
  Plat().PostMessage(exit);
}

struct StartCase {
  const char* picture;
  bool terrainObjects;  // "Draw Terrain Objects" on
};

class DemoStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DemoStart, CommandLineLevelLoadsAndShows) {
  const StartCase& c = GetParam();
  const std::string artifactDir = std::filesystem::current_path().string();
  char pattern[] = "/tmp/quored_demo_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string runDir = pattern;
  std::filesystem::current_path(runDir);

  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  if (c.terrainObjects) {
    std::ofstream ini(runDir + "/quored.ini");
    ini << "[Options]\nDrawTerrainInsts=1\n";
  }

  // Presses OK in whatever modal dialog is open (the Level Load Options).
  int dialogsAnswered = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
      if (b->text() == "OK" && b->isEnabled()) {
        ++dialogsAnswered;
        b->click();
        return;
      }
  });
  answer.start(100);

  size_t instances = 0;
  std::string levelName;
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  int loadedFrame = -1;
  gHooks.framePresented = [&](int frame) {
    if (gShell.levelState == LevelState::Loaded && loadedFrame < 0) loadedFrame = frame;
    // A few frames after the load the textures are made and the view settles.
    if (loadedFrame >= 0 && frame == loadedFrame + 5) {
      instances = SceneInstances().Size();
      levelName = Level().inputs.levelName;
      Plat().ReadPixels(rgba, width, height);
      PostExit();
    } else if (frame > 3000) {
      PostExit();  // the level never loaded: stop rather than hang
    }
  };

  // As quored's main does.
  InstallLevelHooks();
  InstallCameraHooks();
  std::string swp = m.swpPath;
  char arg0[] = "quored";
  char* argv[] = {arg0, swp.data(), nullptr};
  EXPECT_EQ(WinMain(Plat(), 2, argv), 0);
  answer.stop();
  gHooks = ShellHooks();
  std::filesystem::current_path(artifactDir);

  EXPECT_EQ(dialogsAnswered, 1);
  ASSERT_GE(loadedFrame, 0) << "the level was never loaded";
  EXPECT_EQ(levelName, "sample");
  EXPECT_EQ(instances, m.loadAll.instances);
  ASSERT_GT(width, 0);
  ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
  EXPECT_TRUE(SavePicture(rgba, width, height, artifactDir + "/" + c.picture));

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

INSTANTIATE_TEST_SUITE_P(Views, DemoStart,
                         ::testing::Values(StartCase{"demo_start.png", false},
                                           StartCase{"demo_terrain_objects.png", true}),
                         [](const auto& info) {
                           return std::string(info.param.terrainObjects ? "TerrainObjects"
                                                                        : "Plain");
                         });

}  // namespace
}  // namespace qe
