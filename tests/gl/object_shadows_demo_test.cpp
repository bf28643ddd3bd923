// The whole program on the demo level with object shadows connected as
// quored connects them: the menu command turns them on, the next frame
// renders the textures of the near objects, still frames render none, the
// command again gives every texture back, and exit leaves none held. The
// frames with shadows off and on are kept as object_shadows_demo_*.png.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shadow_wiring.h"
#include "app/shell.h"
#include "app/terrain_hooks.h"
#include "app/viewer.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "render/offscreen.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

TEST(ObjectShadowsDemo, TheOptionRendersNearTexturesOnceAndGivesThemBack) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_objshadow_XXXXXX", runDir));
  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  gltest::AnswerOk answer;

  int loadedFrame = -1;
  bool possible = false;
  size_t heldOn = 0, redrawnFirst = 0, redrawnStill = 99, heldOff = 99, inUseOff = 99;
  int shadowedDrawn = 0;
  GLenum error = GL_NO_ERROR;
  gltest::ReadFrame offPicture, onPicture;
  TestFrames().presented = [&](int frame) {
    if (gShell.levelState == LevelState::Loaded && loadedFrame < 0) loadedFrame = frame;
    if (loadedFrame < 0) {
      if (frame > 3000) gltest::PostExitCommand();  // never loaded: stop rather than hang
      return;
    }
    const int f = frame - loadedFrame;
    if (f == 2) {
      possible = Offscreen(ShellRender()).shadowsPossible;
      Plat().ReadPixels(offPicture.rgba, offPicture.width, offPicture.height);
      HandleCommand(cmd::ObjectShadows);
    } else if (f == 3) {
      heldOn = ObjectShadows(ShellRender()).Stats().held;
      redrawnFirst = ObjectShadows(ShellRender()).Stats().redrawn;
      shadowedDrawn = ObjectShadows(ShellRender()).Times().objects;
      Plat().ReadPixels(onPicture.rgba, onPicture.width, onPicture.height);
    } else if (f == 5) {
      redrawnStill = ObjectShadows(ShellRender()).Stats().redrawn;
      error = glGetError();
      HandleCommand(cmd::ObjectShadows);
    } else if (f == 6) {
      heldOff = ObjectShadows(ShellRender()).Stats().held;
      inUseOff = ObjectShadows(ShellRender()).Pool().InUse();
      gltest::PostExitCommand();
    }
  };

  // As quored's main does (the parts a frame needs).
  InstallLevelHooks();
  InstallCameraHooks();
  InstallTerrainShellHooks();
  InstallObjectShadowHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  SetGroundHeightQuery(nullptr);
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  gShell.hooks.render.drawShadowed = nullptr;
  gShell.options.ObjectShadows = false;
  // The shadow textures went with the render context, which ends with the
  // GL context at exit: nothing of them is left to give back.
  const bool contextGoneAtExit = gShell.render == nullptr;
  ObjectShadows(ShellRender()).ForgetAll();
  ObjectShadows(ShellRender()).Pool().DestroyAll();
  gShell.ground.reset();
  gShell.terrain.reset();
  ReleasePBuffer(ShellRender());  // its context went with the window
  std::filesystem::current_path(artifactDir);
  EXPECT_TRUE(offPicture.Save(artifactDir + "/object_shadows_demo_off.png"));
  EXPECT_TRUE(onPicture.Save(artifactDir + "/object_shadows_demo_on.png"));

  ASSERT_GE(loadedFrame, 0) << "the level was never loaded";
  ASSERT_TRUE(possible) << "the window has no 8 alpha bits";
  EXPECT_GT(heldOn, 0u);
  EXPECT_LE(heldOn, kMaxShadowTextures);
  EXPECT_EQ(redrawnFirst, heldOn);
  EXPECT_GT(shadowedDrawn, 0);
  EXPECT_EQ(redrawnStill, 0u);
  EXPECT_EQ(error, GLenum(GL_NO_ERROR));
  EXPECT_EQ(heldOff, 0u);
  EXPECT_EQ(inUseOff, 0u);
  EXPECT_TRUE(contextGoneAtExit);
  EXPECT_NE(offPicture.rgba, onPicture.rgba);

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

}  // namespace
}  // namespace qe
