#include "edit/undo.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/log.h"
#include "edit/name_index.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

namespace {

// The commit of step 3 of SetEditMode: the pending transform of `mode` as
// an operation, or null when the mode has nothing worth recording.
std::unique_ptr<TransformOp> PendingOp(const EditState& s) {
  switch (s.mode) {
    case EditMode::WarpMove:
    case EditMode::DragMove:
      if (s.pendingOffset == Vector3(0.0f, 0.0f, 0.0f)) return nullptr;
      return std::make_unique<MoveOp>(s.pendingOffset);
    case EditMode::KeyScale:
      if (s.pendingScale == 1.0f) return nullptr;
      return std::make_unique<ScaleOp>(s.pendingScale, s.pendingCentre);
    case EditMode::DragRotate:
      // Recorded even when it turned nothing: the drag happened.
      return std::make_unique<RotateOp>(Normalised(s.pendingRotation), s.pendingCentre);
    case EditMode::Idle:
    case EditMode::Select:
      break;
  }
  return nullptr;
}

// Looks names up for one operation over many instances. Without a name
// index every lookup would walk the whole instance list; a map of the list
// (first instance of each name, as the walk finds it) is built on the first
// lookup instead. Valid while the operation creates and destroys nothing.
class NameResolver {
 public:
  explicit NameResolver(const InstanceNameIndex& names) : names_(names) {}

  Instance* Find(const std::string& name) {
    if (names_.Built()) return names_.Find(name);
    if (!built_) {
      for (const auto& item : names_.Instances().Items()) byName_.emplace(item->name, item.get());
      built_ = true;
    }
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }

 private:
  const InstanceNameIndex& names_;
  bool built_ = false;
  std::unordered_map<std::string, Instance*> byName_;
};

bool IsTransformMode(EditMode mode) {
  return mode == EditMode::WarpMove || mode == EditMode::DragMove || mode == EditMode::KeyScale ||
         mode == EditMode::DragRotate;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transform operations

void MoveOp::apply(Instance& instance) const {
  instance.TranslateBy(offset_);
}

void MoveOp::revert(Instance& instance) const {
  instance.TranslateBy(-offset_);
}

void ScaleOp::apply(Instance& instance) const {
  instance.ScaleBy(factor_, centre_);
}

void ScaleOp::revert(Instance& instance) const {
  const float inverse = 1.0f / factor_;
  if (factor_ == 0.0f || !std::isfinite(inverse) || std::isnan(factor_)) {
    // Scaling by the inverse would turn every position into infinities or
    // NaNs; leave the instance to the recorded placements.
    TraceMessage("Undo: scale by %g cannot be reverted relatively\n", factor_);
    return;
  }
  instance.ScaleBy(inverse, centre_);
}

void RotateOp::apply(Instance& instance) const {
  instance.RotateBy(rotation_, centre_);
}

void RotateOp::revert(Instance& instance) const {
  instance.RotateBy(Inverse(rotation_), centre_);
}

void PropertiesOp::apply(Instance& instance) const {
  move_.apply(instance);
  rotate_.apply(instance);
  scale_.apply(instance);
}

void PropertiesOp::revert(Instance& instance) const {
  scale_.revert(instance);
  rotate_.revert(instance);
  move_.revert(instance);
}

// ---------------------------------------------------------------------------
// Placements

bool operator==(const Placement& a, const Placement& b) {
  return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

Placement PlacementOf(const Instance& instance) {
  Placement p;
  p.position = instance.position;
  p.rotation = instance.rotation;
  p.scale = instance.scale;
  return p;
}

void RestorePlacement(Instance& instance, const Placement& placement) {
  // Shadows are invalidated around the change, as every placement edit does.
  InvalidateInstanceShadow(instance);
  instance.MarkPlacementEdited();
  instance.position = placement.position;
  instance.rotation = placement.rotation;
  instance.scale = placement.scale;
  instance.UpdateBounds();
  InvalidateInstanceShadow(instance);
}

std::vector<PlacementRecord> CapturePlacements(const InstanceNameIndex& nameIndex,
                                               const std::vector<Instance*>& instances) {
  // The same walk as the instance edits: main instances carry their mesh's
  // sub-instances, recursively; each instance is recorded once.
  NameResolver names(nameIndex);
  std::unordered_set<const Instance*> visited;
  std::vector<Instance*> work(instances.rbegin(), instances.rend());
  std::vector<PlacementRecord> records;
  while (!work.empty()) {
    Instance* inst = work.back();
    work.pop_back();
    if (!inst || !visited.insert(inst).second) continue;
    // Only an instance its name finds again can be restored by name; one
    // that shares its name with an earlier instance is left to the relative
    // operation.
    if (names.Find(inst->name) == inst) {
      PlacementRecord r;
      r.name = inst->name;
      r.before = r.after = PlacementOf(*inst);
      records.push_back(std::move(r));
    }
    if (inst->IsMainInstance()) {
      const std::vector<Instance*>& subs = inst->mesh->subInstances;
      for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (*it && *it != inst) work.push_back(*it);
      }
    }
  }
  return records;
}

void CaptureAfter(const InstanceNameIndex& nameIndex, std::vector<PlacementRecord>& records) {
  // A record whose instance has gone cannot be restored; dropping it leaves
  // the relative operation to do the work.
  NameResolver names(nameIndex);
  std::vector<PlacementRecord> kept;
  kept.reserve(records.size());
  for (PlacementRecord& r : records) {
    Instance* inst = names.Find(r.name);
    if (!inst) continue;
    r.after = PlacementOf(*inst);
    kept.push_back(std::move(r));
  }
  records.swap(kept);
}

// ---------------------------------------------------------------------------
// TransformCommand

std::string NameList(const std::vector<std::string>& names) {
  constexpr size_t kListed = 4;
  std::string text;
  const size_t listed = std::min(names.size(), kListed);
  for (size_t i = 0; i < listed; ++i) {
    if (i) text += ", ";
    text += "'";
    text += names[i];
    text += "'";
  }
  if (names.size() > kListed) {
    text += ", ... (+";
    text += std::to_string(names.size() - kListed);
    text += " others)";
  }
  return text;
}

TransformCommand::TransformCommand(Selection& selection, const InstanceNameIndex& nameIndex,
                                   std::unique_ptr<TransformOp> op, std::vector<std::string> names,
                                   std::string primaryName)
    : selection_(selection),
      nameIndex_(nameIndex),
      op_(std::move(op)),
      names_(std::move(names)),
      primaryName_(std::move(primaryName)) {}

std::unique_ptr<TransformCommand> TransformCommand::FromSelection(
    std::unique_ptr<TransformOp> op, Selection& selection, const InstanceNameIndex& nameIndex,
    bool applyNow) {
  if (!op) return nullptr;
  const std::vector<Instance*> members = selection.List();
  std::vector<PlacementRecord> records;
  if (applyNow) records = CapturePlacements(nameIndex, members);
  std::vector<std::string> names;
  names.reserve(members.size());
  for (Instance* inst : members) names.push_back(inst->name);
  // A member that another member carries changes with it, not again.
  if (applyNow)
    for (Instance* inst : CarryRoots(members)) op->apply(*inst);
  std::string primaryName = selection.primary ? selection.primary->name.str() : std::string();
  auto command = std::make_unique<TransformCommand>(selection, nameIndex, std::move(op),
                                                    std::move(names), std::move(primaryName));
  if (applyNow) {
    CaptureAfter(nameIndex, records);
    command->SetPlacements(std::move(records));
  }
  return command;
}

std::string TransformCommand::commandName() const {
  return op_->commandName() + " of " + NameList(names_);
}

void TransformCommand::apply() {
  Run(true);
}

void TransformCommand::revert() {
  Run(false);
}

void TransformCommand::Run(bool forward) {
  // Which instances are still exactly where this command's other side left
  // them: those get their recorded placement once the relative operation
  // has run, so an undo followed by a redo (or the reverse) is exact.
  struct Exact {
    Instance* instance;
    const Placement* target;
  };
  NameResolver lookup(nameIndex_);
  std::vector<Exact> exact;
  for (const PlacementRecord& r : placements_) {
    Instance* inst = lookup.Find(r.name);
    if (inst && PlacementOf(*inst) == (forward ? r.before : r.after))
      exact.push_back({inst, forward ? &r.after : &r.before});
  }

  Selection& sel = selection_;
  sel.Clear();
  std::vector<Instance*> found;
  for (const std::string& name : names_) {
    Instance* inst = lookup.Find(name);
    if (!inst) continue;  // deleted since: skipped
    found.push_back(inst);
    sel.Insert(inst);
    sel.primary = inst;
  }
  // A member that another member carries changes with it, not again.
  for (Instance* inst : CarryRoots(found)) {
    if (forward) {
      op_->apply(*inst);
    } else {
      op_->revert(*inst);
    }
  }
  if (!primaryName_.empty()) {
    if (Instance* p = lookup.Find(primaryName_)) sel.primary = p;
  }

  for (const Exact& e : exact) {
    if (PlacementOf(*e.instance) != *e.target) RestorePlacement(*e.instance, *e.target);
  }
  sel.RefreshSelectionText();
}

// ---------------------------------------------------------------------------
// UndoStack

void UndoStack::Push(std::unique_ptr<EditCommand> command) {
  if (!command) return;
  while (commands_.size() > position_) commands_.pop_back();
  commands_.push_back(std::move(command));
  position_ = commands_.size();
}

void UndoStack::Clear() {
  while (!commands_.empty()) commands_.pop_back();
  position_ = 0;
}

EditCommand* UndoStack::UndoCommand() const {
  return position_ > 0 ? commands_[position_ - 1].get() : nullptr;
}

EditCommand* UndoStack::RedoCommand() const {
  return position_ < commands_.size() ? commands_[position_].get() : nullptr;
}

bool UndoStack::StepBack() {
  if (position_ == 0) return false;
  --position_;
  commands_[position_]->revert();
  return true;
}

bool UndoStack::StepForward() {
  if (position_ >= commands_.size()) return false;
  // The position moves after the command has run, as a redo is done only
  // once it has been applied.
  commands_[position_]->apply();
  ++position_;
  return true;
}

// ---------------------------------------------------------------------------
// The history and edit mode

void BindLevelModifiedFlag(UndoHistory& history, bool* flag) {
  history.modifiedFlag = flag ? flag : &history.ownModifiedFlag;
}
bool LevelModified(const UndoHistory& history) {
  return *history.modifiedFlag;
}
void SetLevelModified(UndoHistory& history, bool modified) {
  *history.modifiedFlag = modified;
}

void SetEditMode(const EditParts& parts, EditMode newMode, bool skipIfSame) {
  UndoHistory& history = parts.history;
  EditState& s = history.editState;
  if (skipIfSame && newMode == s.mode) return;
  SetLevelModified(history, true);

  if (std::unique_ptr<TransformOp> op = PendingOp(s)) {
    std::unique_ptr<TransformCommand> command =
        TransformCommand::FromSelection(std::move(op), parts.selection, parts.nameIndex, false);
    if (command) {
      std::vector<PlacementRecord> records = std::move(s.startPlacements);
      CaptureAfter(parts.nameIndex, records);
      command->SetPlacements(std::move(records));
      history.undoStack.Push(std::move(command));
    }
  }
  s.startPlacements.clear();

  s.mode = newMode;
  switch (newMode) {
    case EditMode::WarpMove:
    case EditMode::DragMove:
      s.pendingOffset = Vector3(0.0f, 0.0f, 0.0f);
      break;
    case EditMode::KeyScale:
      s.pendingScale = 1.0f;
      s.pendingCentre = Vector3(0.0f, 0.0f, 0.0f);
      break;
    case EditMode::DragRotate:
      s.pendingCentre = Vector3(0.0f, 0.0f, 0.0f);
      s.pendingRotation = Quaternion::Identity();
      break;
    case EditMode::Idle:
    case EditMode::Select:
      break;
  }
  // The transform steps change the selection right after this call; what
  // it looks like now is the "before" of the command the mode will become.
  if (IsTransformMode(newMode))
    s.startPlacements = CapturePlacements(parts.nameIndex, parts.selection.List());
}

void AddPendingOffset(UndoHistory& history, const Vector3& offset) {
  history.editState.pendingOffset += offset;
}

void MultiplyPendingScale(UndoHistory& history, double factor, const Vector3& centre) {
  EditState& s = history.editState;
  s.pendingScale = static_cast<float>(static_cast<double>(s.pendingScale) * factor);
  s.pendingCentre = centre;
}

void ComposePendingRotation(UndoHistory& history, const Quaternion& rotation,
                            const Vector3& centre) {
  EditState& s = history.editState;
  s.pendingRotation = rotation * s.pendingRotation;
  s.pendingCentre = centre;
}

void PushCommand(UndoHistory& history, std::unique_ptr<EditCommand> command) {
  history.undoStack.Push(std::move(command));
}

bool CanUndo(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  return parts.history.undoStack.CanStepBack();
}

bool CanRedo(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  return parts.history.undoStack.CanStepForward();
}

std::string UndoLabel(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  const EditCommand* c = parts.history.undoStack.UndoCommand();
  return c ? "Undo " + c->commandName() : std::string();
}

std::string RedoLabel(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  const EditCommand* c = parts.history.undoStack.RedoCommand();
  return c ? "Redo " + c->commandName() : std::string();
}

void Undo(const EditParts& parts) {
  if (!CanUndo(parts)) {
    ShowStatus(kNothingToUndoText);
    return;
  }
  ShowStatus(UndoLabel(parts).c_str());
  {
    InstancesChangeScope change(parts.level);
    parts.history.undoStack.StepBack();
  }
  parts.selection.RefreshSelectionText();
}

void Redo(const EditParts& parts) {
  if (!CanRedo(parts)) {
    ShowStatus(kNothingToRedoText);
    return;
  }
  ShowStatus(RedoLabel(parts).c_str());
  {
    InstancesChangeScope change(parts.level);
    parts.history.undoStack.StepForward();
  }
  parts.selection.RefreshSelectionText();
}

void ClearHistory(const EditParts& parts) {
  SetEditMode(parts, EditMode::Idle, true);
  parts.history.undoStack.Clear();
}

Instance* FindEditInstance(const InstanceNameIndex& names, const std::string& name) {
  if (names.Built()) return names.Find(name);
  for (const auto& item : names.Instances().Items()) {
    if (item->name == name) return item.get();
  }
  return nullptr;
}

void ResetEditState(UndoHistory& history) {
  history.undoStack.Clear();
  history.editState = EditState();
  SetLevelModified(history, false);
}

}  // namespace qe
