#include "level/object_records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "level/level_rules.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "math/matrix3.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// Class and value names are compared as views: a length that differs, as
// most do, settles the comparison without reading the texts.
using namespace std::string_view_literals;

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr uint32_t kEndMark = 0xFFFFFFFF;
constexpr size_t kInstanceSlots = 40;  // fixed instance-index slots per row

// Class codes (the instance's drawClass unless the mesh is occlusion geometry).
constexpr int32_t kCodeNormal = kDrawNormal;
constexpr int32_t kCodeDollar = kDrawDollar;
constexpr int32_t kCodeClass = kDrawClass;
constexpr int32_t kCodeInvisible = kDrawInvisible;
constexpr int32_t kCodeOther = kDrawOther;

// The objects of each level that are left out of terrain fitting. The
// ground is rebuilt from the objects that stand on it; these do not rest on
// the ground, and fitting it under them would pull it up or down to them.
// Row 0 is for every level not named here ("testscene" too). Each row:
// model numbers ending with an end mark, then the 40 instance-index slots
// (positions in the object list) ending with an end mark. The level name is
// compared exactly, case-sensitively.
struct ExclusionRow {
  const char* level;
  uint32_t models[12];
  uint32_t instances[kInstanceSlots + 1];
};

const ExclusionRow kExclusionRows[] = {
    {nullptr, {1698, kEndMark}, {412, 445, 456, 468, 492, 512, kEndMark}},
    {"be",
     {kEndMark},
     {128, 415, 882, 883, 1133, 1445, 1497, 1532, 1534, 1572, 1576, 1579, kEndMark}},
    {"jr", {4212, kEndMark}, {568,  569,  570,  571,  572,  574,  575,  576,  577,     578,  579,
                              580,  581,  582,  1655, 1659, 1881, 1898, 1994, 1995,    2536, 2572,
                              5484, 5485, 5488, 5487, 5498, 5499, 5500, 5519, kEndMark}},
    {"it",
     {1944, 1948, 1952, 1956, 1960, 1964, 1968, 2454, 2458, kEndMark},
     {243, 245, 246, 2407, 8964, 8965, 8966, 8967, 9068, 13598, 13599, kEndMark}},
    {"ij", {6806, 6810, 6814, 6818, 6822, 6826, kEndMark}, {2147, 2183, 14589, kEndMark}},
    {"lab",
     {kEndMark},
     {1573, 1876, 1877, 2086, 2269, 2271, 2277, 2468, 4098, 4439, 4729, kEndMark}},
    {"as", {kEndMark}, {7384, kEndMark}},
    {"as2", {kEndMark}, {kEndMark}},
    {"sum", {1846, 1918, 1922, 2354, 2472, kEndMark}, {489, 490, 491, 1026, 717, kEndMark}},
    {"demo",
     {222, 226, 2656, 2652, 2660, 2664, 2668, 2672, 2676, 2680, 2684, kEndMark},
     {523, 2288, 2291, 2292, 2293, kEndMark}},
};

const ExclusionRow& ExclusionRowFor(const std::string& levelName) {
  for (const ExclusionRow& row : kExclusionRows)
    if (row.level != nullptr && levelName == row.level) return row;
  return kExclusionRows[0];
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
    const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    if (lx != ly) return false;
  }
  return true;
}

const char* ModelBlockName(const BlockFile& file, uint32_t handle) {
  const Block* block = file.GetBlock(handle);
  const char* name = block != nullptr ? block->BlockName() : nullptr;
  return name != nullptr ? name : "";
}

// Sets the texture directory's size limit for one mesh lookup and puts the
// old one back afterwards.
class TexDimScope {
 public:
  TexDimScope(TextureFile& file, int limit) : file_(file), saved_(file.MaxTexDim) {
    file.MaxTexDim = limit;
  }
  ~TexDimScope() { file_.MaxTexDim = saved_; }
  TexDimScope(const TexDimScope&) = delete;
  TexDimScope& operator=(const TexDimScope&) = delete;

 private:
  TextureFile& file_;
  int saved_;
};

void TraceObjectPlacement(const ObjectRecord& r, int32_t i, int32_t count, const std::string& cls) {
  TraceMessage("\n%d of %d, class '%s'", i, count, cls.c_str());
  TraceMessage(" pos(%.1f %.1f %.1f) rot(%.1f %.1f %.1f) scale(%.2f)", r.position.x, r.position.y,
               r.position.z, r.rotation.x, r.rotation.y, r.rotation.z, r.scale);
}

// The sun direction of a directional light's Euler angles: the identity
// turned about z, y and x by the negated angles, applied to (0, 0, 1).
Vector3 LightDirection(const Vector3& euler) {
  Matrix3 m;
  TurnAboutZ(m, static_cast<float>(-euler.z * kDegreesPerRadian), false);
  TurnAboutY(m, static_cast<float>(-euler.y * kDegreesPerRadian), false);
  TurnAboutX(m, static_cast<float>(-euler.x * kDegreesPerRadian), false);
  return m.Apply(Vector3(0.0f, 0.0f, 1.0f));
}

// The fog trigger's colour, when its group carries the fog properties.
void ReadFogTrigger(LevelScene& level, const ValueStore& values, uint32_t row, int32_t i,
                    int32_t count, const std::string& cls) {
  if (!HasProperty(values, row, "FogPower") || !HasProperty(values, row, "FogHalf") ||
      !HasProperty(values, row, "R") || !HasProperty(values, row, "G") ||
      !HasProperty(values, row, "B"))
    return;
  int32_t r = GetInt(values, row, "R");
  const int32_t g = GetInt(values, row, "G");
  int32_t b = GetInt(values, row, "B");
  if (!FogInRgbOrder(level.inputs.levelName)) std::swap(r, b);
  float* fog = level.fogColour;
  fog[0] = static_cast<float>(r) / 255.0f;
  fog[1] = static_cast<float>(g) / 255.0f;
  fog[2] = static_cast<float>(b) / 255.0f;
  fog[3] = 1.0f;
  TraceMessage("\n%d of %d, class '%s'", i, count, cls.c_str());
  TraceMessage("\n  Found fog, color: %d, %d, %d", r, g, b);
}

// The placement and the fields every decoded instance takes from its record.
void PlaceInstance(Instance& inst, Mesh* mesh, const ObjectRecord& r, int32_t i,
                   const std::string& name) {
  inst.mesh = mesh;
  inst.SetPosition(r.position);
  inst.SetScale(r.scale);
  inst.SetRotationEuler(r.rotation);
  inst.index = i;
  inst.name = name;
  inst.valueIndex = r.hasValues != 0 ? static_cast<int32_t>(r.valueIndex) : -1;
  inst.fromRecord = true;
  inst.loaded.modelHandle = r.modelHandle;
  inst.loaded.nameId = r.nameId;
  inst.inFile = true;
  inst.placementAsRead = true;
  inst.loaded.position = r.position;
  inst.loaded.rotation = r.rotation;
  inst.loaded.scale = r.scale;
}

// FindRoot by a value index; none for -1 (no values).
ValueNode* ValueRootOf(const LevelScene& level, int32_t valueIndex) {
  if (valueIndex < 0) return nullptr;
  if (level.rootIndex != nullptr) return level.rootIndex->Find(valueIndex);
  return FindRoot(level.values, valueIndex);
}

ValueNode* ValueRootOf(const LevelScene& level, const Instance& inst) {
  return ValueRootOf(level, inst.valueIndex);
}

}  // namespace

RecordDecodingScope::RecordDecodingScope(LevelScene& level)
    : level_(level), outerPending_(level.pendingBounds) {
  level_.pendingBounds = &pendingBounds_;
  decoder_ = SceneDecoderOf(level_.meshes);
  if (decoder_ != nullptr) {
    outerCopyPoints_ = decoder_->CopyPoints();
    decoder_->SetCopyPoints(false);
  }
  auto index = std::make_unique<ValueRootIndex>();
  const ValueStore& values = level_.values;
  const std::vector<std::unique_ptr<ValueNode>>& roots = values.roots;
  const bool sorted =
      std::all_of(roots.begin(), roots.end(),
                  [](const std::unique_ptr<ValueNode>& root) { return root != nullptr; }) &&
      std::is_sorted(roots.begin(), roots.end(),
                     [](const std::unique_ptr<ValueNode>& a, const std::unique_ptr<ValueNode>& b) {
                       return a->rowIndex < b->rowIndex;
                     });
  if (sorted) {
    index->sortedRoots = &roots;
    index->sortedRows.reserve(roots.size());
    for (const std::unique_ptr<ValueNode>& root : roots)
      index->sortedRows.push_back(root->rowIndex);
    level_.rootIndex = std::move(index);
    return;
  }
  // Sized by counts the value table's reading already bounded by its block.
  index->byRow.assign(FlatRowCount(values) + roots.size() + 1, nullptr);
  // The first root of a row is kept, as FindRoot does.
  for (const std::unique_ptr<ValueNode>& root : roots) {
    if (root == nullptr) continue;
    const int32_t row = root->rowIndex;
    if (row >= 0 && static_cast<size_t>(row) < index->byRow.size()) {
      if (index->byRow[row] == nullptr) index->byRow[row] = root.get();
    } else {
      index->others.emplace(row, root.get());
    }
  }
  level_.rootIndex = std::move(index);
}

namespace {

// The group number of each mesh while the instances are grouped: an open
// addressed table of (mesh, group + 1), doubled whenever it is 70 % full
// (a few thousand meshes take a dozen doublings of a small table), so most
// instances take one probe in a table that stays in cache instead of a
// node of a hash map each. A null mesh is a key like any other.
class MeshGroups {
 public:
  MeshGroups() { Resize(16); }

  // The group of `mesh`; a new mesh gets `next` (and `added` is set).
  uint32_t GroupOf(const Mesh* mesh, uint32_t next, bool& added) {
    added = false;
    for (size_t at = Home(mesh);; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.groupPlusOne == 0) {
        slot = {mesh, next + 1};
        added = true;
        if (++used_ * 10 > slots_.size() * 7) Grow();
        return next;
      }
      if (slot.mesh == mesh) return slot.groupPlusOne - 1;
    }
  }

 private:
  struct Slot {
    const Mesh* mesh = nullptr;
    uint32_t groupPlusOne = 0;  // 0: empty
  };

  size_t Home(const Mesh* mesh) const {
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mesh));
    return static_cast<size_t>(((bits >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void Resize(size_t capacity) {
    slots_.assign(capacity, Slot());
    mask_ = capacity - 1;
    used_ = 0;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    Resize(old.size() * 2);
    for (const Slot& slot : old) {
      if (slot.groupPlusOne == 0) continue;
      size_t at = Home(slot.mesh);
      while (slots_[at].groupPlusOne != 0) at = (at + 1) & mask_;
      slots_[at] = slot;
      ++used_;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

}  // namespace

RecordDecodingScope::~RecordDecodingScope() {
  level_.pendingBounds = outerPending_;
  if (decoder_ != nullptr) decoder_->SetCopyPoints(outerCopyPoints_);
  // Grouped by mesh, so each mesh's points are read from cache for all of
  // its instances; the order does not change any instance's result. The
  // groups are counted out in one pass over the instances in the order they
  // were made (meshes in the order they first come), then the list is put in
  // group order in place, each instance swapped straight to its group's
  // next free place: no sort, no second list, and nothing reaches into an
  // instance twice.
  std::vector<Instance*>& byMesh = pendingBounds_;
  const size_t n = byMesh.size();
  std::vector<uint32_t> groupOfInstance(n);
  std::vector<uint32_t> groupStart;
  {
    MeshGroups groupOf;
    for (size_t i = 0; i < n; ++i) {
      bool added = false;
      const uint32_t g =
          groupOf.GroupOf(byMesh[i]->mesh, static_cast<uint32_t>(groupStart.size()), added);
      if (added) groupStart.push_back(0);
      groupOfInstance[i] = g;
      ++groupStart[g];
    }
  }
  uint32_t at = 0;
  for (uint32_t& start : groupStart) {
    const uint32_t count = start;
    start = at;
    at += count;
  }
  std::vector<uint32_t> nextFree(groupStart);
  for (uint32_t g = 0; g < groupStart.size(); ++g) {
    const size_t end = g + 1 < groupStart.size() ? groupStart[g + 1] : n;
    while (nextFree[g] < end) {
      const uint32_t i = nextFree[g];
      const uint32_t h = groupOfInstance[i];
      if (h == g) {
        ++nextFree[g];
      } else {
        const uint32_t j = nextFree[h]++;
        std::swap(byMesh[i], byMesh[j]);
        std::swap(groupOfInstance[i], groupOfInstance[j]);
      }
    }
  }
  std::vector<uint32_t>().swap(groupOfInstance);
  // In mesh order the instances lie all over memory: each is asked for a
  // few steps before its turn, so its placement is in cache when read.
  // The meshes decoded in the scope hold no point copy (the decoder was told
  // to make none), so that a level's meshes never hold them all at once:
  // each group's mesh borrows one buffer for its instances and gives it
  // back, and the buffer only ever grows to the largest mesh. A mesh that
  // has a copy of its own keeps it and is walked through it.
  constexpr size_t kAhead = 8;
  BoundsPoints points;
  Mesh* lent = nullptr;
  auto giveBack = [&]() {
    if (lent == nullptr) return;
    std::swap(points, lent->boundsPoints);
    lent = nullptr;
  };
  for (size_t i = 0; i < byMesh.size(); ++i) {
#if defined(__GNUC__)
    if (i + kAhead < byMesh.size()) __builtin_prefetch(byMesh[i + kAhead]);
#endif
    Mesh* mesh = byMesh[i]->mesh;
    if (mesh != lent) {
      giveBack();
      if (mesh != nullptr && !mesh->vertices.empty() &&
          !mesh->boundsPoints.Matches(mesh->vertices)) {
        points.Build(mesh->vertices);
        std::swap(points, mesh->boundsPoints);
        lent = mesh;
      }
    }
    byMesh[i]->UpdateBounds();
  }
  giveBack();
  level_.rootIndex.reset();
}

bool ReadObjectRecord(const uint8_t* data, size_t size, size_t offset, ObjectRecord& out) {
  if (data == nullptr || offset > size || size - offset < kObjectRecordSize) return false;
  const uint8_t* p = data + offset;
  out.modelHandle = ReadU32(p + 0x00);
  out.nameId = ReadU32(p + 0x04);
  out.position = Vector3(ReadF32(p + 0x08), ReadF32(p + 0x0C), ReadF32(p + 0x10));
  out.rotation = Vector3(ReadF32(p + 0x14), ReadF32(p + 0x18), ReadF32(p + 0x1C));
  out.scale = ReadF32(p + 0x20);
  out.valueIndex = ReadU32(p + 0x24);
  out.hasValues = ReadU32(p + 0x28);
  return true;
}

void WriteObjectRecord(uint8_t* p, const ObjectRecord& r) {
  // The record's eleven fields in one step: a save writes one per object.
  uint32_t fields[11] = {r.modelHandle, r.nameId, 0, 0, 0, 0, 0, 0, 0, r.valueIndex, r.hasValues};
  const float floats[7] = {r.position.x, r.position.y, r.position.z, r.rotation.x,
                           r.rotation.y, r.rotation.z, r.scale};
  std::memcpy(&fields[2], floats, sizeof floats);
  for (uint32_t v : fields) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    p += 4;
  }
}

void AppendObjectRecord(std::vector<uint8_t>& out, const ObjectRecord& r) {
  const size_t at = out.size();
  out.resize(at + kObjectRecordSize);
  WriteObjectRecord(out.data() + at, r);
}

uint32_t RegionRecordCount(const uint8_t* data, size_t size, std::string* cut) {
  if (cut) cut->clear();
  if (data == nullptr || size < kRegionHeaderSize) {
    TraceMessage("\n.region block of %llu bytes has no record count",
                 static_cast<unsigned long long>(size));
    if (cut)
      *cut = FormatText("the object list (%llu bytes) has no record count",
                        static_cast<unsigned long long>(size));
    return 0;
  }
  const uint32_t declared = ReadU32(data);
  const uint64_t fits = (size - kRegionHeaderSize) / kObjectRecordSize;
  if (declared <= fits) return declared;
  TraceMessage("\n.region block declares %u records but holds only %llu; the rest are skipped",
               declared, static_cast<unsigned long long>(fits));
  if (cut)
    *cut = FormatText("the object list declares %u objects but holds only %llu", declared,
                      static_cast<unsigned long long>(fits));
  return static_cast<uint32_t>(fits);
}

void BuildTerrainFitExclusions(const std::string& levelName, std::vector<uint32_t>& out) {
  out.clear();
  const ExclusionRow& row = ExclusionRowFor(levelName);
  for (uint32_t n : row.models) {
    if (n == kEndMark) break;
    out.push_back(kHandleCreatedFlag | n);
  }
  for (uint32_t n : row.instances) {
    if (n == kEndMark) break;
    out.push_back(n);
  }
}

void BuildTerrainFitExclusions(LevelScene& level) {
  std::vector<uint32_t> numbers;
  BuildTerrainFitExclusions(level.inputs.levelName, numbers);
  level.terrainFitExclusions.clear();
  level.terrainFitExclusions.insert(numbers.begin(), numbers.end());
}

std::unique_ptr<Texture> MakeSkyTexture(LevelScene& level, uint32_t modelHandle, float diffuse) {
  const BlockFile& file = level.sceneFile;
  if (!IsModelBlock(file, modelHandle)) return nullptr;
  const std::vector<ModelMaterialNames> names = ReadModelMaterialNames(file, modelHandle);
  if (names.empty()) return nullptr;
  const ModelMaterialNames& first = names.front();
  MaterialTextureLookup found;
  {
    // The sky is looked up at the chosen texture detail, like the objects.
    TexDimScope limit(level.textures.file, gLoadOptions.maxTexDim);
    found = LookupMaterialTexture(level.textures.file, diffuse, first.texture, first.bump,
                                  first.opacity);
  }
  if (found.descriptor < 0) return nullptr;
  auto texture = std::make_unique<Texture>(found.transparent);
  // Decoded at once; a failure (no GL context, damaged texels) leaves the
  // texture marked as failed and the sky drawn untextured.
  LoadTextureNow(level.textures, *texture, found.descriptor);
  return texture;
}

namespace {

// Classes that are loaded as they are; any class not here and not handled
// on its own below is skipped (or loaded hidden with LoadAllInsts).
constexpr std::string_view kLoadedClasses[] = {"CLightDirectional", "Player",     "CSky", "CGun",
                                               "CInstance",         "CTerrainObj"};

bool IsLoadedClass(const std::string& cls) {
  for (std::string_view c : kLoadedClasses)
    if (cls == c) return true;
  return false;
}

// Objects without values whose names begin with a capital "F" (only the
// capital) are not shown; they are loaded, hidden, only with LoadAllInsts.
bool IsHiddenInGameName(const std::string& name) {
  return !name.empty() && name[0] == 'F';
}

// Names beginning with "$" mark the game's physics objects; whatever their
// class, they are loaded, hidden, only with LoadAllInsts.
bool IsPhysicsName(const std::string& name) {
  return !name.empty() && name[0] == '$';
}

// Objects named "Anne", in any mix of case, are left out of terrain fitting
// on every level, as if each row of the exclusion table named them; an
// "_IsOnTerrain" value still decides over this.
bool IsNeverTerrainFitName(const std::string& name) {
  return EqualsIgnoringCase(name, "Anne");
}

// What the class and the switches of a record make of it: whether it is
// loaded at all, how it is drawn, and what its mesh lookup takes.
// The values a record's decoding reads, found in one walk over the
// children of its row: for each name the first child of that name, as the
// flat lookups (GetString, GetBool, ...) find it, or none. The rows view
// the store's storage, which does not change while records are decoded.
struct RecordProperties {
  std::optional<ValueEntry> cls;  // "Class"
  std::optional<ValueEntry> diffuse;
  std::optional<ValueEntry> mesh;
  std::optional<ValueEntry> visible;
  std::optional<ValueEntry> alwaysFace;
  std::optional<ValueEntry> shadow;
  std::optional<ValueEntry> unlit;
  std::optional<ValueEntry> deltaX;
  std::optional<ValueEntry> deltaY;
  std::optional<ValueEntry> height;
};

RecordProperties FindRecordProperties(const ValueStore& store, uint32_t row) {
  RecordProperties p;
  ForEachChildRow(store, row, [&](std::string_view n, uint32_t c) {
    std::optional<ValueEntry>* slot = nullptr;
    if (n == "Class"sv) {
      slot = &p.cls;
    } else if (n == "Diffuse"sv) {
      slot = &p.diffuse;
    } else if (n == "Mesh"sv) {
      slot = &p.mesh;
    } else if (n == "Visible"sv) {
      slot = &p.visible;
    } else if (n == "AlwaysFace"sv) {
      slot = &p.alwaysFace;
    } else if (n == "Shadow"sv) {
      slot = &p.shadow;
    } else if (n == "Unlit"sv) {
      slot = &p.unlit;
    } else if (n == "DeltaX"sv) {
      slot = &p.deltaX;
    } else if (n == "DeltaY"sv) {
      slot = &p.deltaY;
    } else if (n == "Height"sv) {
      slot = &p.height;
    }
    if (slot != nullptr && !slot->has_value()) *slot = FlatRowAt(store, c);
    return true;
  });
  return p;
}

// The flat lookups' readings of a found value (GetFloat, GetBool, GetInt),
// with their defaults for a missing one.
float FloatOf(const std::optional<ValueEntry>& e, float missing) {
  if (!e) return missing;
  return e->kind == kValueInt ? static_cast<float>(e->intValue) : e->floatValue;
}
bool BoolOf(const std::optional<ValueEntry>& e, bool missing) {
  return e ? e->boolValue : missing;
}
int32_t IntOf(const std::optional<ValueEntry>& e) {
  return e ? e->intValue : 0;
}

struct RecordSwitches {
  RecordProperties values;  // of the record's row; all empty without values
  std::string name;         // the record's name text
  std::string cls;          // its "Class" value
  bool skip = true;
  bool castsShadow = true;
  bool alwaysFace = false;
  bool unlit = false;
  bool hiddenLoad = false;
  int32_t code = kCodeNormal;
  float diffuse = 1.0f;
  uint32_t animalMesh = kNoHandle;  // an animal's own model, by its "Mesh" value

  // Loads an object that the game would not show: hidden, without a
  // shadow, under its own class code.
  void LoadHidden(int32_t hiddenCode) {
    hiddenLoad = true;
    castsShadow = false;
    skip = false;
    code = hiddenCode;
  }
};

// The object's class from its values (or "CInstance" without them) and
// what the class alone decides. A fog trigger sets the level's fog here.
void ReadClass(LevelScene& level, const ObjectRecord& r, int32_t i, int32_t count,
               RecordSwitches& s) {
  const bool loadAll = gLoadOptions.loadAllInsts;
  if (r.hasValues == 0) {
    s.cls = "CInstance";
    s.skip = false;
    if (IsHiddenInGameName(s.name)) {
      if (loadAll)
        s.LoadHidden(kCodeOther);
      else
        s.skip = true;
    }
    return;
  }
  const ValueStore& values = level.values;
  const uint32_t row = r.valueIndex;
  s.values = FindRecordProperties(values, row);
  s.cls = s.values.cls ? std::string(s.values.cls->text) : std::string("CInstance");
  s.diffuse = FloatOf(s.values.diffuse, 1.0f);
  if (IsLoadedClass(s.cls)) {
    s.skip = false;
  } else if (s.cls == "CAnimal"sv) {
    s.skip = false;
    const std::string meshName = s.values.mesh ? std::string(s.values.mesh->text) : "";
    if (!meshName.empty()) s.animalMesh = level.sceneFile.FindHandle(meshName.c_str());
  } else if (s.cls == "CStartTrigger"sv) {
    ReadFogTrigger(level, values, row, i, count, s.cls);
  }
}

// The switches of a "CInstance" object's values: visibility, facing the
// viewer, shadow and lighting. Without values every switch is its default.
void ReadInstanceSwitches(const ObjectRecord& r, RecordSwitches& s) {
  const bool hasValues = r.hasValues != 0;
  const RecordProperties& p = s.values;
  const bool visible = hasValues ? BoolOf(p.visible, true) : true;
  s.alwaysFace = hasValues ? BoolOf(p.alwaysFace, false) : false;
  s.castsShadow = hasValues ? BoolOf(p.shadow, true) : true;
  s.unlit = hasValues ? BoolOf(p.unlit, false) : false;
  if (s.alwaysFace) s.castsShadow = false;
  if (!visible) {
    if (gLoadOptions.loadAllInsts)
      s.LoadHidden(kCodeInvisible);
    else
      s.skip = true;
  }
}

// Name, class and switches of a record, in the order in which they
// override one another.
RecordSwitches ReadClassAndSwitches(LevelScene& level, const ObjectRecord& r, int32_t i,
                                    int32_t count) {
  RecordSwitches s;
  const char* symbol = level.sceneFile.SymbolName(r.nameId);
  s.name = symbol != nullptr ? symbol : "";
  const bool loadAll = gLoadOptions.loadAllInsts;
  ReadClass(level, r, i, count, s);
  if (loadAll && s.skip) s.LoadHidden(kCodeClass);
  if (s.cls == "CInstance"sv) ReadInstanceSwitches(r, s);
  if (IsPhysicsName(s.name)) {
    if (loadAll)
      s.LoadHidden(kCodeDollar);
    else
      s.skip = true;
  }
  return s;
}

// The level-wide state some loaded objects set besides their instance: the
// sky texture, the player's start and the sun direction.
void ApplyLevelWideRecord(LevelScene& level, const ObjectRecord& r, const RecordSwitches& s,
                          int32_t i, int32_t count) {
  const std::string& cls = s.cls;
  if (cls != "CSky"sv && cls != "Player"sv && cls != "CLightDirectional"sv) return;
  TraceObjectPlacement(r, i, count, cls);
  if (cls == "CSky"sv) {
    level.skyTexture = MakeSkyTexture(level, r.modelHandle, s.diffuse);
  } else if (cls == "Player"sv) {
    level.playerStart.found = true;
    level.playerStart.position = r.position;
    level.playerStart.headingDegrees = static_cast<float>(-(r.rotation.z * kDegreesPerRadian));
    level.observers.Notify(&LevelObserver::playerStartFound, level.playerStart.position,
                           level.playerStart.headingDegrees);
  } else {
    const Vector3 d = LightDirection(r.rotation);
    TraceMessage("\n  direction(%.2f %.2f %.2f)", d.x, d.y, d.z);
    level.sunDirection = d;
  }
}

// Whether terrain fitting leaves the instance out: its model or its index
// is in the level's exclusion set, or its name is never fitted; then its
// first "_IsOnTerrain" value, when that is a bool, decides instead.
bool LeftOutOfTerrainFit(const LevelScene& level, const Instance& inst, bool hasValues) {
  const std::unordered_set<uint32_t>& excluded = level.terrainFitExclusions;
  // Most levels exclude nothing: then no lookup is made.
  bool left = (!excluded.empty() && (excluded.count(inst.mesh->modelHandle) != 0 ||
                                     excluded.count(static_cast<uint32_t>(inst.index)) != 0)) ||
              IsNeverTerrainFitName(inst.name);
  if (hasValues && inst.values != nullptr && inst.values->kind == kValueGroup) {
    for (const std::unique_ptr<ValueNode>& child : inst.values->children) {
      if (child == nullptr || child->name != "_IsOnTerrain"sv) continue;
      if (child->kind == kValueBool) left = !child->BoolValue();
      break;
    }
  }
  return left;
}

// An object's "DeltaX" and "DeltaY" make its mesh's texture scroll. They are
// the mesh's, so the last such instance of a model decides the rate.
void ReadScrolling(const ObjectRecord& r, const RecordSwitches& s, Mesh& mesh) {
  if (r.hasValues == 0 || !s.values.deltaX || !s.values.deltaY) return;
  mesh.scrollU = FloatOf(s.values.deltaX, 0.0f);
  mesh.scrollV = FloatOf(s.values.deltaY, 0.0f);
  mesh.scrolling = true;
}

// An object of any class but a terrain object: an instance on the scene
// pass's object list, or null when its model gives no mesh.
Instance* DecodeSceneObject(LevelScene& level, const ObjectRecord& r, const RecordSwitches& s,
                            int32_t i) {
  Mesh* mesh = nullptr;
  {
    TexDimScope limit(level.textures.file, gLoadOptions.maxTexDim);
    mesh =
        level.meshes.GetMesh(s.animalMesh != kNoHandle ? s.animalMesh : r.modelHandle, s.diffuse);
  }
  if (mesh == nullptr) {
    TraceMessage("\nskipped unloadable geometry %s",
                 ModelBlockName(level.sceneFile, r.modelHandle));
    return nullptr;
  }
  Instance* inst = level.instances.NewInstance();
  level.objects.push_back(inst);  // new, so not listed yet
  PlaceInstance(*inst, mesh, r, i, s.name);
  inst->alwaysFace = s.alwaysFace;
  inst->unlit = s.unlit;
  inst->castsShadow = s.castsShadow;
  if (level.pendingBounds != nullptr)
    level.pendingBounds->push_back(inst);
  else
    inst->UpdateBounds();
  inst->loadedHidden = s.hiddenLoad;
  inst->drawClass = mesh->HasOnlyHiddenMaterial() ? kDrawOcclusion : s.code;
  inst->values = ValueRootOf(level, *inst);
  inst->noTerrainFit = LeftOutOfTerrainFit(level, *inst, r.hasValues != 0);
  ReadScrolling(r, s, *mesh);
  return inst;
}

// Widens the level's terrain extent to hold the instance's bounds.
void WidenTerrainExtent(LevelScene& level, const Instance& inst) {
  Vector3& lo = level.terrainMin;
  Vector3& hi = level.terrainMax;
  lo.x = std::min(lo.x, inst.boundsMin.x);
  lo.y = std::min(lo.y, inst.boundsMin.y);
  lo.z = std::min(lo.z, inst.boundsMin.z);
  hi.x = std::max(hi.x, inst.boundsMax.x);
  hi.y = std::max(hi.y, inst.boundsMax.y);
  hi.z = std::max(hi.z, inst.boundsMax.z);
}

// A terrain object: an instance in the terrain-object layer of its height
// (not on the object list), or null when its model gives no mesh. Height 1
// is the ground itself; a terrain object of any other height is a decal
// drawn over it.
Instance* DecodeTerrainObject(LevelScene& level, const ObjectRecord& r, const RecordSwitches& s,
                              int32_t i) {
  const std::string& levelName = level.inputs.levelName;
  const int32_t height = r.hasValues != 0 ? IntOf(s.values.height) : 0;
  Mesh* mesh = nullptr;
  {
    TexDimScope limit(level.textures.file, DoubledTexDim(gLoadOptions.maxTexDim));
    mesh = level.meshes.GetMesh(r.modelHandle, s.diffuse);
  }
  if (mesh == nullptr) {
    TraceMessage("\nskipped unloadable terrain %s", ModelBlockName(level.sceneFile, r.modelHandle));
    return nullptr;
  }
  if (height != 1) {
    mesh->decal = true;
    mesh->blended = true;
  }
  Instance* inst = level.instances.NewInstance();
  PlaceInstance(*inst, mesh, r, i, s.name);
  if (height == 1) inst->position.z = -0.1f;
  FixedTerrainHeight fixed;
  if (FixedTerrainHeightOf(levelName, fixed)) {
    inst->position.z = fixed.terrainZ;
    level.observers.Notify(&LevelObserver::viewerHeightFound, fixed.viewerZ);
  }
  inst->UpdateBounds();
  inst->loadedHidden = true;
  inst->drawClass = kDrawTerrain;
  inst->values = ValueRootOf(level, *inst);
  inst->alwaysFace = false;
  inst->unlit = false;
  inst->castsShadow = false;
  if (height == 1) WidenTerrainExtent(level, *inst);
  level.terrainLayers[TerrainLayerOf(levelName, r.modelHandle, height)].push_back(inst);
  return inst;
}

}  // namespace

// A record's class and switches decide whether it gives an instance; a
// loaded sky, player or light sets its level-wide state first; then the
// instance is made as an object or as a terrain object.
Instance* DecodeObjectRecord(LevelScene& level, const ObjectRecord& r, int32_t i, int32_t count) {
  const RecordSwitches s = ReadClassAndSwitches(level, r, i, count);
  if (s.skip) return nullptr;
  ApplyLevelWideRecord(level, r, s, i, count);
  if (s.cls == "CTerrainObj"sv) return DecodeTerrainObject(level, r, s, i);
  return DecodeSceneObject(level, r, s, i);
}

void KeepUndecodedRecord(LevelScene& level, const ObjectRecord& record, int32_t i) {
  KeptRecord kept;
  kept.record = record;
  kept.index = i;
  // The same row an instance of this record would take its values from.
  if (record.hasValues != 0)
    kept.values = ValueRootOf(level, static_cast<int32_t>(record.valueIndex));
  level.keptRecords.push_back(kept);
}

Instance* CloneInstance(LevelScene& level, const Instance& instance, const std::string& newName) {
  if (instance.mesh == nullptr) return nullptr;
  ObjectRecord r;
  // An animal is drawn with the model its values name, but its record names
  // its own; the clone's record names the same, and the clone's values lead
  // it to the same drawing model.
  r.modelHandle = instance.fromRecord ? instance.loaded.modelHandle : instance.mesh->modelHandle;
  r.nameId = level.sceneFile.AddSymbol(newName.c_str());
  r.position = instance.GetPosition();
  r.rotation = instance.GetEuler();
  r.scale = instance.scale;
  if (instance.valueIndex != -1) {
    r.hasValues = 1;
    r.valueIndex = static_cast<uint32_t>(instance.valueIndex);
  }
  Instance* clone = DecodeObjectRecord(level, r, 0, 0);
  // The value root found by row is the source's unless the source's values
  // were rebuilt since the load; the clone shares whatever the source has.
  if (clone != nullptr && instance.valueIndex != -1) clone->values = instance.values;
  // A new object: not in the file yet, and saved where the editor shows it.
  if (clone != nullptr) {
    clone->inFile = false;
    clone->MarkPlacementEdited();
  }
  return clone;
}

}  // namespace qe
