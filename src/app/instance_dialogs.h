#pragma once
// The numeric edit dialogs: Instance Properties (dialog 117: position,
// rotation in degrees, scale, the instance's name) and the position dialog
// (dialog 118: position only, captioned by the caller). Numbers are shown
// with two decimals; OK reads every field back and keeps the dialog open
// with "Please enter numeric values" until all of them read.

#include <string>

#include "edit/transform.h"
#include "math/vector3.h"

namespace qe {

constexpr const char* kEnterNumericText = "Please enter numeric values";
constexpr const char* kEditBoxTitle = "Edit Box";

// The text a field starts with read as a number ("%f" conversion; leading
// blanks allowed, trailing text ignored). False for an empty field, text
// that does not start with a number, and values that are not finite (an
// infinite or undefined placement would corrupt the instance).
bool ReadNumericField(const std::string& text, float& value);

// Dialog 117 on `values` (the name is shown, not edited). True on OK, with
// the entered numbers stored back; the scale becomes its absolute value, and
// 1 when below 1e-8. Cancel leaves `values` alone.
bool InstancePropertiesDialog(InstanceProperties& values);

// Dialog 118 with the given caption. True on OK with the entered position.
bool PositionDialog(const std::string& caption, Vector3& position);

}  // namespace qe
