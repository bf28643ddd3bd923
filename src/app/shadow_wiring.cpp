#include "app/shadow_wiring.h"

#include <memory>
#include <utility>

#include "app/shell.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "render/offscreen.h"
#include "scene/instance.h"

namespace qe {

namespace {

// An instance that goes away: the invalidation around it (its neighbours
// along its sun line lose its shadow) and its texture back to the pool.
void LeaveShadows(Instance& instance) {
  RenderContext& render = ShellRender();
  if (instance.castsShadow) ShadowCasterChanged(render, instance);
  ObjectShadows(render).Forget(instance);
}

// KillModels empties the casters before any instance goes; every instance
// that goes (KillModels, Delete) leaves the shadows first. Subscribed for its
// lifetime.
class ShadowLevelObserver final : public LevelObserver {
 public:
  explicit ShadowLevelObserver(LevelObservers& observers) : subscription_(observers, this) {}
  void instancesAboutToBeCleared() override { ObjectShadows(ShellRender()).ForgetAll(); }
  void instanceAboutToBeDestroyed(Instance& instance) override { LeaveShadows(instance); }

 private:
  LevelSubscription subscription_;
};

}  // namespace

void InstallObjectShadowHooks() {
  gShell.document->level.instances.SetShadowInvalidator(
      [](Instance& instance) { ShadowCasterChanged(ShellRender(), instance); });
  gShell.hooks.render.drawShadowed = &DrawShadowedInstance;

  gShell.hooks.updateShadowCandidates = [] {
    LevelScene& level = gShell.document->level;
    ShadowFrame frame;
    frame.viewer = gShell.viewer.position;
    frame.sunDirection = level.sunDirection;
    frame.objects = &level.objects;
    frame.objectShadows = gShell.options.ObjectShadows;
    frame.shadowsPossible = Offscreen(ShellRender()).shadowsPossible;
    UpdateShadowCandidates(ShellRender(), frame);
  };

  // KillModels empties the casters before any instance goes; every instance
  // that goes (KillModels, Delete) leaves the shadows first.
  if (!gShell.shadowRelease)
    gShell.shadowRelease = std::make_unique<ShadowLevelObserver>(gShell.document->level.observers);
  // Deleting an instance reaches the same release through
  // instanceAboutToBeDestroyed.
}

}  // namespace qe
