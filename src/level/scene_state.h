#pragma once
// The loaded level's program-wide objects that the load creates and
// KillModels empties: the scene container, the script values, the
// level-wide results of the object records (fog colour, sky texture, player
// start, sun direction, terrain extent, terrain-object layers) and the scene
// pass's object list. The instances themselves live in SceneInstances() and
// the meshes in SceneMeshes() (scene library), the texture directory in
// gTextureFile (render library).
//
// Work of later subsystems that the load and the object records must start
// (selection, terrain, object shadows, the viewer) is reached through
// LevelHooks(): every hook may be empty, and the load works without it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "level/block_file.h"
#include "level/object_records.h"
#include "math/vector3.h"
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

struct LevelScene {
  LevelScene() = default;
  LevelScene(const LevelScene&) = delete;
  LevelScene& operator=(const LevelScene&) = delete;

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
  // Model handles (0x80000000 | model number) and record indices left out of
  // terrain fitting for this level.
  std::unordered_set<uint32_t> terrainFitExclusions;
};

// The program's level state.
LevelScene& Level();

// Object list edits: an instance is listed at most once; removing one moves
// the list's last entry into its place. Both return whether the list changed.
bool AddToObjectList(Instance* instance);
bool RemoveFromObjectList(Instance* instance);

// Puts the whole level state back to its program-start values (tests):
// empties everything and also resets the sun, the terrain extent and the
// inputs. KillModels does not do this.
void ResetLevelScene();

struct LevelLoadHooks {
  // InitModels step 1: the primary selection becomes none, the set empties.
  std::function<void()> clearSelection;
  // Terrain generation after the records (InitTerrain) and its teardown
  // (KillTerrain, first step of KillModels).
  std::function<void()> initTerrain;
  std::function<void()> killTerrain;
  // KillModels: empties the shadow caster list.
  std::function<void()> clearShadowCasters;
  // KillModels, for each instance before it is destroyed: the shadow
  // invalidation around it and the return of its shadow record to the pool.
  std::function<void(Instance&)> releaseInstance;
  // A "Player" record: the viewer moves to `position` with this heading.
  std::function<void(const Vector3& position, float headingDegrees)> placeViewer;
  // Level "it": its terrain objects lift the viewer to this height.
  std::function<void(float z)> setViewerHeight;
};

// The installed hooks (program-wide; tests replace them).
LevelLoadHooks& LevelHooks();

}  // namespace qe
