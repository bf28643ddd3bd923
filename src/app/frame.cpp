#include "app/frame.h"

#include <cmath>

#include "app/help_text.h"
#include "app/level_commands.h"
#include "app/readouts.h"
#include "app/shell.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/log.h"
#include "render/gl_state.h"
#include "render/overlay.h"

namespace qe {

namespace {

bool LevelShown() {
  return gShell.levelState > LevelState::LoadRequested;
}

void DrawHelpOverlay(const RenderContext& context, int width, int height) {
  DrawHelpBox(context, width, height);
  SetColour(1.0f, 1.0f, 1.0f);
  if (gShell.levelState == LevelState::NoLevel) {
    SetRasterPos(OverlayPixels(context, 100), height - OverlayPixels(context, 70));
    DrawHelpText(context, "%s", kStartupHelpText);
    return;
  }
  const char* page = HelpTopicText(gShell.helpTopic);
  if (!page) return;  // a topic outside 1..5 shows the box alone
  SetRasterPos(OverlayPixels(context, 80), height - OverlayPixels(context, 80));
  DrawHelpText(context, "%s", page);
}

}  // namespace

int FramesDrawn() {
  return gShell.framesDrawn;
}
void ResetFrameCount() {
  gShell.framesDrawn = 0;
}

bool DrawFrame() {
  ++gShell.framesDrawn;
  const int width = gShell.window.clientWidth;
  const int height = gShell.window.clientHeight;

  if (gShell.levelState == LevelState::LoadRequested) {
    // This frame shows only "Loading..."; the load runs in the next one.
    gShell.helpVisible = false;
    gShell.levelState = LevelState::LoadingShown;
    ClearColourDepth(0.0f, 0.0f, 0.0f, 1.0f);
    DrawLoadingText(ShellRender(), width, height);
    return true;
  }

  if (gShell.levelState == LevelState::LoadingShown) {
    gShell.levelState = LevelState::Loaded;
    SetStatus("Loading...");
    const bool loaded = gShell.hooks.initModels ? gShell.hooks.initModels() : true;
    if (!loaded) {
      // The load has said what failed; what it left is of no use.
      AbandonFailedLoad();
    } else {
      gShell.document->FinishLoad();
    }
    ResetStatus();
  }

  // No level (also after a failed load in this frame): the empty view.
  if (gShell.levelState == LevelState::NoLevel) ClearColourDepth(0.0f, 0.0f, 0.0f, 1.0f);

  gShell.currentTime = ClockNow();
  // The sun direction is normalised before anything of the frame uses it.
  float sx = -0.7f, sy = 0.5f, sz = -0.5f;
  if (gShell.hooks.sunDirection) gShell.hooks.sunDirection(sx, sy, sz);
  const float sunLength = std::sqrt(sx * sx + sy * sy + sz * sz);
  if (sunLength > 0.0f) {
    sx /= sunLength;
    sy /= sunLength;
    sz /= sunLength;
  }
  gShell.frameTime = static_cast<float>(FrameDelta());

  if (LevelShown()) {
    if (!gShell.pickingPass) {
      if (!gShell.options.DrawTerrainInsts && gShell.hooks.updateTerrain)
        gShell.hooks.updateTerrain();
      if (gShell.hooks.updateShadowCandidates) gShell.hooks.updateShadowCandidates();
    }
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (gShell.hooks.fogColour) gShell.hooks.fogColour(r, g, b);
    ClearColourDepth(r, g, b, 1.0f);
  }

  SetProjection();
  LoadIdentityModelview();
  if (gShell.hooks.applyCameraView) gShell.hooks.applyCameraView();

  if (LevelShown()) {
    if (sunLength > 0.0f) PositionSunLights(sx, sy, sz);
    BeginScenePass(gShell.input.lightingOn);
    if (gShell.hooks.drawScene) gShell.hooks.drawScene();
    EndScenePass();
  }

  SetOverlayProjection(width, height);

  const InputState& in = gShell.input;
  if (in.leftButtonHeld) DrawRubberBand(in.dragStartX, in.dragStartY, in.mouseX, in.mouseY, height);

  const RenderContext& render = ShellRender();
  if (LevelShown()) {
    if (gShell.options.DisplayLocation) DrawLocationReadout(render, height);
    if (gShell.options.DisplayFPS) DrawFpsReadout(render, width, height);
    DrawSelectionReadout(render);
    // Further lines of later work (statistics) go over the same view.
    if (gShell.hooks.drawLevelReadouts) gShell.hooks.drawLevelReadouts();
  }

  if (!gShell.helpVisible) return true;
  DrawHelpOverlay(render, width, height);
  return true;
}

}  // namespace qe
