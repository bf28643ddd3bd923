#include "app/camera_hooks.h"

#include "app/mouse_look.h"
#include "app/scene_view.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/mesh_draw.h"

namespace qe {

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
  gShell.hooks.keys.Add('U', CycleBumpMode);

  // The viewer follows what the level's records say about it.
  class ViewerLevelObserver final : public LevelObserver {
   public:
    void playerStartFound(const Vector3& position, float heading) override {
      PlaceViewer(position, heading);
    }
    void viewerHeightFound(float z) override { SetViewerHeight(z); }
  };
  static ViewerLevelObserver observer;
  gShell.document->level.observers.Subscribe(&observer);
}

}  // namespace qe
