#include "math/euler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qe {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;

void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, float eps) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// A spread of angle triples with pitch strictly inside +-90 degrees; each
// must survive Euler -> quaternion -> Euler and agree with the matrix product.
const Vector3 kRegular[] = {
    {0, 0, 0},          {0.3f, 0, 0},         {0, 0.3f, 0},
    {0, 0, 0.3f},       {0.1f, 0.2f, 0.3f},   {-1, 0.5f, 2},
    {3, -1.2f, -3},     {-2.5f, 1.5f, 0.01f}, {1.0f, -1.5f, -2.9f},
    {0.0f, 1.4f, 3.1f}, {-3.1f, -0.2f, 1.7f},
};

TEST(EulerTest, QuaternionFromEulerMatchesMatrixProduct) {
  for (const Vector3& e : kRegular) {
    ExpectMatrixNear(ToMatrix(QuaternionFromEuler(e)),
                     RotationZ(e.z) * RotationY(e.y) * RotationX(e.x), 2e-6f);
    ExpectMatrixNear(EulerToMatrix(e), RotationZ(e.z) * RotationY(e.y) * RotationX(e.x), 0.0f);
  }
}

TEST(EulerTest, RoundTripRegular) {
  for (const Vector3& e : kRegular) {
    const Vector3 back = QuaternionToEuler(QuaternionFromEuler(e));
    EXPECT_NEAR(back.x, e.x, 2e-5f) << e.x << " " << e.y << " " << e.z;
    EXPECT_NEAR(back.y, e.y, 2e-5f);
    EXPECT_NEAR(back.z, e.z, 2e-5f);
  }
}

// The single axis rotations of the right-handed convention.
TEST(EulerTest, AxisRotationsRightHanded) {
  EXPECT_NEAR((RotationX(kHalfPi) * Vector3(0, 1, 0)).z, 1.0f, 1e-6f);
  EXPECT_NEAR((RotationY(kHalfPi) * Vector3(0, 0, 1)).x, 1.0f, 1e-6f);
  EXPECT_NEAR((RotationZ(kHalfPi) * Vector3(1, 0, 0)).y, 1.0f, 1e-6f);
}

// At +-90 degrees pitch only x - z (or x + z) is defined: the conversion puts
// roll to zero and the whole turn into z, and the rotation must be the same.
TEST(EulerTest, GimbalBranchKeepsRotation) {
  struct Row {
    Vector3 e;
  };
  const Row rows[] = {
      {{0, kHalfPi, 0}},        {{0.4f, kHalfPi, 0}},      {{0, kHalfPi, 0.7f}},
      {{0.5f, kHalfPi, -1.1f}}, {{0, -kHalfPi, 0}},        {{0.4f, -kHalfPi, 0}},
      {{1.0f, -kHalfPi, 0.3f}}, {{-2.0f, -kHalfPi, 2.5f}},
  };
  for (const Row& r : rows) {
    const Quaternion q = QuaternionFromEuler(r.e);
    const Vector3 back = QuaternionToEuler(q);
    EXPECT_EQ(back.x, 0.0f) << "degenerate branch sets roll to zero";
    EXPECT_NEAR(std::fabs(back.y), kHalfPi, 2e-3f);
    ExpectMatrixNear(EulerToMatrix(back), ToMatrix(q), 1e-3f);
  }
}

TEST(EulerTest, PitchNinetyTakesDegenerateBranch) {
  const Vector3 back = QuaternionToEuler(QuaternionFromEuler(Vector3(0, kHalfPi, 0)));
  EXPECT_EQ(back.x, 0.0f);
  EXPECT_NEAR(back.y, kHalfPi, 2e-3f);
  EXPECT_NEAR(back.z, 0.0f, 1e-5f);
}

TEST(EulerTest, IdentityGivesZeroAngles) {
  const Vector3 e = QuaternionToEuler(Quaternion::Identity());
  EXPECT_EQ(e, Vector3(0, 0, 0));
}

// A quaternion that is not quite unit (as stored after float edits) still
// converts without NaN: the asin argument is clamped.
TEST(EulerTest, ClampsAsinArgument) {
  const Quaternion q(0, 0.7072f, 0, 0.7072f);  // slightly longer than 1
  const Vector3 e = QuaternionToEuler(q);
  EXPECT_FALSE(std::isnan(e.y));
  EXPECT_NEAR(e.y, kHalfPi, 1e-6f);
}

TEST(EulerTest, DegreeFactors) {
  EXPECT_NEAR(180.0f * kDegToRad, kPi, 1e-6f);
  EXPECT_NEAR(kPi * kRadToDeg, 180.0f, 1e-4f);
}

}  // namespace
}  // namespace qe
