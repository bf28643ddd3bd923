/*
 * Builds, combines and reads out rotations held as quaternions. The products and sums under the
 * square roots run in double and are narrowed to float at the end. ToMatrix and ToAxisAngle expect
 * unit length and do not check it, so a quaternion that has drifted through many products should
 * pass through Normalised first.
 */
#include "math/quaternion.h"

#include <cmath>

#include "math/matrix3.h"

namespace qe {

Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle) {
  const double half = 0.5 * static_cast<double>(angle);
  // Dividing by the length here normalises the axis in the same multiplication; a zero axis would
  // divide by zero.
  const double s = std::sin(half) / static_cast<double>(Length(axis));
  return Quaternion(static_cast<float>(axis.x * s), static_cast<float>(axis.y * s),
                    static_cast<float>(axis.z * s), static_cast<float>(std::cos(half)));
}

// Not commutative: swapping the operands flips the sign of the cross product terms.
Quaternion operator*(const Quaternion& o, const Quaternion& a) {
  return Quaternion(
      o.w * a.x + o.x * a.w + o.y * a.z - o.z * a.y, o.w * a.y + o.y * a.w + o.z * a.x - o.x * a.z,
      o.w * a.z + o.z * a.w + o.x * a.y - o.y * a.x, o.w * a.w - o.x * a.x - o.y * a.y - o.z * a.z);
}

Quaternion Normalised(const Quaternion& q) {
  const double n = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                             static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
  if (!(n >= 1e-10)) return Quaternion::Identity();  // also catches NaN
  return Quaternion(static_cast<float>(q.x / n), static_cast<float>(q.y / n),
                    static_cast<float>(q.z / n), static_cast<float>(q.w / n));
}

Matrix3 ToMatrix(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Matrix3::FromRows(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * (x * z + y * w),
                           2 * (x * y + z * w), 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,
                           2 * x * z - 2 * y * w, 2 * (y * z + x * w), 1 - 2 * x * x - 2 * y * y);
}

// Builds the whole matrix on each call; for many vectors, call ToMatrix once and reuse it.
Vector3 Rotate(const Quaternion& q, const Vector3& v) {
  return ToMatrix(q) * v;
}

void ToAxisAngle(const Quaternion& q, Vector3& axis, float& angle) {
  const double d = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                             static_cast<double>(q.z) * q.z);
  // The bounds on w keep acos within its domain, and the one on d avoids dividing by almost zero.
  // For (0, 0, 0.7071, 0.7071) the angle is about pi/2 and the axis (0, 0, 1).
  if (d > 1e-8 && q.w > -1.0f && q.w < 1.0f) {
    angle = static_cast<float>(2.0 * std::acos(static_cast<double>(q.w)));
    axis = Vector3(static_cast<float>(q.x / d), static_cast<float>(q.y / d),
                   static_cast<float>(q.z / d));
  } else {
    angle = 0.0f;
    axis = Vector3(0.0f, 0.0f, 1.0f);
  }
}

}  // namespace qe
