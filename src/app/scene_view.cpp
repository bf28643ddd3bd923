/*
 * Gathers what one frame's scene pass needs into a SceneView and hands it to DrawScene. Options
 * and switches are copied, while level data and view volumes are passed by pointer, so the level
 * must stay in place while the view is in use.
 */
#include "app/scene_view.h"

#include <cmath>

#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "render/view_volume.h"

namespace qe {

namespace {

bool Held(int key) {
  // The mask keeps the index within 0 to 255 for any key code.
  return gShell.keyDown[static_cast<size_t>(key) & 0xFF] != 0;
}

}  // namespace

void SetSceneSelectionSource(SceneSelectionSource source) {
  gShell.hooks.sceneSelection = source;
}

SceneView CurrentSceneView() {
  SceneView view;
  view.viewer = gShell.viewer.position;
  Vector3 sun = gShell.document->level.sunDirection;
  const float length = std::sqrt(LengthSquared(sun));
  // Scales the copy to unit length, leaving the level's own vector alone: (0, 0, 2) becomes (0, 0,
  // 1). A zero vector stays zero instead of being divided by zero.
  if (length > 0.0f) sun *= 1.0f / length;
  view.sunDirection = sun;
  view.objectVolume = &ObjectViewVolume(ShellRender());
  view.terrainVolume = &TerrainViewVolume(ShellRender());
  view.time = gShell.currentTime;

  const ShellOptions& o = gShell.options;
  view.picking = gShell.pickingPass;
  view.lighting = gShell.input.lightingOn;
  view.fog = o.Fog;
  view.drawTerrainInsts = o.DrawTerrainInsts;
  view.highlightSelection = o.highlightSelection;
  view.zBufferSelection = o.zBufferSelection;
  view.objectPositions = gShell.input.showObjectPositions;
  view.nonVisibleWireframe = o.nonVisibleWireframe;
  view.rotateAroundLocal = o.rotateAroundLocal;
  view.displayMask = o.geometryMask;

  LevelScene& level = gShell.document->level;
  view.levelName = level.inputs.levelName;
  for (int i = 0; i < 4; ++i) view.fogColour[i] = level.fogColour[i];
  view.sky = level.skyTexture.get();
  view.textures = &level.textures;
  view.objects = &level.objects;
  view.allInstances = &level.instances;
  view.terrainLayers = &level.terrainLayers;

  view.axisHeld[0] = Held('1') || Held('4');
  view.axisHeld[1] = Held('2') || Held('5');
  view.axisHeld[2] = Held('3') || Held('6');
  // Runs last, so the editor's source receives a view whose other fields are already filled.
  if (gShell.hooks.sceneSelection) gShell.hooks.sceneSelection(view);
  return view;
}

void DrawCurrentScene() {
  DrawScene(ShellRender(), CurrentSceneView());
}

}  // namespace qe
