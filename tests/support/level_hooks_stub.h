#pragma once
// A test's view of the current level's notifications as plain slots: a test
// sets the slots it watches (they may refer to its locals) and resets them
// with `LevelHooks() = LevelLoadHooks();`. Every call subscribes the
// adapter to the current level, so the slots hear that level's load and
// release beside any other subscriber.

#include <functional>

#include "level/scene_state.h"
#include "math/vector3.h"
#include "support/current_level.h"

namespace qe {

struct Instance;

struct LevelLoadHooks {
  std::function<void()> clearSelection;      // levelLoadStarting
  std::function<void()> initTerrain;         // levelRecordsDecoded
  std::function<void()> killTerrain;         // levelReleaseStarting
  std::function<void()> clearShadowCasters;  // instancesAboutToBeCleared
  std::function<void(Instance&)> releaseInstance;
  std::function<void(const Vector3& position, float headingDegrees)> placeViewer;
  std::function<void(float z)> setViewerHeight;
  std::function<void()> levelLoaded;
  std::function<void()> levelAboutToClose;
  std::function<void()> historyCleared;
  std::function<void()> editStateClearing;
};

class LevelHooksAdapter final : public LevelObserver {
 public:
  LevelLoadHooks hooks;

  void levelLoadStarting() override {
    if (hooks.clearSelection) hooks.clearSelection();
  }
  void levelRecordsDecoded() override {
    if (hooks.initTerrain) hooks.initTerrain();
  }
  void levelReleaseStarting() override {
    if (hooks.killTerrain) hooks.killTerrain();
  }
  void instancesAboutToBeCleared() override {
    if (hooks.clearShadowCasters) hooks.clearShadowCasters();
  }
  void instanceAboutToBeDestroyed(Instance& instance) override {
    if (hooks.releaseInstance) hooks.releaseInstance(instance);
  }
  void playerStartFound(const Vector3& position, float headingDegrees) override {
    if (hooks.placeViewer) hooks.placeViewer(position, headingDegrees);
  }
  void viewerHeightFound(float z) override {
    if (hooks.setViewerHeight) hooks.setViewerHeight(z);
  }
  void levelLoaded() override {
    if (hooks.levelLoaded) hooks.levelLoaded();
  }
  void levelAboutToClose() override {
    if (hooks.levelAboutToClose) hooks.levelAboutToClose();
  }
  void historyCleared() override {
    if (hooks.historyCleared) hooks.historyCleared();
  }
  void editStateClearing() override {
    if (hooks.editStateClearing) hooks.editStateClearing();
  }
};

inline LevelLoadHooks& LevelHooks() {
  static LevelHooksAdapter adapter;
  Level().observers.Subscribe(&adapter);
  return adapter.hooks;
}

// Whether something besides the slots above hears the current level (an
// installer subscribed).
inline bool LevelHasOtherSubscribers() {
  LevelHooks();
  return Level().observers.Count() > 1;
}

}  // namespace qe
