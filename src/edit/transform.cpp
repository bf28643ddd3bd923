#include "edit/transform.h"

#include <cmath>
#include <memory>
#include <vector>

#include "base/log.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/undo.h"
#include "math/euler.h"
#include "math/matrix3.h"
#include "platform/platform.h"
#include "scene/instance.h"

namespace qe {

namespace {

constexpr float kTerrainFlatZ = 1e-8f;
constexpr float kAxisFacingViewer = 1e-6f;
// tan(60 degrees / 2): the vertical half field of view.
constexpr float kTanHalfFieldOfView = 0.57735026919f;
constexpr float kDragDistanceFactor = 1.2f;
constexpr float kWarpRadii = 3.0f;
constexpr float kSmallestScale = 1e-8f;

const Vector3 kAxisX(1.0f, 0.0f, 0.0f);
const Vector3 kAxisY(0.0f, 1.0f, 0.0f);
const Vector3 kAxisZ(0.0f, 0.0f, 1.0f);

Matrix3 RotationMatrixOf(const Quaternion& q) {
  return ToMatrix(q);
}

// A finite, nonzero scale factor that can be undone by its reciprocal.
bool UsableFactor(float f) {
  return std::isfinite(f) && f != 0.0f && std::isfinite(1.0f / f);
}

bool Finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The primary, repaired as the selection's refresh would: a selection that
// is not empty always has a member as its primary.
Instance* RepairedPrimary(Selection& selection) {
  if (!selection.Empty() && !selection.Contains(selection.primary))
    selection.primary = selection.First();
  return selection.primary;
}

}  // namespace

bool DragRotates(const DragKeys& keys) {
  return keys.shift || keys.digit[4] || keys.digit[5] || keys.digit[6];
}

Quaternion DragRotation(const Quaternion& primaryRotation, int dx, int dy, const DragKeys& keys,
                        bool rotateAroundLocal) {
  const Matrix3 m = RotationMatrixOf(primaryRotation);
  const float angleX = static_cast<float>(dx) * kDragRadiansPerPixel;
  const float angleY = static_cast<float>(dy) * kDragRadiansPerPixel;

  const Vector3* axis = nullptr;
  if (keys.digit[1] || keys.digit[4])
    axis = &kAxisX;
  else if (keys.digit[2] || keys.digit[5])
    axis = &kAxisY;
  else if (keys.digit[3] || keys.digit[6])
    axis = &kAxisZ;

  if (axis) {
    const Vector3 a = rotateAroundLocal ? m.Apply(*axis) : *axis;
    return QuaternionFromAxisAngle(a, angleY);
  }
  // Shift alone: turn about the world's up axis with the horizontal motion,
  // and about the primary's own x (Ctrl: y) axis with the vertical motion.
  Quaternion q = QuaternionFromAxisAngle(kAxisZ, angleX);
  const Vector3 second = m.Apply(keys.ctrl ? kAxisY : kAxisX);
  return QuaternionFromAxisAngle(second, angleY) * q;
}

Vector3 DragMoveOffset(const Vector3& centre, const Quaternion& primaryRotation, int dx, int dy,
                       const DragKeys& keys, const TransformContext& context) {
  const TransformView& view = context.view;
  // A view without a width (no window yet) moves as if it were one pixel
  // wide rather than dividing by zero.
  const float width = view.viewportWidth > 0 ? static_cast<float>(view.viewportWidth) : 1.0f;
  const float k =
      2.0f * Distance(view.position, centre) / width * kTanHalfFieldOfView * kDragDistanceFactor;
  const float h = k * static_cast<float>(dx);
  const float v = -k * static_cast<float>(dy);

  if (!keys.digit[1] && !keys.digit[2] && !keys.digit[3]) {
    Vector3 d = keys.ctrl ? kAxisZ : Cross(kAxisZ, view.right);
    const float length = Length(d);
    if (length > 0.0f) d = d / length;
    return view.right * h + d * v;
  }

  const Matrix3 m = RotationMatrixOf(primaryRotation);
  const Vector3* axes[3] = {&kAxisX, &kAxisY, &kAxisZ};
  Vector3 offset;
  for (int i = 0; i < 3; ++i) {
    if (!keys.digit[i + 1]) continue;
    const Vector3 axis = context.rotateAroundLocal ? m.Apply(*axes[i]) : *axes[i];
    const float a = Dot(view.up, axis);
    const float b = Dot(view.right, axis);
    const float e = std::sqrt(a * a + b * b);
    // An axis pointing straight at the viewer has no screen direction: it
    // moves by a negligible amount instead of jumping.
    const float s = e > kAxisFacingViewer ? 1.0f / e : e;
    offset += axis * (s * (a * v + b * h));
  }
  return offset;
}

Vector3 ConstrainToTerrain(const Vector3& reference, const Vector3& offset,
                           const TransformContext& context) {
  if (!context.constrainToTerrain || !context.heightAt) return offset;
  if (!(std::fabs(offset.z) < kTerrainFlatZ)) return offset;
  const Vector3 to = reference + offset;
  Vector3 o = offset;
  o.z = context.heightAt(to.x, to.y) - context.heightAt(reference.x, reference.y);
  // A ground query that gives nothing usable leaves the height alone.
  if (!std::isfinite(o.z)) o.z = offset.z;
  return o;
}

void DragStep(const EditParts& parts, int dx, int dy, const DragKeys& keys,
              const TransformContext& context) {
  Selection& selection = parts.selection;
  if (!selection.primary) return;

  if (DragRotates(keys)) {
    SetEditMode(parts, EditMode::DragRotate, true);
    Instance* primary = selection.primary;
    if (!primary) return;
    const Quaternion q = DragRotation(primary->rotation, dx, dy, keys, context.rotateAroundLocal);
    const Vector3 pivot = primary->position;
    for (Instance* member : CarryRoots(selection.List())) member->RotateBy(q, pivot);
    ComposePendingRotation(parts.history, q, pivot);
    return;
  }

  SetEditMode(parts, EditMode::DragMove, true);
  Instance* primary = selection.primary;
  if (!primary) return;
  const std::vector<Instance*> members = selection.List();
  Vector3 centre;
  if (!members.empty()) {
    for (const Instance* member : members) centre += member->position;
    centre = centre / static_cast<float>(members.size());
  } else {
    centre = primary->position;
  }
  Vector3 offset = DragMoveOffset(centre, primary->rotation, dx, dy, keys, context);
  offset = ConstrainToTerrain(primary->position, offset, context);
  if (!Finite(offset)) {
    TraceMessage("DragStep: no usable offset (viewer or selection far out of range)\n");
    return;
  }
  for (Instance* member : CarryRoots(members)) member->TranslateBy(offset);
  AddPendingOffset(parts.history, offset);
}

void KeypadScale(const EditParts& parts, bool up) {
  Selection& selection = parts.selection;
  SetEditMode(parts, EditMode::KeyScale, true);
  Instance* primary = selection.primary;
  if (!primary) return;
  const float f = up ? 1.0f / kKeypadScaleDown : kKeypadScaleDown;
  const Vector3 centre = primary->position;
  for (Instance* member : CarryRoots(selection.List())) member->ScaleBy(f, centre);
  MultiplyPendingScale(parts.history, up ? kKeypadScaleUpExact : kKeypadScaleDownExact, centre);
}

void Warp(const EditParts& parts, const TransformContext& context) {
  Selection& selection = parts.selection;
  if (selection.Empty()) return;
  SetEditMode(parts, EditMode::WarpMove, true);
  Instance* primary = selection.primary ? selection.primary : selection.First();
  if (!primary) return;
  const Vector3 target =
      context.view.position + context.view.forward * (kWarpRadii * primary->sphereRadius);
  Vector3 offset = target - primary->position;
  offset = ConstrainToTerrain(primary->position, offset, context);
  if (!Finite(offset)) {
    TraceMessage("Warp: no usable offset\n");
    return;
  }
  for (Instance* member : CarryRoots(selection.List())) member->TranslateBy(offset);
  AddPendingOffset(parts.history, offset);
}

void MoveInstanceBy(Instance& instance, const Vector3& offset) {
  MoveOp(offset).apply(instance);
}

InstanceProperties PropertiesOf(const Instance& instance) {
  InstanceProperties p;
  p.position = instance.position;
  p.rotationDegrees = instance.GetEuler() * kRadToDeg;
  p.scale = instance.scale;
  p.name = instance.name;
  return p;
}

bool ApplyInstanceProperties(const EditParts& parts, const InstanceProperties& values) {
  Selection& selection = parts.selection;
  SetEditMode(parts, EditMode::Idle, true);
  Instance* primary = RepairedPrimary(selection);
  if (!primary) return false;
  if (!Finite(values.position) || !Finite(values.rotationDegrees) || !std::isfinite(values.scale)) {
    LogMessage("\nEdit Instance Properties: values out of range, nothing changed");
    return false;
  }

  // The dialog's rule for the scale holds for every caller: a negative scale
  // turns positive and one too small to undo becomes 1.
  InstanceProperties entered = values;
  entered.scale = std::fabs(entered.scale);
  if (entered.scale < kSmallestScale) entered.scale = 1.0f;

  const Vector3 offset = entered.position - primary->position;
  const Quaternion qNew = QuaternionFromEuler(entered.rotationDegrees * kDegToRad);
  const Quaternion qDelta = Normalised(qNew * Inverse(primary->rotation));
  float factor = entered.scale / primary->scale;
  // A primary of scale 0 (or a broken one) cannot reach the entered scale
  // by a factor the others could follow: the others keep their scale and
  // the primary takes the entered scale directly.
  const bool directScale = !UsableFactor(factor);
  if (directScale) factor = 1.0f;

  auto op = std::make_unique<PropertiesOp>(offset, qDelta, factor, entered.position);
  std::unique_ptr<TransformCommand> command;
  if (!directScale) {
    command = TransformCommand::FromSelection(std::move(op), selection, parts.nameIndex, true);
  } else {
    const std::vector<Instance*> members = selection.List();
    std::vector<PlacementRecord> records = CapturePlacements(parts.nameIndex, members);
    std::vector<std::string> names;
    for (Instance* member : members) names.push_back(member->name);
    for (Instance* member : CarryRoots(members)) op->apply(*member);
    primary->SetUniformScale(entered.scale);
    command = std::make_unique<TransformCommand>(selection, parts.nameIndex, std::move(op),
                                                 std::move(names), primary->name);
    CaptureAfter(parts.nameIndex, records);
    command->SetPlacements(std::move(records));
  }
  // The relative steps land within rounding of the entered values; the
  // primary takes them exactly, and the command remembers that.
  Placement exact;
  exact.position = entered.position;
  exact.rotation = qNew;
  exact.scale = entered.scale;
  if (PlacementOf(*primary) != exact) {
    RestorePlacement(*primary, exact);
    std::vector<PlacementRecord> records = command->placements();
    for (PlacementRecord& r : records) {
      if (r.name == primary->name) r.after = exact;
    }
    command->SetPlacements(std::move(records));
  }
  PushCommand(parts.history, std::move(command));
  selection.RefreshSelectionText();
  return true;
}

void EditInstance(const EditParts& parts, const PropertiesDialog& dialog) {
  Selection& selection = parts.selection;
  if (selection.Empty()) {
    Plat().MessageBox(kNoObjectsSelectedText, "QuorEd", mb::Ok, true);
    return;
  }
  Instance* primary = RepairedPrimary(selection);
  if (!primary || !dialog) return;
  InstanceProperties values = PropertiesOf(*primary);
  if (!dialog(values)) return;
  ApplyInstanceProperties(parts, values);
}

}  // namespace qe
