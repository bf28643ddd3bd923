#include "app/camera_hooks.h"

#include <memory>

#include "app/mouse_look.h"
#include "app/scene_view.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/mesh_draw.h"

namespace qe {

namespace {

// Places the viewer where the level's records say, subscribed for its
// lifetime.
class ViewerLevelObserver final : public LevelObserver {
 public:
  explicit ViewerLevelObserver(LevelObservers& observers) : subscription_(observers, this) {}
  void playerStartFound(const Vector3& position, float heading) override {
    PlaceViewer(position, heading);
  }
  void viewerHeightFound(float z) override { SetViewerHeight(z); }

 private:
  LevelSubscription subscription_;
};

}  // namespace

void InstallCameraHooks() {
  gShell.hooks.applyCameraView = [] { ApplyCameraView(); };
  gShell.hooks.drawScene = [] { DrawCurrentScene(); };
  gShell.hooks.moveByKeys = [](float frameTime) { MoveByKeys(frameTime); };

  // Mouse moves drag the selection, look and pan, after the selection's
  // handler has seen the message.
  gShell.hooks.mouse.Add(kMouseCamera, [](const Message& m) {
    if (m.type == MsgType::MouseMove) OnMouseMove(m);
  });
  // U cycles the bump-map mode (or explains why not).
  gShell.hooks.keys.Add('U', [] { CycleBumpMode(ShellRender()); });

  // The viewer follows what the level's records say about it.
  if (!gShell.viewerFollower)
    gShell.viewerFollower = std::make_unique<ViewerLevelObserver>(gShell.document->level.observers);
}

}  // namespace qe
