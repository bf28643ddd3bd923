/*
 * Clones and deletes instances and copies or deletes whole meshes, keeping everything that refers
 * to an instance in step. Deletions go through DeleteInstance, and clones and re-made instances go
 * through CopyWithName, so the name index, the sub-object links and the modified flag are updated
 * in one place. Cloning or deleting the selection does the work and then pushes a
 * CopyDeleteCommand. That command records names, offsets and rotations, because an instance
 * pointer would not survive a deletion, and it runs the same two functions in either direction.
 * The mesh operations push no command.
 */
#include "edit/create_delete.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/name_index.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "level/level_load.h"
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

// A mesh exists under a name when some listed instance uses a mesh of it.
bool MeshNameInUse(const InstanceList& instances, const std::string& name) {
  for (const auto& item : instances.Items()) {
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
    // Once the value reaches 1000000000000 further digits are skipped, so it stays below ten times
    // that and the caller's + 1 cannot overflow.
    if (value < 1000000000000LL) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building blocks

Vector3 CloneOffset(const CreateSeams& seams, const Instance& reference) {
  Vector3 direction;
  if (seams.viewerRightPlusForward) direction = seams.viewerRightPlusForward();
  // The negative factor puts the clone to the left and towards the viewer: a radius of 50 and a
  // direction of (1, 1, 0) give (-5, -5, 0). Clearing z keeps the clone at the original's height
  // even when the viewer looks up or down.
  Vector3 offset = direction * (-0.1f * reference.sphereRadius);
  offset.z = 0.0f;
  return offset;
}

// Only the text after the last dash is replaced. With crate-00 and crate-07 listed, a copy of
// crate-00 gets the prefix "crate-", n becomes 8 and the result is crate-08. A suffix without
// digits reads as 0, and a negative one cannot pull n below its start of 1. Gaps in the numbering
// are not refilled.
std::string GeneratedCopyName(const InstanceList& instances, const std::string& sourceName) {
  const size_t dash = sourceName.rfind('-');
  const std::string base = dash == std::string::npos ? sourceName : sourceName.substr(0, dash);
  const std::string prefix = base + "-";
  long long n = 1;
  for (const auto& item : instances.Items()) {
    if (!item || item->name.compare(0, prefix.size(), prefix) != 0) continue;
    n = std::max(n, ReadNumber(item->name, prefix.size()) + 1);
  }
  char number[32];
  std::snprintf(number, sizeof number, "%02lld", n);
  return prefix + number;
}

// Used for cloning as well as for undo and redo. A name has 1 to 127 characters, which leaves room
// for the terminator; whether it is already taken is not checked here, so that is up to the
// caller. A failure returns null before the index, the links or the modified flag are touched, so
// callers just skip that entry.
Instance* CopyWithName(const EditParts& parts, const Instance& source, const std::string& name) {
  if (name.empty() || name.size() >= kNameAreaSize) {
    LogMessage("\nCopy of \"%s\": the name \"%.40s...\" does not fit (%zu characters)",
               source.name.c_str(), name.c_str(), name.size());
    return nullptr;
  }
  const CreateSeams& seams = parts.createSeams;
  Instance* copy =
      seams.makeCopy ? seams.makeCopy(source, name) : CloneInstance(parts.level, source, name);
  if (copy == nullptr) {
    LogMessage("\nCopy of \"%s\" as \"%s\" failed", source.name.c_str(), name.c_str());
    return nullptr;
  }
  // Indexed first: the links of the new instance look it up by name.
  parts.nameIndex.Add(copy);
  parts.subobjects.AfterCreated(*copy);
  // The copy's shadow falls on its neighbours from now on.
  InvalidateInstanceShadow(*copy);
  SetLevelModified(parts.history, true);
  return copy;
}

Instance* CopyWithGeneratedName(const EditParts& parts, const Instance& source,
                                const Vector3& offset) {
  Instance* copy =
      CopyWithName(parts, source, GeneratedCopyName(parts.level.instances, source.name));
  if (copy != nullptr) copy->TranslateBy(offset);
  return copy;
}

// Detaches the instance from its users while it is still alive and destroys it last, in RemoveAt;
// the steps before that read the instance, so none of them may move behind it. The slot is looked
// up once at the start, so observers notified in between must not shift the instance list.
bool DeleteInstance(const EditParts& parts, Instance* instance) {
  if (instance == nullptr) return false;
  LevelScene& level = parts.level;
  const long slot = level.instances.IndexOf(instance);
  if (slot < 0) {
    TraceMessage("DeleteInstance: \"%s\" is not in the instance list\n", instance->name.c_str());
    return false;
  }
  parts.nameIndex.Remove(instance);
  parts.subobjects.UnregisterMagnet(*instance);
  if (instance->drawClass == kDrawTerrain) {
    // The layers keep their own instance pointers, and the same terrain instance may stand in
    // several of them, so each layer's list is swept.
    for (auto& layer : level.terrainLayers) {
      auto& list = layer.second;
      list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    }
  }
  level.observers.Notify(&LevelObserver::instanceAboutToBeDestroyed, *instance);
  // The scene pass's list must not keep drawing a destroyed instance.
  while (RemoveFromObjectList(level, instance)) {
  }
  parts.selection.RemoveOnDeletion(instance);
  parts.previousSelections.Remove(instance);
  parts.subobjects.BeforeDelete(*instance);
  KeepRecordOfDeleted(level, *instance);
  level.instances.RemoveAt(static_cast<size_t>(slot));
  SetLevelModified(parts.history, true);
  return true;
}

// ---------------------------------------------------------------------------
// Clone and delete of the selection

void CloneSelection(const EditParts& parts) {
  Selection& selection = parts.selection;
  if (selection.Empty()) return;
  InstancesChangeScope change(parts.level);
  // Taken as a copy, because the selection is emptied below and then filled with the clones while
  // this loop still needs the originals.
  const std::vector<Instance*> members = selection.List();
  Instance* primary = selection.primary;
  // One offset, measured from the primary, serves all members, so the cloned group keeps its
  // arrangement.
  const Vector3 offset =
      CloneOffset(parts.createSeams, primary != nullptr ? *primary : *members.front());
  SetEditMode(parts, EditMode::Idle, true);
  selection.SelectOnly(nullptr);

  auto command = std::make_unique<CopyDeleteCommand>(parts, false);
  for (Instance* source : members) {
    Instance* copy = CopyWithGeneratedName(parts, *source, offset);
    if (copy == nullptr) continue;
    selection.Insert(copy);
    if (source == primary) selection.primary = copy;
    // Redo copies the source as it stands then, moves the copy by this offset and gives it this
    // rotation.
    command->Add(source->name, copy->name, offset, copy->GetEuler());
  }
  selection.RefreshSelectionText();
  // Failed copies leave no entry, and if all of them fail the command is dropped, so no empty undo
  // step appears.
  if (command->Size() > 0) PushCommand(parts.history, std::move(command));
}

int DeleteSelection(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  InstancesChangeScope change(parts.level);
  auto command = std::make_unique<CopyDeleteCommand>(parts, true);
  const std::vector<Instance*> members = parts.selection.List();
  bool refusedShown = false;
  int deleted = 0;
  for (Instance* a : members) {
    const size_t dash = a->name.rfind('-');
    // Decided by the name alone: crate and crate-00 are refused, while crate-01 and crate-001 may
    // go, since everything from the last dash on has to equal "-00".
    const bool lastCopy =
        dash == std::string::npos || a->name.compare(dash, std::string::npos, "-00") == 0;
    if (lastCopy) {
      if (!refusedShown) {
        Plat().MessageBox(kLastCopyNotDeletedText, "QuorEd", mb::Ok);
        refusedShown = true;
      }
      continue;
    }
    // The main instance is the one bearing the mesh's own name. With it at (10, 0, 0) and the
    // deleted one at (25, 5, 0), the entry stores (15, 5, 0), which undo applies to a fresh copy
    // of the main instance.
    Instance* main = a->mesh != nullptr ? parts.nameIndex.Find(a->mesh->name) : nullptr;
    if (main != nullptr && main != a) {
      command->Add(main->name, a->name, a->GetPosition() - main->GetPosition(), a->GetEuler());
    } else {
      // No other instance to bring it back from (its mesh has no main
      // instance, or it is that main instance): the command keeps what the
      // undo needs of the instance itself.
      command->AddStandIn(*a);
    }
    // The entry above has to be recorded first, as this call destroys the instance it reads.
    if (DeleteInstance(parts, a)) ++deleted;
  }
  if (deleted > 0) {
    PushCommand(parts.history, std::move(command));
    // The console must not go on describing what is gone.
    parts.selection.RefreshSelectionText();
  }
  return deleted;
}

// ---------------------------------------------------------------------------
// Meshes

void CopyMeshOfSelection(const EditParts& parts) {
  Selection& selection = parts.selection;
  LevelScene& level = parts.level;
  if (selection.Count() != 1) {
    Plat().MessageBox(kSelectSingleObjectNoDotText, "QuorEd", mb::Ok);
    return;
  }
  SetEditMode(parts, EditMode::Idle, true);
  Instance* primary = selection.primary != nullptr ? selection.primary : selection.First();
  if (primary == nullptr || primary->mesh == nullptr) {
    LogMessage("\nCopy mesh: the selected instance has no mesh");
    return;
  }
  std::string name = primary->mesh->name;
  // Repeats until the name is free or the dialog is cancelled; an empty askName seam counts as
  // Cancel. After a refusal the dialog is offered the text last typed, and an empty name is asked
  // for again without a message.
  for (;;) {
    if (!parts.createSeams.askName || !parts.createSeams.askName(name)) return;
    if (name.size() > 255) name.resize(255);
    if (name.empty()) continue;
    // CopyModel gets a single name for the new model, so it is checked against both instance names
    // and mesh names.
    if (parts.nameIndex.Find(name) != nullptr) {
      Plat().MessageBox(kInstanceNameExistsText, "QuorEd", mb::Ok);
      continue;
    }
    if (MeshNameInUse(level.instances, name)) {
      Plat().MessageBox(kMeshNameExistsText, "QuorEd", mb::Ok);
      continue;
    }
    break;
  }
  Instance* copy = CopyModel(level.meshes, level.instances, *primary, name);
  if (copy == nullptr) {
    LogMessage("\nCopy mesh: \"%s\" could not be copied as \"%s\"", primary->name.c_str(),
               name.c_str());
    return;
  }
  // This copy does not come through CopyWithName, so its index entry, links and modified flag are
  // seen to here.
  parts.nameIndex.Add(copy);
  parts.subobjects.AfterValuesChanged(*copy);
  level.observers.Notify(&LevelObserver::valuesChanged, *copy);
  SetLevelModified(parts.history, true);
  selection.SelectOnly(copy);
  copy->TranslateBy(CloneOffset(parts.createSeams, *copy));
}

// Instances are deleted without the last-copy rule of DeleteSelection, so those ending in -00 go
// too. They go before the mesh, so that no listed instance is left pointing at it.
void DeleteMesh(const EditParts& parts, Mesh* mesh) {
  if (mesh == nullptr) return;
  LevelScene& level = parts.level;
  InstanceList& list = level.instances;
  ValueNode* table = nullptr;
  size_t i = 0;
  while (i < list.Size()) {
    Instance* instance = list.At(i);
    if (instance == nullptr || instance->mesh != mesh) {
      ++i;
      continue;
    }
    // Noted before the instance is destroyed, because the table is dealt with only after the loop.
    if (instance->values != nullptr) table = instance->values;
    // The slot now holds another instance; look at it again.
    if (!DeleteInstance(parts, instance)) ++i;
  }
  // A value table can be shared with instances of other meshes. If a remaining instance still uses
  // it, it is not handed over for deletion.
  if (table != nullptr) {
    for (const auto& item : list.Items()) {
      if (item && item->values == table) {
        table = nullptr;
        break;
      }
    }
  }
  DeleteModelBlocks(level.meshes, mesh, &level.values, table);
  SetLevelModified(parts.history, true);
}

void DeleteMeshesOfSelection(const EditParts& parts) {
  Selection& selection = parts.selection;
  if (selection.Empty()) return;
  if (Plat().MessageBox(kDeleteMeshesQuestion, kDeleteMeshesCaption,
                        mb::YesNo | mb::IconExclamation) != IdYes) {
    return;
  }
  SetEditMode(parts, EditMode::Idle, true);
  // One DeleteMesh can take several selected instances with it, and DeleteInstance drops each from
  // the selection, so the first member is read afresh every time.
  while (!selection.Empty()) {
    Instance* first = selection.First();
    // Without a mesh there is nothing to delete, and leaving the instance selected would make the
    // loop run forever.
    if (first->mesh == nullptr) {
      selection.Erase(first);
      continue;
    }
    DeleteMesh(parts, first->mesh);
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
  // An address alone does not identify a mesh, since a later one may be allocated in the same
  // place; handle and name are compared as well.
  uint32_t modelHandle = 0;
  std::string modelName;
};

CopyDeleteCommand::CopyDeleteCommand(const EditParts& parts, bool isDelete)
    : isDelete(isDelete), parts_(parts) {}

// Defined here, where StandIn is complete, because destroying the unique_ptr members needs the
// full type.
CopyDeleteCommand::~CopyDeleteCommand() = default;

void CopyDeleteCommand::Add(const std::string& source, const std::string& created,
                            const Vector3& offset, const Vector3& rotation) {
  sourceNames.push_back(source);
  createdNames.push_back(created);
  offsets.push_back(offset);
  rotations.push_back(rotation);
  // The empty slot keeps all five vectors the same length, and its null tells Recreate to find the
  // source by name.
  standIns.emplace_back();
}

// Mesh and values are kept as plain pointers to the level's own data, which may be gone by the
// time of an undo; LiveStandIn checks both before use.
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

// The order of the tests matters: the mesh pointer may dangle, so Contains has to confirm it
// before the handle and name are read through it.
const Instance* CopyDeleteCommand::LiveStandIn(size_t i,
                                               const std::set<const ValueNode*>& liveTables) {
  StandIn* standIn = standIns[i].get();
  if (standIn == nullptr) return nullptr;
  Instance& copy = standIn->instance;
  // Delete meshes may have destroyed the model since; its values went
  // with it then.
  if (copy.mesh == nullptr || !parts_.level.meshes.Contains(copy.mesh) ||
      copy.mesh->modelHandle != standIn->modelHandle || copy.mesh->name != standIn->modelName) {
    LogMessage("\nUndo delete: \"%s\" not restored, its model is gone", createdNames[i].c_str());
    return nullptr;
  }
  // The old table pointer is only compared, not followed. Losing the table costs the instance its
  // values but does not stop it from being restored.
  if (copy.values != nullptr && liveTables.count(copy.values) == 0) copy.values = nullptr;
  return &copy;
}

std::string CopyDeleteCommand::commandName() const {
  return isDelete ? "Delete of " + NameList(createdNames) : "Copy of " + NameList(sourceNames);
}

// In a delete command createdNames holds the deleted instances, so redoing a delete and undoing a
// copy are the same removal, and the opposite directions share Recreate.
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
  Selection& selection = parts_.selection;
  selection.SelectOnly(nullptr);
  // The level's tables, gathered once for all stand-ins.
  std::set<const ValueNode*> liveTables;
  if (std::any_of(standIns.begin(), standIns.end(), [](const auto& s) { return s != nullptr; })) {
    for (const auto& root : parts_.level.values.roots) liveTables.insert(root.get());
  }
  for (size_t i = 0; i < createdNames.size(); ++i) {
    // Sources are looked up by name at this moment, since earlier undo steps may have re-made them
    // at other addresses. An entry whose source is gone is skipped and the others continue.
    const Instance* source = standIns[i] ? LiveStandIn(i, liveTables)
                                         : FindEditInstance(parts_.nameIndex, sourceNames[i]);
    if (source == nullptr) continue;
    Instance* copy = CopyWithName(parts_, *source, createdNames[i]);
    if (copy == nullptr) continue;
    copy->TranslateBy(offsets[i]);
    copy->SetRotationFromEuler(rotations[i]);
    selection.Insert(copy);
    selection.primary = copy;
  }
  selection.RefreshSelectionText();
}

// Names that no longer lead to an instance are passed over. Undoing a copy then selects the
// surviving originals, the last one becoming primary; redoing a delete leaves nothing selected.
void CopyDeleteCommand::Remove() {
  Selection& selection = parts_.selection;
  selection.SelectOnly(nullptr);
  for (const std::string& name : createdNames) {
    Instance* instance = FindEditInstance(parts_.nameIndex, name);
    if (instance != nullptr) DeleteInstance(parts_, instance);
  }
  if (!isDelete) {
    for (const std::string& name : sourceNames) {
      Instance* source = FindEditInstance(parts_.nameIndex, name);
      if (source == nullptr) continue;
      selection.Insert(source);
      selection.primary = source;
    }
    selection.RefreshSelectionText();
  }
}

}  // namespace qe
