#pragma once
// Three 32-bit floats: world positions (z up, right-handed), directions and
// Euler angle triples (radians unless a caller says otherwise).

#include <cmath>

namespace qe {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  void Set(float ax, float ay, float az) {
    x = ax;
    y = ay;
    z = az;
  }

  Vector3& operator+=(const Vector3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  Vector3& operator-=(const Vector3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  Vector3& operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  // Division multiplies by the reciprocal, as everywhere in this program.
  Vector3& operator/=(float f) { return *this *= 1.0f / f; }

  // Multiplies by the reciprocal of the length. The zero vector has no
  // direction; callers never pass it (the result would be NaN).
  void Normalise() { *this *= 1.0f / std::sqrt(x * x + y * y + z * z); }
};

inline Vector3 operator+(Vector3 a, const Vector3& b) {
  return a += b;
}
inline Vector3 operator-(Vector3 a, const Vector3& b) {
  return a -= b;
}
inline Vector3 operator*(Vector3 a, float f) {
  return a *= f;
}
inline Vector3 operator*(float f, Vector3 a) {
  return a *= f;
}
inline Vector3 operator/(Vector3 a, float f) {
  return a /= f;
}
inline Vector3 operator-(const Vector3& a) {
  return Vector3(-a.x, -a.y, -a.z);
}

// Exact equality of all three components.
inline bool operator==(const Vector3& a, const Vector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Vector3& a, const Vector3& b) {
  return !(a == b);
}

inline float Dot(const Vector3& a, const Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float LengthSquared(const Vector3& a) {
  return Dot(a, a);
}
inline float Length(const Vector3& a) {
  return std::sqrt(LengthSquared(a));
}
inline float Distance(const Vector3& a, const Vector3& b) {
  return Length(a - b);
}

inline Vector3 Normalised(Vector3 a) {
  a.Normalise();
  return a;
}

}  // namespace qe
