/*
 * Converts between Euler triples, matrices and quaternions for one rotation order, x first, then
 * y, then z. EulerToMatrix multiplies three axis matrices, while QuaternionFromEuler writes the
 * same product out in half angles. QuaternionToEuler goes back by computing the matrix entries it
 * needs from the quaternion, so a changed sign or order in one function breaks its agreement with
 * the others.
 */
#include "math/euler.h"

#include <algorithm>
#include <cmath>

namespace qe {

Matrix3 RotationX(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3::FromRows(1, 0, 0, 0, c, -s, 0, s, c);
}

Matrix3 RotationY(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3::FromRows(c, 0, s, 0, 1, 0, -s, 0, c);
}

Matrix3 RotationZ(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3::FromRows(c, -s, 0, s, c, 0, 0, 0, 1);
}

Matrix3 EulerToMatrix(const Vector3& e) {
  return RotationZ(e.z) * RotationY(e.y) * RotationX(e.x);
}

Quaternion QuaternionFromEuler(const Vector3& e) {
  const double hx = 0.5 * e.x, hy = 0.5 * e.y, hz = 0.5 * e.z;
  const double sx = std::sin(hx), cx = std::cos(hx);
  const double sy = std::sin(hy), cy = std::cos(hy);
  const double sz = std::sin(hz), cz = std::cos(hz);
  return Quaternion(static_cast<float>(sx * cy * cz - cx * sy * sz),
                    static_cast<float>(cx * sy * cz + sx * cy * sz),
                    static_cast<float>(cx * cy * sz - sx * sy * cz),
                    static_cast<float>(cx * cy * cz + sx * sy * sz));
}

Vector3 QuaternionToEuler(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  // The sine of the pitch; rounding can push it just past 1, where asin would give NaN.
  const double t = std::clamp(2.0 * (w * y - x * z), -1.0, 1.0);
  const double ey = std::asin(t);
  if (std::fabs(t) < 0.999999) {
    // a and b are sin x and cos x, c and d sin z and cos z, each times cos y, which atan2 cancels
    // unless it is near zero.
    const double a = 2.0 * (w * x + y * z);
    const double b = w * w - x * x - y * y + z * z;
    const double c = 2.0 * (x * y + w * z);
    const double d = w * w + x * x - y * y - z * z;
    const bool abVanish = std::fabs(a) < 1e-6 && std::fabs(b) < 1e-6;
    const bool cdVanish = std::fabs(c) < 1e-6 && std::fabs(d) < 1e-6;
    if (!abVanish && !cdVanish) {
      return Vector3(static_cast<float>(std::atan2(a, b)), static_cast<float>(ey),
                     static_cast<float>(std::atan2(c, d)));
    }
  }
  // Gimbal lock (or an unusable pair): roll is folded into the z turn.
  const double ez = std::atan2(2.0 * (w * z - x * y), w * w - x * x + y * y - z * z);
  // At +90 degrees pitch only z - x is fixed: (0.2, pi/2, 0.5) comes back as about (0, pi/2, 0.3).
  return Vector3(0.0f, static_cast<float>(ey), static_cast<float>(ez));
}

}  // namespace qe
