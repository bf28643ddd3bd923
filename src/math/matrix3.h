#pragma once
// 3 x 3 matrices: nine floats, row-major m[0] ... m[8], applied to a vector
// as v' = M * v (x' = m0 x + m1 y + m2 z, ...).
//
// The table-based rotations below take degrees and read sine and cosine from
// the trigonometric tables. They are the transposes of the right-handed
// rotations Rx, Ry, Rz (euler.h): PitchMatrix(p) equals Rx(-p).

#include "math/vector3.h"

namespace qe {

struct Matrix3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Matrix3 Identity() { return Matrix3(); }
  static Matrix3 FromRows(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                          float m7, float m8) {
    Matrix3 r;
    const float v[9] = {m0, m1, m2, m3, m4, m5, m6, m7, m8};
    for (int i = 0; i < 9; ++i) r.m[i] = v[i];
    return r;
  }

  float operator[](int i) const { return m[i]; }
  float& operator[](int i) { return m[i]; }

  void SetIdentity() { *this = Matrix3(); }
  void Transpose();
  // Multiplies every element by f (rotation x uniform scale).
  void Scale(float f);
  Vector3 Apply(const Vector3& v) const {
    return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                   m[6] * v.x + m[7] * v.y + m[8] * v.z);
  }
};

inline Vector3 operator*(const Matrix3& a, const Vector3& v) {
  return a.Apply(v);
}
Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Matrix3 Transposed(Matrix3 a);

// [[1, 0, 0], [0, c, s], [0, -s, c]] with c, s of `degrees` from the tables.
Matrix3 PitchMatrix(float degrees);
// [[c, s, 0], [-s, c, 0], [0, 0, 1]].
Matrix3 YawMatrix(float degrees);

// M := R * M when `pre` is set, else M := M * R, with R the table rotation
// about the named axis:
//   X: [[1, 0, 0], [0, c, s], [0, -s, c]]
//   Y: [[c, 0, -s], [0, 1, 0], [s, 0, c]]
//   Z: [[c, s, 0], [-s, c, 0], [0, 0, 1]]
void TurnAboutX(Matrix3& m, float degrees, bool pre);
void TurnAboutY(Matrix3& m, float degrees, bool pre);
void TurnAboutZ(Matrix3& m, float degrees, bool pre);

}  // namespace qe
