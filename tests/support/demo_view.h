#pragma once
// The demo level loaded and seen from its player start, for the GL tests
// and the scene-pass benchmark: generates the level into a directory, loads
// it with InitModels (a GL context must be current: the sky texture is made
// during the load), places the viewer at the player start and sets the
// projection and camera for one frame. Release with KillModels.

#include <string>

#include "demo/demo_level.h"
#include "render/scene_pass.h"

namespace qe {

// Writes the demo level into `directory`, loads it and moves the viewer to
// its player start. False with a reason in `error`.
bool LoadDemoView(const std::string& directory, const DemoOptions& options, DemoManifest& manifest,
                  std::string* error);

// Viewport, projection (60 degrees, the window's planes) and camera for a
// width x height view from the viewer; rebuilds the view volumes.
void SetDemoCamera(int width, int height);

// One frame as the program draws it: clear to the fog colour, camera, sun
// lights, the scene pass for `view` between the scene-pass GL state.
void DrawDemoFrame(const SceneView& view, int width, int height);

}  // namespace qe
