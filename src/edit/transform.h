#pragma once
// The interactive transforms of the selection: the right-button drag (move
// freely or along axes, or rotate), keypad scaling, the warp in front of the
// viewer and the Instance Properties edit. Every transform acts on all
// members of the document's selection and pivots on its primary.
//
// The drag, the keypad and the warp change the instances at once and add
// their effect to the pending state of the edit mode (edit/undo.h), which
// becomes one undoable command when the mode changes. The properties edit
// pushes its own command.
//
// The viewer, the options and the ground height are handed in by the caller
// (the shell's wiring), so all of this runs in tests without a window.

#include <functional>
#include <string>

#include "edit/edit_parts.h"
#include "math/quaternion.h"
#include "math/vector3.h"

namespace qe {

struct Instance;
class Selection;

// What the transforms read of the viewer: its eye point, its world forward,
// up and right directions and the width of the view in pixels.
struct TransformView {
  Vector3 position;
  Vector3 forward{0.0f, 1.0f, 0.0f};
  Vector3 up{0.0f, 0.0f, 1.0f};
  Vector3 right{1.0f, 0.0f, 0.0f};
  int viewportWidth = 0;
};

// Ground height under a world point; empty while there is no terrain.
using GroundHeight = std::function<float(float x, float y)>;

struct TransformContext {
  TransformView view;
  // Axis moves and rotations use the primary's own axes (else the world's).
  bool rotateAroundLocal = true;
  // Horizontal moves keep the height above the ground.
  bool constrainToTerrain = false;
  GroundHeight heightAt;
};

// The keys a drag step looks at: Shift, Ctrl and the top-row digits 1..6
// (digit[1] .. digit[6]; digit[0] is unused).
struct DragKeys {
  bool shift = false;
  bool ctrl = false;
  bool digit[7] = {};
};

// Pixels to world units at a distance: the drag moves a point at that
// distance with the pointer (60-degree vertical field of view).
constexpr float kDragRadiansPerPixel = 0.01f;
// Keypad plus scales by 1/0.97, minus by 0.97.
constexpr float kKeypadScaleDown = 0.97f;
constexpr double kKeypadScaleUpExact = 1.0309278350515465;
constexpr double kKeypadScaleDownExact = 0.97;

constexpr const char* kNoObjectsSelectedText = "No objects selected";

// --- Pure arithmetic (no instance changes) ---------------------------------

// The rotation of one rotate drag step for the pointer motion, the keys and
// the primary's rotation matrix (local axes when rotateAroundLocal).
Quaternion DragRotation(const Quaternion& primaryRotation, int dx, int dy, const DragKeys& keys,
                        bool rotateAroundLocal);
// The offset of one move drag step, before the terrain constraint: `centre`
// is the mean of the members' positions.
Vector3 DragMoveOffset(const Vector3& centre, const Quaternion& primaryRotation, int dx, int dy,
                       const DragKeys& keys, const TransformContext& context);
// The terrain constraint: with the option set and an offset without height
// change (|z| < 1e-8), z becomes the ground's rise from `reference` to
// `reference + offset`. Otherwise the offset is returned unchanged.
Vector3 ConstrainToTerrain(const Vector3& reference, const Vector3& offset,
                           const TransformContext& context);
// Rotate (Shift, or a key 4..6 held) rather than move.
bool DragRotates(const DragKeys& keys);

// --- Operations on the selection -------------------------------------------

// The operations below work on the parts' selection and record in their
// history.

// One drag step of the right button by (dx, dy) pixels. Nothing without a
// primary.
void DragStep(const EditParts& parts, int dx, int dy, const DragKeys& keys,
              const TransformContext& context);
// Keypad plus (up) or minus: the edit mode becomes KeyScale; with a primary
// every member scales about it.
void KeypadScale(const EditParts& parts, bool up);
// Moves the selection in front of the viewer (three bounding radii of the
// primary away along the forward direction). Nothing for an empty selection.
void Warp(const EditParts& parts, const TransformContext& context);
// Moves one instance (and what it carries) by an offset without recording
// anything.
void MoveInstanceBy(Instance& instance, const Vector3& offset);

// The values of the Instance Properties dialog: position, Euler rotation in
// degrees, scale, and the name shown.
struct InstanceProperties {
  Vector3 position;
  Vector3 rotationDegrees;
  float scale = 1.0f;
  std::string name;
};
InstanceProperties PropertiesOf(const Instance& instance);
// OK of the dialog: commits a pending transform, then moves, turns and
// scales every member so that the primary ends at exactly the entered
// values and the others keep their place relative to it; one undoable
// "Edit Instance Properties" command. False (nothing changes) without a
// primary.
bool ApplyInstanceProperties(const EditParts& parts, const InstanceProperties& values);

// Runs the dialog on the values and returns true on OK.
using PropertiesDialog = std::function<bool(InstanceProperties& values)>;
// Menu Edit Instance, Ctrl+I, F12: "No objects selected" for an empty
// selection; else the dialog with the primary's values and, on OK, the
// change above.
void EditInstance(const EditParts& parts, const PropertiesDialog& dialog);

}  // namespace qe
