#pragma once
// The shell's side of the scene pass: what one frame's SceneView holds,
// gathered from the shell state (options, lighting switch, keys, picking
// flag, clock), the viewer and its view volumes, and the loaded level (fog,
// sky, sun, object list, terrain layers). The selection belongs to the
// editor, which fills its part through the installed source.

#include "render/scene_pass.h"

namespace qe {

// The view for the current frame.
SceneView CurrentSceneView();

// Fills view.selected, view.primary and view.pickedFace. Installed by the
// editor; without one the outline shows nothing.
using SceneSelectionSource = void (*)(SceneView& view);
void SetSceneSelectionSource(SceneSelectionSource source);

// The frame's scene step: DrawScene(ShellRender(), CurrentSceneView()).
void DrawCurrentScene();

}  // namespace qe
