/*
 * Checks the component-wise operators, products and lengths of a three-component vector, with
 * inputs mostly chosen so that results are exact in float.
 */
#include "math/vector3.h"

#include <gtest/gtest.h>

namespace qe {
namespace {

TEST(Vector3Test, ArithmeticComponentwise) {
  const Vector3 a(1, 2, 3), b(-4, 0.5f, 2);
  EXPECT_EQ(a + b, Vector3(-3, 2.5f, 5));
  EXPECT_EQ(a - b, Vector3(5, 1.5f, 1));
  EXPECT_EQ(a * 2.0f, Vector3(2, 4, 6));
  EXPECT_EQ(2.0f * a, Vector3(2, 4, 6));
  EXPECT_EQ(-a, Vector3(-1, -2, -3));
  EXPECT_EQ(a / 4.0f, Vector3(0.25f, 0.5f, 0.75f));
  Vector3 c;
  c.Set(7, 8, 9);
  EXPECT_EQ(c, Vector3(7, 8, 9));
  // A difference in one component is enough to make vectors unequal.
  EXPECT_NE(c, Vector3(7, 8, 9.5f));
}

TEST(Vector3Test, DotCrossLength) {
  struct Row {
    Vector3 a, b, cross;
    float dot;
  };
  // The first three rows fix the right-handed order: x cross y is z, and so on cyclically. The
  // fourth gives (-3, 6, -3) and dot 32; parallel vectors in the last give a zero cross product.
  const Row rows[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0},
      {{1, 2, 3}, {4, 5, 6}, {2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4}, 4 + 10 + 18},
      {{2, 0, 0}, {3, 0, 0}, {0, 0, 0}, 6},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Cross(r.a, r.b), r.cross);
    EXPECT_EQ(Dot(r.a, r.b), r.dot);
    // The cross product is perpendicular to both inputs.
    EXPECT_FLOAT_EQ(Dot(Cross(r.a, r.b), r.a), 0.0f);
  }
  // 9 + 16 + 144 = 169, whose root is 13; the distance below has the same difference (3, 4, 12).
  EXPECT_FLOAT_EQ(LengthSquared(Vector3(3, 4, 12)), 169.0f);
  EXPECT_FLOAT_EQ(Length(Vector3(3, 4, 12)), 13.0f);
  EXPECT_FLOAT_EQ(Distance(Vector3(1, 1, 1), Vector3(4, 5, 13)), 13.0f);
  const Vector3 n = Normalised(Vector3(0, -3, 4));
  EXPECT_FLOAT_EQ(n.y, -0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  EXPECT_FLOAT_EQ(Length(n), 1.0f);
}

}  // namespace
}  // namespace qe
