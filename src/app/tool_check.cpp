/*
 * Loads one level without a window or GL context, counts what the load produced and prints the
 * counts as text. CheckCommand turns the arguments into options and calls RunCheck, which hands
 * its counting step to RunWithLoadedLevel; that finds the files, loads them into a private
 * document and runs the step on the result. For the length of a run the global platform and
 * gLoadOptions are replaced and then put back, so runs must follow one another and not overlap.
 * CheckSummary carries the results and the failure text from step to step until FormatCheckSummary
 * prints it.
 */
#include "app/tool_check.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "app/level_files.h"
#include "base/clock.h"
#include "base/log.h"
#include "edit/document.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "platform/console_platform.h"
#include "platform/sanitizer.h"
#include "scene/instance.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

namespace fs = std::filesystem;

namespace {

// The console platform that also keeps the texts of the message boxes, which
// is how the load reports a failed step.
class CheckPlatform : public ConsolePlatform {
 public:
  explicit CheckPlatform(bool trace) : ConsolePlatform(trace) {}
  // Keeps the text first and then lets the console platform answer, so the load gets the same
  // reply as without the recording.
  int MessageBox(const std::string& text, const std::string& title, unsigned style,
                 bool owned) override {
    boxes.push_back(text);
    return ConsolePlatform::MessageBox(text, title, style, owned);
  }
  // In the order shown; RunWithLoadedLevel takes the last one as the reason of a failed load.
  std::vector<std::string> boxes;
};

// Textures without a GL context: every image is decoded for real, and the
// "texture" it makes is only a number.
class CountingTextureBackend : public TextureBackend {
 public:
  // Names start at 1, because 0 is the mark of failure: DecodeUsedTextures counts a texture whose
  // glName is still 0 as failed.
  unsigned CreateTexture(int width, int height, const uint8_t* rgba) override {
    if (width <= 0 || height <= 0 || rgba == nullptr) return 0;
    return ++next_;
  }
  // Nothing was allocated, and a deleted number is not handed out again.
  void DeleteTexture(unsigned name) override { (void)name; }

 private:
  unsigned next_ = 0;
};

// The error_code form makes a missing or unreadable path answer false where the plain form could
// throw.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// The size test must come first: with a shorter `s` the unsigned subtraction would wrap round to a
// huge offset. The match is case sensitive.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The result ends in "/" so that a file name can be appended directly: "a/b.swp" gives "a/". A
// bare file name gives the empty string, which leaves the appended name relative to the current
// directory.
std::string DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string() : parent.string() + "/";
}

// The one level in a directory: its only "-130.swp" file, else its only
// ".grf" file.
bool LevelInDirectory(const std::string& dir, std::string& found, std::string& error) {
  std::vector<std::string> swps, grfs;
  std::error_code ec;
  // A failing step sets `ec` and ends the loop, and the test below then reports it, so a half-read
  // directory is not taken for one with a single level.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (EndsWith(name, "-130.swp")) swps.push_back(it->path().string());
    if (EndsWith(name, ".grf")) grfs.push_back(it->path().string());
  }
  if (ec) {
    error = "cannot read directory '" + dir + "'";
    return false;
  }
  // The .grf files count only when there is no .swp at all: one .swp beside three .grf files is
  // accepted, while two .swp files beside one .grf are an error.
  const std::vector<std::string>& pick = !swps.empty() ? swps : grfs;
  if (pick.size() == 1) {
    found = pick.front();
    return true;
  }
  error = pick.empty() ? "no level (-130.swp or .grf file) in '" + dir + "'"
                       : "more than one level in '" + dir + "'; name the .swp file";
  return false;
}

// Exact lower-case names only; `detail` keeps its value when the name is unknown.
bool ParseDetail(const std::string& text, int& detail) {
  static const std::pair<const char*, int> kNames[] = {
      {"low", 1}, {"medium", 2}, {"high", 3}, {"maximum", 4}};
  for (const auto& [name, value] : kNames)
    if (text == name) {
      detail = value;
      return true;
    }
  return false;
}

// Adds to the counters in `s`, so it needs a summary that starts at zero, as RunWithLoadedLevel
// provides. The level itself is only read for its counts; the decoding results come from
// DecodeUsedTextures.
void Summarise(LevelScene& level, CheckSummary& s) {
  s.blocks = level.sceneFile.BlockCount();
  s.records = ObjectListCountWord(level);
  s.objectList = level.objects.size();
  for (const std::unique_ptr<Instance>& inst : level.instances.Items()) {
    if (inst == nullptr) continue;
    ++s.instances;
    ++s.byDrawClass[inst->drawClass];
    if (inst->noTerrainFit) ++s.noTerrainFit;
  }
  for (const std::unique_ptr<Mesh>& mesh : level.meshes.Meshes()) {
    if (mesh == nullptr) continue;
    ++s.meshes;
    s.vertices += mesh->vertices.size();
    s.faces += mesh->faces.size();
    if (mesh->scrolling) ++s.scrollingMeshes;
    // An untextured material whose block names a texture lacks it in the
    // directory; one without a name never had one.
    const std::vector<ModelMaterialNames> names =
        ReadModelMaterialNames(level.sceneFile, mesh->modelHandle);
    for (size_t i = 0; i < mesh->materials.size(); ++i) {
      const Material& m = mesh->materials[i];
      ++s.materials;
      // A material counts as unnamed when its index lies beyond the names read, or when its
      // texture name is empty and `sameIds` is set. Each material then falls into exactly one of
      // textured, missing and untextured, so those three add up to `materials`. With 3 names and 4
      // untextured materials, the fourth counts as untextured, not missing.
      const bool named = i < names.size() && !(names[i].texture.empty() && names[i].sameIds);
      if (m.textured)
        ++s.texturedMaterials;
      else if (named)
        ++s.missingTextures;
      else
        ++s.untexturedMaterials;
      // Bump and hidden are counted apart from the three groups above, so one material can add to
      // several counters.
      if (m.bumped) ++s.bumpMaterials;
      if (m.hidden) ++s.hiddenMaterials;
    }
  }
  s.texturesUsed = CachedTextureCount(level.textures);
  s.descriptors = level.textures.file.descriptors.size();
  s.palettes = level.textures.file.palettes.size();
  s.valueRoots = level.values.roots.size();
  s.valueEntries = FlatRowCount(level.values);
  for (int i = 0; i < 3; ++i) s.fogColour[i] = level.fogColour[i];
  s.hasSky = level.skyTexture != nullptr;
  s.playerFound = level.playerStart.found;
  // Copied even when no start was found; readers must test `playerFound` first, as
  // FormatCheckSummary does.
  s.playerStart = level.playerStart.position;
  s.playerHeadingDegrees = level.playerStart.headingDegrees;
  s.sunDirection = level.sunDirection;
  // A minimum above the maximum in x stands for an extent that was never set; the two corners mean
  // something only when this is true.
  s.terrainExtentSet = level.terrainMin.x <= level.terrainMax.x;
  s.terrainMin = level.terrainMin;
  s.terrainMax = level.terrainMax;
  for (const auto& [height, list] : level.terrainLayers) s.terrainLayers[height] = list.size();
}

// Decodes every texture a material uses, as the first frames that draw the
// level would, so that a damaged texel file shows here too.
void DecodeUsedTextures(LevelScene& level, CheckSummary& s) {
  // Materials can share a texture. The set lets each one be decoded and counted once, so two
  // materials on one damaged texture give one failure, not two.
  std::set<const Texture*> seen;
  for (const std::unique_ptr<Mesh>& mesh : level.meshes.Meshes()) {
    if (mesh == nullptr) continue;
    for (Material& m : mesh->materials) {
      if (!m.textured || m.texture == nullptr || !seen.insert(m.texture).second) continue;
      LoadMaterialTextures(m);
      if (m.texture->glName != 0)
        ++s.texturesDecoded;
      else
        ++s.textureFailures;
    }
  }
}

// The `*` in each format takes its precision from an int argument, hence `decimals` before every
// coordinate: one decimal prints (1.0, 2.5, 3.0).
std::string FormatVector(const Vector3& v, int decimals) {
  return FormatText("(%.*f, %.*f, %.*f)", decimals, v.x, decimals, v.y, decimals, v.z);
}

// Apart from 256, the numbers named here equal the bits of the shell's geometry type mask. An
// unlisted class is still counted under its own number and only its label becomes "other".
const char* DrawClassName(int32_t cls) {
  switch (cls) {
    case 1:
      return "normal";
    case 4:
      return "\"$\" physics";
    case 8:
      return "hidden class";
    case 16:
      return "not visible";
    case 32:
      return "occlusion";
    case 256:
      return "terrain";
    case 0x8000:
      return "\"F\" without values";
    default:
      return "other";
  }
}

}  // namespace

// Accepts a .swp, a .grf or a directory and works out the other paths from the level name. `out`
// is reset first and its paths are filled in before they are checked, so after a missing file it
// still shows what was tried; after the earlier failures it stays empty.
bool LocateLevelFiles(const std::string& path, CheckFiles& out, std::string& error) {
  out = CheckFiles();
  std::error_code ec;
  std::string chosen = path;
  if (path.empty()) {
    error = "no level given";
    return false;
  }
  if (fs::is_directory(path, ec)) {
    if (!LevelInDirectory(path, chosen, error)) return false;
  } else if (!fs::exists(path, ec)) {
    error = "'" + path + "' not found";
    return false;
  }
  // Made absolute so that the directory taken from it below is a full path, even when only a file
  // name was given.
  chosen = fs::absolute(chosen, ec).lexically_normal().string();

  // The level's .swp: the file itself, or the one beside a chosen .grf.
  std::string swp = chosen;
  // For "/lv/foo.grf" the level becomes "foo" and the .swp "/lv/foo-130.swp".
  std::string level;
  if (EndsWith(chosen, ".grf")) {
    level = fs::path(chosen).stem().string();
    swp = DirectoryOf(chosen) + level + "-130.swp";
  } else {
    level = LevelNameOfPath(chosen);
  }
  const std::string swpDir = DirectoryOf(swp);

  // As the level file selection guesses: the game's data (or patch)
  // directory first, then beside the .swp.
  const GamePaths game = ReadGamePaths();
  std::string grf, pid;
  // The patch directory, when set, replaces the data directory for the .grf only; the .pid is
  // looked for under data either way.
  if (!game.data.empty()) {
    grf = (game.patch.empty() ? game.data : game.patch) + level + ".grf";
    pid = game.data + level + "-130.pid";
  }
  // The .grf decides for both files: if it is not in the game's directory, the .pid guess moves
  // beside the .swp together with it.
  if (game.data.empty() || !IsFile(grf)) {
    grf = swpDir + level + ".grf";
    pid = swpDir + level + "-130.pid";
  }
  // A .grf named by the caller wins over the guessed one.
  if (EndsWith(chosen, ".grf")) grf = chosen;

  out.levelName = level;
  out.grfPath = grf;
  out.pidPath = pid;
  out.swpPath = swp;
  out.dataDirectory = game.data;
  const std::pair<const char*, const std::string*> files[] = {
      {"GRF", &out.grfPath}, {"PID", &out.pidPath}, {"SWP", &out.swpPath}};
  // Checked in the order GRF, PID, SWP, and the first one missing is the one reported.
  for (const auto& [kind, file] : files) {
    if (!IsFile(*file)) {
      error = std::string(kind) + " file not found: '" + *file + "'";
      return false;
    }
  }
  return true;
}

namespace {

// A raw pointer in a function static, so no destructor runs on it at process exit; that is what
// spares the time of freeing the level. The reference lets callers both read and replace the slot,
// which owns at most one document.
EditorDocument*& LeftForExit() {
  static EditorDocument* left = nullptr;
  return left;
}

}  // namespace

// Under AddressSanitizer the level is released in the normal way, so the release code runs under
// its checks.
bool LeaveLevelsForExit() {
  return !kCheckedByAddressSanitizer;
}

// Empties the slot before handing the document over, so ownership moves exactly once; a second
// call returns an empty pointer.
std::unique_ptr<EditorDocument> TakeLevelLeftForExit() {
  EditorDocument* left = LeftForExit();
  LeftForExit() = nullptr;
  return std::unique_ptr<EditorDocument>(left);
}

// The step it passes returns true in every case, so false from here means that the files were not
// found or the load failed, with the reason in `out.failure`.
bool RunCheck(const CheckOptions& options, CheckSummary& out) {
  return RunWithLoadedLevel(options, out, [&options](LevelScene& level, CheckSummary& summary) {
    if (options.decodeTextures) DecodeUsedTextures(level, summary);
    Summarise(level, summary);
    return true;
  });
}

// Calls `work` only on a loaded level and returns its answer. When `work` itself returns false,
// `out.failure` is not set here, so the step has to fill it in. `out.located` separates a failed
// search for the files from a failed load.
bool RunWithLoadedLevel(const CheckOptions& options, CheckSummary& out,
                        const std::function<bool(LevelScene&, CheckSummary&)>& work) {
  out = CheckSummary();
  std::string error;
  if (!LocateLevelFiles(options.level, out.files, error)) {
    out.failure = error;
    return false;
  }
  out.located = true;

  Platform* previous = &Plat();
  // Installed before the load, so that the message boxes of a failing step end up in `boxes`.
  CheckPlatform platform(options.trace);
  SetPlatform(&platform);
  CountingTextureBackend textures;

  // A copy of the whole record, so the options not set below keep the caller's values during the
  // run and all of them come back at the end.
  const LoadOptions savedOptions = gLoadOptions;
  gLoadOptions.maxTexDim = MaxTexDimForDetail(options.detail);
  gLoadOptions.loadAllInsts = options.loadAll;
  gLoadOptions.loadBumpmaps = options.bumpmaps;

  // The level lives in a document of its own for the run, handed to each
  // step; it goes, with everything loaded, at the end.
  auto document = std::make_unique<EditorDocument>();
  // Must precede Load, so that no texture of this level is made through another backend.
  SetTextureBackend(document->level.textures, &textures);
  LevelInputs& in = document->level.inputs;
  in.levelName = out.files.levelName;
  in.grfPath = out.files.grfPath;
  in.pidPath = out.files.pidPath;
  in.swpPath = out.files.swpPath;
  // The tool stays in its own directory: the load would make the game's
  // data directory current, which nothing here needs.
  in.dataDirectory.clear();
  // The tool lists and exports the instances as stored: the sub-object
  // links are the editor's.
  document->linkSubobjectsOnLoad = false;

  // Times the load alone; decoding and counting happen later in `work` and are not included.
  const double start = ClockNow();
  out.loaded = document->Load();
  out.loadSeconds = ClockNow() - start;
  bool ok = out.loaded;
  if (!out.loaded) {
    // The last box is taken as the cause; the fixed sentence covers a load that failed without
    // showing one.
    out.failure = platform.boxes.empty() ? "the level did not load" : platform.boxes.back();
  } else {
    ok = work(document->level, out);
  }

  // Applies after a failed load too: whatever the document holds is kept or released in the same
  // way.
  if (options.leaveLevelForExit && LeaveLevelsForExit()) {
    // Nothing else runs on this level before the process ends; a level
    // left by an earlier run (tests run several) goes now.
    delete LeftForExit();
    LeftForExit() = document.release();
  } else {
    // Released while the local platform, the texture backend and this run's load options are still
    // in place.
    document->ReleaseLevel();
    document.reset();
  }
  gLoadOptions = savedOptions;
  SetPlatform(previous);
  return ok;
}

// Only formats; optional parts such as the failed textures, the player start and the terrain
// extent depend on the flags and counts in `s`.
std::string FormatCheckSummary(const CheckSummary& s) {
  std::ostringstream o;
  o << "Level '" << s.files.levelName << "'\n";
  o << "  scene file:        " << s.files.grfPath << "\n";
  o << "  texture directory: " << s.files.pidPath << "\n";
  o << "  texel file:        " << s.files.swpPath << "\n";
  o << "Scene blocks: " << s.blocks << "\n";
  o << "Object records: " << s.records << "\n";
  o << "Instances: " << s.instances << " (" << s.objectList << " drawn as objects)\n";
  for (const auto& [cls, n] : s.byDrawClass)
    o << "  class " << cls << " (" << DrawClassName(cls) << "): " << n << "\n";
  o << "Left out of terrain fitting: " << s.noTerrainFit << "\n";
  o << "Meshes: " << s.meshes << " (" << s.scrollingMeshes << " scrolling)\n";
  o << "Vertices: " << s.vertices << "\n";
  o << "Faces: " << s.faces << "\n";
  o << "Materials: " << s.materials << " (textured " << s.texturedMaterials << ", untextured "
    << s.untexturedMaterials << ", texture missing " << s.missingTextures << ", bump "
    << s.bumpMaterials << ", hidden " << s.hiddenMaterials << ")\n";
  o << "Textures: " << s.descriptors << " in the directory, " << s.palettes << " palettes; "
    << s.texturesUsed << " in use, " << s.texturesDecoded << " decoded";
  if (s.textureFailures > 0) o << ", " << s.textureFailures << " failed";
  o << "\n";
  o << "Value tables: " << s.valueRoots << " (" << s.valueEntries << " values)\n";
  o << FormatText("Fog colour: %.3f %.3f %.3f\n", s.fogColour[0], s.fogColour[1], s.fogColour[2]);
  o << "Sky: " << (s.hasSky ? "textured" : "none") << "\n";
  if (s.playerFound)
    o << "Player start: " << FormatVector(s.playerStart, 1)
      << FormatText(" heading %.1f\n", s.playerHeadingDegrees);
  else
    o << "Player start: none\n";
  o << "Sun direction: " << FormatVector(s.sunDirection, 3) << "\n";
  if (s.terrainExtentSet)
    o << "Terrain extent: " << FormatVector(s.terrainMin, 1) << " to "
      << FormatVector(s.terrainMax, 1) << "\n";
  else
    o << "Terrain extent: none\n";
  o << "Terrain layers:";
  if (s.terrainLayers.empty()) o << " none";
  // Prints, for example, "Terrain layers: height 3: 20; height 4: 7;".
  for (const auto& [height, n] : s.terrainLayers) o << " height " << height << ": " << n << ";";
  o << "\n";
  o << FormatText("Load time: %.2f seconds\n", s.loadSeconds);
  return o.str();
}

const char* CheckUsage() {
  return "usage: quored-tool check LEVEL [--detail low|medium|high|maximum] [--no-hidden]\n"
         "                        [--bumpmaps] [--no-decode] [--trace]\n"
         "  LEVEL is a level's -130.swp file, its .grf file or a directory holding one level.\n"
         "  --detail     texture detail of the load (default medium)\n"
         "  --no-hidden  do not load hidden and non-visible objects\n"
         "  --bumpmaps   load bump textures\n"
         "  --no-decode  do not decode the textures in use\n"
         "  --trace      trace output to stderr\n";
}

// Returns the exit code: 0 for a printed summary or the help text, 1 when the files were found but
// the level did not load, 2 for bad arguments or files that were not found. Arguments are read
// from left to right and the first error or help request ends the scan.
int CheckCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--detail") {
      if (i + 1 >= args.size() || !ParseDetail(args[i + 1], options.detail)) {
        std::fprintf(stderr, "quored-tool check: --detail needs low, medium, high or maximum\n");
        return 2;
      }
      // Steps over the value, which would otherwise be read as the LEVEL.
      ++i;
    } else if (a == "--no-hidden") {
      options.loadAll = false;
    } else if (a == "--bumpmaps") {
      options.bumpmaps = true;
    } else if (a == "--no-decode") {
      options.decodeTextures = false;
    } else if (a == "--trace") {
      options.trace = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(CheckUsage(), stdout);
      // The dash test comes after the known options, so whatever reaches it is unknown. A level
      // whose name starts with a dash has to be given with a directory in front, such as "./-x".
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quored-tool check: unknown option '%s'\n%s", a.c_str(), CheckUsage());
      return 2;
    } else if (options.level.empty()) {
      options.level = a;
    } else {
      std::fprintf(stderr, "quored-tool check: more than one LEVEL given\n%s", CheckUsage());
      return 2;
    }
  }
  // An empty argument also ends here, since it leaves `level` empty.
  if (options.level.empty()) {
    std::fprintf(stderr, "quored-tool check: no LEVEL given\n%s", CheckUsage());
    return 2;
  }
  // The process ends after the summary: the level need not be freed first.
  options.leaveLevelForExit = true;
  CheckSummary summary;
  if (!RunCheck(options, summary)) {
    std::fprintf(stderr, "quored-tool check: %s\n", summary.failure.c_str());
    return summary.located ? 1 : 2;
  }
  std::fputs(FormatCheckSummary(summary).c_str(), stdout);
  return 0;
}

}  // namespace qe
