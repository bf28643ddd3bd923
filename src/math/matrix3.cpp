/*
 * Implements the matrix product, transpose and scale, and turns by degrees built on them. The
 * Table functions build a rotation from table sines and cosines, and Turn multiplies it onto the
 * caller's matrix from the chosen side. Angles are cut to steps of 1/64 degree, so a turn of 0.01
 * degrees leaves the matrix as it was.
 */
#include "math/matrix3.h"

#include <utility>

#include "math/trig_tables.h"

namespace qe {

void Matrix3::Transpose() {
  std::swap(m[1], m[3]);
  std::swap(m[2], m[6]);
  std::swap(m[5], m[7]);
}

void Matrix3::Scale(float f) {
  for (float& e : m) e *= f;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  // Built in a separate matrix, so the result may be assigned to either operand, as Turn does.
  Matrix3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row * 3 + col] = a.m[row * 3 + 0] * b.m[0 * 3 + col] +
                           a.m[row * 3 + 1] * b.m[1 * 3 + col] +
                           a.m[row * 3 + 2] * b.m[2 * 3 + col];
    }
  }
  return r;
}

Matrix3 Transposed(Matrix3 a) {
  a.Transpose();
  return a;
}

namespace {

Matrix3 TableX(float degrees) {
  const float c = TableCos(degrees), s = TableSin(degrees);
  return Matrix3::FromRows(1, 0, 0, 0, c, s, 0, -s, c);
}

Matrix3 TableY(float degrees) {
  const float c = TableCos(degrees), s = TableSin(degrees);
  return Matrix3::FromRows(c, 0, -s, 0, 1, 0, s, 0, c);
}

Matrix3 TableZ(float degrees) {
  const float c = TableCos(degrees), s = TableSin(degrees);
  return Matrix3::FromRows(c, s, 0, -s, c, 0, 0, 0, 1);
}

// With `pre` the new turn acts after what m already does to a vector, otherwise before it.
void Turn(Matrix3& m, const Matrix3& r, bool pre) {
  m = pre ? r * m : m * r;
}

}  // namespace

Matrix3 PitchMatrix(float degrees) {
  return TableX(degrees);
}
Matrix3 YawMatrix(float degrees) {
  return TableZ(degrees);
}

void TurnAboutX(Matrix3& m, float degrees, bool pre) {
  Turn(m, TableX(degrees), pre);
}
void TurnAboutY(Matrix3& m, float degrees, bool pre) {
  Turn(m, TableY(degrees), pre);
}
void TurnAboutZ(Matrix3& m, float degrees, bool pre) {
  Turn(m, TableZ(degrees), pre);
}

}  // namespace qe
