/*
 * Pins the conventions of the 3x3 matrix code: row-major storage, column vectors on the right, and
 * turns whose sign is opposite to the right-handed rotations. The later tests compare the
 * degree-based turns with the radian-based rotations, so a changed sign, unit or multiplication
 * order shows up as a mismatch.
 */
#include "math/matrix3.h"

#include <gtest/gtest.h>

#include "math/euler.h"

namespace qe {
namespace {

void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, float eps = 1e-5f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(Matrix3Test, RowMajorApply) {
  const Matrix3 m = Matrix3::FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // A unit vector picks out a column, so (1, 0, 0) gives 1, 4, 7; column-major storage would give
  // 1, 2, 3.
  EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 4, 7));
  EXPECT_EQ(m * Vector3(0, 1, 0), Vector3(2, 5, 8));
  EXPECT_EQ(m * Vector3(1, 1, 1), Vector3(6, 15, 24));
}

TEST(Matrix3Test, TransposeScaleIdentity) {
  Matrix3 m = Matrix3::FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
  m.Transpose();
  const float expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], expected[i]);
  // Works on the matrix already transposed in place, hence twice the transposed values.
  m.Scale(2);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], 2 * expected[i]);
  m.SetIdentity();
  EXPECT_EQ(m * Vector3(3, -4, 5), Vector3(3, -4, 5));
}

TEST(Matrix3Test, ProductAppliesRightFirst) {
  const Matrix3 a = RotationZ(0.5f), b = RotationX(1.1f);
  const Vector3 v(0.2f, -1, 3);
  const Vector3 lhs = (a * b) * v, rhs = a * (b * v);
  EXPECT_NEAR(lhs.x, rhs.x, 1e-6f);
  EXPECT_NEAR(lhs.y, rhs.y, 1e-6f);
  EXPECT_NEAR(lhs.z, rhs.z, 1e-6f);
}

// The table rotations are the transposes of the right-handed ones.
TEST(Matrix3Test, TableRotationsAreTransposes) {
  const float degrees[] = {0, 10, 45, 90, 135.5f, 200, 300, -60};
  for (float d : degrees) {
    const float r = d * kDegToRad;
    ExpectMatrixNear(PitchMatrix(d), RotationX(-r), 2e-4f);
    ExpectMatrixNear(YawMatrix(d), RotationZ(-r), 2e-4f);
    // Must start as identity, since the turn multiplies into what the matrix already holds; the
    // later resets are there for the same reason.
    Matrix3 m;
    TurnAboutX(m, d, false);
    ExpectMatrixNear(m, RotationX(-r), 2e-4f);
    m.SetIdentity();
    TurnAboutY(m, d, true);
    ExpectMatrixNear(m, RotationY(-r), 2e-4f);
    m.SetIdentity();
    TurnAboutZ(m, d, false);
    ExpectMatrixNear(m, RotationZ(-r), 2e-4f);
  }
}

TEST(Matrix3Test, TurnPreVersusPost) {
  const Matrix3 start = RotationX(0.3f);
  Matrix3 pre = start, post = start;
  TurnAboutZ(pre, 40, true);
  TurnAboutZ(post, 40, false);
  ExpectMatrixNear(pre, YawMatrix(40) * start, 1e-6f);
  ExpectMatrixNear(post, start * YawMatrix(40), 1e-6f);
  // Guards against a start that commutes with the turn, which would hide an ignored flag; here the
  // third columns differ by about 0.26 in total.
  EXPECT_GT(std::fabs(pre.m[2] - post.m[2]) + std::fabs(pre.m[5] - post.m[5]), 0.01f);
}

// A directional light: identity turned about Z by -z, Y by -y, X by -x (each
// post-multiplied) applied to (0, 0, 1) equals Rz(z) Ry(y) Rx(x) (0, 0, 1).
TEST(Matrix3Test, LightDirectionConstruction) {
  const Vector3 angles[] = {{0, 0, 0}, {0.5f, 0.25f, 1}, {-1, 0.75f, 2.5f}, {0.1f, -1.2f, -0.4f}};
  for (const Vector3& e : angles) {
    Matrix3 m;
    // The minus sign cancels the turns' reversed sense: z = 1 becomes about -57.3 degrees, which
    // gives RotationZ(1).
    TurnAboutZ(m, -e.z * kRadToDeg, false);
    TurnAboutY(m, -e.y * kRadToDeg, false);
    TurnAboutX(m, -e.x * kRadToDeg, false);
    const Vector3 got = m * Vector3(0, 0, 1);
    const Vector3 want = EulerToMatrix(e) * Vector3(0, 0, 1);
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
  }
}

}  // namespace
}  // namespace qe
