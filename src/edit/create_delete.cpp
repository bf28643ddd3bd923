#include "edit/create_delete.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "level/model_blocks.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"

namespace qe {

namespace {

InstanceNameIndex*& BoundNameIndex() {
  static InstanceNameIndex* bound = nullptr;
  return bound;
}

InstanceNameIndex& TheNameIndex() {
  if (BoundNameIndex() != nullptr) return *BoundNameIndex();
  static InstanceNameIndex standby(Level().instances);
  return standby;
}

// A mesh exists under a name when some listed instance uses a mesh of it.
bool MeshNameInUse(const std::string& name) {
  for (const auto& item : Level().instances.Items()) {
    if (item && item->mesh != nullptr && item->mesh->name == name) return true;
  }
  return false;
}

// The number after a dash the way a decimal read takes it: optional blanks
// and sign, then digits; 0 when none follow. Clamped well inside long long.
long long ReadNumber(const std::string& text, size_t at) {
  size_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Name index

void BindInstanceNameIndex(InstanceNameIndex* index) {
  BoundNameIndex() = index;
}

void UnbindInstanceNameIndex(const InstanceNameIndex* index) {
  if (BoundNameIndex() == index) BoundNameIndex() = nullptr;
}

void BuildInstanceNameIndex() {
  TheNameIndex().Build();
}

void ClearInstanceNameIndex() {
  TheNameIndex().Clear();
}

bool HasInstanceNameIndex() {
  return TheNameIndex().Built();
}

Instance* FindInstanceByName(const std::string& name) {
  return TheNameIndex().Find(name);
}

void IndexInstance(Instance* instance) {
  TheNameIndex().Add(instance);
}

void UnindexInstance(Instance* instance) {
  TheNameIndex().Remove(instance);
}

CreateSeams& CreateHooks() {
  static CreateSeams seams;
  return seams;
}

// ---------------------------------------------------------------------------
// Building blocks

Vector3 CloneOffset(const Instance& reference) {
  Vector3 direction;
  if (CreateHooks().viewerRightPlusForward) direction = CreateHooks().viewerRightPlusForward();
  Vector3 offset = direction * (-0.1f * reference.sphereRadius);
  offset.z = 0.0f;
  return offset;
}

std::string GeneratedCopyName(const std::string& sourceName) {
  const size_t dash = sourceName.rfind('-');
  const std::string base = dash == std::string::npos ? sourceName : sourceName.substr(0, dash);
  const std::string prefix = base + "-";
  long long n = 1;
  for (const auto& item : Level().instances.Items()) {
    if (!item || item->name.compare(0, prefix.size(), prefix) != 0) continue;
    n = std::max(n, ReadNumber(item->name, prefix.size()) + 1);
  }
  char number[32];
  std::snprintf(number, sizeof number, "%02lld", n);
  return prefix + number;
}

Instance* CopyWithName(const Instance& source, const std::string& name) {
  if (name.empty() || name.size() >= kNameAreaSize) {
    LogMessage("\nCopy of \"%s\": the name \"%.40s...\" does not fit (%zu characters)",
               source.name.c_str(), name.c_str(), name.size());
    return nullptr;
  }
  Instance* copy = CreateHooks().makeCopy ? CreateHooks().makeCopy(source, name)
                                          : CloneInstance(Level(), source, name);
  if (copy == nullptr) {
    LogMessage("\nCopy of \"%s\" as \"%s\" failed", source.name.c_str(), name.c_str());
    return nullptr;
  }
  // Indexed first: the links of the new instance look it up by name.
  IndexInstance(copy);
  TheSubobjectLinks().AfterCreated(*copy);
  // The copy's shadow falls on its neighbours from now on.
  InvalidateInstanceShadow(*copy);
  SetLevelModified(true);
  return copy;
}

Instance* CopyWithGeneratedName(const Instance& source, const Vector3& offset) {
  Instance* copy = CopyWithName(source, GeneratedCopyName(source.name));
  if (copy != nullptr) copy->TranslateBy(offset);
  return copy;
}

bool DeleteInstance(Instance* instance) {
  if (instance == nullptr) return false;
  const long slot = Level().instances.IndexOf(instance);
  if (slot < 0) {
    TraceMessage("DeleteInstance: \"%s\" is not in the instance list\n", instance->name.c_str());
    return false;
  }
  UnindexInstance(instance);
  TheSubobjectLinks().UnregisterMagnet(*instance);
  if (instance->drawClass == kDrawTerrain) {
    for (auto& layer : Level().terrainLayers) {
      auto& list = layer.second;
      list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    }
  }
  Level().observers.Notify(&LevelObserver::instanceAboutToBeDestroyed, *instance);
  // The scene pass's list must not keep drawing a destroyed instance.
  while (RemoveFromObjectList(Level(), instance)) {
  }
  TheSelection().RemoveOnDeletion(instance);
  ThePreviousSelections().Remove(instance);
  TheSubobjectLinks().BeforeDelete(*instance);
  Level().instances.RemoveAt(static_cast<size_t>(slot));
  SetLevelModified(true);
  return true;
}

// ---------------------------------------------------------------------------
// Clone and delete of the selection

void CloneSelection() {
  Selection& selection = TheSelection();
  if (selection.Empty()) return;
  InstancesChangeScope change(Level());
  const std::vector<Instance*> members = selection.List();
  Instance* primary = selection.primary;
  const Vector3 offset = CloneOffset(primary != nullptr ? *primary : *members.front());
  SetEditMode(EditMode::Idle, true);
  selection.SelectOnly(nullptr);

  auto command = std::make_unique<CopyDeleteCommand>(false);
  for (Instance* source : members) {
    Instance* copy = CopyWithGeneratedName(*source, offset);
    if (copy == nullptr) continue;
    selection.Insert(copy);
    if (source == primary) selection.primary = copy;
    command->Add(source->name, copy->name, offset, copy->GetEuler());
  }
  selection.RefreshSelectionText();
  if (command->Size() > 0) PushCommand(std::move(command));
}

int DeleteSelection() {
  SetEditMode(EditMode::Idle, true);
  InstancesChangeScope change(Level());
  auto command = std::make_unique<CopyDeleteCommand>(true);
  const std::vector<Instance*> members = TheSelection().List();
  bool refusedShown = false;
  int deleted = 0;
  for (Instance* a : members) {
    const size_t dash = a->name.rfind('-');
    const bool lastCopy =
        dash == std::string::npos || a->name.compare(dash, std::string::npos, "-00") == 0;
    if (lastCopy) {
      if (!refusedShown) {
        Plat().MessageBox(kLastCopyNotDeletedText, "QuorEd", mb::Ok);
        refusedShown = true;
      }
      continue;
    }
    Instance* main = a->mesh != nullptr ? FindInstanceByName(a->mesh->name) : nullptr;
    if (main != nullptr && main != a) {
      command->Add(main->name, a->name, a->GetPosition() - main->GetPosition(), a->GetEuler());
    } else {
      // No other instance to bring it back from (its mesh has no main
      // instance, or it is that main instance): the command keeps what the
      // undo needs of the instance itself.
      command->AddStandIn(*a);
    }
    if (DeleteInstance(a)) ++deleted;
  }
  if (deleted > 0) {
    PushCommand(std::move(command));
    // The console must not go on describing what is gone.
    TheSelection().RefreshSelectionText();
  }
  return deleted;
}

// ---------------------------------------------------------------------------
// Meshes

void CopyMeshOfSelection() {
  Selection& selection = TheSelection();
  if (selection.Count() != 1) {
    Plat().MessageBox(kSelectSingleObjectNoDotText, "QuorEd", mb::Ok);
    return;
  }
  SetEditMode(EditMode::Idle, true);
  Instance* primary = selection.primary != nullptr ? selection.primary : selection.First();
  if (primary == nullptr || primary->mesh == nullptr) {
    LogMessage("\nCopy mesh: the selected instance has no mesh");
    return;
  }
  std::string name = primary->mesh->name;
  for (;;) {
    if (!CreateHooks().askName || !CreateHooks().askName(name)) return;
    if (name.size() > 255) name.resize(255);
    if (name.empty()) continue;
    if (FindInstanceByName(name) != nullptr) {
      Plat().MessageBox(kInstanceNameExistsText, "QuorEd", mb::Ok);
      continue;
    }
    if (MeshNameInUse(name)) {
      Plat().MessageBox(kMeshNameExistsText, "QuorEd", mb::Ok);
      continue;
    }
    break;
  }
  Instance* copy = CopyModel(Level().meshes, Level().instances, *primary, name);
  if (copy == nullptr) {
    LogMessage("\nCopy mesh: \"%s\" could not be copied as \"%s\"", primary->name.c_str(),
               name.c_str());
    return;
  }
  IndexInstance(copy);
  TheSubobjectLinks().AfterValuesChanged(*copy);
  Level().observers.Notify(&LevelObserver::valuesChanged, *copy);
  SetLevelModified(true);
  selection.SelectOnly(copy);
  copy->TranslateBy(CloneOffset(*copy));
}

void DeleteMesh(Mesh* mesh) {
  if (mesh == nullptr) return;
  InstanceList& list = Level().instances;
  ValueNode* table = nullptr;
  size_t i = 0;
  while (i < list.Size()) {
    Instance* instance = list.At(i);
    if (instance == nullptr || instance->mesh != mesh) {
      ++i;
      continue;
    }
    if (instance->values != nullptr) table = instance->values;
    // The slot now holds another instance; look at it again.
    if (!DeleteInstance(instance)) ++i;
  }
  if (table != nullptr) {
    for (const auto& item : list.Items()) {
      if (item && item->values == table) {
        table = nullptr;
        break;
      }
    }
  }
  DeleteModelBlocks(Level().meshes, mesh, &Level().values, table);
  SetLevelModified(true);
}

void DeleteMeshesOfSelection() {
  Selection& selection = TheSelection();
  if (selection.Empty()) return;
  if (Plat().MessageBox(kDeleteMeshesQuestion, kDeleteMeshesCaption,
                        mb::YesNo | mb::IconExclamation) != IdYes) {
    return;
  }
  SetEditMode(EditMode::Idle, true);
  while (!selection.Empty()) {
    Instance* first = selection.First();
    if (first->mesh == nullptr) {
      selection.Erase(first);
      continue;
    }
    DeleteMesh(first->mesh);
  }
  selection.RefreshSelectionText();
}

// ---------------------------------------------------------------------------
// The command

// A detached instance (in no list) carrying the deleted one's mesh,
// placement and values, with the model's handle and name, which tell
// whether that mesh still exists when the entry is re-made.
struct CopyDeleteCommand::StandIn {
  Instance instance;
  uint32_t modelHandle = 0;
  std::string modelName;
};

CopyDeleteCommand::CopyDeleteCommand(bool isDelete) : isDelete(isDelete) {}

CopyDeleteCommand::~CopyDeleteCommand() = default;

void CopyDeleteCommand::Add(const std::string& source, const std::string& created,
                            const Vector3& offset, const Vector3& rotation) {
  sourceNames.push_back(source);
  createdNames.push_back(created);
  offsets.push_back(offset);
  rotations.push_back(rotation);
  standIns.emplace_back();
}

void CopyDeleteCommand::AddStandIn(const Instance& deleted) {
  auto standIn = std::make_unique<StandIn>();
  Instance& copy = standIn->instance;
  copy.name = deleted.name;
  copy.mesh = deleted.mesh;
  copy.position = deleted.position;
  copy.rotation = deleted.rotation;
  copy.scale = deleted.scale;
  copy.valueIndex = deleted.valueIndex;
  copy.values = deleted.values;
  if (deleted.mesh != nullptr) {
    standIn->modelHandle = deleted.mesh->modelHandle;
    standIn->modelName = deleted.mesh->name;
  }
  // Its own source: re-created where it stood, turned as it was.
  sourceNames.push_back(deleted.name);
  createdNames.push_back(deleted.name);
  offsets.push_back(Vector3());
  rotations.push_back(deleted.GetEuler());
  standIns.push_back(std::move(standIn));
}

const Instance* CopyDeleteCommand::LiveStandIn(size_t i,
                                               const std::set<const ValueNode*>& liveTables) {
  StandIn* standIn = standIns[i].get();
  if (standIn == nullptr) return nullptr;
  Instance& copy = standIn->instance;
  // Delete meshes may have destroyed the model since; its values went
  // with it then.
  if (copy.mesh == nullptr || !Level().meshes.Contains(copy.mesh) ||
      copy.mesh->modelHandle != standIn->modelHandle || copy.mesh->name != standIn->modelName) {
    LogMessage("\nUndo delete: \"%s\" not restored, its model is gone", createdNames[i].c_str());
    return nullptr;
  }
  if (copy.values != nullptr && liveTables.count(copy.values) == 0) copy.values = nullptr;
  return &copy;
}

std::string CopyDeleteCommand::commandName() const {
  return isDelete ? "Delete of " + NameList(createdNames) : "Copy of " + NameList(sourceNames);
}

void CopyDeleteCommand::apply() {
  if (isDelete) {
    Remove();
  } else {
    Recreate();
  }
}

void CopyDeleteCommand::revert() {
  if (isDelete) {
    Recreate();
  } else {
    Remove();
  }
}

void CopyDeleteCommand::Recreate() {
  Selection& selection = TheSelection();
  selection.SelectOnly(nullptr);
  // The level's tables, gathered once for all stand-ins.
  std::set<const ValueNode*> liveTables;
  if (std::any_of(standIns.begin(), standIns.end(), [](const auto& s) { return s != nullptr; })) {
    for (const auto& root : Level().values.roots) liveTables.insert(root.get());
  }
  for (size_t i = 0; i < createdNames.size(); ++i) {
    const Instance* source =
        standIns[i] ? LiveStandIn(i, liveTables) : FindEditInstance(sourceNames[i]);
    if (source == nullptr) continue;
    Instance* copy = CopyWithName(*source, createdNames[i]);
    if (copy == nullptr) continue;
    copy->TranslateBy(offsets[i]);
    copy->SetRotationFromEuler(rotations[i]);
    selection.Insert(copy);
    selection.primary = copy;
  }
  selection.RefreshSelectionText();
}

void CopyDeleteCommand::Remove() {
  Selection& selection = TheSelection();
  selection.SelectOnly(nullptr);
  for (const std::string& name : createdNames) {
    Instance* instance = FindEditInstance(name);
    if (instance != nullptr) DeleteInstance(instance);
  }
  if (!isDelete) {
    for (const std::string& name : sourceNames) {
      Instance* source = FindEditInstance(name);
      if (source == nullptr) continue;
      selection.Insert(source);
      selection.primary = source;
    }
    selection.RefreshSelectionText();
  }
}

}  // namespace qe
