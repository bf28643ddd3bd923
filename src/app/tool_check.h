#pragma once
// `quored-tool check`: finds a level's files without dialogs, loads the level
// with the editor's own load sequence (InitModels) on whatever platform is
// installed (the console platform in the tool), and summarises what was
// loaded. The same code runs in-process in the tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct LevelScene;

// The level's files as the check found them.
struct CheckFiles {
  std::string levelName;
  std::string grfPath;
  std::string pidPath;
  std::string swpPath;
  std::string dataDirectory;  // the game's data directory, "" when unknown
};

// Finds a level's files from `path`: a "-130.swp" file, a ".grf" file or a
// directory holding exactly one level. The scene and texture files are
// looked for as the level file selection does (the game's data and patch
// directories first, then beside the .swp), without any dialog. False with
// a message naming the missing file (or what is wrong with `path`).
bool LocateLevelFiles(const std::string& path, CheckFiles& out, std::string& error);

struct CheckOptions {
  std::string level;           // LEVEL argument
  int detail = 2;              // 1 low, 2 medium, 3 high, 4 maximum
  bool loadAll = true;         // load hidden and non-visible objects
  bool bumpmaps = false;       // load bump textures
  bool decodeTextures = true;  // decode every used texture (as the first frames would)
  bool trace = false;          // trace output to stderr
  // The loaded level is left in memory when the run ends instead of being
  // freed piece by piece, for a command that ends the process right after
  // (see LeaveLevelsForExit).
  bool leaveLevelForExit = false;
};

// Whether a command that ends the process after its run may leave the
// loaded level for the process's exit to reclaim: tens of thousands of
// objects then cost no destructor and no free each, a few percent of a
// `check`. Never in builds checked by AddressSanitizer, whose leak check
// and use-after-free checks should see the whole teardown run.
bool LeaveLevelsForExit();

// The document a run with `leaveLevelForExit` left in memory (the last
// one), handed to the caller, who then owns it; null when none was left.
// Until then it stays reachable from here, so leak checkers that look for
// unreachable memory see none.
class EditorDocument;
std::unique_ptr<EditorDocument> TakeLevelLeftForExit();

struct CheckSummary {
  CheckFiles files;
  bool located = false;  // the three files were found
  bool loaded = false;   // the three files loaded
  std::string failure;   // the load's own message when it failed

  size_t blocks = 0;
  size_t records = 0;     // ".region" records
  size_t instances = 0;   // every instance made (objects and terrain)
  size_t objectList = 0;  // instances drawn as objects
  std::map<int32_t, size_t> byDrawClass;
  size_t meshes = 0;
  size_t vertices = 0;
  size_t faces = 0;
  size_t materials = 0;
  size_t texturedMaterials = 0;
  size_t untexturedMaterials = 0;  // no texture name
  size_t missingTextures = 0;      // a texture name the directory does not hold
  size_t bumpMaterials = 0;
  size_t hiddenMaterials = 0;
  size_t scrollingMeshes = 0;
  size_t noTerrainFit = 0;

  size_t descriptors = 0;      // texture directory entries
  size_t palettes = 0;         // including the fallback
  size_t texturesUsed = 0;     // cached textures (one per image in use)
  size_t texturesDecoded = 0;  // decoded without error
  size_t textureFailures = 0;  // could not be decoded

  size_t valueRoots = 0;
  size_t valueEntries = 0;

  float fogColour[3] = {1.0f, 1.0f, 1.0f};
  bool hasSky = false;
  bool playerFound = false;
  Vector3 playerStart;
  float playerHeadingDegrees = 0.0f;
  Vector3 sunDirection;
  bool terrainExtentSet = false;
  Vector3 terrainMin, terrainMax;
  std::map<int32_t, size_t> terrainLayers;
  double loadSeconds = 0.0;
};

// Loads the level of `options.level` from scratch (the level state is reset
// first and released afterwards) and fills `out`. It runs on a console
// platform of its own (message boxes to stderr, taking their default
// answer), the previous platform is restored afterwards. False when the
// files cannot be found (`out.failure` says which) or the load failed
// (`out.failure` is the load's message box text).
bool RunCheck(const CheckOptions& options, CheckSummary& out);

// The load of RunCheck with other work in place of the summary: when the
// level loaded, `work` runs while it is still loaded (the level state, the
// instances and the texture directory are the editor's own) and its result
// is returned; the level is released afterwards either way. `work` may
// report its own failure in `out.failure`.
bool RunWithLoadedLevel(const CheckOptions& options, CheckSummary& out,
                        const std::function<bool(LevelScene&, CheckSummary&)>& work);

// The printed summary.
std::string FormatCheckSummary(const CheckSummary& summary);

// The subcommand: parses `args` (after "check"), runs the check, prints the
// summary to stdout or the failure to stderr. Exit status: 0 loaded, 1 the
// load failed, 2 bad arguments or missing files.
int CheckCommand(const std::vector<std::string>& args);
// Its usage text.
const char* CheckUsage();

}  // namespace qe
