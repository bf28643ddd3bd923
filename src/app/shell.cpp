#include "app/shell.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/frame.h"
#include "app/input.h"
#include "app/level_commands.h"
#include "app/menu_state.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "render/render_context.h"
#include "resources/resource_ids.h"

namespace qe {

ShellState gShell;

RenderContext& ShellRender() {
  if (!gShell.render) gShell.render = std::make_unique<RenderContext>();
  // The wiring installs its hooks once, before any context exists.
  gShell.render->hooks = gShell.hooks.render;
  return *gShell.render;
}

namespace {

constexpr const char* kOptionsSection = "Options";

// The seven persisted options with their keys and defaults.
struct OptionKey {
  const char* key;
  bool ShellOptions::*flag;
  int def;
};
const OptionKey kOptionKeys[] = {
    {"DisplayFPS", &ShellOptions::DisplayFPS, 0},
    {"DisplayLocation", &ShellOptions::DisplayLocation, 1},
    {"TerrainShadows", &ShellOptions::TerrainShadows, 1},
    {"ObjectShadows", &ShellOptions::ObjectShadows, 0},
    {"Fog", &ShellOptions::Fog, 1},
    {"DrawTerrainInsts", &ShellOptions::DrawTerrainInsts, 0},
    {"AlternatePickingHack", &ShellOptions::AlternatePickingHack, 0},
};

std::string CurrentDirectory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  // Kept whole: a directory cut to the classic 260 characters would name
  // another directory, and the settings would be written there.
  if (ec || dir.empty()) return ".";  // relative to wherever we are
  return dir;
}

void HandleMouse(const Message& m) {
  Platform& p = Plat();
  InputState& in = gShell.input;
  switch (m.type) {
    case MsgType::MouseMove:
      in.prevX = in.mouseX;
      in.prevY = in.mouseY;
      in.mouseX = m.x;
      in.mouseY = m.y;
      break;
    case MsgType::LButtonDown:
      p.SetCapture();
      in.dragStartX = in.mouseX = m.x;
      in.dragStartY = in.mouseY = m.y;
      in.leftButtonHeld = true;
      break;
    case MsgType::LButtonUp:
      p.ReleaseCapture();
      in.mouseX = m.x;
      in.mouseY = m.y;
      break;
    case MsgType::RButtonDown:
      p.SetCapture();
      break;
    case MsgType::RButtonUp:
      p.ReleaseCapture();
      break;
    // Middle-button look in selection mode hides the cursor; it shows again
    // with the next cursor request after the release.
    case MsgType::MButtonDown:
      if (!in.flying) {
        p.SetCapture();
        p.SetCursorVisible(false);
      }
      break;
    case MsgType::MButtonUp:
      if (!in.flying) p.ReleaseCapture();
      break;
    default:
      break;
  }
  // Picking, dragging, looking and panning belong to the editor and the
  // camera; they see every mouse message after the bookkeeping above, in
  // the order of their stages.
  for (const auto& stage : gShell.hooks.mouse.All()) stage.second(m);
  if (m.type == MsgType::LButtonUp) in.leftButtonHeld = false;
}

}  // namespace

void ResetShellState() {
  std::unique_ptr<EditorDocument> document = std::move(gShell.document);
  std::unique_ptr<LevelTerrain> terrain = std::move(gShell.terrain);
  std::unique_ptr<Ground> ground = std::move(gShell.ground);
  std::unique_ptr<LevelObserver> viewerFollower = std::move(gShell.viewerFollower);
  std::unique_ptr<LevelObserver> shadowRelease = std::move(gShell.shadowRelease);
  ShellHooks hooks = std::move(gShell.hooks);
  const Viewer viewer = gShell.viewer;
  const GLWindowState window = gShell.window;
  std::unique_ptr<RenderContext> render = std::move(gShell.render);
  gShell = ShellState();
  gShell.document = std::move(document);
  gShell.terrain = std::move(terrain);
  gShell.ground = std::move(ground);
  gShell.viewerFollower = std::move(viewerFollower);
  gShell.shadowRelease = std::move(shadowRelease);
  gShell.hooks = std::move(hooks);
  gShell.viewer = viewer;
  gShell.window = window;
  // The render context belongs to the GL context, which outlives this.
  gShell.render = std::move(render);
}

void ReadOptionSettings() {
  for (const OptionKey& k : kOptionKeys)
    gShell.options.*k.flag = ReadSetting(kOptionsSection, k.key, k.def) != 0;
}

void WriteOptionSettings() {
  for (const OptionKey& k : kOptionKeys)
    WriteSetting(kOptionsSection, k.key, gShell.options.*k.flag ? 1 : 0);
}

void HandleCommand(int id) {
  // The row of `id` in the command table (app/commands.h) says what it does.
  RunCommand(id);
}

void WindowProc(const Message& m) {
  Platform& p = Plat();
  switch (m.type) {
    case MsgType::KeyDown:
      OnKeyDown(m.key, m.flags);
      break;
    case MsgType::KeyUp:
      OnKeyUp(m.key);
      break;
    case MsgType::Char:
      break;  // keys are handled as virtual keys
    case MsgType::MouseMove:
    case MsgType::LButtonDown:
    case MsgType::LButtonUp:
    case MsgType::LButtonDblClk:
    case MsgType::RButtonDown:
    case MsgType::RButtonUp:
    case MsgType::MButtonDown:
    case MsgType::MButtonUp:
      HandleMouse(m);
      break;
    case MsgType::SetFocus:
      OnSetFocus();
      break;
    case MsgType::KillFocus:
      OnKillFocus();
      break;
    case MsgType::Activate:
      gShell.windowActive = !m.minimized;
      break;
    case MsgType::Size:
      ResizeViewport(m.width, m.height);
      break;
    case MsgType::Close:
      ExitCommand();
      break;
    case MsgType::Command:
      HandleCommand(m.id);
      break;
    case MsgType::InitMenu:
      InitMenuState();
      break;
    case MsgType::MenuSelect:
      MenuSelectHelp(m.id, m.menuFlags);
      break;
    case MsgType::SetCursor:
      // Default handling gives the arrow back, except while the mouse is
      // captured (a middle-button look keeps the cursor hidden).
      if (!OnSetCursor() && !p.HasCapture()) p.SetCursorVisible(true);
      break;
    case MsgType::Paint:
      p.SwapBuffers();
      break;
    case MsgType::ConsoleCommand:
      if (const auto* button = gShell.hooks.consoleButtons.Find(m.id)) (*button)();
      break;
    // The console keeps its own position in the settings file.
    case MsgType::ConsoleMoved:
    case MsgType::ConsoleClosed:
    case MsgType::Quit:
    case MsgType::None:
      break;
  }
}

bool StartShell() {
  gShell.workingDirectory = CurrentDirectory();
  gShell.settingsPath = gShell.workingDirectory + "/quored.ini";
  SetSettingsPath(gShell.settingsPath);

  gShell.fullScreen = false;
  if (!CreateGLWindow(kWindowTitle, 800, 600, 32, false)) return false;

  SetFlying(false);  // start in selection mode
  ReadOptionSettings();
  RefreshMenuChecks();
  gShell.keyDown.fill(0);
  gShell.keyPressed.fill(0);
  return true;
}

void RunLoopPass() {
  Platform& p = Plat();
  Message m;
  if (p.PeekMessage(m)) {
    if (m.type == MsgType::Quit) {
      gShell.done = true;
      gShell.exitCode = m.exitCode;
    } else {
      WindowProc(m);
    }
    return;
  }

  if (StatusExpiry() > 0 && ClockNow() > StatusExpiry()) ShowStatus(nullptr);

  if (gShell.windowActive) {
    if (!DrawFrame()) {
      gShell.done = true;
      return;
    }
    if (gShell.hooks.frameListener) gShell.hooks.frameListener->framePresented(FramesDrawn());
  } else {
    p.Yield();  // minimised: nothing to draw, do not spin
  }
  p.SwapBuffers();

  // The held keys are polled once per pass; each poll also sees a key that
  // went down and up again since the previous one, so a quick tap between
  // two slow frames still counts. Every key is polled on every pass, so no
  // latch is left over for a later pass.
  const bool ctrl = p.PollKey(vk::Control);
  const bool alt = p.PollKey(vk::Menu);
  const bool f4 = p.PollKey(vk::F4);
  const bool enter = p.PollKey(vk::Return);

  if (!ctrl && gShell.hooks.moveByKeys) gShell.hooks.moveByKeys(std::min(gShell.frameTime, 0.1f));
  gShell.keyPressed.fill(0);

  // Alt+F4 quits the way the Exit command does, asking to save a modified
  // level first (Cancel keeps the program running); it asks once per press.
  const bool altF4 = alt && f4;
  if (altF4 && !gShell.altF4Held) ExitCommand();
  gShell.altF4Held = altF4;

  const bool altEnter = alt && enter;
  if (altEnter && !gShell.altEnterHeld) gShell.fullScreenRequest = !gShell.fullScreenRequest;
  gShell.altEnterHeld = altEnter;
  if (gShell.fullScreenRequest) {
    gShell.fullScreenRequest = false;
    if (!gShell.fullScreen) SaveWindowPlacement();
    KillGLWindow();
    gShell.fullScreen = !gShell.fullScreen;
    if (!CreateGLWindow(kWindowTitle, 1024, 768, 32, gShell.fullScreen)) gShell.done = true;
  }
}

void StopShell() {
  // Whatever is written from here on (and the placement the Exit command
  // stored) reaches the settings file in one write at the end.
  HoldSettingsWrites();
  gShell.document->ClearEditState();
  gShell.document->ReleaseLevel();
  WriteOptionSettings();
  KillGLWindow();
  ReleaseGLContext();
  ReleaseSettingsWrites();
}

int WinMain(Platform& platform, int argc, char** argv) {
  SetPlatform(&platform);
  ResetShellState();

  OpenDebugLog("debuglog.txt");
  LogMessage("\nQuorEd debug log\n==================\n");
  LogMessage("Release date: %s\n", kReleaseDate);

  if (!StartShell()) {
    CloseDebugLog();
    return 0;
  }
  // `quored LEVEL-130.swp`: the level is opened as if that file had been
  // chosen in the first dialog of Load Level.
  if (argc >= 2 && argv != nullptr && argv[1] != nullptr && argv[1][0] != '\0' && argv[1][0] != '-')
    LoadLevelCommand(argv[1]);
  while (!gShell.done) RunLoopPass();
  StopShell();
  CloseDebugLog();
  return gShell.exitCode;
}

}  // namespace qe
