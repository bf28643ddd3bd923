/*
 * Builds five text reports about a loaded level and writes them into one directory. Each report
 * comes from a function that reads the views in LevelInfoSources and returns one string;
 * WriteLevelInfo runs the five in suffix order and writes one text before it builds the next. The
 * region and models reports share RegionRecords, and the texture report and the list of unused
 * names share CollectTextureUse, so a change to either helper shows in two files. The value report
 * walks a flat table as a tree: one ValueWalk limits the work of the whole text, and a BoundedText
 * limits the length of each group.
 */
#include "export/level_info.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/log.h"
#include "export/export_names.h"
#include "level/block_file.h"
#include "level/level_load.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// The placement records of the ".region" block that really fit in it.
std::vector<ObjectRecord> RegionRecords(const LevelInfoSources& sources) {
  if (sources.level != nullptr) return ObjectListAsRead(*sources.level);
  const BlockFile* scene = sources.sceneFile;
  std::vector<ObjectRecord> records;
  if (!scene) return records;
  const Block* region = scene->FindBlock(kRegionBlockName);
  if (!region || !region->Bytes()) return records;
  const uint32_t count = RegionRecordCount(region->Bytes(), region->size);
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ObjectRecord record;
    // Reading stops at the first bad record instead of skipping it. A position in the result is
    // the record number that RegionInfoText compares with Instance::index, so dropping one from
    // the middle would shift all later numbers.
    if (!ReadObjectRecord(region->Bytes(), region->size,
                          kRegionHeaderSize + static_cast<size_t>(i) * kObjectRecordSize, record)) {
      break;
    }
    records.push_back(record);
  }
  return records;
}

// Formatting a null pointer with %s is undefined, so a missing name is turned into an empty field
// first.
const char* OrEmpty(const char* text) {
  return text ? text : "";
}

// Appends to a text of at most `limit` characters; what does not fit is
// dropped and remembered.
class BoundedText {
 public:
  explicit BoundedText(size_t limit) : limit_(limit) {}
  void Add(std::string_view piece) {
    if (text_.size() >= limit_) {
      // An empty piece loses nothing, so a text that ends exactly at the limit is not marked as
      // cut.
      cut_ = cut_ || !piece.empty();
      return;
    }
    // With a limit of 10, a text of 8 and a piece of 5, room is 2: two characters go in, three are
    // dropped and cut_ is set.
    const size_t room = limit_ - text_.size();
    if (piece.size() > room) cut_ = true;
    text_.append(piece.substr(0, std::min(room, piece.size())));
  }
  bool Full() const { return text_.size() >= limit_; }
  bool Cut() const { return cut_; }
  const std::string& Text() const { return text_; }

 private:
  size_t limit_;
  std::string text_;
  bool cut_ = false;
};

std::string Indent(int depth) {
  return std::string(static_cast<size_t>(depth) * 4, ' ');
}

// The walk over the flat value table shared by all groups of one text. The
// table is outside input: child rows outside it, rows already on the path
// (loops) and nesting beyond kMaxValueDepth are not followed, and the child
// entries looked at are counted against a budget far above any real table,
// so a table whose groups share children over and over cannot make the
// export run for ages.
struct ValueWalk {
  static constexpr size_t kChildBudget = 64u << 20;

  explicit ValueWalk(const std::vector<ValueEntry>& table)
      : rows(table), onPath(table.size(), false) {}

  // True when child `c` of row `r` is written.
  bool Follow(uint32_t c, int childDepth) {
    // Entries met after the budget is spent are not counted in notFollowed; they only raise
    // overBudget, which has its own log line.
    if (work >= kChildBudget) {
      overBudget = true;
      return false;
    }
    ++work;
    // The range test must come first because onPath has one flag per row. A flag is set only while
    // its group is being written, so a row shared by two groups is printed under both, while a row
    // that would contain itself is refused.
    if (c >= rows.size() || onPath[c] || childDepth > kMaxValueDepth) {
      ++notFollowed;
      return false;
    }
    return true;
  }

  const std::vector<ValueEntry>& rows;
  std::vector<bool> onPath;
  size_t work = 0;
  size_t notFollowed = 0;
  bool overBudget = false;
};

// Writes one row at `depth`; a group recurses into its children, last
// child first.
void PrintValueRow(ValueWalk& walk, uint32_t r, int depth, BoundedText& out) {
  // r must already be inside the table; callers ask Follow first, which also makes sure that r is
  // not one of its own ancestors.
  const ValueEntry& row = walk.rows[r];
  out.Add("\n");
  out.Add(FormatText("%5d    ", static_cast<int>(r)));
  out.Add(Indent(depth));
  out.Add(row.name);
  out.Add(" = ");
  switch (row.kind) {
    case kValueBool:
      out.Add(row.boolValue ? "true" : "false");
      break;
    case kValueInt:
      out.Add(FormatText("%d", row.intValue));
      break;
    case kValueFloat:
      out.Add(FormatText("%ff", static_cast<double>(row.floatValue)));
      break;
    case kValueString:
      out.Add("\"");
      out.Add(row.text);
      out.Add("\"");
      break;
    case kValueGroup: {
      out.Add("{");
      // The mark stands only while the children are written. If it were not cleared afterwards, a
      // group shared by two parents would appear under the first and be taken for a loop under the
      // second.
      walk.onPath[r] = true;
      for (auto it = row.children.rbegin(); it != row.children.rend() && !out.Full(); ++it) {
        if (walk.Follow(*it, depth + 1)) PrintValueRow(walk, *it, depth + 1, out);
      }
      walk.onPath[r] = false;
      out.Add("\n");
      out.Add(FormatText("%5d    ", static_cast<int>(r)));
      out.Add(Indent(depth));
      out.Add("}");
      break;
    }
    default:
      break;
  }
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Output is buffered, so a full disk may only show when fclose flushes it; a failed close
  // therefore counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

// The result holds pointers into level, which must outlive it. Filling in level itself makes
// RegionRecords use the object list instead of the block.
LevelInfoSources LoadedLevelSources(LevelScene& level) {
  LevelInfoSources s;
  s.sceneFile = &level.sceneFile;
  s.instances = &level.instances;
  s.terrainLayers = &level.terrainLayers;
  s.textures = &level.textures.file;
  s.values = &level.values;
  s.level = &level;
  return s;
}

const char* DrawClassTypeName(int32_t drawClass) {
  switch (drawClass) {
    case kDrawNormal:
      return "normal";
    case kDrawDollar:
      return "dollar";
    case kDrawClass:
      return "class";
    case kDrawInvisible:
      return "invisible";
    case kDrawTerrain:
      return "terrain";
    case kDrawOther:
      return "other";
    default:
      return "unknown";
  }
}

std::string RegionInfoText(const LevelInfoSources& sources) {
  std::string text =
      "RegionEntry,X,Y,Z,Scale,InstanceName,ModelName,Type,IsLoaded,HasValues,Value,ValueName\n";
  const std::vector<ObjectRecord> records = RegionRecords(sources);

  // The first instance in list order for each record index.
  std::unordered_map<int32_t, const Instance*> byIndex;
  if (sources.instances) {
    for (const auto& inst : sources.instances->Items()) byIndex.emplace(inst->index, inst.get());
  }
  std::unordered_set<int32_t> onTerrain;
  if (sources.terrainLayers) {
    for (const auto& layer : *sources.terrainLayers) {
      for (const Instance* inst : layer.second) {
        if (inst) onTerrain.insert(inst->index);
      }
    }
  }

  for (size_t i = 0; i < records.size(); ++i) {
    const ObjectRecord& rec = records[i];
    const BlockFile* scene = sources.sceneFile;
    const Block* model = scene->GetBlock(rec.modelHandle);
    text += FormatText("%d,%.1f,%.1f,%.1f,%.2f,\"%s\",\"%s\"", static_cast<int>(i),
                       static_cast<double>(rec.position.x), static_cast<double>(rec.position.y),
                       static_cast<double>(rec.position.z), static_cast<double>(rec.scale),
                       OrEmpty(scene->SymbolName(rec.nameId)),
                       model ? OrEmpty(model->BlockName()) : "");

    const char* type = "unknown";
    const char* suffix = "";
    int loaded = 0;
    int hasValues = 0;
    int value = 0;
    std::string valueName;
    // The record's position in the list is its key. The instance list is asked first, then the
    // terrain layers; a record found in neither keeps the type unknown and zeros.
    const auto found = byIndex.find(static_cast<int32_t>(i));
    if (found != byIndex.end()) {
      const Instance& inst = *found->second;
      loaded = 1;
      type = DrawClassTypeName(inst.drawClass);
      if (inst.mesh && inst.mesh->HasOnlyHiddenMaterial()) suffix = "(occlusion)";
      // The two tests are independent: an instance with a valueIndex but no values node gives
      // HasValues 1, Value 0 and an empty name.
      if (inst.valueIndex >= 0) hasValues = 1;
      if (inst.values) {
        valueName = inst.values->name;
        value = inst.values->rowIndex;
      }
    } else if (onTerrain.count(static_cast<int32_t>(i))) {
      loaded = 1;
      type = "terrain";
    }
    text += FormatText(",%s%s,%d,%d,%d,%s\n", type, suffix, loaded, hasValues, value,
                       valueName.c_str());
  }
  return text;
}

std::string ModelsInfoText(const LevelInfoSources& sources) {
  std::string text = "Block,ModelName,UseCount\n";
  if (!sources.sceneFile) return text;
  std::unordered_map<uint32_t, int> uses;
  // The low 24 bits of a handle are compared with block positions below, so 0x05000007 counts as a
  // use of block 7.
  for (const ObjectRecord& rec : RegionRecords(sources)) ++uses[rec.modelHandle & 0xFFFFFFu];
  const auto& blocks = sources.sceneFile->Blocks();
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b]->type != kBlockTypeModel) continue;
    // A model that no record places still gets a line, with count 0. The block number is its
    // position among all blocks, so the first column can skip numbers.
    const auto count = uses.find(static_cast<uint32_t>(b));
    text += FormatText("%d,%s,%d\n", static_cast<int>(b), OrEmpty(blocks[b]->BlockName()),
                       count == uses.end() ? 0 : count->second);
  }
  return text;
}

std::map<int32_t, LevelTextureUse> CollectTextureUse(const LevelInfoSources& sources) {
  std::map<int32_t, LevelTextureUse> uses;
  if (!sources.instances || !sources.textures) return uses;
  const std::vector<TextureDescriptor>& descriptors = sources.textures->descriptors;
  for (const auto& inst : sources.instances->Items()) {
    if (!inst->mesh) continue;
    for (const Material& m : inst->mesh->materials) {
      if (!m.textured) continue;
      int32_t k = m.descriptorIndex;
      if (k < 0 || static_cast<size_t>(k) >= descriptors.size()) {
        TraceMessage("Level info: texture %d of '%s' is not in the directory\n", k,
                     inst->mesh->name.c_str());
        continue;
      }
      // Back from a reduced copy to the full-size image it was made from.
      while (k > 0 && descriptors[static_cast<size_t>(k)].reducedWidth != 0) --k;
      // With reducedWidth 0, 64, 32, 0 in descriptors 0 to 3, index 2 has gone back to 0 here and
      // index 3 has stayed. PidInfoText lists the descriptors with reducedWidth 0, so it finds the
      // entries under these keys.
      LevelTextureUse& use = uses[k];
      use.textureName = m.textureName;
      use.bumpName = m.bumpName;
      use.opacityName = m.opacityName;
      use.visible = inst->loadedHidden ? 0 : 1;
    }
  }
  return uses;
}

std::string PidInfoText(const LevelInfoSources& sources) {
  std::string text = "PIDblock,UsedByVisibleObject,TextureName,BumpName,OpacityName\n";
  if (!sources.textures) return text;
  const std::map<int32_t, LevelTextureUse> uses = CollectTextureUse(sources);
  const std::vector<TextureDescriptor>& descriptors = sources.textures->descriptors;
  for (size_t j = 0; j < descriptors.size(); ++j) {
    if (descriptors[j].reducedWidth != 0) continue;
    const auto use = uses.find(static_cast<int32_t>(j));
    if (use == uses.end()) {
      text += FormatText("%d,0,\"\",\"\",\"\"\n", static_cast<int>(j));
    } else {
      text += FormatText("%d,%d,\"%s\",\"%s\",\"%s\"\n", static_cast<int>(j), use->second.visible,
                         use->second.textureName.c_str(), use->second.bumpName.c_str(),
                         use->second.opacityName.c_str());
    }
  }
  return text;
}

std::string OtherInfoText(const LevelInfoSources& sources) {
  std::string text = "\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n";
  if (!sources.sceneFile) return text;
  std::set<std::string> used;
  for (const auto& entry : CollectTextureUse(sources)) {
    // All three kinds count as used. Empty names can get in too but have no effect, as only names
    // of three characters or more are looked up.
    used.insert(entry.second.textureName);
    used.insert(entry.second.bumpName);
    used.insert(entry.second.opacityName);
  }
  for (const auto& sym : sources.sceneFile->Symbols()) {
    const std::string_view t = sym->text;
    // The length test keeps t.size() - 3 from wrapping around. The comparison is exact: wood.bmp
    // passes, WOOD.BMP does not.
    if (t.size() < 3 || t.compare(t.size() - 3, 3, "bmp") != 0) continue;
    if (used.count(std::string(t))) continue;
    text += t;
    text += "\n";
  }
  return text;
}

std::string ValuesInfoText(const LevelInfoSources& sources) {
  std::string text =
      "Valuetable containing 'Quorvane script'\n=========================================\n\n";
  if (!sources.values) return text;
  FlatRowsCopy copy;
  const std::vector<ValueEntry>& rows = FlatRowsOf(*sources.values, copy);
  // Marks the rows that some group lists as a child, to tell the outermost groups apart. If group
  // 0 has children 1 and 2 and row 2 is a group, only 0 starts a text, and 2 appears inside it,
  // ahead of 1, as children go last to first.
  std::vector<bool> isChild(rows.size(), false);
  for (const ValueEntry& row : rows) {
    if (row.kind != kValueGroup) continue;
    for (uint32_t c : row.children) {
      if (c < rows.size()) isChild[c] = true;
    }
  }
  ValueWalk walk(rows);
  for (size_t p = 0; p < rows.size(); ++p) {
    if (isChild[p] || rows[p].kind != kValueGroup) continue;
    // One group's text goes through the program's 4096-character format
    // buffer: it is cut to 4095 characters.
    BoundedText group(static_cast<size_t>(kFormatBufferSize - 1));
    const std::string head = FormatText("%5d    ", static_cast<int>(p));
    group.Add("\n");
    group.Add(head);
    group.Add(rows[p].name);
    group.Add(" = {");
    // The outermost row is not written by PrintValueRow, so it is marked here by hand; otherwise a
    // child list leading back to p would print it a second time.
    walk.onPath[p] = true;
    const auto& children = rows[p].children;
    for (auto it = children.rbegin(); it != children.rend() && !group.Full(); ++it) {
      if (walk.Follow(*it, 1)) PrintValueRow(walk, *it, 1, group);
    }
    walk.onPath[p] = false;
    // If the loop ended because the group was full, this line end no longer fits and sets Cut, so
    // the log line appears and the closing brace is missing.
    group.Add("\n");
    group.Add(head);
    group.Add("}");
    if (group.Cut()) {
      LogMessage("Level info: value group %zu cut to %d characters\n", p, kFormatBufferSize - 1);
    }
    text += group.Text();
    text += "\n\n";
  }
  if (walk.notFollowed > 0) {
    TraceMessage(
        "Level info: %zu value child rows not followed (outside the table, loops or "
        "too deep)\n",
        walk.notFollowed);
  }
  if (walk.overBudget) {
    LogMessage(
        "Level info: the value table's groups share children too often; the rest of "
        "the value file is cut\n");
  }
  return text;
}

bool WriteLevelInfo(const LevelInfoSources& sources, const std::string& directory,
                    const std::string& levelName, LevelInfoReport* report) {
  using TextBuilder = std::string (*)(const LevelInfoSources&);
  // The order must match kLevelInfoSuffixes, since f picks both the builder and the suffix.
  static const TextBuilder kBuilders[5] = {RegionInfoText, ModelsInfoText, PidInfoText,
                                           OtherInfoText, ValuesInfoText};
  LevelInfoReport local;
  LevelInfoReport& r = report ? *report : local;
  r = LevelInfoReport();
  const std::string base = SafeFileName(levelName);
  for (int f = 0; f < 5; ++f) {
    const std::string path = JoinPath(directory, base + kLevelInfoSuffixes[f]);
    const bool ok = WriteTextFile(path, kBuilders[f](sources));
    if (!ok) {
      LogMessage("Level info: cannot write '%s'\n", path.c_str());
      ++r.failures;
    }
    r.paths.push_back(path);
    r.written.push_back(ok);
  }
  return r.failures == 0;
}

bool ExportLevelInfo(LevelScene& level, const std::string& directory) {
  ShowStatus("Exporting level info...");
  LevelInfoReport report;
  const bool ok =
      WriteLevelInfo(LoadedLevelSources(level), directory, level.inputs.levelName, &report);
  if (ok) {
    ShowStatus("done.");
  } else {
    const std::string status =
        FormatText("Level info: %d of 5 files could not be written", report.failures);
    ShowStatus(status.c_str());
  }
  return ok;
}

}  // namespace qe
