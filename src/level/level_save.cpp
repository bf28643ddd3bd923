#include "level/level_save.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <limits>
#include <memory>

#include "base/function_ref.h"
#include "base/log.h"
#include "level/block_file.h"
#include "level/block_reader.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "texture/load_options.h"

namespace qe {

namespace {

constexpr const char kSaveTitle[] = "Level Save";
constexpr const char kErrorTitle[] = "ERROR";
constexpr const char kBackupSuffix[] = ".orig";
constexpr const char kReadOnlyHint[] =
    "\nPlease check the file properties and ensure it is not 'read only'.";

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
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

// Permission failures (a read-only file, directory or file system) are the
// ones the user is asked to check the file's properties for.
bool IsPermissionError(int code) {
  return code == EACCES || code == EPERM || code == EROFS;
}

// False when `target` exists and must not be written: a directory or
// another file that is not a regular file (a device, which replacing would
// destroy), a file without any write permission bit (read-only, refused
// even for a user who could override it), or one the process may not write.
// A file that does not exist yet is left to the creation of the temporary
// file, which fails when its directory cannot be written.
bool TargetWritable(const std::string& target, FileError& why) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT) return true;
    why = {"Cannot examine '" + target + "': " + std::strerror(err), err};
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = {"'" + target + "' is a directory", EISDIR};
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = {"'" + target + "' is not a regular file", 0};
    return false;
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    why = {"'" + target + "' is read-only", EACCES};
    return false;
  }
  if (::access(target.c_str(), W_OK) != 0) {
    const int err = errno;
    why = {"Cannot write '" + target + "': " + std::strerror(err), err};
    return false;
  }
  return true;
}

// Saves the container through a temporary file beside the target that then
// takes the target's place in one step: an interrupted or failed write never
// leaves a half-written level file, and the file replaced keeps its owner,
// group and mode. `why` names the file and the cause of a failure.
//
// With `finish`, the blocks from `firstPending` on are made by it once the
// blocks before them are written (see BlockFile::Save); it is not run when
// the file cannot be written at all.
bool SaveContainerSafely(BlockFile& file, const std::string& path, FileError& why,
                         size_t firstPending = 0, FunctionRef<bool()> make = nullptr,
                         FunctionRef<void()> commit = nullptr) {
  if (path.empty()) {
    why = {"No file name to save to", 0};
    return false;
  }
  const std::string target = WriteTarget(path);
  if (!TargetWritable(target, why)) return false;
  TemporaryFile temp;
  if (!temp.Create(target, &why)) return false;
  const bool saved = commit ? file.Save(temp.Path(), firstPending, make, commit)
                            : file.Save(temp.Path(), firstPending, make);
  if (!saved) {
    why = {"'" + temp.Path() + "': " + file.LastError(), 0};
    return false;
  }
  return temp.Replace(target, &why);
}

// The box for a file of the save that could not be written: the file, the
// cause and, for a permission failure, what to check.
std::string SaveFailureText(const char* kind, const std::string& path, const FileError& why) {
  std::string text =
      std::string("Could not save ") + kind + " file '" + path + "'\n" + why.text + ".";
  if (IsPermissionError(why.code)) text += kReadOnlyHint;
  return text;
}

// A file of the save that could not be written: the log names the cause
// with the file, the box shows it, and the status bar no longer claims a
// save is under way.
void ReportSaveFailure(const char* logLine, const char* kind, const std::string& path,
                       const FileError& why) {
  LogMessage("%s\n%s", logLine, why.text.c_str());
  ResetStatus();
  Plat().MessageBox(SaveFailureText(kind, path, why), kErrorTitle, mb::Ok, false);
}

// Why a backup that exists is not a whole copy of a container: its bytes
// end before the file length its header gives (a copy cut short, as by a
// crash during the first save), or it holds no complete header at all.
// Empty when it is whole or not a container (a foreign saved-scene file is
// backed up as it is). A packed file is judged by its unpacked content.
std::string BackupDefect(const std::string& backup) {
  BlockReader reader;
  if (!reader.Open(backup, "rb")) return "cannot be read (" + reader.LastError() + ")";
  const uint64_t size = reader.Size();
  uint8_t header[8] = {};
  if (size < sizeof header || !reader.Read(header, sizeof header))
    return FormatText("holds only %" PRIu64 " bytes, less than a container header", size);
  const uint32_t magic = GetU32(header);
  const uint32_t length = GetU32(header + 4);
  if (magic == kBlockFileMagic && size < length)
    return FormatText("holds %" PRIu64 " of the %" PRIu32 " bytes its header gives", size, length);
  return {};
}

enum class Backup { Made, Exists, NoSource, Failed };

// Copies `path` to `backup` unless that backup exists already. `why` gets
// the cause of a failure.
Backup BackUp(const std::string& path, const std::string& backup, FileError& why) {
  if (path.empty()) return Backup::NoSource;
  switch (CopyFileIfAbsent(path, backup, &why)) {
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
void ReportBackupFailure(const char* kind, const std::string& path, const std::string& backup,
                         const FileError& why) {
  LogMessage("\n *** %s backup failed ***\n%s", kind, why.text.c_str());
  ResetStatus();
  std::string text = std::string("Could not back up ") + kind + " file '" + path + "' as '" +
                     backup + "'.\n" + why.text + ".\nThe level was not saved.";
  if (IsPermissionError(why.code)) text += kReadOnlyHint;
  Plat().MessageBox(text, kErrorTitle, mb::Ok, false);
}

// An existing backup that is not a whole copy is never taken on trust: the
// log says what is wrong, and the user decides whether to save anyway (the
// backup is left as it is). False when the save is to stop.
bool AcceptExistingBackup(const char* kind, const std::string& backup) {
  const std::string defect = BackupDefect(backup);
  if (defect.empty()) return true;
  LogMessage("\nBacked up %s file is incomplete: '%s' %s", kind, backup.c_str(), defect.c_str());
  const int answer = Plat().MessageBox(
      std::string("The backup of the ") + kind + " file, '" + backup + "', is incomplete: it " +
          defect + ".\nIt is not a whole copy of the original file.\n\nSave the level anyway?",
      kSaveTitle, mb::YesNo | mb::IconExclamation, true);
  if (answer == IdYes) return true;
  LogMessage("\nLevel not saved: the %s backup is incomplete.", kind);
  ResetStatus();
  return false;
}

// Temporary files of a save that was killed or crashed stay beside the
// files it wrote; the next save removes those no save in progress holds.
void RemoveLeftoverTemporaries(const std::vector<std::string>& targets) {
  for (const std::string& target : targets) {
    if (target.empty()) continue;
    std::vector<std::string> failed;
    for (const std::string& path : RemoveStaleTemporaries(target, &failed))
      LogMessage("\nRemoved a temporary file left by an earlier save: '%s'", path.c_str());
    for (const std::string& path : failed)
      LogMessage("\nCould not remove a temporary file left by an earlier save: '%s'", path.c_str());
  }
}

// The name id the save writes for `inst`: SymbolId of its name. An instance
// still named by the symbol its record gave it has that symbol's id, found
// directly by the id; when no two symbols share a text or an id it is the
// one SymbolId would find among all the symbols' texts.
uint32_t NameIdOf(const BlockFile& scene, const Instance& inst, bool uniqueSymbols) {
  if (uniqueSymbols && inst.fromRecord) {
    const char* recorded = scene.SymbolName(inst.loaded.nameId);
    if (recorded != nullptr && inst.name == recorded) return inst.loaded.nameId;
  }
  return scene.SymbolId(inst.name.c_str());
}

// The value roots a store holds, asked about once per record: an
// open-addressing set of their addresses, sized from their count, so that
// building it takes no allocation per root.
class RootSet {
 public:
  explicit RootSet(const ValueStore& values) {
    size_t capacity = 16;
    while (capacity < 2 * values.roots.size()) capacity *= 2;
    slots_.assign(capacity, nullptr);
    for (const std::unique_ptr<ValueNode>& root : values.roots) {
      if (root == nullptr) continue;
      size_t i = Home(root.get());
      while (slots_[i] != nullptr && slots_[i] != root.get()) i = (i + 1) & (capacity - 1);
      slots_[i] = root.get();
    }
  }
  bool Holds(const ValueNode* root) const {
    for (size_t i = Home(root);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == root) return true;
      if (slots_[i] == nullptr) return false;
    }
  }

 private:
  size_t Home(const ValueNode* p) const {
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }
  std::vector<const ValueNode*> slots_;  // at most half full, so a probe always ends
};

// Every tree node's row and save counter, in a walk of the trees that a
// later walk of the same trees repeats: what the making of a value table
// renumbers, kept so that a save that stops before it is committed can put
// them back.
template <typename Visit>
void WalkTrees(const ValueStore& values, Visit visit) {
  std::vector<ValueNode*> stack;
  for (const std::unique_ptr<ValueNode>& root : values.roots) {
    if (root == nullptr) continue;
    stack.push_back(root.get());
    while (!stack.empty()) {
      ValueNode* node = stack.back();
      stack.pop_back();
      visit(*node);
      for (const std::unique_ptr<ValueNode>& child : node->children)
        if (child != nullptr) stack.push_back(child.get());
    }
  }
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

void ApplyRegionPlaces(InstanceList& instances, std::vector<KeptRecord>* kept,
                       const RegionPlaces& places) {
  for (size_t i = 0; i < places.instances.size() && i < instances.Size(); ++i) {
    Instance& inst = *instances.At(i);
    inst.index = places.instances[i];
    inst.inFile = true;
  }
  if (kept == nullptr) return;
  for (size_t k = 0; k < places.kept.size() && k < kept->size(); ++k)
    (*kept)[k].index = places.kept[k];
}

size_t BuildRegionBlockTo(const BlockFile& scene, InstanceList& instances, const ValueStore& values,
                          uint32_t valueTableHandle, std::vector<KeptRecord>* kept,
                          FunctionRef<uint8_t*(size_t)> place, RegionPlaces* deferred) {
  // Value roots are found by address: a record's link is only followed when
  // it names a tree the store still holds.
  const RootSet roots(values);
  // The value fields of a record whose values are `root`; `what` and `name`
  // describe it in the trace line for values that are gone.
  auto setValues = [&roots](ObjectRecord& r, const ValueNode* root, const char* what, size_t i,
                            const char* name) {
    if (root != nullptr && !roots.Holds(root)) {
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

  const bool uniqueSymbols = !scene.HasDuplicateSymbols();
  const size_t keptCount = kept != nullptr ? kept->size() : 0;
  const size_t n = instances.Size() + keptCount;
  const size_t total = kRegionHeaderSize + n * kObjectRecordSize + 4;
  if (deferred != nullptr) {
    deferred->instances.assign(instances.Size(), -1);
    deferred->kept.assign(keptCount, -1);
  }
  uint8_t* const start = place(total);
  uint8_t* out = start;
  PutU32(out, static_cast<uint32_t>(n));
  out += kRegionHeaderSize;
  size_t written = 0;
  size_t nextKept = 0;
  // Writes the kept records that came before file position `before`.
  auto writeKeptBefore = [&](int64_t before) {
    for (; nextKept < keptCount && (*kept)[nextKept].index < before; ++nextKept) {
      KeptRecord& k = (*kept)[nextKept];
      ObjectRecord r = k.record;
      const char* name = scene.SymbolName(r.nameId);
      setValues(r, k.values, "kept record", written, name != nullptr ? name : "");
      WriteObjectRecord(out, r);
      out += kObjectRecordSize;
      if (deferred != nullptr)
        deferred->kept[nextKept] = static_cast<int32_t>(written++);
      else
        k.index = static_cast<int32_t>(written++);
    }
  };
  // Instances made since the file was read end the list; the kept records
  // that came after every instance from the file go before them.
  size_t newTail = instances.Size();
  while (newTail > 0 && !instances.At(newTail - 1)->inFile) --newTail;
  // The instances lie wherever they were made: each one, then its name and
  // values, are asked for ahead of their turn, so that their cache misses
  // overlap instead of following one another.
  constexpr size_t kAhead = 8;
  const size_t count = instances.Size();
  for (size_t i = 0; i < count; ++i) {
    if (i + 2 * kAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(instances.At(i + 2 * kAhead));
      for (size_t line = 0; line < sizeof(Instance); line += 64) __builtin_prefetch(ahead + line);
    }
    if (i + kAhead < count) {
      const Instance& ahead = *instances.At(i + kAhead);
      __builtin_prefetch(ahead.name.data());
      if (ahead.values != nullptr) __builtin_prefetch(ahead.values);
    }
    Instance& inst = *instances.At(i);
    if (i == newTail)
      writeKeptBefore(std::numeric_limits<int64_t>::max());
    else if (inst.inFile)
      writeKeptBefore(inst.index);
    ObjectRecord r;
    if (uniqueSymbols && inst.fromRecord) {
      r.modelHandle = inst.loaded.modelHandle;
    } else if (inst.mesh != nullptr) {
      r.modelHandle = inst.mesh->modelHandle;
    } else {
      r.modelHandle = kNoHandle;
      TraceMessage("\nSaveLevel: instance %zu \"%s\" has no model", written, inst.name.c_str());
    }
    r.nameId = NameIdOf(scene, inst, uniqueSymbols);
    if (inst.placementAsRead) {
      r.position = inst.loaded.position;
      r.rotation = inst.loaded.rotation;
    } else {
      r.position = inst.position;
      r.rotation = inst.GetEuler();
    }
    r.scale = inst.scale;
    setValues(r, inst.values, "instance", written, inst.name.c_str());
    WriteObjectRecord(out, r);
    out += kObjectRecordSize;
    if (deferred != nullptr) {
      deferred->instances[i] = static_cast<int32_t>(written++);
    } else {
      inst.index = static_cast<int32_t>(written++);
      inst.inFile = true;
    }
  }
  writeKeptBefore(std::numeric_limits<int64_t>::max());
  PutU32(out, valueTableHandle);
  out += 4;
  if (out != start + total) std::abort();  // the count above is wrong: never write on
  return total;
}

std::vector<uint8_t> BuildRegionBlock(const BlockFile& scene, InstanceList& instances,
                                      const ValueStore& values, uint32_t valueTableHandle,
                                      std::vector<KeptRecord>* kept) {
  std::vector<uint8_t> out;
  BuildRegionBlockTo(scene, instances, values, valueTableHandle, kept, [&out](size_t n) {
    out.resize(n);
    return out.data();
  });
  return out;
}

bool SaveLevel(LevelScene& level) {
  Platform& plat = Plat();
  // The options the open level was loaded with decide: the program's options
  // may already be those a later load's dialog chose.
  if (!level.loadedWith.loadAllInsts) {
    plat.MessageBox(
        "Can't save level as non-visual objects weren't loaded.\nPlease ensure the \"Load "
        "non-visual objects\" option is checked in the\nlevel load dialog.",
        kSaveTitle, mb::Ok, true);
    return false;
  }
  // A level read only in part would be written back without the rest.
  if (!level.incompleteLoad.empty()) {
    std::string list;
    for (const std::string& part : level.incompleteLoad) list += "\n- " + part;
    LogMessage("\n *** SaveLevel refused: the level was not loaded completely ***");
    plat.MessageBox("Can't save level as it was not loaded completely:" + list +
                        "\nSaving would overwrite its files without what could not be read.",
                    kSaveTitle, mb::Ok, true);
    return false;
  }
  LogMessage("\n\n    SaveLevel\n    =========");
  ShowStatus("Saving level files...");
  plat.MessageBox(
      "Saving level. Original files are backed up with a '.orig'\nextension if they haven't "
      "been already.",
      kSaveTitle, mb::Ok, true);

  BlockFile& scene = level.sceneFile;
  const std::string grfPath = level.inputs.grfPath;
  // The game's files may be named in another case than the scene path
  // suggests; the saved-scene file is the one the game would open.
  std::string scnPath = SavedScenePath(grfPath);
  if (!scnPath.empty()) scnPath = ResolvePathCase(scnPath);
  // Writing the cleaned saved scene over the scene file would destroy the
  // level, so such a path is not used at all.
  const bool haveScn = !scnPath.empty() && WriteTarget(scnPath) != WriteTarget(grfPath);

  // A backup may exist under another case of its name, as the game's file
  // system would see it. A save that was killed left its temporary files
  // beside these four; they go first.
  const std::string grfBackup = ResolvePathCase(grfPath + kBackupSuffix);
  const std::string scnBackup = haveScn ? ResolvePathCase(scnPath + kBackupSuffix) : std::string();
  RemoveLeftoverTemporaries(
      {WriteTarget(grfPath), grfBackup, haveScn ? WriteTarget(scnPath) : std::string(), scnBackup});

  FileError why;
  switch (BackUp(grfPath, grfBackup, why)) {
    case Backup::Made:
      LogMessage("\n\nBacked up GRF file as: '%s.orig'", grfPath.c_str());
      break;
    case Backup::Exists:
      LogMessage("\nBacked up GRF file already exists: '%s.orig'", grfPath.c_str());
      if (!AcceptExistingBackup("GRF", grfBackup)) return false;
      break;
    case Backup::NoSource:
      LogMessage("\nNo GRF file to back up: '%s'", grfPath.c_str());
      break;
    case Backup::Failed:
      ReportBackupFailure("GRF", grfPath, grfBackup, why);
      return false;
  }
  if (haveScn) {
    switch (BackUp(scnPath, scnBackup, why)) {
      case Backup::Made:
        LogMessage("\nBacked up SCN file as: '%s'.orig", scnPath.c_str());
        break;
      case Backup::Exists:
        LogMessage("\nBacked up SCN file already exists: '%s.orig'", scnPath.c_str());
        if (!AcceptExistingBackup("SCN", scnBackup)) return false;
        break;
      case Backup::NoSource:
        LogMessage("\nNo SCN file to back up: '%s'", scnPath.c_str());
        break;
      case Backup::Failed:
        ReportBackupFailure("SCN", scnPath, scnBackup, why);
        return false;
    }
  } else {
    LogMessage("\nNo SCN file name for the GRF file: '%s'", grfPath.c_str());
  }

  // A missing or foreign saved-scene file leaves the container empty; an
  // empty container is then written in its place.
  BlockFile scn;
  if (haveScn) scn.Load(scnPath);

  // The value table and the object list are made while the blocks before
  // them in the file are already on their way to the disk. A level without
  // a value block whose objects have values now gets one, so the values are
  // kept rather than dropped (the block count must be known before anything
  // is written).
  Block* tableBlock = scene.FindBlock(kValueTableBlockName);
  Block* region = scene.FindBlock(kRegionBlockName);
  if (region == nullptr) {
    ResetStatus();
    scn.Clear();
    return false;
  }
  if (tableBlock == nullptr) {
    for (const std::unique_ptr<ValueNode>& root : level.values.roots) {
      if (root != nullptr && root->kind == kValueGroup) {
        tableBlock = scene.AddBlock(kValueTableBlockName);
        break;
      }
    }
  }
  size_t firstPending = scene.BlockCount();
  for (size_t i = 0; i < scene.BlockCount(); ++i) {
    const Block* b = scene.Blocks()[i].get();
    if (b == tableBlock || b == region) {
      firstPending = i;
      break;
    }
  }
  const char* notSaved = nullptr;  // why the blocks could not be made
  // The value table and the object list are made on a second thread while
  // the blocks before them are written, into buffers of their own: the
  // level is left as it was until those blocks are in the file, so a save
  // that fails there marks nothing as saved. Then the blocks take them and
  // the instances their places in the new list.
  std::unique_ptr<uint8_t[]> newTable;
  size_t tableSize = 0;
  std::unique_ptr<uint8_t[]> newRecords;
  size_t recordsSize = 0;
  RegionPlaces places;
  const uint32_t tableHandle = scene.FindHandle(kValueTableBlockName);
  std::vector<std::pair<int32_t, int32_t>> rowsBefore;
  bool made = false;
  bool committed = false;
  auto makeBlocks = [&]() {
    WalkTrees(level.values, [&](const ValueNode& node) {
      rowsBefore.emplace_back(node.rowIndex, node.saveCounter);
    });
    made = true;
    // Script values: renumbers every written node's rowIndex.
    tableSize = SerializeValueTablesTo(level.values, [&](size_t n) {
      newTable.reset(new uint8_t[n]);
      return newTable.get();
    });
    if (tableBlock != nullptr && tableSize > 0xFFFFFFFFu) {
      notSaved = "\n *** the value table is too large to save ***";
      return false;
    }
    recordsSize = BuildRegionBlockTo(
        scene, level.instances, level.values, tableHandle, &level.keptRecords,
        [&](size_t n) {
          newRecords.reset(new uint8_t[n]);
          return newRecords.get();
        },
        &places);
    if (recordsSize > 0xFFFFFFFFu) {
      notSaved = "\n *** the object list is too large to save ***";
      return false;
    }
    return true;
  };
  auto commitBlocks = [&]() {
    // Sizes checked above: taking them cannot fail.
    if (tableBlock != nullptr) tableBlock->TakeData(std::move(newTable), tableSize);
    region->TakeData(std::move(newRecords), recordsSize);
    ApplyRegionPlaces(level.instances, &level.keptRecords, places);
    committed = true;
  };
  // A save stopped before the commit leaves the trees' rows as they were.
  auto putRowsBack = [&]() {
    if (!made || committed) return;
    size_t at = 0;
    WalkTrees(level.values, [&](ValueNode& node) {
      if (at >= rowsBefore.size()) return;
      node.rowIndex = rowsBefore[at].first;
      node.saveCounter = rowsBefore[at].second;
      ++at;
    });
  };

  // The game keeps object state in these blocks; emptied, it takes the
  // objects from the scene file again.
  for (size_t i = 0; i < scn.BlockCount(); ++i) {
    if (IsSavedSceneStateBlock(scn.Blocks()[i]->BlockName()))
      scn.DeleteBlock(static_cast<uint32_t>(i));
  }

  LogMessage("\nSaving GRF file: '%s'...", grfPath.c_str());
  if (!SaveContainerSafely(scene, grfPath, why, firstPending, makeBlocks, commitBlocks)) {
    putRowsBack();
    if (notSaved != nullptr) {
      LogMessage("%s", notSaved);
      ResetStatus();
    } else {
      ReportSaveFailure("\n *** grf.Save failed ***", "GRF", grfPath, why);
    }
    scn.Clear();
    return false;
  }
  LogMessage(" done.");
  if (haveScn) {
    LogMessage("\nSaving SCN file: '%s'...", scnPath.c_str());
    if (SaveContainerSafely(scn, scnPath, why)) {
      LogMessage(" done.");
      ShowStatus("done.");
    } else {
      ReportSaveFailure("\n *** scn.Save failed ***", "SCN", scnPath, why);
      scn.Clear();
      return false;
    }
  } else {
    ShowStatus("done.");
  }
  scn.Clear();
  return true;
}

}  // namespace qe
