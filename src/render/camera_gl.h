#pragma once
// The GL side of the viewer camera: the look-at modelview.

#include "math/vector3.h"

namespace qe {

// Multiplies a look-at from `eye` toward `target` with the `up` hint onto
// the current modelview matrix (gluLookAt).
void MultLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

}  // namespace qe
