/*
 * Checks that quaternions stored as x, y, z, w turn vectors the way the matching matrices do.
 * Quaternions are built from an axis and an angle in radians, then converted to a matrix, turned
 * back into axis and angle, or applied to vectors. The two helpers compare by component within a
 * tolerance; values that must come out exactly are compared with EXPECT_EQ.
 */
#include "math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/euler.h"
#include "math/matrix3.h"

namespace qe {
namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A tolerance of 0 turns this into an exact comparison, as the identity test uses it.
void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, float eps = 1e-5f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(QuaternionTest, DefaultIsIdentity) {
  const Quaternion q;
  EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
  ExpectMatrixNear(ToMatrix(q), Matrix3::Identity(), 0.0f);
}

TEST(QuaternionTest, AxisAngleZeroIsIdentityForAnyAxis) {
  // At angle 0 the sine of the half angle is 0, so the axis must drop out whatever its length or
  // sign.
  const Vector3 axes[] = {{1, 0, 0}, {0, 5, 0}, {0, 0, -2}, {1, 2, 3}, {-0.001f, 0, 0}};
  for (const Vector3& axis : axes) {
    const Quaternion q = QuaternionFromAxisAngle(axis, 0.0f);
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
  }
}

// Rotating by the axis-angle quaternion must agree with the direct matrix of
// the same turn; the axis is given unnormalised to check the scaling.
TEST(QuaternionTest, AxisAngleMatchesAxisRotations) {
  struct Row {
    Vector3 axis;
    float angle;
    Matrix3 expected;
  };
  // The row with axis -z and angle 0.4 expects RotationZ(-0.4): flipping the axis equals negating
  // the angle.
  const Row rows[] = {
      {{3, 0, 0}, 0.7f, RotationX(0.7f)},  {{0, 0.5f, 0}, -1.2f, RotationY(-1.2f)},
      {{0, 0, 10}, 2.5f, RotationZ(2.5f)}, {{0, 0, -1}, 0.4f, RotationZ(-0.4f)},
      {{1, 0, 0}, kPi, RotationX(kPi)},
  };
  for (const Row& r : rows) {
    ExpectMatrixNear(ToMatrix(QuaternionFromAxisAngle(r.axis, r.angle)), r.expected);
  }
}

TEST(QuaternionTest, ToAxisAngleRoundTrip) {
  struct Row {
    Vector3 axis;
    float angle;
  };
  // Angles above pi must survive unfolded: 6.0 has half angle 3.0 and so a negative w, and must
  // not return as the shorter turn of about 0.28 around -z.
  const Row rows[] = {{{1, 0, 0}, 0.5f}, {{0, 1, 0}, 2.0f},     {{0, 0, 1}, 3.0f},
                      {{1, 1, 1}, 1.0f}, {{-2, 1, 0.5f}, 4.0f}, {{0, 0, 1}, 6.0f}};
  for (const Row& r : rows) {
    Vector3 axis;
    float angle = -1;
    ToAxisAngle(QuaternionFromAxisAngle(r.axis, r.angle), axis, angle);
    EXPECT_NEAR(angle, r.angle, 1e-4f);
    ExpectNear(axis, Normalised(r.axis), 1e-4f);
  }
}

TEST(QuaternionTest, ToAxisAngleDegenerate) {
  // With w at 1 or -1 the vector part holds no usable axis. A full turn (w = -1) and a vector part
  // of 1e-9 both report angle 0 and the fallback axis +z.
  const Quaternion rows[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {1e-9f, 0, 0, 1}};
  for (const Quaternion& q : rows) {
    // The nines match no expected result, so an output left unwritten fails the test.
    Vector3 axis(9, 9, 9);
    float angle = 9;
    ToAxisAngle(q, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(0, 0, 1));
  }
}

TEST(QuaternionTest, ComposeAppliesOAfterA) {
  const Quaternion a = QuaternionFromAxisAngle(Vector3(1, 0, 0), 0.9f);
  const Quaternion o = QuaternionFromAxisAngle(Vector3(0, 1, 1), -1.3f);
  const Vector3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2, 5}};
  for (const Vector3& v : vectors) {
    // Compose changes its first argument in place, so each vector starts from a fresh copy of a.
    Quaternion c = a;
    Compose(c, o);
    ExpectNear(Rotate(c, v), Rotate(o, Rotate(a, v)), 1e-5f);
  }
  // The product is not commutative: composing the other way round differs.
  Quaternion c = a;
  Compose(c, o);
  EXPECT_GT(Length(Rotate(c, Vector3(0.3f, -2, 5)) - Rotate(a * o, Vector3(0.3f, -2, 5))), 0.01f);
}

TEST(QuaternionTest, InverseUndoesRotation) {
  const Quaternion q = Normalised(Quaternion(0.2f, -0.4f, 0.1f, 0.8f));
  const Quaternion inv = Inverse(q);
  // Inverse negates w instead of x, y and z. Since q and -q are the same rotation, this equals the
  // conjugate, which undoes a turn only for unit length; hence the normalised input.
  EXPECT_EQ(inv, Quaternion(q.x, q.y, q.z, -q.w));
  const Vector3 v(1, 2, 3);
  ExpectNear(Rotate(inv, Rotate(q, v)), v);
}

TEST(QuaternionTest, Normalise) {
  const Quaternion half = Normalised(Quaternion(0, 2, 0, 0));
  EXPECT_EQ(half, Quaternion(0, 1, 0, 0));
  const Quaternion h2 = Normalised(Quaternion(1, 1, 1, 1));
  EXPECT_FLOAT_EQ(h2.x, 0.5f);
  EXPECT_FLOAT_EQ(h2.w, 0.5f);
  // A zero or nearly zero length (1e-11) has no direction to scale, so the result is the identity
  // instead of a division by almost nothing.
  EXPECT_EQ(Normalised(Quaternion(0, 0, 0, 0)), Quaternion::Identity());
  EXPECT_EQ(Normalised(Quaternion(1e-11f, 0, 0, 0)), Quaternion::Identity());
}

TEST(QuaternionTest, RotateHalfTurnAboutZ) {
  const Quaternion q = QuaternionFromAxisAngle(Vector3(0, 0, 1), kPi);
  ExpectNear(Rotate(q, Vector3(1, 2, 3)), Vector3(-1, -2, 3));
}

}  // namespace
}  // namespace qe
