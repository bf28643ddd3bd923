#pragma once
// Unit quaternions for instance orientation. Stored x, y, z, w; a rotation by
// angle a about the unit axis u is (u * sin(a/2), cos(a/2)). Applying O after
// A is the product O x A.

#include "math/vector3.h"

namespace qe {

struct Matrix3;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  static constexpr Quaternion Identity() { return Quaternion(); }
};

inline bool operator==(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const Quaternion& a, const Quaternion& b) {
  return !(a == b);
}

// Rotation by `angle` radians about `axis`. The axis need not be unit length
// but must not be the zero vector.
Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle);

// The Hamilton product o x a: the rotation `a` followed by `o`.
Quaternion operator*(const Quaternion& o, const Quaternion& a);

// a := o x a (apply `o` after `a`).
inline void Compose(Quaternion& a, const Quaternion& o) {
  a = o * a;
}

// Negates w only: for a unit quaternion this is the same rotation as the
// conjugate, i.e. the inverse rotation.
inline Quaternion Inverse(const Quaternion& q) {
  return Quaternion(q.x, q.y, q.z, -q.w);
}

// Divides by the length; a quaternion shorter than 1e-10 becomes the identity.
Quaternion Normalised(const Quaternion& q);

// Rotation matrix of a unit quaternion (row-major, applied as M * v).
Matrix3 ToMatrix(const Quaternion& q);

// v rotated by q (through its matrix).
Vector3 Rotate(const Quaternion& q, const Vector3& v);

// Axis (unit) and angle (radians, 0 ... 2 pi) of q. The identity, and any
// quaternion without a usable axis, gives angle 0 about (0, 0, 1).
void ToAxisAngle(const Quaternion& q, Vector3& axis, float& angle);

}  // namespace qe
