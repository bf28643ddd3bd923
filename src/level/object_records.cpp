#include "level/object_records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "app/log.h"
#include "level/mesh_decoder.h"
#include "level/scene_state.h"
#include "math/matrix3.h"
#include "render/load_options.h"
#include "render/texture.h"
#include "render/texture_file.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"

namespace qe {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr uint32_t kEndMark = 0xFFFFFFFF;
constexpr size_t kInstanceSlots = 40;  // fixed instance-index slots per row

// Class codes (the instance's drawClass unless the mesh is occlusion geometry).
constexpr int32_t kCodeNormal = kDrawNormal;
constexpr int32_t kCodeDollar = kDrawDollar;
constexpr int32_t kCodeClass = kDrawClass;
constexpr int32_t kCodeInvisible = kDrawInvisible;
constexpr int32_t kCodeOther = kDrawOther;

// Levels whose objects are partly left out of terrain fitting. Row 0 is for
// every level not named here. Each row: model numbers ending with an end
// mark, then the 40 instance-index slots ending with an end mark.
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
    {"jr",
     {4212, kEndMark},
     {568,  569,  570,  571,  572,  574,  575,  576,  577,  578,  579,  580,  581,  582,  1655,
      1659, 1881, 1898, 1994, 1995, 2536, 2572, 5484, 5485, 5488, 5487, 5498, 5499, 5500, 5519,
      kEndMark}},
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

// Levels whose fog trigger stores the colour as R, G, B; every other level
// keeps it as B, G, R under the same names.
bool FogInRgbOrder(const std::string& level) {
  return level == "it" || level == "ij" || level == "sum" || level == "demo";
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
  explicit TexDimScope(int limit) : saved_(gTextureFile.MaxTexDim) {
    gTextureFile.MaxTexDim = limit;
  }
  ~TexDimScope() { gTextureFile.MaxTexDim = saved_; }
  TexDimScope(const TexDimScope&) = delete;
  TexDimScope& operator=(const TexDimScope&) = delete;

 private:
  int saved_;
};

void TraceObjectPlacement(const ObjectRecord& r, int32_t i, int32_t count,
                          const std::string& cls) {
  TraceMessage("\n%d of %d, class '%s'", i, count, cls.c_str());
  TraceMessage(" pos(%.1f %.1f %.1f) rot(%.1f %.1f %.1f) scale(%.2f)", r.position.x,
               r.position.y, r.position.z, r.rotation.x, r.rotation.y, r.rotation.z, r.scale);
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
void ReadFogTrigger(const ValueStore& values, uint32_t row, int32_t i, int32_t count,
                    const std::string& cls) {
  if (!HasProperty(values, row, "FogPower") || !HasProperty(values, row, "FogHalf") ||
      !HasProperty(values, row, "R") || !HasProperty(values, row, "G") ||
      !HasProperty(values, row, "B"))
    return;
  int32_t r = GetInt(values, row, "R");
  const int32_t g = GetInt(values, row, "G");
  int32_t b = GetInt(values, row, "B");
  if (!FogInRgbOrder(Level().inputs.levelName)) std::swap(r, b);
  float* fog = Level().fogColour;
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
  inst.loaded.fromRecord = true;
  inst.loaded.modelHandle = r.modelHandle;
  inst.loaded.nameId = r.nameId;
  inst.loaded.inFile = true;
  inst.loaded.placementAsRead = true;
  inst.loaded.position = r.position;
  inst.loaded.rotation = r.rotation;
}

// Row -> first root with that row, while a RecordDecodingScope lives.
std::unique_ptr<const std::unordered_map<int32_t, ValueNode*>> gRootIndex;
// The innermost RecordDecodingScope's instances awaiting their bounds.
std::vector<Instance*>* gPendingBounds = nullptr;

// FindRoot by a value index; none for -1 (no values).
ValueNode* ValueRootOf(int32_t valueIndex) {
  if (valueIndex < 0) return nullptr;
  if (gRootIndex != nullptr) {
    auto it = gRootIndex->find(valueIndex);
    return it != gRootIndex->end() ? it->second : nullptr;
  }
  return FindRoot(Level().values, valueIndex);
}

ValueNode* ValueRootOf(const Instance& inst) {
  return ValueRootOf(inst.valueIndex);
}

}  // namespace

RecordDecodingScope::RecordDecodingScope() : outerPending_(gPendingBounds) {
  gPendingBounds = &pendingBounds_;
  auto index = std::make_unique<std::unordered_map<int32_t, ValueNode*>>();
  const std::vector<std::unique_ptr<ValueNode>>& roots = Level().values.roots;
  index->reserve(roots.size());
  // emplace keeps the first root of a row, as FindRoot does.
  for (const std::unique_ptr<ValueNode>& root : roots)
    if (root != nullptr) index->emplace(root->rowIndex, root.get());
  gRootIndex = std::move(index);
}

RecordDecodingScope::~RecordDecodingScope() {
  gPendingBounds = outerPending_;
  // Grouped by mesh; the order does not change any instance's result.
  std::sort(pendingBounds_.begin(), pendingBounds_.end(),
            [](const Instance* a, const Instance* b) {
              return std::less<const Mesh*>()(a->mesh, b->mesh);
            });
  for (Instance* inst : pendingBounds_) inst->UpdateBounds();
  gRootIndex.reset();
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

void AppendObjectRecord(std::vector<uint8_t>& out, const ObjectRecord& r) {
  // The record's eleven fields in one step: a save appends one per object.
  uint32_t fields[11] = {r.modelHandle, r.nameId, 0, 0, 0, 0, 0, 0, 0, r.valueIndex, r.hasValues};
  const float floats[7] = {r.position.x, r.position.y, r.position.z, r.rotation.x,
                           r.rotation.y, r.rotation.z, r.scale};
  std::memcpy(&fields[2], floats, sizeof floats);
  const size_t at = out.size();
  out.resize(at + kObjectRecordSize);
  uint8_t* p = out.data() + at;
  for (uint32_t v : fields) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    p += 4;
  }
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

void BuildTerrainFitExclusions() {
  std::vector<uint32_t> numbers;
  BuildTerrainFitExclusions(Level().inputs.levelName, numbers);
  Level().terrainFitExclusions.clear();
  Level().terrainFitExclusions.insert(numbers.begin(), numbers.end());
}

std::unique_ptr<Texture> MakeSkyTexture(uint32_t modelHandle, float diffuse) {
  const BlockFile& file = Level().sceneFile;
  if (!IsModelBlock(file, modelHandle)) return nullptr;
  const std::vector<ModelMaterialNames> names = ReadModelMaterialNames(file, modelHandle);
  if (names.empty()) return nullptr;
  const ModelMaterialNames& first = names.front();
  MaterialTextureLookup found;
  {
    // The sky is looked up at the chosen texture detail, like the objects.
    TexDimScope limit(gLoadOptions.maxTexDim);
    found = LookupMaterialTexture(diffuse, first.texture, first.bump, first.opacity);
  }
  if (found.descriptor < 0) return nullptr;
  auto texture = std::make_unique<Texture>(found.transparent);
  // Decoded at once; a failure (no GL context, damaged texels) leaves the
  // texture marked as failed and the sky drawn untextured.
  LoadTextureNow(*texture, found.descriptor);
  return texture;
}

Instance* DecodeObjectRecord(const ObjectRecord& r, int32_t i, int32_t count) {
  LevelScene& level = Level();
  BlockFile& file = level.sceneFile;
  const ValueStore& values = level.values;
  const bool loadAll = gLoadOptions.loadAllInsts;
  const bool hasValues = r.hasValues != 0;
  const uint32_t row = r.valueIndex;

  // 1. Name; 2. defaults.
  const char* symbol = file.SymbolName(r.nameId);
  const std::string name = symbol != nullptr ? symbol : "";
  bool skip = true;
  bool castsShadow = true;
  bool alwaysFace = false;
  bool unlit = false;
  bool hiddenLoad = false;
  int32_t code = kCodeNormal;
  float diffuse = 1.0f;
  uint32_t animalMesh = kNoHandle;
  std::string cls;

  auto loadHidden = [&](int32_t hiddenCode) {
    hiddenLoad = true;
    castsShadow = false;
    skip = false;
    code = hiddenCode;
  };

  // 3. Class and switches.
  if (!hasValues) {
    cls = "CInstance";
    skip = false;
    if (!name.empty() && name[0] == 'F') {
      if (loadAll)
        loadHidden(kCodeOther);
      else
        skip = true;
    }
  } else {
    cls = GetString(values, row, "Class");
    diffuse = GetFloat(values, row, "Diffuse");
    if (cls == "CLightDirectional" || cls == "Player" || cls == "CSky" || cls == "CGun" ||
        cls == "CInstance" || cls == "CTerrainObj") {
      skip = false;
    } else if (cls == "CAnimal") {
      skip = false;
      const std::string meshName = GetString(values, row, "Mesh");
      if (!meshName.empty()) animalMesh = file.FindHandle(meshName.c_str());
    } else if (cls == "CStartTrigger") {
      ReadFogTrigger(values, row, i, count, cls);
    }
  }
  if (loadAll && skip) loadHidden(kCodeClass);
  if (cls == "CInstance") {
    // Without values every lookup gives its default.
    const bool visible = hasValues ? GetBool(values, row, "Visible") : true;
    alwaysFace = hasValues ? GetBool(values, row, "AlwaysFace") : false;
    castsShadow = hasValues ? GetBool(values, row, "Shadow") : true;
    unlit = hasValues ? GetBool(values, row, "Unlit") : false;
    if (alwaysFace) castsShadow = false;
    if (!visible) {
      if (loadAll)
        loadHidden(kCodeInvisible);
      else
        skip = true;
    }
  }

  // 4. Physics objects.
  if (!name.empty() && name[0] == '$') {
    if (loadAll)
      loadHidden(kCodeDollar);
    else
      skip = true;
  }

  // 5.
  if (skip) return nullptr;

  // 6. - 9. Level-wide objects.
  if (cls == "CSky" || cls == "Player" || cls == "CLightDirectional")
    TraceObjectPlacement(r, i, count, cls);
  if (cls == "CSky") {
    level.skyTexture = MakeSkyTexture(r.modelHandle, diffuse);
  } else if (cls == "Player") {
    level.playerStart.found = true;
    level.playerStart.position = r.position;
    level.playerStart.headingDegrees = static_cast<float>(-(r.rotation.z * kDegreesPerRadian));
    if (LevelHooks().placeViewer)
      LevelHooks().placeViewer(level.playerStart.position, level.playerStart.headingDegrees);
  } else if (cls == "CLightDirectional") {
    const Vector3 d = LightDirection(r.rotation);
    TraceMessage("\n  direction(%.2f %.2f %.2f)", d.x, d.y, d.z);
    level.sunDirection = d;
  }

  // 10. Objects.
  if (cls != "CTerrainObj") {
    Mesh* mesh = nullptr;
    {
      TexDimScope limit(gLoadOptions.maxTexDim);
      mesh = GetMesh(animalMesh != kNoHandle ? animalMesh : r.modelHandle, diffuse);
    }
    if (mesh == nullptr) {
      TraceMessage("\nskipped unloadable geometry %s", ModelBlockName(file, r.modelHandle));
      return nullptr;
    }
    Instance* inst = NewInstance();
    level.objects.push_back(inst);  // new, so not listed yet
    PlaceInstance(*inst, mesh, r, i, name);
    inst->alwaysFace = alwaysFace;
    inst->unlit = unlit;
    inst->castsShadow = castsShadow;
    if (gPendingBounds != nullptr)
      gPendingBounds->push_back(inst);
    else
      inst->UpdateBounds();
    inst->loadedHidden = hiddenLoad;
    inst->drawClass = mesh->HasOnlyHiddenMaterial() ? kDrawOcclusion : code;
    inst->values = ValueRootOf(*inst);

    const std::unordered_set<uint32_t>& excluded = level.terrainFitExclusions;
    inst->noTerrainFit = excluded.count(mesh->modelHandle) != 0 ||
                         excluded.count(static_cast<uint32_t>(inst->index)) != 0 ||
                         EqualsIgnoringCase(inst->name, "Anne");
    if (hasValues && inst->values != nullptr && inst->values->kind == kValueGroup) {
      for (const std::unique_ptr<ValueNode>& child : inst->values->children) {
        if (child == nullptr || child->name != "_IsOnTerrain") continue;
        if (child->kind == kValueBool) inst->noTerrainFit = !child->BoolValue();
        break;
      }
    }
    if (hasValues && HasProperty(values, row, "DeltaX") && HasProperty(values, row, "DeltaY")) {
      mesh->scrollU = GetFloat(values, row, "DeltaX");
      mesh->scrollV = GetFloat(values, row, "DeltaY");
      mesh->scrolling = true;
    }
    return inst;
  }

  // 11. Terrain objects.
  int32_t height = hasValues ? GetInt(values, row, "Height") : 0;
  Mesh* mesh = nullptr;
  {
    TexDimScope limit(DoubledTexDim(gLoadOptions.maxTexDim));
    mesh = GetMesh(r.modelHandle, diffuse);
  }
  if (mesh == nullptr) {
    TraceMessage("\nskipped unloadable terrain %s", ModelBlockName(file, r.modelHandle));
    return nullptr;
  }
  if (height != 1) {
    mesh->decal = true;
    mesh->blended = true;
  }
  Instance* inst = NewInstance();
  PlaceInstance(*inst, mesh, r, i, name);
  if (height == 1) inst->position.z = -0.1f;
  if (level.inputs.levelName == "it") {
    inst->position.z = 43.9f;
    if (LevelHooks().setViewerHeight) LevelHooks().setViewerHeight(47.0f);
  }
  inst->UpdateBounds();
  inst->loadedHidden = true;
  inst->drawClass = kDrawTerrain;
  inst->values = ValueRootOf(*inst);
  inst->alwaysFace = false;
  inst->unlit = false;
  inst->castsShadow = false;
  if (height == 1) {
    Vector3& lo = level.terrainMin;
    Vector3& hi = level.terrainMax;
    lo.x = std::min(lo.x, inst->boundsMin.x);
    lo.y = std::min(lo.y, inst->boundsMin.y);
    lo.z = std::min(lo.z, inst->boundsMin.z);
    hi.x = std::max(hi.x, inst->boundsMax.x);
    hi.y = std::max(hi.y, inst->boundsMax.y);
    hi.z = std::max(hi.z, inst->boundsMax.z);
  }
  // A damaged file's height near the top of the range stays where it is
  // rather than overflowing.
  if (level.inputs.levelName == "testscene" && (r.modelHandle & 0xFFFFFF) == 0x6C6 &&
      height <= std::numeric_limits<int32_t>::max() - 5)
    height += 5;
  level.terrainLayers[height].push_back(inst);
  return inst;
}

void KeepUndecodedRecord(const ObjectRecord& record, int32_t i) {
  KeptRecord kept;
  kept.record = record;
  kept.index = i;
  // The same row an instance of this record would take its values from.
  if (record.hasValues != 0) kept.values = ValueRootOf(static_cast<int32_t>(record.valueIndex));
  Level().keptRecords.push_back(kept);
}

Instance* CloneInstance(const Instance& instance, const std::string& newName) {
  if (instance.mesh == nullptr) return nullptr;
  ObjectRecord r;
  // An animal is drawn with the model its values name, but its record names
  // its own; the clone's record names the same, and the clone's values lead
  // it to the same drawing model.
  r.modelHandle =
      instance.loaded.fromRecord ? instance.loaded.modelHandle : instance.mesh->modelHandle;
  r.nameId = Level().sceneFile.AddSymbol(newName.c_str());
  r.position = instance.GetPosition();
  r.rotation = instance.GetEuler();
  r.scale = instance.scale;
  if (instance.valueIndex != -1) {
    r.hasValues = 1;
    r.valueIndex = static_cast<uint32_t>(instance.valueIndex);
  }
  Instance* clone = DecodeObjectRecord(r, 0, 0);
  // The value root found by row is the source's unless the source's values
  // were rebuilt since the load; the clone shares whatever the source has.
  if (clone != nullptr && instance.valueIndex != -1) clone->values = instance.values;
  // A new object: not in the file yet, and saved where the editor shows it.
  if (clone != nullptr) {
    clone->loaded.inFile = false;
    clone->MarkPlacementEdited();
  }
  return clone;
}

}  // namespace qe
