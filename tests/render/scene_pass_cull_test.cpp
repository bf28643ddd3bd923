// Culling decisions of the scene pass without GL: the view volume's sphere
// tests, range and apparent-size culling of objects, the fixed threshold of
// terrain objects, the display mask, the axis marker length and the sky drift.
#include <gtest/gtest.h>

#include <cmath>

#include "render/render_context.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"

namespace qe {
namespace {

// A volume around the viewer whose planes accept everything (range only).
ViewVolume RangeOnly(const Vector3& eye, float range) {
  ViewVolume v;
  v.rangeCentre = eye;
  v.rangeRadius = range;
  return v;
}

// The camera at the origin looking along +y: the backward plane and a
// 90-degree wide cone left and right (normals (+-1, -1, 0) normalised).
ViewVolume LookingAlongY() {
  ViewVolume v = RangeOnly(Vector3(), kObjectViewRange);
  const float s = 0.70710678f;
  v.planes[0] = Plane::Through(Vector3(s, -s, 0), Vector3());
  v.planes[1] = Plane::Through(Vector3(-s, -s, 0), Vector3());
  v.planes[4] = Plane::Through(Vector3(0, -1, 0), Vector3());
  return v;
}

TEST(ViewVolumeTest, SphereTests) {
  const ViewVolume v = LookingAlongY();
  struct Row {
    Vector3 centre;
    float radius;
    bool accepted;
  };
  const Row rows[] = {
      {{0, 10, 0}, 1, true},                                // straight ahead
      {{0, -10, 0}, 1, false},                              // behind
      {{0, -10, 0}, 10, true},                              // behind, but reaching the eye plane
      {{0, -10, 0}, 9.9f, false}, {{20, 10, 0}, 1, false},  // outside the right plane
      {{20, 10, 0}, 8, true},                               // 7.07 outside, radius 8 reaches in
      {{0, 760, 0}, 9, false},                              // beyond the range
      {{0, 760, 0}, 10, true},                              // exactly at range + radius
  };
  for (const Row& r : rows)
    EXPECT_EQ(v.AcceptsSphere(r.centre, r.radius), r.accepted)
        << r.centre.x << "," << r.centre.y << " r " << r.radius;
}

TEST(ViewVolumeTest, BoxTests) {
  const ViewVolume v = LookingAlongY();
  struct Row {
    const char* what;
    Vector3 lo, hi;
    float margin;
    bool accepted;
  };
  const Row rows[] = {
      {"ahead", {-1, 9, -1}, {1, 11, 1}, 0.0f, true},
      {"behind", {-1, -11, -1}, {1, -9, 1}, 0.0f, false},
      {"behind, touching the eye plane", {-1, -11, -1}, {1, 0, 1}, 0.0f, true},
      {"behind, within the margin of the eye plane", {-1, -11, -1}, {1, -0.4f, 1}, 0.5f, true},
      {"behind, beyond the margin", {-1, -11, -1}, {1, -0.6f, 1}, 0.5f, false},
      {"right of the right plane", {20, 9, 0}, {22, 11, 0}, 0.0f, false},
      {"reaching over the right plane by a corner", {10.5f, 9, 0}, {22, 11, 0}, 0.0f, true},
      {"left of the left plane", {-22, 9, -5}, {-20, 11, 5}, 0.0f, false},
      {"around the eye", {-5, -5, -5}, {5, 5, 5}, 0.0f, true},
      {"far past the range (the planes have none)", {-1, 5000, 0}, {1, 5001, 0}, 0.0f, true},
      {"spanning both sides, in front", {-100, 50, 0}, {100, 60, 0}, 0.0f, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(v.PlanesAcceptBox(r.lo, r.hi, r.margin), r.accepted);
  }
  // Zero planes (a volume the camera has not set) accept every box.
  EXPECT_TRUE(
      ViewVolume().PlanesAcceptBox(Vector3(1e6f, 1e6f, 1e6f), Vector3(2e6f, 2e6f, 2e6f), 0.0f));
}

TEST(ViewVolumeTest, HorizontalTangentIsNeverNarrowerThanTheWindow) {
  struct Row {
    float aspect;
    float atLeast;  // the window's own tangent: aspect x tan 30
    float widened;  // tan(aspect x 30 degrees), within the limit
  };
  const float t30 = std::tan(30.0f * 3.14159265f / 180.0f);
  const Row rows[] = {
      {0.01f, 0.01f * t30, 0.0f},
      {0.25f, 0.25f * t30, 0.0f},
      {0.5f, 0.5f * t30, 0.0f},
      {1.0f, t30, t30},
      {4.0f / 3.0f, 1.333f * t30, std::tan(40.0f * 3.14159265f / 180)},
      {2.0f, 2.0f * t30, 1.7320508f},
      {5.0f, 5.0f * t30, 57.29f},
      {100.0f, 100.0f * t30, 57.29f},
      {1000.0f, 1000.0f * t30, 57.29f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.aspect);
    const float t = HorizontalViewTangent(r.aspect, 30.0f);
    EXPECT_GE(t, r.atLeast * 0.999f);
    EXPECT_GE(t, r.widened * 0.999f);
    EXPECT_TRUE(std::isfinite(t));
  }
  // Wide windows keep the widened angle; tall ones get the window's own.
  EXPECT_NEAR(HorizontalViewTangent(2.0f, 30.0f), 1.7320508f, 2e-3f);
  EXPECT_NEAR(HorizontalViewTangent(0.5f, 30.0f), 0.5f * t30, 1e-4f);
  EXPECT_NEAR(HorizontalViewTangent(1000.0f, 30.0f), 1000.0f * t30, 0.5f);
  for (float bad : {0.0f, -2.0f, NAN, -INFINITY})
    EXPECT_NEAR(HorizontalViewTangent(bad, 30.0f), t30, 1e-4f) << bad;
  EXPECT_TRUE(std::isfinite(HorizontalViewTangent(INFINITY, 30.0f)));
  EXPECT_GE(HorizontalViewTangent(INFINITY, 30.0f), 57.0f);
}

TEST(ViewVolumeTest, ProgramWideVolumesHaveTheirRanges) {
  RenderContext context;
  EXPECT_EQ(ObjectViewVolume(context).rangeRadius, 750.0f);
  EXPECT_EQ(TerrainViewVolume(context).rangeRadius, 1050.0f);
  EXPECT_NE(&ObjectViewVolume(context), &TerrainViewVolume(context));
}

struct CullRow {
  float radius, distance;
  ObjectCull expected;
};

TEST(ScenePassCullTest, RangeAndApparentSize) {
  const Vector3 eye(100, -50, 7);
  const ViewVolume v = RangeOnly(eye, kObjectViewRange);
  const CullRow rows[] = {
      {1, 50, ObjectCull::Drawn},       // 2 %: drawn up to 50 units
      {1, 51, ObjectCull::TooSmall},    // not at 51
      {30, 400, ObjectCull::Drawn},     // 7.5 %, above the 4 % beyond 200
      {30, 600, ObjectCull::TooSmall},  // 5 %, below the 7 % beyond 500
      {10, 201, ObjectCull::Drawn},     // 4.97 % beyond 200
      {8, 201, ObjectCull::TooSmall},   // 3.98 %
      {36, 501, ObjectCull::Drawn},     // 7.19 % beyond 500
      {34, 501, ObjectCull::TooSmall},  // 6.79 %
      {0.06f, 5, ObjectCull::Drawn},    // near: only the 1 % rule
      {0.04f, 5, ObjectCull::TooSmall},
      {0.15f, 10, ObjectCull::Drawn},  // 10 units is not yet "beyond 10"
      {100, 840, ObjectCull::Drawn},   // d - r = 740 within the range
      {100, 860, ObjectCull::OutOfRange},
      {0, 0, ObjectCull::Drawn},  // at the eye
  };
  for (const CullRow& row : rows) {
    const Vector3 at = eye + Vector3(0.6f * row.distance, 0.8f * row.distance, 0);
    EXPECT_EQ(CullObject(eye, at, row.radius, v), row.expected)
        << "radius " << row.radius << " at " << row.distance;
  }
}

TEST(ScenePassCullTest, ViewVolumeRefusesWhatIsBehind) {
  const ViewVolume v = LookingAlongY();
  EXPECT_EQ(CullObject(Vector3(), Vector3(0, 20, 0), 5, v), ObjectCull::Drawn);
  EXPECT_EQ(CullObject(Vector3(), Vector3(0, -20, 0), 5, v), ObjectCull::OutsideView);
  // Tiny and behind: the size rule that needs no volume test comes first.
  EXPECT_EQ(CullObject(Vector3(), Vector3(0, -100, 0), 1, v), ObjectCull::TooSmall);
}

TEST(ScenePassCullTest, SizeRuleAlone) {
  EXPECT_TRUE(ObjectLargeEnough(50, 1));
  EXPECT_FALSE(ObjectLargeEnough(51, 1));
  EXPECT_TRUE(ObjectLargeEnough(400, 30));
  EXPECT_FALSE(ObjectLargeEnough(600, 30));
}

TEST(ScenePassCullTest, TerrainObjectsUseAFixedFourPercent) {
  const ViewVolume v = LookingAlongY();
  EXPECT_TRUE(TerrainObjectDrawn(Vector3(), Vector3(0, 100, 0), 4.01f, v));
  EXPECT_FALSE(TerrainObjectDrawn(Vector3(), Vector3(0, 100, 0), 3.9f, v));
  // Beyond 500 objects need 7 %, terrain objects still 4 %.
  EXPECT_TRUE(TerrainObjectDrawn(Vector3(), Vector3(0, 600, 0), 25, v));
  EXPECT_FALSE(ObjectLargeEnough(600, 25));
  EXPECT_FALSE(TerrainObjectDrawn(Vector3(), Vector3(0, -600, 0), 25, v));  // behind
}

TEST(ScenePassCullTest, DisplayMask) {
  EXPECT_TRUE(ShownByMask(1, 1));
  EXPECT_FALSE(ShownByMask(16, 1));
  EXPECT_TRUE(ShownByMask(16, 1 | 16));
  EXPECT_FALSE(ShownByMask(1, 0));
  EXPECT_FALSE(ShownByMask(256, 0xFFFF & ~256u));
  EXPECT_TRUE(ShownByMask(0x8000, 0x8000));
}

TEST(ScenePassCullTest, AxisMarkerKeepsItsApparentSize) {
  struct Row {
    float distance, scale;
  };
  const Row rows[] = {{10, 1}, {20, 2}, {300, 0.5f}, {5, 4}};
  for (const Row& r : rows) {
    const float length = AxisMarkerLength(Vector3(), Vector3(0, r.distance, 0), r.scale);
    // Drawn under the instance's scale: its size on screen is length x scale
    // over the distance, always a tenth.
    EXPECT_NEAR(length * r.scale / r.distance, 0.1f, 1e-6f);
  }
  EXPECT_EQ(AxisMarkerLength(Vector3(), Vector3(0, 10, 0), 0.0f), 0.0f);
}

TEST(ScenePassCullTest, SkyDriftIsTheFractionalPart) {
  EXPECT_FLOAT_EQ(SkyDrift(0.0), 0.0f);
  EXPECT_FLOAT_EQ(SkyDrift(100.0), 0.5f);
  EXPECT_FLOAT_EQ(SkyDrift(300.0), 0.5f);
  EXPECT_NEAR(SkyDrift(1000.0 + 40.0), 0.2f, 1e-5f);
}

}  // namespace
}  // namespace qe
