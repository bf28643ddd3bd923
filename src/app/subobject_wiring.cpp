#include "app/subobject_wiring.h"

#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/value_editor.h"
#include "level/scene_state.h"
#include "scene/instance.h"

namespace qe {

SubobjectLinks& TheSubobjectLinks() {
  static SubobjectLinks links(Level().instances,
                              [](const std::string& name) { return FindInstanceByName(name); });
  return links;
}

void InstallSubobjectHooks() {
  SelectionHooks().collectSubobjects = [](Instance& main, Selection& into) {
    std::vector<Instance*> parts;
    TheSubobjectLinks().Collect(main, parts);
    for (Instance* part : parts) into.Insert(part);
  };

  CreateSeams& create = CreateHooks();
  create.registerMagnet = [](Instance& instance) { TheSubobjectLinks().AfterCreated(instance); };
  create.unregisterMagnet = [](Instance& instance) {
    TheSubobjectLinks().UnregisterMagnet(instance);
  };
  create.unlinkSubobjects = [](Instance& instance) { TheSubobjectLinks().BeforeDelete(instance); };
  create.afterValuesChanged = [](Instance& instance) {
    TheSubobjectLinks().AfterValuesChanged(instance);
  };
  ValueEditorHooks().afterValuesChanged = [](Instance& instance) {
    TheSubobjectLinks().AfterValuesChanged(instance);
  };

  gHooks.clearSubobjectLinks = [] { TheSubobjectLinks().ClearAllLinks(); };
  gHooks.recalculateSubobjects = [] { TheSubobjectLinks().RecalculateAll(true); };

  // The level's events: the links are built once the level (and its name
  // index) is in use, and go with the edit state and with the instances.
  class SubobjectLevelObserver final : public LevelObserver {
    void levelLoaded() override {
      // The links look parts up by name: through the index from now on.
      if (!HasInstanceNameIndex()) BuildInstanceNameIndex();
      TheSubobjectLinks().RebuildAfterLoad();
    }
    void editStateClearing() override { TheSubobjectLinks().Reset(); }
    // The magnet list must not outlive the instances it points at.
    void levelReleaseStarting() override { TheSubobjectLinks().Reset(); }
  };
  static SubobjectLevelObserver observer;
  Level().observers.Subscribe(&observer);
}

}  // namespace qe
