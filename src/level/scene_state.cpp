/*
 * Keeps the level's shared bookkeeping: who hears about instance changes, which instances are on
 * the object list, and the state a level starts from. Code that changes instances holds an
 * InstancesChangeScope, so observers are told before and after. The list functions send no notice
 * themselves.
 */
#include "level/scene_state.h"

#include <algorithm>

namespace qe {

// Null and repeated observers are ignored, so one Unsubscribe is enough.
void LevelObservers::Subscribe(LevelObserver* observer) {
  if (observer != nullptr && !Has(observer)) list_.push_back(observer);
}

void LevelObservers::Unsubscribe(const LevelObserver* observer) {
  list_.erase(std::remove(list_.begin(), list_.end(), observer), list_.end());
}

bool LevelObservers::Has(const LevelObserver* observer) const {
  return std::find(list_.begin(), list_.end(), observer) != list_.end();
}

InstancesChangeScope::InstancesChangeScope(LevelScene& level) : level_(level) {
  level_.observers.Notify(&LevelObserver::instancesAboutToChange);
}

// Runs on early returns and exceptions too, so each first notice gets its second.
InstancesChangeScope::~InstancesChangeScope() {
  level_.observers.Notify(&LevelObserver::instancesChanged);
}

bool AddToObjectList(LevelScene& level, Instance* instance) {
  if (instance == nullptr) return false;
  std::vector<Instance*>& list = level.objects;
  if (std::find(list.begin(), list.end(), instance) != list.end()) return false;
  list.push_back(instance);
  return true;
}

// Fills the gap with the last entry, so order is not kept: removing b from a, b, c, d leaves a, d,
// c.
bool RemoveFromObjectList(LevelScene& level, Instance* instance) {
  std::vector<Instance*>& list = level.objects;
  auto it = std::find(list.begin(), list.end(), instance);
  if (it == list.end()) return false;
  *it = list.back();
  list.pop_back();
  return true;
}

void ResetLevelScene(LevelScene& level) {
  level.inputs = LevelInputs();
  level.loadedWith = LoadOptions();
  level.incompleteLoad.clear();
  level.sceneFile.Clear();
  level.values.Clear();
  for (float& c : level.fogColour) c = 1.0f;
  level.skyTexture.reset();
  level.sunDirection = Vector3{kInitialSun[0], kInitialSun[1], kInitialSun[2]};
  level.playerStart = PlayerStart();
  level.terrainMin = Vector3{kEmptyExtent, kEmptyExtent, kEmptyExtent};
  level.terrainMax = Vector3{-kEmptyExtent, -kEmptyExtent, -kEmptyExtent};
  level.terrainLayers.clear();
  level.objects.clear();
  // Kept records point to value roots they do not own, so they must not outlive the values cleared
  // above.
  level.keptRecords.clear();
  level.objectListCount = 0;
  level.deletedRecords.clear();
  level.terrainFitExclusions.clear();
  level.lastLoadSucceeded = false;
  level.rootIndex.reset();
  level.pendingBounds = nullptr;
}

}  // namespace qe
