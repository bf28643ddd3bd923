#pragma once
// "Extract level info as text": five text files that describe the loaded
// level for people studying it.
//
//   <level>_region.txt.csv  one line per placement record of ".region"
//   <level>_models.txt.csv  one line per model block with its use count
//   <level>_pid.txt.csv     one line per full-size texture with the names
//                           of the materials that use it
//   <level>_other.txt       texture names of the scene file no material uses
//   <level>_values.txt      the raw value table, group by group
//
// The texts are built by pure functions over read-only views of the level
// (LevelInfoSources), so they can be checked against small fixtures; the
// export writes them into a directory. Names and values from the level are
// written as data, never used as formats.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qe {

class BlockFile;
class InstanceList;
struct Instance;
struct LevelScene;
struct TextureFile;
struct ValueStore;

// What the texts are built from. Every pointer may be null, which counts as
// empty (no blocks, no instances, no layers, no descriptors, no values).
struct LevelInfoSources {
  const BlockFile* sceneFile = nullptr;
  const InstanceList* instances = nullptr;
  // Terrain object layers: Height -> instances laid on the terrain.
  const std::map<int32_t, std::vector<Instance*>>* terrainLayers = nullptr;
  const TextureFile* textures = nullptr;
  const ValueStore* values = nullptr;
  // The loaded level these come from: its object list is read through it
  // (ObjectListAsRead), which holds the records once the load let the
  // block's bytes go. Null: from the scene container's block.
  const LevelScene* level = nullptr;
};

// The sources of `level`: its scene container, instances, terrain layers
// and values, and its texture directory.
LevelInfoSources LoadedLevelSources(LevelScene& level);

// File name suffixes, in the order they are written.
constexpr const char* kLevelInfoSuffixes[5] = {"_region.txt.csv", "_models.txt.csv", "_pid.txt.csv",
                                               "_other.txt", "_values.txt"};

// Type name of a drawClass code: 1 "normal", 4 "dollar", 8 "class",
// 16 "invisible", 256 "terrain", 0x8000 "other", anything else "unknown".
const char* DrawClassTypeName(int32_t drawClass);

// The names a full-size texture is known by, collected from the materials of
// the instances' meshes; `visible` is 0 when the last instance that entered
// it was loaded hidden.
struct LevelTextureUse {
  std::string textureName;
  std::string bumpName;
  std::string opacityName;
  int visible = 0;
};
// Keyed by descriptor index (of the full-size image). Material descriptor
// indices outside the directory are left out (trace line).
std::map<int32_t, LevelTextureUse> CollectTextureUse(const LevelInfoSources& sources);

// The five texts ("\n" line ends).
std::string RegionInfoText(const LevelInfoSources& sources);
std::string ModelsInfoText(const LevelInfoSources& sources);
std::string PidInfoText(const LevelInfoSources& sources);
std::string OtherInfoText(const LevelInfoSources& sources);
std::string ValuesInfoText(const LevelInfoSources& sources);

// Result of writing the files: the path of each file and whether it was
// written completely.
struct LevelInfoReport {
  std::vector<std::string> paths;  // in kLevelInfoSuffixes order
  std::vector<bool> written;
  int failures = 0;
};

// Writes the five files into `directory` (a trailing "/" is optional), named
// after `levelName`. The level name is outside input: separators and a name
// that is "." or ".." are replaced (see SafeFileName), so every file lands
// directly in `directory`. Each file is independent: one that cannot be
// created or written is logged ("Level info: cannot write '<path>'") and the
// others are still written. True when all five were written.
bool WriteLevelInfo(const LevelInfoSources& sources, const std::string& directory,
                    const std::string& levelName, LevelInfoReport* report = nullptr);

// The command's export: ShowStatus "Exporting level info...", the five
// files of the loaded level (LoadedLevelSources, level.inputs.levelName)
// into `directory` (the program's working directory), then ShowStatus
// "done." - or, when a file could not be written, a status line saying how
// many. Returns whether all were written.
bool ExportLevelInfo(LevelScene& level, const std::string& directory);

}  // namespace qe
