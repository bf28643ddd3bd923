#pragma once
// Euler angles (x, y, z) in radians name the rotation R = Rz(z) * Ry(y) * Rx(x)
// with the right-handed axis rotations
//   Rx(a) = [[1, 0, 0], [0, c, -s], [0, s, c]]
//   Ry(a) = [[c, 0, s], [0, 1, 0], [-s, 0, c]]
//   Rz(a) = [[c, -s, 0], [s, c, 0], [0, 0, 1]].
// Dialogs show degrees: kDegToRad / kRadToDeg are the factors they use.

#include "math/matrix3.h"
#include "math/quaternion.h"
#include "math/vector3.h"

namespace qe {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

Matrix3 RotationX(float radians);
Matrix3 RotationY(float radians);
Matrix3 RotationZ(float radians);

// Rz(e.z) * Ry(e.y) * Rx(e.x), computed directly (no tables).
Matrix3 EulerToMatrix(const Vector3& e);

Quaternion QuaternionFromEuler(const Vector3& e);

// Euler angles of a unit quaternion. The pitch (y) comes from asin and lies in
// [-pi/2, pi/2]. Near +-90 degrees pitch (and when either atan2 pair
// vanishes) roll x is 0 and the whole turn about z goes into z. For pitch
// strictly inside +-90 degrees, QuaternionToEuler(QuaternionFromEuler(e))
// gives back e (angles in (-pi, pi]).
Vector3 QuaternionToEuler(const Quaternion& q);

}  // namespace qe
