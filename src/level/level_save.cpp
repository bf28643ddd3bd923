#include "level/level_save.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <unordered_set>

#include "app/log.h"
#include "level/block_file.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/load_options.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"

namespace qe {

namespace {

constexpr const char kSaveTitle[] = "Level Save";
constexpr const char kErrorTitle[] = "ERROR";
constexpr const char kBackupSuffix[] = ".orig";

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

// The file a write to `path` really changes: a symbolic link is followed, so
// the level's file behind it is replaced rather than the link.
std::string WriteTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  ::free(real);
  return target;
}

// False when `target` exists and must not be written: a directory, a file
// without any write permission bit (read-only, refused even for a user who
// could override it), or one the process may not write. A file that does
// not exist yet is left to the creation of the temporary file, which fails
// when its directory cannot be written.
bool TargetWritable(const std::string& target, std::string& why) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = "cannot be examined";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "is a directory";
    return false;
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    why = "is read-only";
    return false;
  }
  if (::access(target.c_str(), W_OK) != 0) {
    why = "may not be written";
    return false;
  }
  return true;
}

// Saves the container through a temporary file beside the target that then
// takes the target's place in one step: an interrupted or failed write never
// leaves a half-written level file. The reason for a failure goes to the
// trace output; BlockFile::Save logs its own.
bool SaveContainerSafely(BlockFile& file, const std::string& path) {
  if (path.empty()) {
    TraceMessage("\nSaveLevel: no file name to save to");
    return false;
  }
  const std::string target = WriteTarget(path);
  std::string why;
  if (!TargetWritable(target, why)) {
    TraceMessage("\nSaveLevel: '%s' %s", target.c_str(), why.c_str());
    return false;
  }
  const bool existed = FileExists(target);
  const std::string temp = CreateTemporaryBeside(target);
  if (temp.empty()) {
    TraceMessage("\nSaveLevel: cannot create a temporary file beside '%s'", target.c_str());
    return false;
  }
  if (!file.Save(temp)) {
    RemoveFile(temp);
    return false;
  }
  if (!existed) {
    // A temporary file is private; a new level file gets the permissions any
    // newly created file of the user would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
  }
  if (!ReplaceFile(temp, target)) {
    TraceMessage("\nSaveLevel: cannot put the new file in the place of '%s'", target.c_str());
    RemoveFile(temp);
    return false;
  }
  return true;
}

enum class Backup { Made, Exists, NoSource, Failed };

// Copies `path` to `path` + ".orig" unless that backup exists already (also
// under another case of its name, as the game's file system would see it).
Backup BackUp(const std::string& path) {
  if (path.empty()) return Backup::NoSource;
  const std::string backup = ResolvePathCase(path + kBackupSuffix);
  switch (CopyFileIfAbsent(path, backup)) {
    case CopyResult::Copied:
      return Backup::Made;
    case CopyResult::TargetExists:
      return Backup::Exists;
    case CopyResult::Failed:
      break;
  }
  return FileExists(path) ? Backup::Failed : Backup::NoSource;
}

// A backup that could not be made although its file exists: the save stops
// before anything is written, so the only copy of the level is never
// replaced without the backup the user was promised.
void ReportBackupFailure(const char* kind, const std::string& path) {
  LogMessage("\n *** %s backup failed ***", kind);
  Plat().MessageBox(std::string("Could not back up ") + kind + " file '" + path + "' as '" + path +
                        kBackupSuffix + "'.\nThe level was not saved.",
                    kErrorTitle, mb::Ok, false);
}

}  // namespace

std::string SavedScenePath(const std::string& grfPath) {
  if (grfPath.size() < 3) return {};
  return grfPath.substr(0, grfPath.size() - 3) + "scn";
}

bool IsSavedSceneStateBlock(const char* name) {
  if (name == nullptr) return false;
  const char c = name[0];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'P';
}

std::vector<uint8_t> BuildRegionBlock(const BlockFile& scene, InstanceList& instances,
                                      const ValueStore& values, uint32_t valueTableHandle,
                                      std::vector<KeptRecord>* kept) {
  // Value roots are found by address: a record's link is only followed when
  // it names a tree the store still holds.
  std::unordered_set<const ValueNode*> roots;
  roots.reserve(values.roots.size());
  for (const std::unique_ptr<ValueNode>& root : values.roots) roots.insert(root.get());
  // The value fields of a record whose values are `root`; `what` and `name`
  // describe it in the trace line for values that are gone.
  auto setValues = [&roots](ObjectRecord& r, const ValueNode* root, const char* what, size_t i,
                            const char* name) {
    if (root != nullptr && roots.count(root) == 0) {
      TraceMessage("\nSaveLevel: %s %zu \"%s\" refers to values that are gone", what, i, name);
      root = nullptr;
    }
    // A root that was not written (not a group) has no row to point at.
    if (root != nullptr && root->rowIndex >= 0) {
      r.valueIndex = static_cast<uint32_t>(root->rowIndex);
      r.hasValues = 1;
    } else {
      r.valueIndex = 0;
      r.hasValues = 0;
    }
  };

  const size_t keptCount = kept != nullptr ? kept->size() : 0;
  const size_t n = instances.Size() + keptCount;
  std::vector<uint8_t> out;
  out.reserve(kRegionHeaderSize + n * kObjectRecordSize + 4);
  PutU32(out, static_cast<uint32_t>(n));
  size_t written = 0;
  size_t nextKept = 0;
  // Writes the kept records that came before file position `before`.
  auto writeKeptBefore = [&](int64_t before) {
    for (; nextKept < keptCount && (*kept)[nextKept].index < before; ++nextKept) {
      KeptRecord& k = (*kept)[nextKept];
      ObjectRecord r = k.record;
      const char* name = scene.SymbolName(r.nameId);
      setValues(r, k.values, "kept record", written, name != nullptr ? name : "");
      AppendObjectRecord(out, r);
      k.index = static_cast<int32_t>(written++);
    }
  };
  // Instances made since the file was read end the list; the kept records
  // that came after every instance from the file go before them.
  size_t newTail = instances.Size();
  while (newTail > 0 && !instances.At(newTail - 1)->loaded.inFile) --newTail;
  for (size_t i = 0; i < instances.Size(); ++i) {
    Instance& inst = *instances.At(i);
    if (i == newTail)
      writeKeptBefore(std::numeric_limits<int64_t>::max());
    else if (inst.loaded.inFile)
      writeKeptBefore(inst.index);
    ObjectRecord r;
    if (inst.loaded.fromRecord) {
      r.modelHandle = inst.loaded.modelHandle;
    } else if (inst.mesh != nullptr) {
      r.modelHandle = inst.mesh->modelHandle;
    } else {
      r.modelHandle = kNoHandle;
      TraceMessage("\nSaveLevel: instance %zu \"%s\" has no model", written, inst.name.c_str());
    }
    r.nameId = scene.SymbolId(inst.name.c_str());
    if (inst.loaded.placementAsRead) {
      r.position = inst.loaded.position;
      r.rotation = inst.loaded.rotation;
    } else {
      r.position = inst.position;
      r.rotation = inst.GetEuler();
    }
    r.scale = inst.scale;
    setValues(r, inst.values, "instance", written, inst.name.c_str());
    AppendObjectRecord(out, r);
    inst.index = static_cast<int32_t>(written++);
    inst.loaded.inFile = true;
  }
  writeKeptBefore(std::numeric_limits<int64_t>::max());
  PutU32(out, valueTableHandle);
  return out;
}

void SaveLevel() {
  Platform& plat = Plat();
  // The options the open level was loaded with decide: the program's options
  // may already be those a later load's dialog chose.
  if (!Level().loadedWith.loadAllInsts) {
    plat.MessageBox(
        "Can't save level as non-visual objects weren't loaded.\nPlease ensure the \"Load "
        "non-visual objects\" option is checked in the\nlevel load dialog.",
        kSaveTitle, mb::Ok, true);
    return;
  }
  // A level read only in part would be written back without the rest.
  if (!Level().incompleteLoad.empty()) {
    std::string list;
    for (const std::string& part : Level().incompleteLoad) list += "\n- " + part;
    LogMessage("\n *** SaveLevel refused: the level was not loaded completely ***");
    plat.MessageBox("Can't save level as it was not loaded completely:" + list +
                        "\nSaving would overwrite its files without what could not be read.",
                    kSaveTitle, mb::Ok, true);
    return;
  }
  LogMessage("\n\n    SaveLevel\n    =========");
  ShowStatus("Saving level files...");
  plat.MessageBox(
      "Saving level. Original files are backed up with a '.orig'\nextension if they haven't "
      "been already.",
      kSaveTitle, mb::Ok, true);

  LevelScene& level = Level();
  BlockFile& scene = level.sceneFile;
  const std::string grfPath = level.inputs.grfPath;
  // The game's files may be named in another case than the scene path
  // suggests; the saved-scene file is the one the game would open.
  std::string scnPath = SavedScenePath(grfPath);
  if (!scnPath.empty()) scnPath = ResolvePathCase(scnPath);
  // Writing the cleaned saved scene over the scene file would destroy the
  // level, so such a path is not used at all.
  const bool haveScn = !scnPath.empty() && WriteTarget(scnPath) != WriteTarget(grfPath);

  switch (BackUp(grfPath)) {
    case Backup::Made:
      LogMessage("\n\nBacked up GRF file as: '%s.orig'", grfPath.c_str());
      break;
    case Backup::Exists:
      LogMessage("\nBacked up GRF file already exists: '%s.orig'", grfPath.c_str());
      break;
    case Backup::NoSource:
      LogMessage("\nNo GRF file to back up: '%s'", grfPath.c_str());
      break;
    case Backup::Failed:
      ReportBackupFailure("GRF", grfPath);
      return;
  }
  if (haveScn) {
    switch (BackUp(scnPath)) {
      case Backup::Made:
        LogMessage("\nBacked up SCN file as: '%s'.orig", scnPath.c_str());
        break;
      case Backup::Exists:
        LogMessage("\nBacked up SCN file already exists: '%s.orig'", scnPath.c_str());
        break;
      case Backup::NoSource:
        LogMessage("\nNo SCN file to back up: '%s'", scnPath.c_str());
        break;
      case Backup::Failed:
        ReportBackupFailure("SCN", scnPath);
        return;
    }
  } else {
    LogMessage("\nNo SCN file name for the GRF file: '%s'", grfPath.c_str());
  }

  // A missing or foreign saved-scene file leaves the container empty; an
  // empty container is then written in its place.
  BlockFile scn;
  if (haveScn) scn.Load(scnPath);

  // Script values: renumbers every written node's rowIndex.
  const std::vector<uint8_t> table = SerializeValueTables(level.values);
  Block* tableBlock = scene.FindBlock(kValueTableBlockName);
  if (tableBlock == nullptr && level.values.saveRowCounter > 0) {
    // A level without a value block whose objects have values now: the
    // values are kept rather than dropped.
    tableBlock = scene.AddBlock(kValueTableBlockName);
  }
  if (tableBlock != nullptr && !tableBlock->SetData(table)) {
    LogMessage("\n *** the value table is too large to save ***");
    scn.Clear();
    return;
  }

  Block* region = scene.FindBlock(kRegionBlockName);
  if (region == nullptr) {
    scn.Clear();
    return;
  }
  const std::vector<uint8_t> records =
      BuildRegionBlock(scene, SceneInstances(), level.values,
                       scene.FindHandle(kValueTableBlockName), &level.keptRecords);
  if (!region->SetData(records)) {
    LogMessage("\n *** the object list is too large to save ***");
    scn.Clear();
    return;
  }

  // The game keeps object state in these blocks; emptied, it takes the
  // objects from the scene file again.
  for (size_t i = 0; i < scn.BlockCount(); ++i) {
    if (IsSavedSceneStateBlock(scn.Blocks()[i]->BlockName()))
      scn.DeleteBlock(static_cast<uint32_t>(i));
  }

  LogMessage("\nSaving GRF file: '%s'...", grfPath.c_str());
  if (!SaveContainerSafely(scene, grfPath)) {
    LogMessage("\n *** grf.Save failed ***");
    plat.MessageBox("Could not save GRF file '" + grfPath +
                        "'\nPlease check the file properties and ensure it is not 'read only'.",
                    kErrorTitle, mb::Ok, false);
    scn.Clear();
    return;
  }
  LogMessage(" done.");
  if (haveScn) {
    LogMessage("\nSaving SCN file: '%s'...", scnPath.c_str());
    if (SaveContainerSafely(scn, scnPath)) {
      LogMessage(" done.");
      ShowStatus("done.");
    } else {
      LogMessage("\n *** scn.Save failed ***");
      plat.MessageBox("Could not save SCN file '" + scnPath +
                          "'\nPlease check the file properties and ensure it is not 'read only'.",
                      kErrorTitle, mb::Ok, false);
    }
  } else {
    ShowStatus("done.");
  }
  scn.Clear();
}

}  // namespace qe
