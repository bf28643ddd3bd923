#include "app/frame.h"

#include <cmath>

#include "app/clock.h"
#include "app/help_text.h"
#include "app/log.h"
#include "app/shell.h"
#include "app/window.h"
#include "render/gl_state.h"
#include "render/overlay.h"

namespace qe {

namespace {

int gFramesDrawn = 0;

bool LevelShown() {
  return gShell.levelState > LevelState::LoadRequested;
}

// Read-outs are black text on white boxes: black fixes the raster (glyph)
// colour, white is then the box colour.
void ReadoutAt(int x, int y) {
  SetColour(0.0f, 0.0f, 0.0f);
  SetRasterPos(x, y);
  SetColour(1.0f, 1.0f, 1.0f);
}

void DrawHelpOverlay(int width, int height) {
  DrawHelpBox(width, height);
  SetColour(1.0f, 1.0f, 1.0f);
  if (gShell.levelState == LevelState::NoLevel) {
    SetRasterPos(100, height - 70);
    DrawHelpText("%s", kStartupHelpText);
    return;
  }
  const char* page = HelpTopicText(gShell.helpTopic);
  if (!page) return;  // a topic outside 1..5 shows the box alone
  SetRasterPos(80, height - 80);
  DrawHelpText("%s", page);
}

}  // namespace

int FramesDrawn() {
  return gFramesDrawn;
}
void ResetFrameCount() {
  gFramesDrawn = 0;
}

bool DrawFrame() {
  ++gFramesDrawn;
  const int width = gWindow.clientWidth;
  const int height = gWindow.clientHeight;

  if (gShell.levelState == LevelState::NoLevel) ClearColourDepth(0.0f, 0.0f, 0.0f, 1.0f);

  if (gShell.levelState == LevelState::LoadRequested) {
    // This frame shows only "Loading..."; the load runs in the next one.
    gShell.helpVisible = false;
    gShell.levelState = LevelState::LoadingShown;
    ClearColourDepth(0.0f, 0.0f, 0.0f, 1.0f);
    DrawLoadingText(width, height);
    return true;
  }

  if (gShell.levelState == LevelState::LoadingShown) {
    gShell.levelState = LevelState::Loaded;
    SetStatus("Loading...");
    if (gHooks.initModels) gHooks.initModels();
    if (gHooks.buildLevelIndex) gHooks.buildLevelIndex();
    ResetStatus();
  }

  gShell.currentTime = ClockNow();
  gShell.frameTime = static_cast<float>(FrameDelta());

  if (LevelShown()) {
    if (!gShell.pickingPass) {
      if (!gShell.options.DrawTerrainInsts && gHooks.updateTerrain) gHooks.updateTerrain();
      if (gHooks.updateShadowCandidates) gHooks.updateShadowCandidates();
    }
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (gHooks.fogColour) gHooks.fogColour(r, g, b);
    ClearColourDepth(r, g, b, 1.0f);
  }

  SetProjection();
  LoadIdentityModelview();
  if (gHooks.applyCameraView) gHooks.applyCameraView();

  if (LevelShown()) {
    float sx = -0.7f, sy = 0.5f, sz = -0.5f;
    if (gHooks.sunDirection) gHooks.sunDirection(sx, sy, sz);
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0.0f) PositionSunLights(sx / length, sy / length, sz / length);
    BeginScenePass(gShell.input.lightingOn);
    if (gHooks.drawScene) gHooks.drawScene();
    EndScenePass();
  }

  SetOverlayProjection(width, height);

  const InputState& in = gShell.input;
  if (in.leftButtonHeld) DrawRubberBand(in.dragStartX, in.dragStartY, in.mouseX, in.mouseY, height);

  if (LevelShown()) {
    if (gShell.options.DisplayFPS) {
      gShell.fpsAverage = 0.9 * gShell.fpsAverage + 0.1 * gShell.frameTime;
      ReadoutAt(width - 50, height - 20);
      DrawOverlayText("%.0ffps", gShell.fpsAverage > 0 ? 1.0 / gShell.fpsAverage : 0.0);
    }
    if (gHooks.drawLevelReadouts) gHooks.drawLevelReadouts();
  }

  if (!gShell.helpVisible) return true;
  DrawHelpOverlay(width, height);
  return true;
}

}  // namespace qe
