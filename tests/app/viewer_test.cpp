// The viewer camera without GL: basis vectors, view volumes and their
// sphere tests, key movement, mouse look, pan, speeds and placement.

#include "app/viewer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "app/shell.h"
#include "app/window.h"
#include "platform/scripted_platform.h"

namespace qe {
namespace {

constexpr float kTol = 2e-3f;  // the tables step 1/64 degree

// Compares axis by axis, so a failure shows which one is off. The default tolerance is about seven
// table steps: 1/64 degree is 0.00027 radians, against 0.002 here.
void ExpectNear(const Vector3& got, const Vector3& want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

float Rad(float deg) {
  return deg * 3.14159265358979f / 180.0f;
}

// The viewer lives in the global gShell, so without the reset a test would start with the yaw,
// speed or window aspect left by the one before it.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewer();
    ResetShellState();
    gShell.window = GLWindowState();
    SetGroundHeightQuery(nullptr);
  }
  // The query is installed by a free function and not held by the fixture, so a test's ground
  // function would stay installed if it were not cleared here.
  void TearDown() override { SetGroundHeightQuery(nullptr); }
  ScriptedPlatform platform_;
};

TEST_F(ViewerTest, StartValues) {
  EXPECT_EQ(gShell.viewer.position, Vector3(9.0f, -3.0f, 5.0f));
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  EXPECT_EQ(gShell.viewer.pitch, 0.0f);
  EXPECT_FLOAT_EQ(gShell.viewer.speed, 3.3f);
}

struct BasisCase {
  float yaw, pitch;
};

// Exact sines and cosines are the reference for the table-driven basis. Yaw 0, pitch 0 gives
// forward +y, right +x and up +z; yaw 45, pitch 30 gives forward (0.61, 0.61, -0.5). Yaws 753 and
// -400 check angles beyond one turn.
TEST_F(ViewerTest, BasisMatchesClosedForms) {
  const BasisCase cases[] = {{0, 0},     {90, 0},     {180, 0},        {-90, 0},  {45, 30},
                             {0, 89.9f}, {0, -89.9f}, {720 + 33, -12}, {-400, 60}};
  for (const BasisCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
    const float w = Rad(c.yaw), p = Rad(c.pitch);
    const CameraAxes a = CameraBasis(c.yaw, c.pitch);
    ExpectNear(a.forward,
               Vector3(std::sin(w) * std::cos(p), std::cos(w) * std::cos(p), -std::sin(p)));
    ExpectNear(a.up, Vector3(std::sin(w) * std::sin(p), std::cos(w) * std::sin(p), std::cos(p)));
    ExpectNear(a.right, Vector3(std::cos(w), -std::sin(w), 0.0f));
    // An orthonormal right-handed frame: right x forward = up.
    ExpectNear(Cross(a.right, a.forward), a.up);
  }
}

TEST_F(ViewerTest, Yaw90LooksAlongX) {
  // The calls without angles take them from gShell.viewer.
  gShell.viewer.yaw = 90.0f;
  const CameraAxes a = CameraBasis();
  ExpectNear(a.forward, Vector3(1, 0, 0), 1e-5f);
  ExpectNear(a.right, Vector3(0, -1, 0), 1e-5f);
  ExpectNear(CameraToWorld(Vector3(0, 1, 0)), Vector3(1, 0, 0), 1e-5f);
}

TEST_F(ViewerTest, PositivePitchLooksDown) {
  gShell.viewer.pitch = 30.0f;
  EXPECT_LT(CameraBasis().forward.z, -0.49f);
}

TEST_F(ViewerTest, CameraToWorldAppliesPitchThenYaw) {
  // (0, 1, 0) pitched down 90 is (0, 0, -1); a yaw then leaves it alone. The
  // other order would turn it to +x first and then not pitch it at all.
  ExpectNear(CameraToWorld(Vector3(0, 1, 0), 90.0f, 90.0f), Vector3(0, 0, -1), 1e-5f);
  // Camera up, pitched down 90, becomes +y, and the yaw then carries +y to +x. Yaw first would
  // leave +z alone, and the pitch would end at +y.
  ExpectNear(CameraToWorld(Vector3(0, 0, 1), 90.0f, 90.0f), Vector3(1, 0, 0), 1e-5f);
}

// --- View volumes --------------------------------------------------------------

struct SphereCase {
  const char* what;
  Vector3 centre;  // relative to the eye, yaw 0 pitch 0, aspect 4/3
  float radius;
  bool accepted;
};

// A sphere passes once part of it reaches into the volume. At 45 degrees the centre is 141 from
// the eye and 5 degrees outside the side plane, about 12 units off it, so radius 0.1 fails and
// radius 20 passes. The range works alike: 760 - 10.5 = 749.5 is within the 750 accepted above it,
// 760 - 5 = 755 is not.
TEST_F(ViewerTest, VolumeAcceptsWhatTheConeSees) {
  const Vector3 eye(10, 20, 5);
  ViewVolume v;
  BuildViewVolume(v, eye, 0.0f, 0.0f, 4.0f / 3.0f, kObjectViewRange);
  // Horizontal half-angle 40 degrees (aspect x 30), vertical 30.
  const SphereCase cases[] = {
      {"straight ahead", {0, 100, 0}, 1, true},
      {"behind", {0, -10, 0}, 1, false},
      {"behind but overlapping the eye", {0, -0.5f, 0}, 1, true},
      {"left at 35 degrees", {-100 * std::tan(Rad(35)), 100, 0}, 0.1f, true},
      {"left at 45 degrees", {-100 * std::tan(Rad(45)), 100, 0}, 0.1f, false},
      {"right at 45 degrees", {100 * std::tan(Rad(45)), 100, 0}, 0.1f, false},
      {"right at 45 degrees, big", {100 * std::tan(Rad(45)), 100, 0}, 20, true},
      {"up at 25 degrees", {0, 100, 100 * std::tan(Rad(25))}, 0.1f, true},
      {"up at 35 degrees", {0, 100, 100 * std::tan(Rad(35))}, 0.1f, false},
      {"down at 35 degrees", {0, 100, -100 * std::tan(Rad(35))}, 0.1f, false},
      {"at the range", {0, 750, 0}, 0.0f, true},
      {"past the range", {0, 760, 0}, 5.0f, false},
      {"past the range, reaching in", {0, 760, 0}, 10.5f, true},
  };
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(v.AcceptsSphere(eye + c.centre, c.radius), c.accepted);
  }
}

// Fixes the sign convention: a plane's value is negative inside the volume. With unit normals the
// value is also a distance, which can be compared with a sphere's radius. The planes meet in the
// eye, so none is a near or far plane; the far limit is the separate sphere of rangeCentre and
// rangeRadius.
TEST_F(ViewerTest, VolumePlanesAreUnitThroughTheEyeAndFaceOut) {
  const Vector3 eye(-3, 7, 2);
  ViewVolume v;
  BuildViewVolume(v, eye, 37.0f, -20.0f, 1.5f, kTerrainViewRange);
  const Vector3 ahead = eye + CameraBasis(37.0f, -20.0f).forward * 50.0f;
  for (int i = 0; i < kViewVolumePlanes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Length(v.planes[i].normal), 1.0f, 1e-5f);
    EXPECT_NEAR(v.planes[i].Value(eye), 0.0f, 1e-4f);
    EXPECT_LT(v.planes[i].Value(ahead), 0.0f);  // the view axis is inside
  }
  EXPECT_EQ(v.rangeCentre, eye);
  EXPECT_EQ(v.rangeRadius, kTerrainViewRange);
}

TEST_F(ViewerTest, VolumeTurnsWithYaw) {
  ViewVolume v;
  BuildViewVolume(v, Vector3(0, 0, 0), 90.0f, 0.0f, 1.0f, kObjectViewRange);
  EXPECT_TRUE(v.AcceptsSphere(Vector3(100, 0, 0), 1));
  EXPECT_FALSE(v.AcceptsSphere(Vector3(0, 100, 0), 1));
  EXPECT_FALSE(v.AcceptsSphere(Vector3(-100, 0, 0), 1));
}

TEST_F(ViewerTest, VeryWideWindowStillSeesAhead) {
  // Aspect 5 would ask for a 150-degree half-angle; the side planes stop
  // short of a right angle and keep what is in front.
  ViewVolume v;
  BuildViewVolume(v, Vector3(0, 0, 0), 0.0f, 0.0f, 5.0f, kObjectViewRange);
  EXPECT_TRUE(v.AcceptsSphere(Vector3(0, 100, 0), 1));
  // This point is atan(2) = 63 degrees off the axis, still in the picture, whose edge at aspect 5
  // lies at atan(5 x tan 30) = 71 degrees.
  EXPECT_TRUE(v.AcceptsSphere(Vector3(200, 100, 0), 1));
  EXPECT_FALSE(v.AcceptsSphere(Vector3(0, -100, 0), 1));
  for (const Plane& p : v.planes) EXPECT_TRUE(std::isfinite(p.d));
}

// What the window shows stays inside the volume at any aspect: points just
// inside the perspective's edges and corners (60 degrees vertical, the
// horizontal tangent aspect x tan 30) at several depths, for wide and tall
// windows and turned cameras; points just outside the vertical edges are
// refused.
TEST_F(ViewerTest, VolumeKeepsWhatAnyWindowShows) {
  struct Case {
    float aspect, yaw, pitch;
  };
  // The picture's sides follow the tangent, not the angle. At 4/3 the volume's 40 degrees exceed
  // the picture's 37.6, but at 0.5 plain proportion would give 15 against 16.1 and cut the edges,
  // so tall windows need a wider side angle. Aspects 2.9 and 3.2 lie on either side of 3, where
  // proportion reaches a right angle.
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f},
      {4.0f / 3.0f, 37.0f, -20.0f},
      {2.0f, 200.0f, 45.0f},
      {2.9f, 10.0f, 0.0f},
      {3.2f, 80.0f, 10.0f},
      {5.0f, 0.0f, 0.0f},
      {20.0f, 300.0f, 30.0f},
      {200.0f, 0.0f, -10.0f},
      {0.75f, 0.0f, 0.0f},
      {0.5f, 120.0f, 60.0f},
      {0.2f, 45.0f, -45.0f},
      {1.0f / 15.0f, 0.0f, 89.0f},
      {1.0f / 150.0f, 270.0f, 0.0f},
  };
  const float tv = std::tan(Rad(30));
  const Vector3 eye(10, -20, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "aspect " << c.aspect << " yaw " << c.yaw << " pitch " << c.pitch);
    ViewVolume v;
    BuildViewVolume(v, eye, c.yaw, c.pitch, c.aspect, kTerrainViewRange);
    const CameraAxes axes = CameraBasis(c.yaw, c.pitch);
    const float th = c.aspect * tv;
    for (float depth : {0.2f, 1.0f, 40.0f, 700.0f}) {
      for (float sx : {-0.999f, 0.0f, 0.999f})
        for (float sy : {-0.999f, 0.0f, 0.999f}) {
          const Vector3 p = eye + axes.forward * depth + axes.right * (sx * th * depth) +
                            axes.up * (sy * tv * depth);
          // A box with both corners at p is a point, and this call leaves the range out, so far
          // corners still test the planes: at aspect 200 and depth 700 a corner is some 80000
          // units away.
          EXPECT_TRUE(v.PlanesAcceptBox(p, p, 0.0f)) << depth << " " << sx << " " << sy;
          if (Distance(p, eye) <= kTerrainViewRange) {  // else the range refuses it
            EXPECT_TRUE(v.AcceptsSphere(p, 0.0f)) << depth << " " << sx << " " << sy;
          }
        }
      // Above and below the picture the volume ends with it.
      for (float sy : {-1.05f, 1.05f}) {
        // The factor 1.05 puts the point about 31.2 degrees up or down, just past the 30 of the
        // top and bottom planes. Points beside the picture get no such check, since the sides may
        // lie wider than it.
        const Vector3 p = eye + axes.forward * depth + axes.up * (sy * tv * depth);
        EXPECT_FALSE(v.AcceptsSphere(p, 0.0f)) << depth << " " << sy;
      }
    }
    EXPECT_FALSE(v.AcceptsSphere(eye - axes.forward * 5.0f, 0.1f));
  }
}

TEST_F(ViewerTest, RebuildUsesBothRangesAndTheWindowAspect) {
  gShell.viewer.position = Vector3(1, 2, 3);
  gShell.window.aspect = 2.0f;  // 60-degree horizontal half-angle
  RebuildViewVolumes();
  EXPECT_EQ(ObjectViewVolume(ShellRender()).rangeRadius, kObjectViewRange);
  EXPECT_EQ(TerrainViewVolume(ShellRender()).rangeRadius, kTerrainViewRange);
  EXPECT_EQ(ObjectViewVolume(ShellRender()).rangeCentre, gShell.viewer.position);
  // 55 degrees lies between the two half-angles, inside the 60 of aspect 2 and outside the 30 of
  // aspect 1, so the answer flips only if the rebuild reads the aspect again.
  const Vector3 at55 = gShell.viewer.position + Vector3(100 * std::tan(Rad(55)), 100, 0);
  EXPECT_TRUE(ObjectViewVolume(ShellRender()).AcceptsSphere(at55, 0.1f));
  gShell.window.aspect = 1.0f;
  RebuildViewVolumes();
  EXPECT_FALSE(ObjectViewVolume(ShellRender()).AcceptsSphere(at55, 0.1f));
}

TEST_F(ViewerTest, FrozenFrustumKeepsThePlanesWhileTheCameraTurns) {
  gShell.viewer.position = Vector3(0, 0, 0);
  // With the freeze off this call rebuilds the volumes from the viewer. The freeze makes later
  // calls skip that step, so the volumes must be built once before it is set.
  ApplyCameraView();  // no context: the GL part does nothing
  const Vector3 behind(0, -100, 0);
  EXPECT_FALSE(ObjectViewVolume(ShellRender()).AcceptsSphere(behind, 1));

  gShell.options.freezeFrustum = true;
  gShell.viewer.yaw = 180.0f;
  gShell.viewer.position = Vector3(5, 5, 5);
  ApplyCameraView();
  EXPECT_FALSE(ObjectViewVolume(ShellRender()).AcceptsSphere(behind, 1));
  EXPECT_EQ(ObjectViewVolume(ShellRender()).rangeCentre, Vector3(0, 0, 0));

  gShell.options.freezeFrustum = false;
  ApplyCameraView();
  EXPECT_TRUE(ObjectViewVolume(ShellRender()).AcceptsSphere(behind, 1));
  EXPECT_EQ(TerrainViewVolume(ShellRender()).rangeCentre, Vector3(5, 5, 5));
}

TEST_F(ViewerTest, LookAtUpHintIsZUnlessLookingStraightUpOrDown) {
  for (float pitch : {0.0f, 45.0f, -89.9f, 89.9f}) {
    const CameraAxes a = CameraBasis(30.0f, pitch);
    EXPECT_EQ(LookAtUpHint(a.forward, a.up), Vector3(0, 0, 1)) << pitch;
  }
  // Straight down (not reachable by mouse look, but by anything that sets
  // the angles): +z would be parallel to the view direction.
  const CameraAxes down = CameraBasis(30.0f, 90.0f);
  const Vector3 hint = LookAtUpHint(down.forward, down.up);
  // The exact hint is left open; it only has to stand about square to the view direction. The
  // camera's own up, (0.5, 0.87, 0) here, would do.
  EXPECT_GT(Length(Cross(hint, down.forward)), 0.99f);
}

// --- Movement ------------------------------------------------------------------

struct MoveCase {
  const char* what;
  std::vector<int> keys;
  float frameTime;
  bool ctrl;
  Vector3 delta;  // at yaw 0, pitch 0, speed 10
};

// Distance is speed times frame time: 10 x 0.05 = 0.5 along forward or z, and six tenths of that
// sideways. The frame time is held between 0 and 0.1 s, so a 2 s stall gives 1.0 and not 20. Held
// keys add up without normalising, so W with D moves (0.6, 1.0).
TEST_F(ViewerTest, MovementByHeldKeys) {
  const MoveCase cases[] = {
      {"W", {'W'}, 0.05f, false, {0, 0.5f, 0}},
      {"S", {'S'}, 0.05f, false, {0, -0.5f, 0}},
      {"X", {'X'}, 0.05f, false, {0, -0.5f, 0}},
      {"A", {'A'}, 0.05f, false, {-0.3f, 0, 0}},
      {"D", {'D'}, 0.05f, false, {0.3f, 0, 0}},
      {"Space", {vk::Space}, 0.05f, false, {0, 0, 0.5f}},
      {"Q", {'Q'}, 0.05f, false, {0, 0, 0.5f}},
      {"Z", {'Z'}, 0.05f, false, {0, 0, -0.5f}},
      {"2 s frame moves 0.1 s worth", {'W'}, 2.0f, false, {0, 1.0f, 0}},
      {"W and S cancel", {'W', 'S'}, 0.05f, false, {0, 0, 0}},
      {"S and X go back twice as fast", {'S', 'X'}, 0.05f, false, {0, -1.0f, 0}},
      {"Ctrl held moves nothing", {'W', 'D'}, 0.05f, true, {0, 0, 0}},
      {"negative frame time moves nothing", {'W'}, -1.0f, false, {0, 0, 0}},
      {"W and D together", {'W', 'D'}, 0.1f, false, {0.6f, 1.0f, 0}},
      {"no keys", {}, 0.1f, false, {0, 0, 0}},
      {"other keys do not move", {'E', 'R', vk::Shift}, 0.1f, false, {0, 0, 0}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Viewer v;
    v.speed = 10.0f;
    const Vector3 start = v.position;
    std::array<uint8_t, 256> keys{};
    for (int k : c.keys) keys[k] = 1;
    MoveViewer(v, keys, c.frameTime, c.ctrl, false);
    ExpectNear(v.position - start, c.delta, 1e-4f);
  }
}

TEST_F(ViewerTest, ForwardIncludesPitch) {
  Viewer v;
  // At pitch 90 forward is (0, 0, -1), so W sinks by 1 x 0.1.
  v.pitch = 90.0f;
  v.speed = 1.0f;
  std::array<uint8_t, 256> keys{};
  keys['W'] = 1;
  const Vector3 start = v.position;
  MoveViewer(v, keys, 0.1f, false, false);
  ExpectNear(v.position - start, Vector3(0, 0, -0.1f), 1e-5f);
}

// Weighs x and y differently, so swapped arguments would show: (2, 3) gives 4, (3, 2) gives 3.5.
float SlopeHeight(float x, float y) {
  return 0.5f * x + y;
}
float NoGround(float, float) {
  return std::nanf("");
}

TEST_F(ViewerTest, WalkingHoldsTheEyeAboveTheGround) {
  SetGroundHeightQuery(&SlopeHeight);
  Viewer v;
  v.position = Vector3(2, 3, 100);
  std::array<uint8_t, 256> keys{};
  keys['Q'] = 1;  // walking overrides climbing
  MoveViewer(v, keys, 0.1f, false, true);
  // The height is set outright to the ground, 4 at (2, 3), plus the eye height; it does not sink
  // gradually from 100.
  EXPECT_FLOAT_EQ(v.position.z, 0.5f * 2 + 3 + kWalkEyeHeight);
  // Not walking: the height query is not consulted.
  Viewer w;
  w.position = Vector3(2, 3, 100);
  MoveViewer(w, {}, 0.1f, false, false);
  EXPECT_EQ(w.position.z, 100.0f);
}

TEST_F(ViewerTest, WalkingWithoutGroundKeepsTheHeight) {
  Viewer v;
  v.position = Vector3(2, 3, 7);
  // A missing query and a NaN answer must end alike. A NaN written to z would stay there, since
  // sums with NaN are NaN.
  MoveViewer(v, {}, 0.1f, false, true);  // no query installed
  EXPECT_EQ(v.position.z, 7.0f);
  SetGroundHeightQuery(&NoGround);
  MoveViewer(v, {}, 0.1f, false, true);
  EXPECT_EQ(v.position.z, 7.0f);
}

TEST_F(ViewerTest, MoveByKeysReadsTheShellKeyTableAndCtrl) {
  gShell.keyDown['W'] = 1;
  gShell.options.walking = false;
  MoveByKeys(0.1f);
  ExpectNear(gShell.viewer.position, Vector3(9.0f, -3.0f + 0.33f, 5.0f), 1e-4f);
  // W stays down in the key table, so the unchanged position shows Ctrl blocking the move. Ctrl is
  // asked of the platform, not read from that table.
  platform_.SetKeyHeld(vk::Control, true);
  MoveByKeys(0.1f);
  ExpectNear(gShell.viewer.position, Vector3(9.0f, -3.0f + 0.33f, 5.0f), 1e-4f);
}

// --- Mouse look, pan, speed ----------------------------------------------------

struct LookCase {
  float startPitch;
  int dx, dy;
  float yaw, pitch;
};

// One mouse count turns by 0.4 degrees, so 10 across and 5 down give yaw 4, pitch 2. From 80, 100
// counts would reach 120 and stop at 89.9. The limit does not stick: one count back gives 89.5.
// Yaw is not wrapped, so 900 counts leave it at 360.
TEST_F(ViewerTest, MouseLookTurnsAndClampsPitch) {
  const LookCase cases[] = {
      {0, 10, 5, 4.0f, 2.0f},           {0, -25, -10, -10.0f, -4.0f}, {80, 0, 100, 0.0f, 89.9f},
      {-80, 0, -1000000, 0.0f, -89.9f}, {89.9f, 0, 1, 0.0f, 89.9f},   {89.9f, 0, -1, 0.0f, 89.5f},
      {0, 900, 0, 360.0f, 0.0f},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    ResetViewer();
    gShell.viewer.pitch = c.startPitch;
    MouseLook(c.dx, c.dy);
    EXPECT_NEAR(gShell.viewer.yaw, c.yaw, 1e-4f);
    EXPECT_NEAR(gShell.viewer.pitch, c.pitch, 1e-4f);
  }
}

TEST_F(ViewerTest, PitchStaysInRangeOverManyMoves) {
  for (int i = 0; i < 1000; ++i) {
    // The vertical steps run from -100 to 140 counts and sum to 140 over seven calls, 56 degrees,
    // so the pitch is pushed into its upper limit again and again.
    MouseLook(3, (i % 7) * 40 - 100);
    ASSERT_LE(gShell.viewer.pitch, kPitchLimit);
    ASSERT_GE(gShell.viewer.pitch, -kPitchLimit);
  }
}

TEST_F(ViewerTest, PanMovesAlongForwardAndRight) {
  gShell.viewer.yaw = 90.0f;  // forward +x, right -y
  gShell.viewer.speed = 10.0f;
  const Vector3 start = gShell.viewer.position;
  // 20 counts at speed 10 move one unit. Both checks measure from the same start, so the second
  // expects the sum of the two pans.
  Pan(0, 20);  // mouse down: backward
  ExpectNear(gShell.viewer.position - start, Vector3(-1.0f, 0, 0), 1e-5f);
  Pan(20, 0);  // mouse right: to the right
  ExpectNear(gShell.viewer.position - start, Vector3(-1.0f, -1.0f, 0), 1e-5f);
  EXPECT_EQ(gShell.viewer.yaw, 90.0f);
  EXPECT_EQ(gShell.viewer.pitch, 0.0f);
}

TEST_F(ViewerTest, SpeedAndPlacement) {
  SetSpeed(33.0f);
  EXPECT_EQ(gShell.viewer.speed, 33.0f);
  // A pitch that PlaceViewer must keep: it replaces position and yaw, and SetViewerHeight changes
  // z alone.
  gShell.viewer.pitch = 12.0f;
  PlaceViewer(Vector3(1, 2, 3), -45.0f);
  EXPECT_EQ(gShell.viewer.position, Vector3(1, 2, 3));
  EXPECT_EQ(gShell.viewer.yaw, -45.0f);
  EXPECT_EQ(gShell.viewer.pitch, 12.0f);
  SetViewerHeight(47.0f);
  EXPECT_EQ(gShell.viewer.position, Vector3(1, 2, 47));
  EXPECT_EQ(gShell.viewer.speed, 33.0f);
}

}  // namespace
}  // namespace qe
