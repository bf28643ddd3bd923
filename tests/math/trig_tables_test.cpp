/*
 * Checks sine, cosine and tangent lookups in a table with 64 entries per degree against the
 * standard library. An angle in degrees is reduced to one turn and truncated to an index; the
 * functions ending in At take that index directly. The last tests fix the turning direction of the
 * pitch and yaw matrices, also given in degrees.
 */
#include "math/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/matrix3.h"

namespace qe {
namespace {

// Reference value: the table holds the function at the angle rounded down to
// the next 1/64 degree at or below it (after reduction into [0, 360)).
double Quantised(double degrees) {
  double a = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its first argument: -30 stays -30 and becomes 330 here.
  if (a < 0) a += 360.0;
  return std::floor(a * 64.0) / 64.0 * 3.14159265358979323846 / 180.0;
}

TEST(TrigTablesTest, MatchesStdAtManyAngles) {
  const float angles[] = {0,   0.01f,  1,      29.99f, 30,      45,   89.9f,   90.5f,    179,
                          180, 181.3f, 269.9f, 300,    359.99f, 360,  361,     720.25f,  -0.5f,
                          -30, -90,    -180,   -359,   -360,    -725, 1000.7f, -1000.7f, 12345.6f};
  // One table step is 1/64 degree, about 2.73e-4 radians, and sine changes no faster than its
  // angle, so 3e-4 bounds the truncation error.
  for (float a : angles) {
    const double q = Quantised(a);
    EXPECT_NEAR(TableSin(a), std::sin(q), 1e-6) << a;
    EXPECT_NEAR(TableCos(a), std::cos(q), 1e-6) << a;
    // Within 1/64 degree of the exact value as well.
    EXPECT_NEAR(TableSin(a), std::sin(a * 3.14159265358979323846 / 180.0), 3e-4) << a;
  }
}

TEST(TrigTablesTest, SweepAgainstStd) {
  // Covers about -8650 to 8650 degrees, some 24 turns each way; ASSERT stops at the first
  // mismatch.
  for (int i = -50000; i <= 50000; i += 37) {
    const float a = i * 0.173f;
    const double q = Quantised(a);
    ASSERT_NEAR(TableSin(a), std::sin(q), 1e-6) << a;
    ASSERT_NEAR(TableCos(a), std::cos(q), 1e-6) << a;
  }
}

TEST(TrigTablesTest, ReductionIsPeriodic) {
  const float pairs[][2] = {{-30, 330}, {-1, 359}, {370, 10}, {725, 5}, {-360, 0}, {360, 0}};
  for (const auto& p : pairs) {
    // Exact equality holds because both angles must reach the same entry.
    EXPECT_EQ(TableSin(p[0]), TableSin(p[1])) << p[0];
    EXPECT_EQ(TableCos(p[0]), TableCos(p[1])) << p[0];
    EXPECT_EQ(TrigTableIndex(p[0]), TrigTableIndex(p[1])) << p[0];
  }
}

TEST(TrigTablesTest, IndexTruncates) {
  struct Row {
    float degrees;
    int index;
  };
  // 0.0156 * 64 is 0.9984, which truncates to 0. -0.0001 wraps to just under 360 and takes the
  // last entry, but -1e-30 plus 360 rounds to exactly 360 in float, so it must wrap to 0 and not
  // give 23040, one past the end.
  const Row rows[] = {{0, 0},           {1.0f / 64, 1},    {0.0156f, 0}, {90, 5760},
                      {359.99f, 23039}, {-0.0001f, 23039}, {-1e-30f, 0}};
  for (const Row& r : rows) EXPECT_EQ(TrigTableIndex(r.degrees), r.index) << r.degrees;
}

TEST(TrigTablesTest, NonFiniteAndHugeAnglesAreSafe) {
  // Converting NaN or infinity to int is undefined in C++, so index 0 has to be chosen explicitly.
  EXPECT_EQ(TrigTableIndex(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(TrigTableIndex(std::numeric_limits<float>::infinity()), 0);
  const int i = TrigTableIndex(1e30f);
  EXPECT_GE(i, 0);
  EXPECT_LT(i, kTrigTableSize);
}

TEST(TrigTablesTest, TangentPoles) {
  // Both poles give the same positive, finite 1e38, even at 270; -90 reduces to 270.
  EXPECT_EQ(TableTan(90), 1e38f);
  EXPECT_EQ(TableTan(270), 1e38f);
  EXPECT_EQ(TableTan(-90), 1e38f);
  EXPECT_NEAR(TableTan(45), 1.0f, 1e-6f);
  EXPECT_NEAR(TableTan(135), -1.0f, 1e-6f);
  EXPECT_EQ(TableTanAt(90 * 64), 1e38f);
  EXPECT_NEAR(TableSinAt(30 * 64), 0.5f, 1e-7f);
  EXPECT_EQ(kTrigTableSize, 23040);
}

TEST(TableRotationTest, PitchNinetyMapsYToMinusZ) {
  const Vector3 v = PitchMatrix(90) * Vector3(0, 1, 0);
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 0, 1e-6f);
  EXPECT_NEAR(v.z, -1, 1e-6f);
}

TEST(TableRotationTest, YawMatrix) {
  // Positive yaw takes +x to -y, and negative yaw takes it to +y.
  const Vector3 v = YawMatrix(90) * Vector3(1, 0, 0);
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, -1, 1e-6f);
  const Vector3 w = YawMatrix(-90) * Vector3(1, 0, 0);
  EXPECT_NEAR(w.y, 1, 1e-6f);
}

}  // namespace
}  // namespace qe
