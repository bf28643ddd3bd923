#include "level/level_load.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "base/counters.h"
#include "base/log.h"
#include "level/block_file.h"
#include "level/mesh_decoder.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "texture/load_options.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// The status text is refreshed only every this many records.
constexpr uint32_t kProgressStep = 50;

void LoadFailed(const char* logLine, const char* boxText) {
  LogMessage("%s", logLine);
  Plat().MessageBox(boxText, "ERROR", mb::Ok, false);
}

// Makes the game's data directory current (the game's relative paths are
// relative to it). An empty or missing directory leaves the current one.
void EnterDataDirectory(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::current_path(dir, ec);
  if (ec) TraceMessage("\nData directory '%s' cannot be made current", dir.c_str());
}

// Tells the user, and the log, what a malformed file made the load leave
// out, and that the level will not be saved.
void ReportIncompleteLoad(const std::vector<std::string>& parts) {
  if (parts.empty()) return;
  std::string list;
  for (const std::string& part : parts) {
    LogMessage("\n *** Level not loaded whole: %s ***", part.c_str());
    list += "\n- " + part;
  }
  Plat().MessageBox("The level could not be loaded completely:" + list +
                        "\nThe rest of the level is shown, but it cannot be saved: saving would "
                        "lose what could not be read.",
                    "WARNING", mb::Ok, true);
}

// Whether the mesh decoder may read `block` as a part of a model: a model
// block itself, or the geometry, mapping or material block a model block
// names (the handles a damaged file holds may name any block).
bool ReadAsModelPart(const BlockFile& file, const Block& block) {
  if (block.type == kBlockTypeModel) return true;
  auto word = [](const Block* b, uint32_t i, uint32_t& out) {
    if (b == nullptr || b->Bytes() == nullptr || b->size / 4 <= i) return false;
    const uint8_t* p = b->Bytes() + 4 * size_t(i);
    out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  };
  const uint32_t position = block.Index();
  auto names = [position](uint32_t handle) { return (handle & kHandleIndexMask) == position; };
  for (const std::unique_ptr<Block>& model : file.Blocks()) {
    if (model->type != kBlockTypeModel) continue;
    uint32_t geometry = 0;
    uint32_t mapping = 0;
    uint32_t material = 0;
    if (word(model.get(), 1, geometry) && names(geometry)) return true;
    if (!word(model.get(), 2, mapping)) continue;
    if (names(mapping)) return true;
    if (word(file.GetBlock(mapping), 0, material) && names(material)) return true;
  }
  return false;
}

// What an instance decoded from a record keeps of it: the record's model,
// name, placement and scale as read, and its value row.
ObjectRecord RecordAsRead(const Instance& inst) {
  ObjectRecord r;
  r.modelHandle = inst.loaded.modelHandle;
  r.nameId = inst.loaded.nameId;
  r.position = inst.loaded.position;
  r.rotation = inst.loaded.rotation;
  r.scale = inst.loaded.scale;
  r.hasValues = inst.valueIndex >= 0 ? 1 : 0;
  r.valueIndex = inst.valueIndex >= 0 ? static_cast<uint32_t>(inst.valueIndex) : 0;
  return r;
}

bool SameBits(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

// Whether `inst`, the instance record `i` gave, can give the record back
// (ObjectListAsRead): the fields the level info reads, bit for bit.
bool GivesRecordBack(const Instance& inst, const ObjectRecord& record, uint32_t i) {
  const ObjectRecord r = RecordAsRead(inst);
  return inst.fromRecord && inst.inFile && inst.index == static_cast<int32_t>(i) &&
         r.modelHandle == record.modelHandle && r.nameId == record.nameId &&
         SameBits(&r.position, &record.position, sizeof(Vector3)) &&
         SameBits(&r.rotation, &record.rotation, sizeof(Vector3)) &&
         SameBits(&r.scale, &record.scale, sizeof(float));
}

}  // namespace

uint32_t ObjectListCountWord(const LevelScene& level) {
  const Block* region = level.sceneFile.FindBlock(kRegionBlockName);
  if (region == nullptr) return 0;
  if (region->released) return level.objectListCount;
  if (region->Bytes() == nullptr || region->size < 4) return 0;
  const uint8_t* d = region->Bytes();
  return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

std::vector<ObjectRecord> ObjectListAsRead(const LevelScene& level) {
  std::vector<ObjectRecord> records;
  const Block* region = level.sceneFile.FindBlock(kRegionBlockName);
  if (region == nullptr) return records;
  if (!region->released) {
    if (region->Bytes() == nullptr) return records;
    const uint32_t count = RegionRecordCount(region->Bytes(), region->size);
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      ObjectRecord record;
      if (!ReadObjectRecord(region->Bytes(), region->size,
                            kRegionHeaderSize + static_cast<size_t>(i) * kObjectRecordSize, record))
        break;
      records.push_back(record);
    }
    return records;
  }
  // Made again: each index from the first source that has it, the kept
  // records, the instances in list order, then the deleted ones.
  const size_t count = level.objectListCount;
  records.resize(count);
  std::vector<bool> have(count, false);
  auto put = [&](int32_t index, const ObjectRecord& r) {
    if (index < 0 || static_cast<size_t>(index) >= count || have[size_t(index)]) return;
    records[size_t(index)] = r;
    have[size_t(index)] = true;
  };
  for (const KeptRecord& k : level.keptRecords) put(k.index, k.record);
  for (const std::unique_ptr<Instance>& inst : level.instances.Items())
    if (inst != nullptr && inst->fromRecord && inst->inFile) put(inst->index, RecordAsRead(*inst));
  for (const KeptRecord& k : level.deletedRecords) put(k.index, k.record);
  return records;
}

void KeepRecordOfDeleted(LevelScene& level, const Instance& instance) {
  const Block* region = level.sceneFile.FindBlock(kRegionBlockName);
  if (region == nullptr || !region->released) return;
  if (!instance.fromRecord || !instance.inFile) return;
  KeptRecord k;
  k.record = RecordAsRead(instance);
  k.index = instance.index;
  level.deletedRecords.push_back(k);
}

ObjectListRelease::ObjectListRelease(LevelScene& level, Block& list, bool allowed,
                                     size_t firstInstance, size_t firstKept, size_t stretch)
    : level_(level),
      list_(list),
      file_(level.sceneFile),
      going_(allowed && list.Bytes() != nullptr),
      stretch_(stretch > 0 ? stretch : 1),
      firstInstance_(firstInstance),
      firstKept_(firstKept),
      nextInstance_(firstInstance),
      givenBackTo_(kRegionHeaderSize) {}

void ObjectListRelease::Decoded(uint32_t i, const Instance* instance) {
  if (!going_) return;
  const size_t at = kRegionHeaderSize + size_t(i) * kObjectRecordSize;
  ObjectRecord again;
  bool held = i == exact_ && at <= list_.size && list_.size - at >= kObjectRecordSize;
  if (held && instance != nullptr) {
    // The next of the level's instances, holding the record as read.
    held = level_.instances.At(nextInstance_) == instance && instance->fromRecord &&
           instance->inFile && instance->index == static_cast<int32_t>(i);
    if (held) {
      again = RecordAsRead(*instance);
      ++nextInstance_;
    }
  } else if (held) {
    held = level_.keptRecords.size() > firstKept_ &&
           level_.keptRecords.back().index == static_cast<int32_t>(i);
    if (held) again = level_.keptRecords.back().record;
  }
  uint8_t bytes[kObjectRecordSize];
  if (held) {
    WriteObjectRecord(bytes, again);
    held = std::memcmp(bytes, list_.Bytes() + at, kObjectRecordSize) == 0;
  }
  if (!held) {
    // From here on the list keeps its bytes (the load decides at its end
    // whether they go).
    going_ = false;
    return;
  }
  ++exact_;
  const size_t end = at + kObjectRecordSize;
  if (end - givenBackTo_ < stretch_) return;
  // From the first record each time: a page a stretch's end cut through
  // goes with the next stretch.
  if (file_.DiscardLoadedBytes(list_.handle, kRegionHeaderSize, end)) discarded_ = true;
  givenBackTo_ = end;
}

void ObjectListRelease::WriteBack() {
  going_ = false;
  if (!discarded_ || list_.Bytes() == nullptr) return;
  // Every record before exact_ came back exactly from its source when it
  // was decoded: writing it again restores the bytes that went (and writes
  // the same bytes where they stayed).
  uint8_t* bytes = list_.data.get();
  auto put = [&](int32_t index, const ObjectRecord& r) {
    if (index < 0 || static_cast<uint32_t>(index) >= exact_) return;
    WriteObjectRecord(bytes + kRegionHeaderSize + size_t(index) * kObjectRecordSize, r);
  };
  for (size_t k = firstKept_; k < level_.keptRecords.size(); ++k)
    put(level_.keptRecords[k].index, level_.keptRecords[k].record);
  for (size_t n = firstInstance_; n < level_.instances.Size(); ++n) {
    const Instance* inst = level_.instances.At(n);
    if (inst != nullptr && inst->fromRecord && inst->inFile) put(inst->index, RecordAsRead(*inst));
  }
  discarded_ = false;
}

void LoadLevelData(LevelScene& level) {
  level.incompleteLoad.clear();
  Block* region = level.sceneFile.FindBlock(kRegionBlockName);
  if (region == nullptr) return;  // a level without objects

  BuildTerrainFitExclusions(level);

  // A present but empty block still counts as present (and malformed).
  static const uint8_t kEmpty = 0;
  const Block* table = level.sceneFile.FindBlock(kValueTableBlockName);
  const uint8_t* tableData = nullptr;
  size_t tableSize = 0;
  if (table != nullptr) {
    tableData = table->Bytes() != nullptr ? table->Bytes() : &kEmpty;
    tableSize = table->Bytes() != nullptr ? table->size : 0;
  }
  std::string tableFault;
  if (!BuildValueStore(level.values, tableData, tableSize, &tableFault) && table != nullptr) {
    level.incompleteLoad.push_back("the value table is malformed (" + tableFault +
                                   "), so only part of the script values was read");
  } else if (table != nullptr && !ReadAsModelPart(level.sceneFile, *table)) {
    // The store holds all of it now, in storage of its own, and the save
    // writes the block anew from the trees: its bytes as read go before the
    // records take their memory. A table that was not read whole keeps them
    // (such a level is not saved, and what it holds stays as read), and so
    // does a block that models name as one of their parts, which the mesh
    // decoder reads.
    level.sceneFile.ReleaseLoadedData(table->handle);
  }
  // The flat rows stay for the level's lifetime (lookups by row, the
  // level's info): packed, at 16 bytes a row instead of 56.
  PackFlatRows(level.values);

  for (float& c : level.fogColour) c = 1.0f;

  RecordDecodingScope decoding(level);
  std::string regionCut;
  const uint32_t count = RegionRecordCount(region->Bytes(), region->size, &regionCut);
  if (!regionCut.empty()) level.incompleteLoad.push_back(regionCut);
  // Nearly every record becomes an instance: their slots in one piece (the
  // count is cut to what the block holds).
  Instance::AllocationPool().Reserve(count);
  // The lists of them too, at their final size instead of by doubling.
  level.instances.Reserve(level.instances.Size() + count);
  level.objects.reserve(level.objects.size() + count);
  if (level.pendingBounds != nullptr) level.pendingBounds->reserve(count);
  const int32_t shownCount = static_cast<int32_t>(count);
  bool givesBack = true;
  size_t keptBefore = level.keptRecords.size();
  const size_t instancesBefore = level.instances.Size();
  // Whether the list can give its bytes back is settled by its end, but
  // what rules it out before the first record is known now.
  const bool modelPart = ReadAsModelPart(level.sceneFile, *region);
  ObjectListRelease stretches(level, *region,
                              regionCut.empty() && level.incompleteLoad.empty() && !modelPart,
                              instancesBefore, level.keptRecords.size());
  size_t decoded = 0;
  uint32_t read = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % kProgressStep == 0) {
      const std::string text =
          FormatText("Loading level data... (%d of %d)", static_cast<int32_t>(i), shownCount);
      ShowStatus(text.c_str());
    }
    ObjectRecord record;
    if (!ReadObjectRecord(region->Bytes(), region->size,
                          kRegionHeaderSize + static_cast<size_t>(i) * kObjectRecordSize, record))
      break;  // cannot happen: the count was cut to the block
    const Instance* inst = DecodeObjectRecord(level, record, static_cast<int32_t>(i), shownCount);
    if (inst == nullptr) {
      KeepUndecodedRecord(level, record, static_cast<int32_t>(i));
      givesBack = givesBack && level.keptRecords.size() == keptBefore + 1 &&
                  level.keptRecords.back().index == static_cast<int32_t>(i);
      ++keptBefore;
    } else {
      givesBack = givesBack && GivesRecordBack(*inst, record, i);
      ++decoded;
    }
    stretches.Decoded(i, inst);
    read = i + 1;
  }
  // Every record is now an instance or a kept record that can give it back:
  // the block's bytes go (the records are read from them no more, and the
  // save writes the list anew), unless the level was not read whole, the
  // decoding dropped or merged an instance, or models name the block as one
  // of their parts.
  givesBack = givesBack && read == count && regionCut.empty() && level.incompleteLoad.empty() &&
              level.instances.Size() == instancesBefore + decoded && !modelPart;
  if (givesBack && level.sceneFile.ReleaseLoadedData(region->handle)) {
    level.objectListCount = count;
    level.deletedRecords.clear();
  } else {
    stretches.WriteBack();
  }
  ReportIncompleteLoad(level.incompleteLoad);
}

void InitModels(LevelScene& level) {
  const LevelInputs& in = level.inputs;
  level.lastLoadSucceeded = false;
  // The options the level's dialog chose; later dialogs do not change them.
  level.loadedWith = gLoadOptions;
  level.incompleteLoad.clear();

  // 1. Fresh selection and mesh list.
  level.observers.Notify(&LevelObserver::levelLoadStarting);
  level.meshes.Clear();
  level.playerStart = PlayerStart();

  // 2., 3.
  LogMessage("\n\n    InitModels (load level)\n    ==========");
  const double start = ClockNow();
  LogMessage("\n\nLoading Level '%s'", in.levelName.c_str());

  // 4. Scene container. Meshes decode from it through the mesh cache.
  ShowStatus("Loading GRF file...");
  LogMessage("\nLoading GRF file: '%s'...", in.grfPath.c_str());
  InstallMeshDecoder(&level.sceneFile, level.textures, level.meshes, level.materialColours);
  if (!level.sceneFile.Load(in.grfPath)) {
    LoadFailed("\n *** grf.Load failed ***", "Could not load GRF file");
    return;
  }
  LogMessage(" done.");

  // 5. Texture directory (clearing it also closes the previous texel file).
  ShowStatus("Loading PID file...");
  LogMessage("\nLoading PID file: '%s'...", in.pidPath.c_str());
  level.textures.file.Clear();
  if (!ReadTextureDirectory(level.textures.file, in.pidPath)) {
    LoadFailed("\n *** pid.Load failed ***", "Could not load PID file");
    return;
  }
  LogMessage(" done.");

  // 6. Texel file, open until KillModels.
  LogMessage("\nLoading SWP file: '%s'...", in.swpPath.c_str());
  level.textures.file.texelSource = FileTexelSource::Open(in.swpPath);
  if (level.textures.file.texelSource == nullptr) {
    LoadFailed("\n *** swp.Load failed ***", "Could not load SWP file");
    return;
  }
  LogMessage(" done.");
  level.lastLoadSucceeded = true;

  // 7., 8.
  EnterDataDirectory(in.dataDirectory);
  gVisibleTris.Reset();
  gNeighbourTriTex.Reset();

  // 9.
  ShowStatus("Loading level data...");
  LoadLevelData(level);

  // 10.
  level.observers.Notify(&LevelObserver::levelRecordsDecoded);

  // 11.
  TraceMessage("%s", FormatCounters().c_str());
  TraceMessage("\n\nLevel load time: %.1f seconds", ClockNow() - start);
  TraceMessage("\n\n\n");

  // 12.
  ShowStatus(nullptr);
}

void KillModels(LevelScene& level) {
  // 1., 2.
  LogMessage("\n\n    KillModels\n    ==========");
  level.observers.Notify(&LevelObserver::levelReleaseStarting);
  level.terrainLayers.clear();

  // 3. Instances (with their shadows) and meshes (with their display lists).
  level.objects.clear();
  level.keptRecords.clear();
  level.objectListCount = 0;
  level.deletedRecords.clear();
  level.observers.Notify(&LevelObserver::instancesAboutToBeCleared);
  if (level.observers.Count() != 0) {
    for (const std::unique_ptr<Instance>& inst : level.instances.Items())
      if (inst != nullptr)
        level.observers.Notify(&LevelObserver::instanceAboutToBeDestroyed, *inst);
  }
  level.instances.Clear();
  level.meshes.Clear();  // the list and (step 5) the cache together

  // 4. Textures.
  level.skyTexture.reset();
  DestroyCachedTextures(level.textures);

  // 6., 7., 8.
  level.sceneFile.Clear();
  level.textures.file.Clear();
  level.values.Clear();
  level.incompleteLoad.clear();
}

}  // namespace qe
