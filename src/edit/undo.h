#pragma once
// Undo and redo of every change the user makes to the level's instances.
//
// Each change is an EditCommand on the document's UndoStack; the history
// has no length limit. Interactive transforms (drags, keypad scaling, warp)
// are not recorded step by step: they accumulate in the pending state of
// the EditMode and become one TransformCommand when the mode changes
// (SetEditMode). Opening a menu, an undo, a click in empty space or any
// other command ends the pending transform that way.
//
// Commands name instances, never point at them: deletion and its undo
// destroy and re-create the instance objects. A name that no longer
// resolves is skipped. The parts of the document a command works on when
// it is undone or redone (selection, name index, level) it keeps by
// reference from its construction: the history that owns the command
// belongs to the same document.
//
// Transform commands also record the placement (position, rotation, scale)
// of every instance they change, sub-instances carried along included, on
// both sides of the change. Undoing or redoing puts an instance that is still
// exactly where the command left it back at its recorded placement, so an
// undone move, turn or scale leaves no rounding trace; an instance changed by
// something unrecorded since then gets the relative operation alone.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_parts.h"
#include "math/quaternion.h"
#include "math/vector3.h"

namespace qe {

struct Instance;
class InstanceNameIndex;
class Selection;

// ---------------------------------------------------------------------------
// Commands

// One undoable change. Owned by the UndoStack.
class EditCommand {
 public:
  virtual ~EditCommand() = default;
  // What follows "Undo " or "Redo " in the menu help and the status bar.
  virtual std::string commandName() const = 0;
  // Redo: does the change (again).
  virtual void apply() = 0;
  // Undo: takes the change back.
  virtual void revert() = 0;
};

// What a transform command does to each instance. Each instance operation
// carries a main instance's sub-instances along.
class TransformOp {
 public:
  virtual ~TransformOp() = default;
  virtual std::string commandName() const = 0;
  virtual void apply(Instance& instance) const = 0;
  virtual void revert(Instance& instance) const = 0;
};

// TranslateBy(offset); reverted by the negated offset.
class MoveOp final : public TransformOp {
 public:
  explicit MoveOp(const Vector3& offset) : offset_(offset) {}
  std::string commandName() const override { return "Move"; }
  void apply(Instance& instance) const override;
  void revert(Instance& instance) const override;
  const Vector3& offset() const { return offset_; }

 private:
  Vector3 offset_;
};

// ScaleBy(factor, centre); reverted by 1/factor. A factor without an inverse
// (0, infinite, NaN) is not reverted relatively: the recorded placements of
// the command are all that can put such a change back.
class ScaleOp final : public TransformOp {
 public:
  ScaleOp(float factor, const Vector3& centre) : factor_(factor), centre_(centre) {}
  std::string commandName() const override { return "Scale"; }
  void apply(Instance& instance) const override;
  void revert(Instance& instance) const override;
  float factor() const { return factor_; }
  const Vector3& centre() const { return centre_; }

 private:
  float factor_;
  Vector3 centre_;
};

// RotateBy(rotation, centre); reverted by the same quaternion with w negated.
class RotateOp final : public TransformOp {
 public:
  RotateOp(const Quaternion& rotation, const Vector3& centre)
      : rotation_(rotation), centre_(centre) {}
  std::string commandName() const override { return "Rotate"; }
  void apply(Instance& instance) const override;
  void revert(Instance& instance) const override;
  const Quaternion& rotation() const { return rotation_; }
  const Vector3& centre() const { return centre_; }

 private:
  Quaternion rotation_;
  Vector3 centre_;
};

// The Instance Properties dialog's change: move, then rotate, then scale;
// reverted scale, rotation, move. The rotation and the scale pivot on
// `centre`, the primary's position after the move.
class PropertiesOp final : public TransformOp {
 public:
  PropertiesOp(const Vector3& offset, const Quaternion& rotation, float factor,
               const Vector3& centre)
      : move_(offset), rotate_(rotation, centre), scale_(factor, centre) {}
  std::string commandName() const override { return "Edit Instance Properties"; }
  void apply(Instance& instance) const override;
  void revert(Instance& instance) const override;
  const MoveOp& move() const { return move_; }
  const RotateOp& rotate() const { return rotate_; }
  const ScaleOp& scale() const { return scale_; }

 private:
  MoveOp move_;
  RotateOp rotate_;
  ScaleOp scale_;
};

// Position, rotation and scale of one instance.
struct Placement {
  Vector3 position;
  Quaternion rotation;
  float scale = 1.0f;
};
bool operator==(const Placement& a, const Placement& b);
inline bool operator!=(const Placement& a, const Placement& b) {
  return !(a == b);
}
Placement PlacementOf(const Instance& instance);
// Puts exactly this placement on the instance alone (no sub-instances) and
// updates its bounds.
void RestorePlacement(Instance& instance, const Placement& placement);

// One instance a transform changed, with its placement before and after.
struct PlacementRecord {
  std::string name;
  Placement before;
  Placement after;
};

// The placements of the given instances and of everything they carry along
// (main instances' sub-instances, recursively), each instance once, in the
// order met. Names are looked up through `names`.
std::vector<PlacementRecord> CapturePlacements(const InstanceNameIndex& names,
                                               const std::vector<Instance*>& instances);
// Sets `after` of every record from the instance of that name now.
void CaptureAfter(const InstanceNameIndex& names, std::vector<PlacementRecord>& records);

// A transform of the instances that were selected when it was made. It
// selects in `selection` and finds its instances through `nameIndex`.
class TransformCommand final : public EditCommand {
 public:
  TransformCommand(Selection& selection, const InstanceNameIndex& nameIndex,
                   std::unique_ptr<TransformOp> op, std::vector<std::string> names,
                   std::string primaryName);

  // Made from the selection: names of the members in order and the
  // primary's name (empty when none). With applyNow, op.apply runs on each
  // member (the Instance Properties dialog); commits of the pending state
  // do not apply, their effect is already done. Never null for a valid op.
  static std::unique_ptr<TransformCommand> FromSelection(std::unique_ptr<TransformOp> op,
                                                         Selection& selection,
                                                         const InstanceNameIndex& nameIndex,
                                                         bool applyNow);

  // "<op name> of <NameList of names>".
  std::string commandName() const override;
  // Selects exactly the named instances that still resolve (the last one
  // found is the primary unless primaryName resolves) after changing each.
  void apply() override;
  void revert() override;

  const TransformOp& op() const { return *op_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::string& primaryName() const { return primaryName_; }
  // The exact placements on both sides of the change (may be empty: the
  // relative operation alone is used then).
  void SetPlacements(std::vector<PlacementRecord> records) { placements_ = std::move(records); }
  const std::vector<PlacementRecord>& placements() const { return placements_; }

 private:
  void Run(bool forward);

  Selection& selection_;
  const InstanceNameIndex& nameIndex_;
  std::unique_ptr<TransformOp> op_;
  std::vector<std::string> names_;
  std::string primaryName_;
  std::vector<PlacementRecord> placements_;
};

// "" for no names; else up to four names in single quotes joined by ", ",
// then ", ... (+N others)" when there are more.
std::string NameList(const std::vector<std::string>& names);

// ---------------------------------------------------------------------------
// The history

class UndoStack {
 public:
  UndoStack() = default;
  UndoStack(const UndoStack&) = delete;
  UndoStack& operator=(const UndoStack&) = delete;
  ~UndoStack() { Clear(); }

  // Destroys every command at or above the position (newest first),
  // appends the command and moves the position past it. Null is ignored.
  void Push(std::unique_ptr<EditCommand> command);
  // Destroys every command, newest first; position 0.
  void Clear();

  size_t Size() const { return commands_.size(); }
  // Number of commands in effect: 0 .. Size().
  size_t Position() const { return position_; }
  bool CanStepBack() const { return position_ > 0; }
  bool CanStepForward() const { return position_ < commands_.size(); }
  // The command an undo would revert / a redo would apply, or null.
  EditCommand* UndoCommand() const;
  EditCommand* RedoCommand() const;
  EditCommand* At(size_t i) const { return i < commands_.size() ? commands_[i].get() : nullptr; }
  // position -= 1 and revert that command; false when there is none.
  bool StepBack();
  // apply the command at position and position += 1; false when none.
  bool StepForward();

 private:
  std::vector<std::unique_ptr<EditCommand>> commands_;
  size_t position_ = 0;
};

// ---------------------------------------------------------------------------
// Edit mode and pending state

enum class EditMode { Idle, WarpMove, DragMove, Select, KeyScale, DragRotate };

struct EditState {
  EditMode mode = EditMode::Idle;
  // Sum of the offsets of the current WarpMove or DragMove mode.
  Vector3 pendingOffset;
  // Product of the factors of the current KeyScale mode.
  float pendingScale = 1.0f;
  // Product of the rotations of the current DragRotate mode (later ones on
  // the left).
  Quaternion pendingRotation;
  // Centre of the pending scale or rotation: the primary's position at the
  // last step.
  Vector3 pendingCentre;
  // Placements of the selection when the current transform mode began.
  std::vector<PlacementRecord> startPlacements;
};

// One level's undo history, edit mode and modified flag (owned by the
// editor document). The flag is the record's own unless bound elsewhere.
struct UndoHistory {
  UndoHistory() = default;
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  UndoStack undoStack;
  EditState editState;
  bool ownModifiedFlag = false;
  bool* modifiedFlag = &ownModifiedFlag;
};

// The level's modified flag. Edits set it through the bound flag (the
// shell binds its own); until one is bound (or with null) the history's
// own flag is used.
void BindLevelModifiedFlag(UndoHistory& history, bool* flag);
bool LevelModified(const UndoHistory& history);
void SetLevelModified(UndoHistory& history, bool modified);

// Switches the edit mode of the parts' history. Unless skipIfSame and the
// mode is already newMode: marks the level modified, commits the pending
// transform of the old mode as one TransformCommand of the parts'
// selection, then enters newMode with a fresh pending state.
void SetEditMode(const EditParts& parts, EditMode newMode, bool skipIfSame);

// Steps of the interactive transforms add themselves to the pending state.
// pendingOffset += offset.
void AddPendingOffset(UndoHistory& history, const Vector3& offset);
// pendingScale := pendingScale x factor, multiplied in double precision and
// stored back as single; pendingCentre := centre.
void MultiplyPendingScale(UndoHistory& history, double factor, const Vector3& centre);
// pendingRotation := rotation x pendingRotation; pendingCentre := centre.
void ComposePendingRotation(UndoHistory& history, const Quaternion& rotation,
                            const Vector3& centre);

// Appends a command to the history (redo steps are dropped).
void PushCommand(UndoHistory& history, std::unique_ptr<EditCommand> command);

// Availability and labels; each first commits a pending transform
// (SetEditMode(Idle, true)), so opening the menu ends a drag.
bool CanUndo(const EditParts& parts);
bool CanRedo(const EditParts& parts);
// "Undo <name>" / "Redo <name>"; empty when there is no such step.
std::string UndoLabel(const EditParts& parts);
std::string RedoLabel(const EditParts& parts);

constexpr const char* kNothingToUndoText = "Nothing (more) to undo";
constexpr const char* kNothingToRedoText = "Nothing (more) to redo";

// Ctrl+Z and menu Undo: status hint with the label, revert, refresh the
// selection text; or the "Nothing (more) to undo" hint.
void Undo(const EditParts& parts);
// Ctrl+Y, Ctrl+Shift+Z and menu Redo.
void Redo(const EditParts& parts);
// Commits a pending transform, then forgets the whole history.
void ClearHistory(const EditParts& parts);

// Instance by name for the commands: the name index once built, else the
// index's instance list in order. Null when the name does not resolve.
Instance* FindEditInstance(const InstanceNameIndex& names, const std::string& name);

// Back to the start: empty history, Idle mode, fresh pending state, level
// not modified (tests).
void ResetEditState(UndoHistory& history);

}  // namespace qe
