#pragma once
// The loaded level's program-wide objects that the load creates and
// KillModels empties: the scene container, the script values, the
// level-wide results of the object records (fog colour, sky texture, player
// start, sun direction, terrain extent, terrain-object layers) and the scene
// pass's object list. Its instances and meshes are its own members
// (instances, meshes, textures). Code that works on a level is handed it by
// reference.
//
// The open editor document (edit/document.h) owns one LevelScene; tools and
// tests that work on a level without a document own theirs.
//
// What later subsystems do when the level changes (selection, terrain,
// object shadows, the viewer) they do as subscribers of the level's
// notifications (LevelObserver): any number of them, each independent of
// the order they subscribed in, and the load works with none.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "level/block_file.h"
#include "level/mesh_decoder.h"
#include "level/object_records.h"
#include "math/vector3.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "texture/load_options.h"
#include "texture/texture.h"

namespace qe {

struct Instance;

// What the level load reads; set by the shell (from the level file
// selection) before InitModels. Any of them may be empty: an empty path
// simply fails to open.
struct LevelInputs {
  std::string levelName;      // base name of the files, e.g. "demo"
  std::string grfPath;        // scene file
  std::string pidPath;        // texture directory
  std::string swpPath;        // texel file
  std::string dataDirectory;  // the game's data directory (made current)
};

// The starting view a "Player" object gave.
struct PlayerStart {
  bool found = false;
  Vector3 position;
  float headingDegrees = 0.0f;  // -(rotation z in degrees)
};

// Initial sun direction of the program (the direction sunlight travels).
constexpr float kInitialSun[3] = {-0.7f, 0.5f, -0.5f};
// Bounds of an empty terrain extent.
constexpr float kEmptyExtent = 1e20f;

// Row -> first value root with that row. In every saved file a node's row
// is its position and the roots are listed in node order, so their rows
// ascend: the root list itself is bisected and no table is needed. Other
// lists go through a table by row, and rows beyond the table through a map.
struct ValueRootIndex {
  // The store's roots when their rows never go down (no null among them);
  // null: use the table.
  const std::vector<std::unique_ptr<ValueNode>>* sortedRoots = nullptr;
  // With sortedRoots, the row of each of them in the same order when it has
  // one for each: the bisection then reads this compact list instead of a
  // node at every step.
  std::vector<int32_t> sortedRows;
  std::vector<ValueNode*> byRow;
  std::unordered_map<int32_t, ValueNode*> others;

  ValueNode* Find(int32_t row) const {
    if (sortedRoots != nullptr && sortedRows.size() == sortedRoots->size()) {
      // The first of equal rows is the first in list order.
      auto it = std::lower_bound(sortedRows.begin(), sortedRows.end(), row);
      return it != sortedRows.end() && *it == row
                 ? (*sortedRoots)[static_cast<size_t>(it - sortedRows.begin())].get()
                 : nullptr;
    }
    if (sortedRoots != nullptr) {
      // The first of equal rows is the first in list order.
      auto it = std::lower_bound(
          sortedRoots->begin(), sortedRoots->end(), row,
          [](const std::unique_ptr<ValueNode>& n, int32_t r) { return n->rowIndex < r; });
      return it != sortedRoots->end() && (*it)->rowIndex == row ? it->get() : nullptr;
    }
    if (row >= 0 && static_cast<size_t>(row) < byRow.size()) return byRow[row];
    auto it = others.find(row);
    return it != others.end() ? it->second : nullptr;
  }
};

// The notifications about one level and its editing. Every method has an
// empty default; a subscriber overrides what it needs.

class LevelObserver {
 public:
  virtual ~LevelObserver() = default;
  // InitModels step 1: a load starts (the selection becomes none).
  virtual void levelLoadStarting() {}
  // InitModels step 10: the records are decoded (terrain generation).
  virtual void levelRecordsDecoded() {}
  // The load got through its file steps and the level is in use.
  virtual void levelLoaded() {}
  // The level is about to be released (Close Level, a new load, Exit); the
  // selection and the jump history no longer point into it.
  virtual void levelAboutToClose() {}
  // The undo history was committed and emptied (the level keeps its edits).
  virtual void historyCleared() {}
  // The edit state is being cleared: the history is committed, the
  // selection and the name index are about to empty.
  virtual void editStateClearing() {}
  // KillModels step 1: the terrain goes first.
  virtual void levelReleaseStarting() {}
  // KillModels, before any instance goes: the shadow casters empty.
  virtual void instancesAboutToBeCleared() {}
  // Before `instance` is destroyed (KillModels, Delete): the shadow
  // invalidation around it and the return of its shadow record.
  virtual void instanceAboutToBeDestroyed(Instance& /*instance*/) {}
  // Around edits that add, remove or move instances.
  virtual void instancesAboutToChange() {}
  virtual void instancesChanged() {}
  // The selection's members or primary changed.
  virtual void selectionChanged() {}
  // The values of `instance` were rewritten.
  virtual void valuesChanged(Instance& /*instance*/) {}
  // A "Player" record: the viewer moves to `position` with this heading.
  virtual void playerStartFound(const Vector3& /*position*/, float /*headingDegrees*/) {}
  // Level "it": its terrain objects lift the viewer to this height.
  virtual void viewerHeightFound(float /*z*/) {}
};

// The subscribers of one level's notifications, in subscription order (each
// independent of the others, so the order decides nothing). A subscriber is
// not owned and unsubscribes before it goes.
class LevelObservers {
 public:
  void Subscribe(LevelObserver* observer);
  void Unsubscribe(const LevelObserver* observer);
  size_t Count() const { return list_.size(); }
  // Calls `(observer->*method)(args...)` for every subscriber; one that
  // subscribes or unsubscribes meanwhile does not disturb the others.
  template <class... Params, class... Args>
  void Notify(void (LevelObserver::*method)(Params...), Args&&... args) const {
    // A snapshot, on the stack while the list is short (it is called once
    // per instance when a level goes).
    constexpr size_t kShort = 16;
    if (list_.size() <= kShort) {
      LevelObserver* snapshot[kShort] = {};
      const size_t n = list_.size();
      std::copy(list_.begin(), list_.end(), snapshot);
      for (size_t i = 0; i < n; ++i)
        if (Has(snapshot[i])) (snapshot[i]->*method)(args...);
      return;
    }
    const std::vector<LevelObserver*> snapshot = list_;
    for (LevelObserver* observer : snapshot)
      if (Has(observer)) (observer->*method)(args...);
  }

 private:
  bool Has(const LevelObserver* observer) const;
  std::vector<LevelObserver*> list_;
};

struct LevelScene;

// Subscribes `observer` to `observers` for its own lifetime.
class LevelSubscription {
 public:
  LevelSubscription(LevelObservers& observers, LevelObserver* observer)
      : observers_(observers), observer_(observer) {
    observers_.Subscribe(observer_);
  }
  ~LevelSubscription() { observers_.Unsubscribe(observer_); }
  LevelSubscription(const LevelSubscription&) = delete;
  LevelSubscription& operator=(const LevelSubscription&) = delete;

 private:
  LevelObservers& observers_;
  LevelObserver* observer_;
};

// Tells the level's subscribers instancesAboutToChange when made and
// instancesChanged when it goes: one pair around an edit that adds, removes
// or moves instances.
class InstancesChangeScope {
 public:
  explicit InstancesChangeScope(LevelScene& level);
  ~InstancesChangeScope();
  InstancesChangeScope(const InstancesChangeScope&) = delete;
  InstancesChangeScope& operator=(const InstancesChangeScope&) = delete;

 private:
  LevelScene& level_;
};

struct LevelScene {
  LevelScene() = default;
  LevelScene(const LevelScene&) = delete;
  LevelScene& operator=(const LevelScene&) = delete;

  // The texture directory, the texel file and the textures made from them
  // (first, so that it outlives every texture of the level's other members).
  TextureStore textures;
  LevelInputs inputs;
  // The load options this level was loaded with. The program's options
  // (gLoadOptions) belong to the next load: its dialog changes them while
  // this level is still open and may yet be saved.
  LoadOptions loadedWith;
  // What the load had to leave out because the file was malformed (a cut
  // object list or value table), one line each; empty when the level was
  // read whole. Such a level is not saved: its files would lose the rest.
  std::vector<std::string> incompleteLoad;
  BlockFile sceneFile;  // the whole ".grf" while the level is loaded
  ValueStore values;    // flat table, string map and value trees

  // Level-wide results of the object records.
  float fogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // reset to white by each load
  std::unique_ptr<Texture> skyTexture;            // none when the level has no sky
  Vector3 sunDirection{kInitialSun[0], kInitialSun[1], kInitialSun[2]};
  PlayerStart playerStart;  // cleared by each load
  // Box of the base terrain objects ("Height" 1). Starts empty at program
  // start and is only ever widened.
  Vector3 terrainMin{kEmptyExtent, kEmptyExtent, kEmptyExtent};
  Vector3 terrainMax{-kEmptyExtent, -kEmptyExtent, -kEmptyExtent};
  // Terrain instances by "Height", in load order within each height. Not
  // owned (the instance list owns them).
  std::map<int32_t, std::vector<Instance*>> terrainLayers;
  // The scene pass's object list: every instance drawn as an object, at most
  // once. Not owned.
  std::vector<Instance*> objects;
  // The object records that gave no instance, in list order; the save
  // writes them back among the instances (BuildRegionBlock).
  std::vector<KeptRecord> keptRecords;
  // The object list's records as read, once the load let go of its block's
  // bytes (the block is then `released`): every record became an instance
  // or a kept record that still holds what it was read with, so the list
  // can be made again from them (ObjectListAsRead). Its record count, and
  // the records of the instances read from it that were deleted since.
  uint32_t objectListCount = 0;
  std::vector<KeptRecord> deletedRecords;
  // Model handles (0x80000000 | model number) and record indices left out of
  // terrain fitting for this level.
  std::unordered_set<uint32_t> terrainFitExclusions;

  // Whether the last InitModels got through the three file steps.
  bool lastLoadSucceeded = false;
  // While a RecordDecodingScope lives: row -> first value root with that
  // row, and the innermost scope's instances awaiting their bounds.
  std::unique_ptr<const ValueRootIndex> rootIndex;
  std::vector<Instance*>* pendingBounds = nullptr;

  // Who is told about this level's changes.
  LevelObservers observers;
  // The colours its materials draw as they are decoded; not reset between
  // loads, so the sequence goes on from level to level.
  MaterialColours materialColours;

  // The level's meshes and instances (declared last: the instances go
  // before the meshes they use, both before the scene container).
  MeshCache meshes;
  InstanceList instances;
};

// Object list edits: an instance is listed at most once; removing one moves
// the list's last entry into its place. Both return whether the list changed.
bool AddToObjectList(LevelScene& level, Instance* instance);
bool RemoveFromObjectList(LevelScene& level, Instance* instance);

// Puts the whole level state back to its program-start values (tests):
// empties everything and also resets the sun, the terrain extent and the
// inputs. KillModels does not do this.
void ResetLevelScene(LevelScene& level);

}  // namespace qe
