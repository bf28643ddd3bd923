/*
 * Generates the demo level, loads it into the shell's document and draws frames of it as the
 * viewer sees them. LoadDemoView has to succeed first, because it fills the level and places the
 * viewer that the camera is taken from. DrawDemoFrame then sets the camera itself on each call, so
 * SetDemoCamera is called alone only for other kinds of drawing.
 */
#include "support/demo_view.h"

#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "math/trig_tables.h"
#include "render/gl_state.h"

namespace qe {

bool LoadDemoView(const std::string& directory, const DemoOptions& options, DemoManifest& manifest,
                  std::string* error) {
  if (!MakeDemoLevel(directory, options, manifest, error)) return false;
  InitTrigTables();
  // The shell's document holds the level the program draws.
  LevelScene& level = gShell.document->level;
  // Releases what an earlier call loaded before the inputs are pointed at the new files.
  KillModels(level);
  LevelInputs& in = level.inputs;
  in.levelName = manifest.name;
  in.grfPath = manifest.grfPath;
  in.pidPath = manifest.pidPath;
  in.swpPath = manifest.swpPath;
  in.dataDirectory = directory;
  InitModels(level);
  if (!level.lastLoadSucceeded) {
    if (error) *error = "the demo level did not load";
    return false;
  }
  ResetViewer();
  // Without a player start the viewer stays where ResetViewer put it, and the call still succeeds.
  if (level.playerStart.found)
    PlaceViewer(level.playerStart.position, level.playerStart.headingDegrees);
  return true;
}

void SetDemoCamera(int width, int height) {
  SetGLViewport(width, height);
  // A height of 0 falls back to a square aspect instead of dividing by zero; 640 x 480 gives
  // 1.333.
  gShell.window.aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  LoadPerspective(gShell.window.fieldOfView, gShell.window.aspect, gShell.window.nearPlane,
                  gShell.window.farPlane);
  LoadIdentityModelview();
  ApplyCameraView();
}

void DrawDemoFrame(const SceneView& view, int width, int height) {
  ClearColourDepth(view.fogColour[0], view.fogColour[1], view.fogColour[2], 1.0f);
  SetDemoCamera(width, height);
  // Follows the camera because OpenGL transforms a light's position by the modelview matrix
  // current when it is set.
  PositionSunLights(view.sunDirection.x, view.sunDirection.y, view.sunDirection.z);
  BeginScenePass(view.lighting);
  DrawScene(ShellRender(), view);
  EndScenePass();
}

}  // namespace qe
