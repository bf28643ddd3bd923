#pragma once
// The demo level generator: writes a complete, deterministic level into a
// directory, made with the fixture writers (block containers, model blocks,
// value tables, texture directory and texel file):
//
//   <name>.grf       scene container: models, ".region", ".valuetable"
//   <name>-130.pid   texture directory with its palettes
//   <name>-130.swp   texels
//   <name>.scn       saved-scene container with state blocks
//
// The level is a hilly island: terrain tiles that follow a height function
// (layer 1) with path and flower decals over them (layers 2 and 3), trees,
// rocks, bushes and buildings standing on the hills, a sea with scrolling
// water, a sky dome, the player start, the sun and a fog trigger, plus the
// objects the editor treats specially: an animal, a gun, composite objects
// naming their parts, magnets, joints, objects hidden in the game,
// on-terrain overrides and numbered names.
//
// Objects are named as the game names them: the first instance of a model
// carries the model's own name (its main instance) and the other instances
// are numbered from it ("tree04", "tree04-01", "tree04-02", ...).
//
// The same seed and options always give the same bytes. The manifest says
// what was written and what a load of it must produce, so tests compare a
// load against the generator's own record rather than against numbers
// copied from a run.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct DemoOptions {
  // Base name of the four files. Names of levels the editor treats
  // specially ("be", "demo", "it", "testscene", ...) are refused.
  std::string name = "sample";
  uint32_t seed = 1;
  // Scattered objects (trees, rocks, bushes, buildings) besides the fixed
  // set of special objects; -1 picks the default.
  int objects = -1;
  // Distinct scattered models (variants of trees, rocks, bushes and
  // buildings); -1 picks the default. At least 4 are made.
  int models = -1;
};

constexpr int kDemoDefaultObjects = 420;
constexpr int kDemoDefaultModels = 24;
// Largest sizes accepted (the benchmarks use 50,000 objects, 2,000 models).
constexpr int kDemoMaxObjects = 200000;
constexpr int kDemoMaxModels = 20000;

// What one load of the level must give, for one choice of the "load all
// instances" option. Meshes, faces and materials count the distinct meshes
// that the loaded instances use.
struct DemoLoadExpectation {
  size_t instances = 0;                   // object list plus terrain objects
  std::map<int32_t, size_t> byDrawClass;  // drawClass -> instances
  size_t meshes = 0;
  size_t faces = 0;
  size_t materials = 0;
  size_t texturedMaterials = 0;    // texture found in the directory
  size_t untexturedMaterials = 0;  // no texture name (or no material block)
  size_t missingTextures = 0;      // a texture name the directory lacks
  size_t bumpMaterials = 0;        // textured with a bump variant (when bump maps load)
  size_t hiddenMaterials = 0;      // hidden-surface texture
  size_t scrollingMeshes = 0;
  size_t skippedUnloadable = 0;             // records whose model cannot be decoded
  size_t noTerrainFit = 0;                  // instances left out of terrain fitting
  std::map<int32_t, size_t> terrainLayers;  // Height -> terrain instances
};

struct DemoManifest {
  std::string name;
  std::string directory;
  uint32_t seed = 0;
  float areaSize = 0.0f;  // the land covers x, y in [0, areaSize]
  std::string grfPath, pidPath, swpPath, scnPath;

  // Scene container.
  size_t blocks = 0;
  size_t symbols = 0;
  size_t modelBlocks = 0;                        // blocks of type 4
  size_t records = 0;                            // ".region" records
  std::map<std::string, size_t> recordsByClass;  // "Class" value, "" without values
  size_t valueRoots = 0;                         // root groups of ".valuetable"
  size_t valueNodes = 0;                         // nodes of ".valuetable"

  // Texture directory.
  size_t palettes = 0;     // in the file (the fallback is not counted)
  size_t descriptors = 0;  // including reduced copies
  size_t images = 0;       // full-size images
  size_t reducedCopies = 0;

  // Saved-scene container: blocks the save's clean-up empties and keeps.
  std::vector<std::string> scnBlocksEmptied;
  std::vector<std::string> scnBlocksKept;

  // Level-wide state the load sets.
  bool hasSky = false;
  float fogColour[3] = {1.0f, 1.0f, 1.0f};  // as the load must see it (0..1)
  Vector3 playerStart;
  float playerHeadingDegrees = 0.0f;
  Vector3 sunEuler;                // radians, as in the record
  Vector3 sunDirection;            // where its light goes (unit; z < 0: from above)
  Vector3 terrainMin, terrainMax;  // extent of the layer-1 terrain objects

  DemoLoadExpectation loadAll;      // hidden and non-visible objects loaded
  DemoLoadExpectation visibleOnly;  // without them

  // Total bytes of the four files.
  size_t bytesWritten = 0;
};

// Writes the level into `directory` (created when missing). False with a
// reason in `error` when a file cannot be written or an option is out of
// range; the manifest is filled on success.
bool MakeDemoLevel(const std::string& directory, const DemoOptions& options, DemoManifest& manifest,
                   std::string* error = nullptr);

// The height of the demo ground at (x, y) for a seed and land size: gentle
// hills that fall into the sea towards the east (+x). Objects stand with
// their lowest point on it; the terrain tiles carry it in their vertices.
float DemoGroundHeight(uint32_t seed, float areaSize, float x, float y);
// The level of the sea's surface.
constexpr float kDemoSeaLevel = -1.5f;

// A readable summary of a manifest (for make-demo's output).
std::string FormatDemoManifest(const DemoManifest& manifest);

}  // namespace qe
