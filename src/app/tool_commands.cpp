/*
 * Runs the resave, info, list and export subcommands of the command line tool. A command first
 * turns its arguments into CheckOptions through ParseArgs, then hands a work function to
 * RunOnLevel, which loads the level, runs the work while the level is in memory and turns the
 * outcome into an exit status. Instance pointers taken from the level are borrowed, so they must
 * not be used once the work function has returned. Results go to stdout, while progress and errors
 * go to stderr, so a listing can be piped. Argument and output path checks come before the load,
 * so that a typing mistake costs no loading time.
 */
#include "app/tool_commands.h"

#include <fnmatch.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

#include "app/tool_check.h"
#include "base/log.h"
#include "edit/value_text.h"
#include "export/export_names.h"
#include "export/gltf_export.h"
#include "export/level_info.h"
#include "export/selection_export.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/level_save.h"
#include "level/scene_state.h"
#include "math/euler.h"
#include "platform/files.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "texture/texture_file.h"

namespace qe {

namespace fs = std::filesystem;

namespace {

// Degrees per radian, 180 divided by pi: an angle of 1.5707963 radians becomes 90.
constexpr double kDegrees = 57.29577951308232;

// Prints only when stderr (descriptor 2) is a terminal, so scripts that capture stderr get error
// messages without progress lines.
void Progress(const std::string& text) {
  if (isatty(2)) std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

// Parses the arguments shared by the commands: the LEVEL and any options
// `option` takes (it returns 1 taken, 0 not an option of the command, -1
// bad value, having printed why). Returns 0 to go on, otherwise the exit
// status (help or bad arguments).
int ParseArgs(const char* command, const char* usage, const std::vector<std::string>& args,
              std::string& level,
              const std::function<int(const std::vector<std::string>&, size_t&)>& option) {
  // The index goes to `option` by reference, so an option with a value can step over it. With
  // {"-o", "out", "L1"} the callback moves i from 0 to 1, and the loop then goes on at 2 with
  // "L1".
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help is tested before the command's own options, but arguments are taken in order: an
    // unknown option standing before --help still ends the parse with status 2.
    if (IsHelp(a)) {
      std::fputs(usage, stdout);
      // Help ends the run successfully, but 0 already means "go on" here, so -1 stands for it;
      // callers must turn a negative result into exit status 0.
      return -1;
    }
    const int taken = option(args, i);
    if (taken < 0) return 2;
    if (taken > 0) continue;
    // Whatever still starts with a dash was refused by `option`, so it is an error and not a
    // LEVEL. A lone "-" counts as an unknown option too.
    if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quored-tool %s: unknown option '%s'\n%s", command, a.c_str(), usage);
      return 2;
    }
    // Only a non-empty level counts as given. An empty argument therefore passes this point when
    // it comes first, and is reported after the loop as a missing LEVEL.
    if (!level.empty()) {
      std::fprintf(stderr, "quored-tool %s: more than one LEVEL given\n%s", command, usage);
      return 2;
    }
    level = a;
  }
  if (level.empty()) {
    std::fprintf(stderr, "quored-tool %s: no LEVEL given\n%s", command, usage);
    return 2;
  }
  return 0;
}

// The value of the option at args[i], moving i onto it; false (with a
// message) when it is missing.
bool OptionValue(const char* command, const std::vector<std::string>& args, size_t& i,
                 std::string& out) {
  // An empty string counts as missing. The value is otherwise taken as it stands, even with a
  // leading dash: "-o --no-hidden" makes "--no-hidden" the value.
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    std::fprintf(stderr, "quored-tool %s: %s needs a value\n", command, args[i].c_str());
    return false;
  }
  // Leaves i on the value, not after it, because the loop in ParseArgs does the last step itself.
  out = args[++i];
  return true;
}

// Loads the level and runs `work`; prints the failure and gives the exit
// status.
int RunOnLevel(const char* command, CheckOptions options,
               const std::function<bool(LevelScene&, CheckSummary&)>& work) {
  // These commands do not print the check's texture counts, so the pass that decodes every used
  // texture is switched off. `options` is a copy, so the caller's settings stay as they were.
  options.decodeTextures = false;
  Progress("Loading " + options.level + "...");
  CheckSummary summary;
  // False covers files not found, a failed load and work that returned false. The text printed is
  // `failure`, so a work function must set it before returning false, or the message ends after
  // the colon.
  if (!RunWithLoadedLevel(options, summary, work)) {
    std::fprintf(stderr, "quored-tool %s: %s\n", command, summary.failure.c_str());
    // Status 2 means the level's files were not found, as with bad arguments; a failed load or
    // failed work gives 1.
    return !summary.located ? 2 : 1;
  }
  return 0;
}

// Looks only at the direct children of the instance's values and takes the first string entry
// named "Class". An instance without values, or without such an entry, is reported as "CInstance".
std::string ClassOf(const Instance& inst) {
  if (inst.values != nullptr)
    for (const auto& child : inst.values->children)
      if (child && child->name == "Class" && child->kind == kValueString) return child->text;
  return "CInstance";
}

// Main instance of each part, from the sub-object links.
std::map<const Instance*, const Instance*> MainInstances(LevelScene& level) {
  // Keyed by the part, with its main instance as the value, so a listing can look up in one step
  // what an instance follows. An instance that is nobody's part has no entry. When a part is
  // linked more than once, emplace keeps the first main instance met.
  std::map<const Instance*, const Instance*> out;
  for (const std::unique_ptr<Instance>& inst : level.instances.Items()) {
    if (!inst || inst->mesh == nullptr) continue;
    // The sub-objects are linked to the main instance of their mesh.
    if (!inst->IsMainInstance() && inst->mesh->masterInstance != inst.get()) continue;
    for (const Instance* part : inst->mesh->subInstances)
      if (part != nullptr && part != inst.get()) out.emplace(part, inst.get());
  }
  return out;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b", while plain text passes unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Seven significant digits hide the noise of a float's binary form: 0.1f prints as 0.1, and
// 1234567.75 as 1234568.
std::string Number(float v) {
  return FormatText("%.7g", static_cast<double>(v));
}

// A safe JSON number: a value that is not finite becomes null.
// The float's shortest decimal form (as "%.7g" gives it) read back as a
// double, so that 0.1f lists as 0.1 and not 0.10000000149011612.
nlohmann::json JsonNumber(float v) {
  // JSON has no notation for NaN or infinity; the null pointer converts to a JSON null.
  if (!std::isfinite(v)) return nullptr;
  const std::string text = Number(v);
  double d = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

}  // namespace

// The pointers returned belong to the level and keep its instance order. Instances without a mesh
// are left out, even when their name matches, since there is nothing to export.
std::vector<Instance*> SelectInstances(LevelScene& level,
                                       const std::vector<std::string>& patterns) {
  std::vector<Instance*> out;
  for (const std::unique_ptr<Instance>& inst : level.instances.Items()) {
    if (!inst || inst->mesh == nullptr) continue;
    bool chosen = patterns.empty();
    // One matching pattern is enough, and no patterns at all means every instance with a mesh.
    // fnmatch returns 0 for a match and must cover the whole name: "door*" takes "Door_01" but not
    // "BigDoor".
    for (const std::string& p : patterns)
      if (fnmatch(p.c_str(), inst->name.c_str(), FNM_CASEFOLD) == 0) {
        chosen = true;
        break;
      }
    if (chosen) out.push_back(inst.get());
  }
  return out;
}

// Unlike SelectInstances, this also lists instances without a mesh, with an empty mesh name.
// Formats other than "json" and "csv" fall through to the text row, so callers must check the
// format first.
std::string InstanceListing(LevelScene& level, const std::string& format) {
  const std::map<const Instance*, const Instance*> mains = MainInstances(level);
  std::ostringstream o;
  // Only the JSON format fills this array; csv and text write straight to the stream.
  nlohmann::json rows = nlohmann::json::array();
  if (format == "csv")
    o << "index,name,mesh,class,x,y,z,rx,ry,rz,scale,hidden,follows\n";
  else if (format == "text")
    o << "index  name  mesh  class  position  rotation (degrees)  scale  hidden  follows\n";
  // Counts the rows written, not the slots of the instance list: empty slots are skipped without
  // using up a number.
  size_t index = 0;
  for (const std::unique_ptr<Instance>& inst : level.instances.Items()) {
    if (!inst) continue;
    const Instance& i = *inst;
    const std::string mesh = i.mesh ? i.mesh->name : std::string();
    const Vector3 e = i.GetEuler();
    // GetEuler gives radians; the multiplication is done in double and rounded to float once, at
    // the end.
    const float deg[3] = {static_cast<float>(e.x * kDegrees), static_cast<float>(e.y * kDegrees),
                          static_cast<float>(e.z * kDegrees)};
    // An instance missing from the map gets an empty `follows`, shown as null in JSON, an empty
    // field in CSV and "-" in text.
    auto main = mains.find(&i);
    const std::string follows = main == mains.end() ? std::string() : main->second->name.str();
    if (format == "json") {
      nlohmann::json row = {
          {"index", index},
          {"name", i.name},
          {"mesh", mesh},
          {"class", ClassOf(i)},
          {"position",
           {JsonNumber(i.position.x), JsonNumber(i.position.y), JsonNumber(i.position.z)}},
          {"rotation", {JsonNumber(deg[0]), JsonNumber(deg[1]), JsonNumber(deg[2])}},
          {"scale", JsonNumber(i.scale)},
          {"hidden", i.loadedHidden},
          {"follows", follows.empty() ? nlohmann::json(nullptr) : nlohmann::json(follows)}};
      rows.push_back(std::move(row));
    } else if (format == "csv") {
      o << index << ',' << CsvField(i.name) << ',' << CsvField(mesh) << ',' << CsvField(ClassOf(i))
        << ',' << Number(i.position.x) << ',' << Number(i.position.y) << ',' << Number(i.position.z)
        << ',' << Number(deg[0]) << ',' << Number(deg[1]) << ',' << Number(deg[2]) << ','
        << Number(i.scale) << ',' << (i.loadedHidden ? 1 : 0) << ',' << CsvField(follows) << '\n';
    } else {
      o << index << "  \"" << i.name << "\"  \"" << mesh << "\"  " << ClassOf(i) << "  ("
        << Number(i.position.x) << ", " << Number(i.position.y) << ", " << Number(i.position.z)
        << ")  (" << Number(deg[0]) << ", " << Number(deg[1]) << ", " << Number(deg[2]) << ")  "
        << Number(i.scale) << "  " << (i.loadedHidden ? "hidden" : "shown") << "  "
        << (follows.empty() ? "-" : "\"" + follows + "\"") << '\n';
    }
    ++index;
  }
  // Names are bytes from the level: invalid UTF-8 is written as U+FFFD.
  if (format == "json")
    return rows.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return o.str();
}

const char* ResaveUsage() {
  return "usage: quored-tool resave LEVEL\n"
         "  Loads the level and saves it again as File > Save Level does, with the same\n"
         "  one-time .orig backups of the scene and saved-scene files, and prints what\n"
         "  the save changed in counts.\n";
}

const char* InfoUsage() {
  return "usage: quored-tool info LEVEL [-o DIR] [--no-hidden]\n"
         "  Writes the five level info files (LEVEL_region.txt.csv, _models.txt.csv,\n"
         "  _pid.txt.csv, _other.txt, _values.txt) into DIR (default: the current directory),\n"
         "  as Hacking > Extract Level Info does.\n"
         "  --no-hidden  do not load hidden and non-visible objects\n";
}

const char* ListUsage() {
  return "usage: quored-tool list LEVEL [--format text|csv|json] [--no-hidden]\n"
         "  One row per instance: index, name, mesh, class, position, rotation (degrees,\n"
         "  x y z), scale, hidden, and the main object it follows (sub-object links).\n";
}

const char* ExportUsage() {
  return "usage: quored-tool export LEVEL -o FILE [--select PATTERN]... [options]\n"
         "  Exports objects of LEVEL. The format follows FILE's extension: .3ds (with BMP\n"
         "  images beside it, as File > Export selection as .3ds writes it), .gltf (with\n"
         "  a .bin buffer and PNG images beside it) or .glb (one file).\n"
         "  --select PATTERN   objects whose names match (wildcards * ? [...], any case);\n"
         "                     may be given more than once; default: every object\n"
         "  --no-center        keep world positions (default: centre the objects)\n"
         "  --full-names       .3ds: full object and material names, no .names.txt\n"
         "  --no-texture-names .3ds: images named after their texture numbers\n"
         "  --values           .3ds: also write FILE.values.txt with the script values\n"
         "  --bumpmaps         .3ds: also write bump images\n"
         "  --no-hidden        do not load hidden and non-visible objects\n";
}

namespace {

// The saved-scene file's object-state blocks, which the save empties.
size_t StateBlocks(const std::string& scnPath) {
  // A file that is missing or cannot be loaded counts as zero blocks, so a level without a saved
  // scene needs no special case in the caller.
  BlockFile scn;
  if (scnPath.empty() || !scn.Load(scnPath)) return 0;
  size_t n = 0;
  for (size_t i = 0; i < scn.BlockCount(); ++i)
    if (IsSavedSceneStateBlock(scn.Blocks()[i]->BlockName())) ++n;
  return n;
}

// Lists one directory without going into its subdirectories. The error_code forms are used so that
// a directory that cannot be read ends the listing instead of throwing.
std::set<fs::path> RegularFilesIn(const fs::path& dir) {
  std::set<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.insert(it->path());
  return out;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

}  // namespace

int ResaveCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  const int parsed = ParseArgs("resave", ResaveUsage(), args, options.level,
                               [](const std::vector<std::string>&, size_t&) { return 0; });
  // A negative result is help already printed, which exits with 0; 2 passes through as bad
  // arguments.
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  return RunOnLevel("resave", options, [](LevelScene& level, CheckSummary& summary) {
    const std::string grf = level.inputs.grfPath;
    const std::string scn = ResolvePathCase(SavedScenePath(grf));
    // These counts must be read before SaveLevel, which changes the records, the value rows and
    // the saved-scene file; read later, they would give no "before" to compare with.
    const uint32_t recordsBefore = ObjectListCountWord(level);
    const size_t valuesBefore = FlatRowCount(level.values);
    const size_t statesBefore = StateBlocks(scn);
    // Noted before the save, because afterwards an .orig file from an earlier save looks the same
    // as one just made.
    const bool grfBackup = Exists(grf + ".orig"), scnBackup = Exists(scn + ".orig");
    Progress("Saving " + grf + "...");
    if (!SaveLevel(level)) {
      summary.failure = "the level was not saved (see the message above)";
      return false;
    }
    std::printf("Saved '%s'\n", grf.c_str());
    std::printf("  object records: %u read, %u written\n", recordsBefore,
                ObjectListCountWord(level));
    std::printf("  value table rows: %zu read, %d written\n", valuesBefore,
                level.values.saveRowCounter);
    // Counts the blocks again from the file on disk, so the difference is what the save really
    // emptied: 12 before and 0 after prints 12.
    if (Exists(scn))
      std::printf("  saved-scene state blocks emptied: %zu of '%s'\n",
                  statesBefore - StateBlocks(scn), scn.c_str());
    // Silent when the file itself does not exist, as with a level that has no saved scene.
    // Otherwise `before` decides between "kept" and "made", and a backup still absent after the
    // save is reported as "not made".
    auto backup = [](const std::string& file, bool before) {
      if (!Exists(file)) return;
      std::printf(
          "  backup '%s.orig': %s\n", file.c_str(),
          before ? "kept from an earlier save" : (Exists(file + ".orig") ? "made" : "not made"));
    };
    backup(grf, grfBackup);
    backup(scn, scnBackup);
    return true;
  });
}

int InfoCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  std::string dir = ".";
  const int parsed = ParseArgs("info", InfoUsage(), args, options.level,
                               [&](const std::vector<std::string>& a, size_t& i) {
                                 if (a[i] == "-o" || a[i] == "--output")
                                   return OptionValue("info", a, i, dir) ? 1 : -1;
                                 // The comma expression sets the flag and then yields 1, the
                                 // callback's answer for an option it has taken.
                                 if (a[i] == "--no-hidden") return options.loadAll = false, 1;
                                 return 0;
                               });
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  std::error_code ec;
  // Checked before the load, so a mistyped directory fails at once. The directory is not created.
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "quored-tool info: '%s' is not a directory\n", dir.c_str());
    return 1;
  }
  return RunOnLevel("info", options, [&dir](LevelScene& level, CheckSummary& summary) {
    Progress("Writing level info into " + dir + "...");
    LevelInfoReport report;
    const bool ok = WriteLevelInfo(LoadedLevelSources(level), dir, level.inputs.levelName, &report);
    // The report names the paths to remove, so it is needed on failure as well as for the printed
    // list below.
    if (!ok) {
      // All five or none: a set with a missing or cut file would mislead.
      for (const std::string& path : report.paths) std::remove(path.c_str());
      summary.failure = "could not write the level info files into '" + dir + "'";
      return false;
    }
    for (const std::string& path : report.paths) std::printf("%s\n", path.c_str());
    return true;
  });
}

int ListCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  std::string format = "text";
  const int parsed = ParseArgs("list", ListUsage(), args, options.level,
                               [&](const std::vector<std::string>& a, size_t& i) {
                                 if (a[i] == "--format") {
                                   if (!OptionValue("list", a, i, format)) return -1;
                                   // Rejected while parsing, because InstanceListing would treat
                                   // an unknown format as text without a heading.
                                   if (format != "text" && format != "csv" && format != "json") {
                                     std::fprintf(stderr,
                                                  "quored-tool list: --format needs text, csv or "
                                                  "json\n");
                                     return -1;
                                   }
                                   return 1;
                                 }
                                 if (a[i] == "--no-hidden") return options.loadAll = false, 1;
                                 return 0;
                               });
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  // The process ends after the listing: the level need not be freed first.
  options.leaveLevelForExit = true;
  return RunOnLevel("list", options, [&format](LevelScene& level, CheckSummary&) {
    // The listing is built whole before anything is written to stdout.
    std::fputs(InstanceListing(level, format).c_str(), stdout);
    return true;
  });
}

int ExportCommand(const std::vector<std::string>& args) {
  CheckOptions options;
  std::string output;
  std::vector<std::string> patterns;
  Export3dsOptions options3ds;
  bool center = true;
  const int parsed = ParseArgs("export", ExportUsage(), args, options.level,
                               [&](const std::vector<std::string>& a, size_t& i) {
                                 const std::string& o = a[i];
                                 if (o == "-o" || o == "--output")
                                   return OptionValue("export", a, i, output) ? 1 : -1;
                                 if (o == "--select") {
                                   std::string p;
                                   if (!OptionValue("export", a, i, p)) return -1;
                                   patterns.push_back(p);
                                   return 1;
                                 }
                                 if (o == "--no-center") return center = false, 1;
                                 if (o == "--full-names") return options3ds.shortNames = false, 1;
                                 if (o == "--no-texture-names")
                                   return options3ds.textureNames = false, 1;
                                 if (o == "--values") return options3ds.values = true, 1;
                                 // Two switches are needed: one makes the load bring in the bump
                                 // textures, the other makes the .3ds export write them.
                                 if (o == "--bumpmaps")
                                   return options3ds.bumpmaps = options.bumpmaps = true, 1;
                                 if (o == "--no-hidden") return options.loadAll = false, 1;
                                 return 0;
                               });
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  // The output has no default, unlike the directory of `info`, and its extension is needed below
  // to choose the format.
  if (output.empty()) {
    std::fprintf(stderr, "quored-tool export: no output FILE given (-o FILE)\n%s", ExportUsage());
    return 2;
  }
  bool binary = false;
  const bool gltf = IsGltfPath(output, &binary);
  // A name that With3dsExtension leaves unchanged already has the extension. The length test comes
  // first, as ".3ds" alone takes four characters.
  const bool is3ds = output.size() >= 4 && With3dsExtension(output) == output;
  if (!gltf && !is3ds) {
    std::fprintf(stderr, "quored-tool export: FILE must end in .3ds, .gltf or .glb\n");
    return 2;
  }
  std::error_code ec;
  const fs::path parent = fs::path(output).parent_path();
  // A bare file name such as "out.glb" has an empty parent path and means the current directory,
  // so it is not tested.
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    std::fprintf(stderr, "quored-tool export: '%s' is not a directory\n", parent.c_str());
    return 1;
  }
  // One flag serves both exporters: it is copied here for .3ds and into GltfOptions for glTF, so
  // --no-center acts the same on either.
  options3ds.centerObjects = center;
  return RunOnLevel("export", options, [&](LevelScene& level, CheckSummary& summary) {
    const std::vector<Instance*> chosen = SelectInstances(level, patterns);
    // An empty selection is a failure with exit status 1, so a pattern that matches nothing does
    // not pass for a finished export.
    if (chosen.empty()) {
      summary.failure = "no object matches the --select patterns";
      return false;
    }
    Progress(FormatText("Exporting %zu objects to ", chosen.size()) + output + "...");
    if (gltf) {
      // `binary` was set by IsGltfPath from the file name and selects between the two glTF forms.
      GltfOptions g;
      g.centerObjects = center;
      g.binary = binary;
      GltfReport report;
      std::string error;
      if (!WriteGltf(output, chosen, g, level.textures.file, &report, &error)) {
        summary.failure = error;
        return false;
      }
      std::printf("%s: %zu nodes, %zu meshes, %zu primitives, %zu materials, %zu images\n",
                  output.c_str(), report.nodes, report.meshes, report.primitives, report.materials,
                  report.images);
      return true;
    }
    // A failed export takes away every file it made beside the .3ds (the
    // scene, images, names and values), so nothing half done is left.
    const fs::path dir =
        fs::path(output).parent_path().empty() ? fs::path(".") : fs::path(output).parent_path();
    // Must be taken before the export starts, since the difference between the two listings tells
    // which files are new. Both are built from the same `dir`, so equal files have equal paths.
    const std::set<fs::path> before = RegularFilesIn(dir);
    if (!ExportSelectionFiles(output, chosen, options3ds, level.textures.file,
                              [](const ValueNode& root) { return ValueTableText(root); })) {
      // Only names absent from the first listing are removed; files that were already in the
      // directory stay.
      for (const fs::path& made : RegularFilesIn(dir))
        if (before.count(made) == 0) std::remove(made.c_str());
      summary.failure = "could not write '" + output + "' and the files beside it";
      return false;
    }
    std::printf("%s: %zu objects\n", output.c_str(), chosen.size());
    return true;
  });
}

}  // namespace qe
