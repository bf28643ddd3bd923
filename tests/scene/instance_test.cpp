// Instances: initial values, bounds, placement matrices, every placement
// edit with sub-instances carried along, the shadow hook, the information
// text and the instance list.

#include "scene/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "math/euler.h"
#include "platform/scripted_platform.h"
#include "scene/mesh.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// Checks single instances, assemblies of a main instance with its parts, and the list that owns
// instances. Most edit tests build an Assembly, run one edit on its main instance and compare the
// parts with values worked out by hand. The shadow tests log hook calls in a global vector that
// their fixture empties before each test, and the information tests read back the text of a
// scripted console. Computed floats are compared within kEps, stored ones mostly exactly.
constexpr float kPi = 3.14159265f;
constexpr float kEps = 1e-4f;

// Compares component by component within kEps. The arguments are copied into locals so each is
// evaluated once, and the do/while makes the macro a single statement that still takes its
// semicolon.
#define EXPECT_VEC_NEAR(a, b)                        \
  do {                                               \
    const Vector3 va_ = (a), vb_ = (b);              \
    EXPECT_NEAR(va_.x, vb_.x, kEps) << #a " vs " #b; \
    EXPECT_NEAR(va_.y, vb_.y, kEps) << #a " vs " #b; \
    EXPECT_NEAR(va_.z, vb_.z, kEps) << #a " vs " #b; \
  } while (0)

// Same rotation: q and -q describe one orientation.
bool SameRotation(const Quaternion& a, const Quaternion& b) {
  // For unit quaternions the dot product is the cosine of half the angle between them, so its
  // magnitude is 1 for equal orientations. Near 1 it changes slowly: a tolerance of 1e-4 lets
  // through a difference of about 0.028 radians.
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  return std::fabs(std::fabs(dot) - 1.0f) < kEps;
}

// Positive angles turn x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
Quaternion TurnZ(float radians) {
  return QuaternionFromAxisAngle(Vector3(0, 0, 1), radians);
}

// A main instance "door" of mesh "door" with two sub-instances of their own
// meshes, linked as the editor's sub-object maintenance would link them.
struct Assembly {
  // The meshes are declared before the instances, so they are destroyed after them and the
  // instances' mesh pointers hold to the end.
  std::unique_ptr<Mesh> mainMesh = MakeCubeMesh(1.0f, "door", 0x80000001u);
  std::unique_ptr<Mesh> partMesh = MakeCubeMesh(0.5f, "hinge", 0x80000002u);
  Instance main;
  Instance partA;
  Instance partB;

  Assembly() {
    // The name equals the mesh's name, which is what makes this the main instance and lets its
    // edits carry the parts. The parts are not named "hinge", so neither is the main instance of
    // its own mesh.
    main.name = "door";
    main.mesh = mainMesh.get();
    main.position = Vector3(10, 0, 0);
    partA.name = "door_hinge1";
    partA.mesh = partMesh.get();
    partA.position = Vector3(10, 1, 0);
    partB.name = "door_hinge2";
    partB.mesh = partMesh.get();
    partB.position = Vector3(10, -1, 2);
    // The links hold addresses of members, so an Assembly must stay where it was built.
    mainMesh->subInstances = {&partA, &partB};
    partMesh->masterInstance = &main;
    for (Instance* i : {&main, &partA, &partB}) i->UpdateBounds();
  }
};

TEST(InstanceTest, StartsWithTheSpecifiedValues) {
  Instance i;
  // The empty box is inside out, with its minimum above its maximum, so taking the minimum and
  // maximum with any ordinary point replaces both corners.
  EXPECT_EQ(i.boundsMin, Vector3(1e20f, 1e20f, 1e20f));
  EXPECT_EQ(i.boundsMax, Vector3(-1e20f, -1e20f, -1e20f));
  EXPECT_EQ(i.sphereCentre, Vector3(1e20f, 1e20f, 1e20f));
  EXPECT_EQ(i.sphereRadius, 0.0f);
  EXPECT_FALSE(i.shadowDirty || i.alwaysFace || i.castsShadow || i.unlit || i.noTerrainFit ||
               i.loadedHidden);
  EXPECT_EQ(i.drawClass, 1);
  EXPECT_EQ(i.values, nullptr);
  EXPECT_EQ(i.Shadow(), nullptr);
  EXPECT_EQ(i.Carrier(), nullptr);
  EXPECT_EQ(i.GetShadowInvalidator(), nullptr);
  EXPECT_FALSE(i.fromRecord || i.inFile || i.placementAsRead);
  EXPECT_EQ(i.mesh, nullptr);
  EXPECT_EQ(i.valueIndex, -1);
  EXPECT_EQ(i.rotation, Quaternion::Identity());
  EXPECT_EQ(i.scale, 1.0f);
}

// The plain setters only store their value: after them the sphere radius is still 0 and the box
// still empty until UpdateBounds runs. MoveTo and the other placement edits refresh the bounds
// themselves.
TEST(InstanceTest, PlainStoresDoNotTouchTheBounds) {
  auto mesh = MakeCubeMesh();
  Instance i;
  i.mesh = mesh.get();
  i.SetPosition(Vector3(1, 2, 3));
  i.SetScale(4.0f);
  i.SetRotationEuler(Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(i.GetPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(i.scale, 4.0f);
  EXPECT_TRUE(SameRotation(i.GetRotation(), QuaternionFromEuler(Vector3(0.1f, 0.2f, 0.3f))));
  EXPECT_VEC_NEAR(i.GetEuler(), Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(i.sphereRadius, 0.0f);
  EXPECT_EQ(i.boundsMin, Vector3(1e20f, 1e20f, 1e20f));
}

// A zero rotation has no axis of its own, so z is given by convention. The angle starts at 1 to
// prove that the call really writes the 0.
TEST(InstanceTest, AxisAngleOfTheIdentityIsZeroAboutZ) {
  Instance i;
  Vector3 axis;
  float angle = 1.0f;
  i.GetAxisAngle(axis, angle);
  EXPECT_EQ(axis, Vector3(0, 0, 1));
  EXPECT_EQ(angle, 0.0f);
  i.rotation = QuaternionFromAxisAngle(Vector3(1, 0, 0), 0.5f);
  i.GetAxisAngle(axis, angle);
  EXPECT_VEC_NEAR(axis, Vector3(1, 0, 0));
  EXPECT_NEAR(angle, 0.5f, kEps);
}

// The names must match exactly, case included, and without a mesh the answer is false rather than
// a crash.
TEST(InstanceTest, MainInstanceIsTheOneNamedLikeItsMesh) {
  auto mesh = MakeCubeMesh(1.0f, "Crate");
  Instance i;
  EXPECT_FALSE(i.IsMainInstance());  // no mesh
  i.mesh = mesh.get();
  const struct {
    const char* name;
    bool main;
  } cases[] = {{"Crate", true}, {"crate", false}, {"Crate-01", false}, {"", false}};
  for (const auto& c : cases) {
    i.name = c.name;
    EXPECT_EQ(i.IsMainInstance(), c.main) << c.name;
  }
}

// One placement of a unit cube with the box corners and sphere radius expected from it.
struct BoundsCase {
  const char* what;
  Vector3 position;
  float scale;
  Quaternion rotation;
  Vector3 min, max;
  float radius;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's text in its messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.what;
}

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// The sphere is centred on the position and its radius is the scale times the cube's half
// diagonal, so turning the cube can change the box but not the sphere.
TEST_P(BoundsTest, BoxAndSphereOfTheUnitCube) {
  const BoundsCase& c = GetParam();
  auto mesh = MakeCubeMesh(1.0f);
  Instance i;
  i.mesh = mesh.get();
  i.position = c.position;
  i.scale = c.scale;
  i.rotation = c.rotation;
  i.UpdateBounds();
  EXPECT_VEC_NEAR(i.boundsMin, c.min);
  EXPECT_VEC_NEAR(i.boundsMax, c.max);
  EXPECT_NEAR(i.sphereRadius, c.radius, kEps) << c.what;
  EXPECT_EQ(i.sphereCentre, c.position);
}

const float kSqrt3 = std::sqrt(3.0f);
const float kSqrt2 = std::sqrt(2.0f);

// In the turned case the cube has edge 2, so its corners at (1, 1) in x and y lie √2 from the
// axis. An eighth of a turn puts them on the axes, and the box widens to √2 each way while z stays
// 5 ± 1 and the radius stays √3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsTest,
    ::testing::Values(BoundsCase{"scale 2 at (10, 0, 0)", Vector3(10, 0, 0), 2.0f, Quaternion(),
                                 Vector3(9, -1, -1), Vector3(11, 1, 1), kSqrt3},
                      BoundsCase{"scale 1 at origin", Vector3(0, 0, 0), 1.0f, Quaternion(),
                                 Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f),
                                 kSqrt3 * 0.5f},
                      BoundsCase{"turned 45 degrees about z", Vector3(0, 0, 5), 2.0f,
                                 TurnZ(kPi / 4), Vector3(-kSqrt2, -kSqrt2, 4),
                                 Vector3(kSqrt2, kSqrt2, 6), kSqrt3}));

TEST(InstanceTest, BoundsWithoutVerticesStayEmpty) {
  Mesh empty;
  Instance i;
  i.position = Vector3(3, 4, 5);
  // Even without a mesh the sphere centre is set to the position; the box stays empty.
  i.UpdateBounds();  // no mesh at all
  EXPECT_EQ(i.boundsMin, Vector3(1e20f, 1e20f, 1e20f));
  EXPECT_EQ(i.sphereCentre, Vector3(3, 4, 5));
  i.mesh = &empty;
  // A stale radius is planted so that the 0 checked below must come from UpdateBounds.
  i.sphereRadius = 9.0f;
  i.UpdateBounds();
  EXPECT_EQ(i.boundsMin, Vector3(1e20f, 1e20f, 1e20f));
  EXPECT_EQ(i.boundsMax, Vector3(-1e20f, -1e20f, -1e20f));
  EXPECT_EQ(i.sphereRadius, 0.0f);
}

TEST(InstanceTest, PlacementMatrixRotatesThenScales) {
  Instance i;
  i.rotation = TurnZ(kPi / 2);
  i.scale = 3.0f;
  // (1, 0, 0) turns to (0, 1, 0) and is then tripled to (0, 3, 0). RotationMatrix below leaves the
  // scale out.
  EXPECT_VEC_NEAR(i.PlacementMatrix() * Vector3(1, 0, 0), Vector3(0, 3, 0));
  EXPECT_VEC_NEAR(i.PlacementMatrix() * Vector3(0, 0, 2), Vector3(0, 0, 6));
  EXPECT_VEC_NEAR(i.RotationMatrix() * Vector3(1, 0, 0), Vector3(0, 1, 0));
  i.rotation = Quaternion();
  const Matrix3 m = i.PlacementMatrix();
  const float expected[9] = {3, 0, 0, 0, 3, 0, 0, 0, 3};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], expected[k], kEps) << k;
}

// The parts get the difference between the new and old position, here (1, 0, 0), and not the
// target itself, so their offsets from the main instance survive.
TEST(InstanceEditTest, MoveToCarriesSubInstancesByTheDisplacement) {
  Assembly a;
  a.main.MoveTo(Vector3(11, 0, 0));
  EXPECT_EQ(a.main.position, Vector3(11, 0, 0));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(11, 1, 0));
  EXPECT_VEC_NEAR(a.partB.position, Vector3(11, -1, 2));
  // Bounds follow.
  EXPECT_VEC_NEAR(a.main.boundsMin, Vector3(10.5f, -0.5f, -0.5f));
  // The edit refreshes the bounds of the carried parts as well as those of the main instance.
  EXPECT_VEC_NEAR(a.partA.sphereCentre, Vector3(11, 1, 0));
}

// Carrying runs one way, from the main instance to its parts. The part's mesh does name its
// master, but moving the part does not follow that link back.
TEST(InstanceEditTest, MovingASubInstanceMovesNothingElse) {
  Assembly a;
  a.partA.TranslateBy(Vector3(1, 0, 0));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(11, 1, 0));
  EXPECT_EQ(a.main.position, Vector3(10, 0, 0));
  EXPECT_EQ(a.partB.position, Vector3(10, -1, 2));
}

// The mesh still lists both parts, yet they stay put: the list counts only for the instance that
// bears the mesh's name.
TEST(InstanceEditTest, AnInstanceThatIsNotTheMainOneCarriesNothing) {
  Assembly a;
  a.main.name = "door-01";  // another instance of the same model
  a.main.TranslateBy(Vector3(0, 0, 1));
  EXPECT_EQ(a.main.position, Vector3(10, 0, 1));
  EXPECT_EQ(a.partA.position, Vector3(10, 1, 0));
}

TEST(InstanceEditTest, TranslateByTable) {
  const Vector3 offsets[] = {Vector3(1, 0, 0), Vector3(-2.5f, 3, 0.25f), Vector3(0, 0, 0)};
  for (const Vector3& d : offsets) {
    Assembly a;
    // The starting positions are copied before the edit, since the expected values are built from
    // them.
    const Vector3 p0 = a.main.position, pa = a.partA.position, pb = a.partB.position;
    a.main.TranslateBy(d);
    EXPECT_VEC_NEAR(a.main.position, p0 + d);
    EXPECT_VEC_NEAR(a.partA.position, pa + d);
    EXPECT_VEC_NEAR(a.partB.position, pb + d);
    EXPECT_VEC_NEAR(a.main.boundsMax, p0 + d + Vector3(0.5f, 0.5f, 0.5f));
  }
}

TEST(InstanceEditTest, ArgumentsThatAreFieldsOfMovedInstancesAreReadOnce) {
  Assembly a;
  // The offset is the main instance's own position, which the edit changes
  // before it reaches the parts.
  a.main.TranslateBy(a.main.position);
  // With the offset read once as (10, 0, 0), both reach x = 20. Read again after the main instance
  // had moved, it would be (20, 0, 0) and send partA to x = 30.
  EXPECT_VEC_NEAR(a.main.position, Vector3(20, 0, 0));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(20, 1, 0));
  // The target is a part's position, which the edit changes afterwards.
  Assembly b;
  // The displacement is (10, 1, 0) - (10, 0, 0) = (0, 1, 0), so partA itself moves on to y = 2 and
  // partB goes from y = -1 to 0.
  b.main.MoveTo(b.partA.position);
  EXPECT_VEC_NEAR(b.main.position, Vector3(10, 1, 0));
  EXPECT_VEC_NEAR(b.partA.position, Vector3(10, 2, 0));
  EXPECT_VEC_NEAR(b.partB.position, Vector3(10, 0, 2));
}

TEST(InstanceEditTest, RotateByAHalfTurnAboutTheOrigin) {
  auto mesh = MakeCubeMesh();
  Instance i;
  i.mesh = mesh.get();
  i.position = Vector3(1, 2, 3);
  i.RotateBy(TurnZ(kPi), Vector3(0, 0, 0));
  // A half turn about z negates x and y and leaves z alone.
  EXPECT_VEC_NEAR(i.position, Vector3(-1, -2, 3));
  EXPECT_TRUE(SameRotation(i.rotation, TurnZ(kPi)));
  // The rotation composes: q applied after the current one.
  i.rotation = QuaternionFromAxisAngle(Vector3(1, 0, 0), kPi / 2);
  // Copied first because RotateBy overwrites the rotation it is compared with.
  const Quaternion before = i.rotation;
  i.RotateBy(TurnZ(kPi / 2), Vector3(-1, -2, 3));
  EXPECT_VEC_NEAR(i.position, Vector3(-1, -2, 3));  // pivot at its own position
  EXPECT_TRUE(SameRotation(i.rotation, TurnZ(kPi / 2) * before));
  // (0, 1, 0) goes to (0, 0, 1) by the x turn, then stays under the z turn.
  EXPECT_VEC_NEAR(i.RotationMatrix() * Vector3(0, 1, 0), Vector3(0, 0, 1));
}

// The pivot is handed on unchanged: the parts orbit the main instance's pivot and also turn by the
// same rotation, instead of spinning in place.
TEST(InstanceEditTest, RotateByTurnsSubInstancesAboutTheSamePivot) {
  Assembly a;
  a.main.RotateBy(TurnZ(kPi / 2), Vector3(10, 0, 0));
  EXPECT_VEC_NEAR(a.main.position, Vector3(10, 0, 0));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(9, 0, 0));   // (0, 1) -> (-1, 0)
  EXPECT_VEC_NEAR(a.partB.position, Vector3(11, 0, 2));  // (0, -1) -> (1, 0)
  EXPECT_TRUE(SameRotation(a.partA.rotation, TurnZ(kPi / 2)));
}

// SetRotationFromEuler works out the relative rotation r = target * inverse(start) and applies it
// to the whole assembly about the main position. A part that began with the same start therefore
// also ends at the target, since r * start = target.
TEST(InstanceEditTest, SetRotationReachesTheTargetAboutItsOwnPosition) {
  const Quaternion starts[] = {Quaternion(), TurnZ(0.7f),
                               QuaternionFromEuler(Vector3(0.3f, -0.4f, 1.2f))};
  const Vector3 target(0.2f, 0.5f, -1.0f);
  for (const Quaternion& start : starts) {
    Assembly a;
    // Writing the field directly carries nothing, so the part is given the same start by hand.
    a.main.rotation = start;
    a.partA.rotation = start;
    a.main.SetRotationFromEuler(target);
    EXPECT_TRUE(SameRotation(a.main.rotation, QuaternionFromEuler(target)));
    EXPECT_VEC_NEAR(a.main.GetEuler(), target);
    EXPECT_VEC_NEAR(a.main.position, Vector3(10, 0, 0));
    // The part turned by the same relative rotation about the main position.
    const Quaternion r = QuaternionFromEuler(target) * Inverse(start);
    EXPECT_VEC_NEAR(a.partA.position, Vector3(10, 0, 0) + Rotate(r, Vector3(0, 1, 0)));
    EXPECT_TRUE(SameRotation(a.partA.rotation, QuaternionFromEuler(target)));
  }
}

// The relative rotation is then the identity, so the parts must neither turn nor drift.
TEST(InstanceEditTest, SetRotationToTheCurrentRotationChangesNothing) {
  Assembly a;
  a.main.rotation = TurnZ(0.4f);
  a.main.SetRotation(TurnZ(0.4f));
  EXPECT_TRUE(SameRotation(a.main.rotation, TurnZ(0.4f)));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(10, 1, 0));
}

struct ScaleCase {
  Vector3 offset;  // position - centre
  Vector3 expectedOffset;
};

// The distance from the centre and the instance's own scale are multiplied by the same factor:
// offset (-1, 2, 0.5) becomes (-2, 4, 1) and scale 1.5 becomes 3, with a radius of 3 * √3 / 2. A
// zero offset stays at the centre.
TEST(InstanceEditTest, ScaleByAboutACentre) {
  const Vector3 c(5, 6, 7);
  const ScaleCase cases[] = {
      {Vector3(0, 0, 0), Vector3(0, 0, 0)},
      {Vector3(1, 0, 0), Vector3(2, 0, 0)},
      {Vector3(-1, 2, 0.5f), Vector3(-2, 4, 1)},
  };
  for (const ScaleCase& s : cases) {
    auto mesh = MakeCubeMesh();
    Instance i;
    i.mesh = mesh.get();
    i.scale = 1.5f;
    i.position = c + s.offset;
    i.ScaleBy(2.0f, c);
    EXPECT_VEC_NEAR(i.position, c + s.expectedOffset);
    EXPECT_FLOAT_EQ(i.scale, 3.0f);
    EXPECT_NEAR(i.sphereRadius, 3.0f * kSqrt3 * 0.5f, kEps);
  }
}

// Parts scale about the centre that was passed in, not about their own positions: partB's offset
// (0, -1, 2) becomes (0, -2, 4).
TEST(InstanceEditTest, ScaleByCarriesSubInstances) {
  Assembly a;
  a.main.ScaleBy(2.0f, Vector3(10, 0, 0));
  EXPECT_FLOAT_EQ(a.main.scale, 2.0f);
  EXPECT_FLOAT_EQ(a.partA.scale, 2.0f);
  EXPECT_VEC_NEAR(a.partA.position, Vector3(10, 2, 0));
  EXPECT_VEC_NEAR(a.partB.position, Vector3(10, -2, 4));
}

// The target scale is turned into a factor, 3 / 2 = 1.5, and the parts get the factor and not the
// target. partA goes from scale 1 to 1.5 and its offset in y from 1 to 1.5.
TEST(InstanceEditTest, SetUniformScaleScalesAboutItsOwnPosition) {
  Assembly a;
  a.main.scale = 2.0f;
  a.partA.scale = 1.0f;
  a.main.SetUniformScale(3.0f);
  EXPECT_FLOAT_EQ(a.main.scale, 3.0f);
  EXPECT_EQ(a.main.position, Vector3(10, 0, 0));
  EXPECT_FLOAT_EQ(a.partA.scale, 1.5f);
  EXPECT_VEC_NEAR(a.partA.position, Vector3(10, 1.5f, 0));
}

// The factor would be 2 / 0, so the scale is stored directly and the parts are left as they were.
// The main instance's bounds are still refreshed: 2 * √3 / 2 = √3.
TEST(InstanceEditTest, SetUniformScaleFromZeroSetsTheScaleWithoutNaN) {
  Assembly a;
  a.main.scale = 0.0f;
  a.main.SetUniformScale(2.0f);
  EXPECT_EQ(a.main.scale, 2.0f);
  EXPECT_EQ(a.main.position, Vector3(10, 0, 0));
  EXPECT_NEAR(a.main.sphereRadius, kSqrt3, kEps);
  EXPECT_EQ(a.partA.position, Vector3(10, 1, 0));
  EXPECT_EQ(a.partA.scale, 1.0f);
}

TEST(InstanceEditTest, SubInstancesOfSubInstancesAreCarriedToo) {
  Assembly a;
  // partA is the main instance of its own model with one part of its own.
  auto leafMesh = MakeCubeMesh(0.1f, "leaf");
  Instance leaf;
  leaf.name = "leaf1";
  leaf.mesh = leafMesh.get();
  leaf.position = Vector3(0, 0, 9);
  // Now partA bears its mesh's name and carries the leaf when it is itself carried. partB shares
  // the mesh without the name, so the leaf goes from z = 9 to 10 and not to 11.
  a.partA.name = "hinge";
  a.partMesh->subInstances = {&leaf};
  a.main.TranslateBy(Vector3(0, 0, 1));
  EXPECT_VEC_NEAR(leaf.position, Vector3(0, 0, 10));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(10, 1, 1));
  // partB shares partA's mesh but is not named like it: only once each.
  EXPECT_VEC_NEAR(a.partB.position, Vector3(10, -1, 3));
}

TEST(InstanceEditTest, CircularOrSelfLinksMoveEachInstanceOnce) {
  Assembly a;
  // A link back to the main instance and one to itself.
  a.partA.name = "hinge";
  // The links now run from main to partA and back to main, and partA is listed twice by the main
  // mesh. An edit that did not keep track of the instances it had already moved would go round
  // without end or add the offset twice.
  a.partMesh->subInstances = {&a.main, &a.partA};
  a.mainMesh->subInstances.push_back(&a.main);
  a.mainMesh->subInstances.push_back(&a.partA);
  a.main.TranslateBy(Vector3(1, 0, 0));
  EXPECT_VEC_NEAR(a.main.position, Vector3(11, 0, 0));
  EXPECT_VEC_NEAR(a.partA.position, Vector3(11, 1, 0));
  EXPECT_VEC_NEAR(a.partB.position, Vector3(11, -1, 2));
}

// What the shadow hook saw: which instance and where it was at the time.
struct HookCall {
  const Instance* instance;
  // A copy, because the instance moves on after the call and the pointer alone would show only its
  // final placement.
  Vector3 position;
};
// Global because a hook is a plain function that is handed nothing but the instance.
std::vector<HookCall> gHookCalls;
void RecordHook(Instance& i) {
  gHookCalls.push_back({&i, i.position});
}

class ShadowHookTest : public ::testing::Test {
 protected:
  // The log is shared by the tests, so entries left by an earlier one would spoil the counts.
  void SetUp() override { gHookCalls.clear(); }
  // Gives the instances the recording invalidator.
  static void Record(std::initializer_list<Instance*> instances) {
    // Each instance holds its own invalidator and does not take over its main instance's, so the
    // parts must be listed too.
    for (Instance* i : instances) i->SetShadowInvalidator(&RecordHook);
  }
};

// Logs a fixed position as a marker, so its entries can be told from those of RecordHook.
void OtherHook(Instance& i) {
  gHookCalls.push_back({&i, Vector3{-1.0f, -1.0f, -1.0f}});
}

// The invalidator an instance holds is the function it was given: none at
// first, each of several functions, none again, copied with the instance's
// fields, and run when called.
TEST_F(ShadowHookTest, AnInstanceHoldsTheInvalidatorItWasGiven) {
  Instance a;
  Instance b;
  EXPECT_EQ(a.GetShadowInvalidator(), nullptr);
  EXPECT_FALSE(a.GetShadowInvalidator());
  a.SetShadowInvalidator(&RecordHook);
  b.SetShadowInvalidator(&OtherHook);
  EXPECT_EQ(a.GetShadowInvalidator(), &RecordHook);
  EXPECT_EQ(b.GetShadowInvalidator(), &OtherHook);
  // A lambda without captures converts to a plain function, so it can serve as an invalidator; its
  // marker is 2.
  b.SetShadowInvalidator([](Instance& i) {
    gHookCalls.push_back({&i, Vector3{2.0f, 2.0f, 2.0f}});
  });
  EXPECT_NE(b.GetShadowInvalidator(), &OtherHook);
  EXPECT_NE(b.GetShadowInvalidator(), nullptr);
  b.GetShadowInvalidator()(b);
  a.GetShadowInvalidator()(a);
  ASSERT_EQ(gHookCalls.size(), 2u);
  EXPECT_EQ(gHookCalls[0].instance, &b);
  EXPECT_EQ(gHookCalls[0].position.x, 2.0f);
  EXPECT_EQ(gHookCalls[1].instance, &a);
  b.SetShadowInvalidator(a.GetShadowInvalidator());
  EXPECT_EQ(b.GetShadowInvalidator(), &RecordHook);
  a.SetShadowInvalidator(nullptr);
  EXPECT_EQ(a.GetShadowInvalidator(), nullptr);
  // The flags start false and keep each other apart.
  EXPECT_FALSE(a.castsShadow || a.shadowDirty || a.alwaysFace || a.unlit || a.noTerrainFit ||
               a.loadedHidden);
  a.unlit = true;
  a.loadedHidden = true;
  EXPECT_TRUE(a.unlit && a.loadedHidden);
  EXPECT_FALSE(a.castsShadow || a.shadowDirty || a.alwaysFace || a.noTerrainFit);
}

// The call before the change lets the hook see the placement being left, the one after it the
// placement reached. One instance gets both calls before the next is touched, with the main
// instance first. partA has the hook too but casts no shadow, so it adds nothing to the four
// calls.
TEST_F(ShadowHookTest, RunsBeforeAndAfterEachChangeOfAShadowCaster) {
  Assembly a;
  Record({&a.main, &a.partA, &a.partB});
  a.main.castsShadow = true;
  a.partB.castsShadow = true;
  a.main.TranslateBy(Vector3(1, 0, 0));
  ASSERT_EQ(gHookCalls.size(), 4u);
  EXPECT_EQ(gHookCalls[0].instance, &a.main);
  EXPECT_EQ(gHookCalls[0].position, Vector3(10, 0, 0));  // old placement
  EXPECT_EQ(gHookCalls[1].instance, &a.main);
  EXPECT_EQ(gHookCalls[1].position, Vector3(11, 0, 0));  // new placement
  EXPECT_EQ(gHookCalls[2].instance, &a.partB);
  EXPECT_EQ(gHookCalls[2].position, Vector3(10, -1, 2));
  EXPECT_EQ(gHookCalls[3].instance, &a.partB);
  EXPECT_VEC_NEAR(gHookCalls[3].position, Vector3(11, -1, 2));
}

TEST_F(ShadowHookTest, EveryEditRunsItAndNonCastersNever) {
  auto mesh = MakeCubeMesh();
  Instance caster;
  caster.mesh = mesh.get();
  caster.castsShadow = true;
  Instance plain;
  plain.mesh = mesh.get();
  Record({&caster, &plain});
  for (Instance* i : {&caster, &plain}) {
    i->MoveTo(Vector3(1, 1, 1));
    i->TranslateBy(Vector3(1, 0, 0));
    i->RotateBy(TurnZ(0.5f), Vector3(0, 0, 0));
    i->SetRotation(TurnZ(0.1f));
    i->SetRotationFromEuler(Vector3(0, 0, 0.2f));
    i->ScaleBy(2.0f, Vector3(0, 0, 0));
    i->SetUniformScale(1.0f);
  }
  // Seven edits with two calls each make 14, all from the caster. An edit built on another one
  // must not run the hook a second time, or the count would be higher.
  EXPECT_EQ(gHookCalls.size(), 14u);
  for (const HookCall& c : gHookCalls) EXPECT_EQ(c.instance, &caster);
}

TEST_F(ShadowHookTest, TheListGivesItsInvalidatorToEveryInstanceItHolds) {
  auto mesh = MakeCubeMesh();
  InstanceList list;
  Instance* before = list.NewInstance();
  // Setting it on the list reaches the instance already there and is remembered for those made
  // later.
  list.SetShadowInvalidator(&RecordHook);
  Instance* after = list.NewInstance();
  EXPECT_EQ(list.GetShadowInvalidator(), &RecordHook);
  for (Instance* i : {before, after}) {
    i->mesh = mesh.get();
    i->castsShadow = true;
    i->TranslateBy(Vector3(1, 0, 0));
  }
  ASSERT_EQ(gHookCalls.size(), 4u);
  // Each edit logs two calls, so the first instance has entries 0 and 1 and the second has 2 and
  // 3.
  EXPECT_EQ(gHookCalls[0].instance, before);
  EXPECT_EQ(gHookCalls[2].instance, after);
  // Taken away again, from every instance.
  list.SetShadowInvalidator(nullptr);
  before->TranslateBy(Vector3(1, 0, 0));
  after->TranslateBy(Vector3(1, 0, 0));
  EXPECT_EQ(gHookCalls.size(), 4u);
}

class InstanceInfoTest : public ::testing::Test {
 protected:
  // Drops console text written earlier, so the text compared holds only what the test wrote. The
  // platform member is already constructed when this runs.
  void SetUp() override { ConsoleClear(); }
  std::string Text() const {
    std::string out;
    const std::string text = platform_.ConsoleText();
    for (size_t i = 0; i < text.size(); ++i) {
      // Drops a carriage return only when a line feed follows, so the expected texts can use plain
      // "\n". The length is tested before the next character is read.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += text[i];
    }
    return out;
  }
  ScriptedPlatform platform_;
};

TEST_F(InstanceInfoTest, WritesInstanceLinesThenTheModelAndItsMesh) {
  Mesh mesh;
  mesh.name = "barrel";
  mesh.modelHandle = 0x80000123u;  // bit 31 over 291
  mesh.geometryType = 1;
  Instance i;
  i.index = 42;
  i.name = "barrel-03";
  i.mesh = &mesh;
  i.position = Vector3(1.26f, -2.0f, 30.0f);
  i.rotation = QuaternionFromEuler(Vector3(0.0f, 0.0f, 1.5f));
  i.scale = 0.5f;
  // The position is rounded to one decimal, so 1.26 reads 1.3, while the rotation and scale get
  // two. The model number is the handle without its top bit.
  i.WriteInfo();
  const std::string text = Text();
  const std::string head =
      "\nInstance:    42 \"barrel-03\""
      "\n  position: <1.3, -2.0, 30.0>"
      "\n  rotation: <0.00, 0.00, 1.50>"
      "\n  scale:    0.50"
      "\n\nModel:   291 \"barrel\""
      "\nSource geometry type: 1";
  // Only the start is compared exactly, because the mesh goes on to write lines of its own; one of
  // those is looked for below. With no vertices it still reports 0% reused.
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_NE(text.find("\nVerts reused: 0%"), std::string::npos) << text;
}

TEST_F(InstanceInfoTest, WithoutAMeshOnlyTheInstanceLines) {
  Instance i;
  i.index = 7;
  i.name = "lonely";
  i.WriteInfo();
  // The whole text is compared, so a stray model line would fail. The number is right-aligned: 7
  // ends in the same column as 42 above.
  EXPECT_EQ(Text(),
            "\nInstance:     7 \"lonely\"\n  position: <0.0, 0.0, 0.0>"
            "\n  rotation: <0.00, 0.00, 0.00>\n  scale:    1.00");
}

TEST(InstanceListTest, NewInstancesAreAppendedInOrder) {
  InstanceList list;
  EXPECT_TRUE(list.Empty());
  Instance* a = list.NewInstance();
  Instance* b = list.NewInstance();
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0), a);
  EXPECT_EQ(list.At(1), b);
  // An index past the end gives null, and looking up an instance that is not in the list gives -1,
  // so callers must check both.
  EXPECT_EQ(list.At(2), nullptr);
  EXPECT_EQ(list.IndexOf(b), 1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(a->drawClass, 1);
  EXPECT_EQ(a->boundsMin, Vector3(1e20f, 1e20f, 1e20f));
}

TEST(InstanceListTest, RemoveAtMovesTheLastIntoTheSlotAndDropsLinks) {
  auto mainMesh = MakeCubeMesh(1.0f, "m");
  auto partMesh = MakeCubeMesh(1.0f, "p");
  // Removing an instance changes links held by the meshes, so the meshes are declared first and
  // outlive the list.
  InstanceList list;
  Instance* main = list.NewInstance();
  Instance* part = list.NewInstance();
  Instance* other = list.NewInstance();
  main->name = "m";
  main->mesh = mainMesh.get();
  part->name = "p1";
  part->mesh = partMesh.get();
  other->mesh = partMesh.get();
  mainMesh->subInstances = {part};
  partMesh->masterInstance = main;

  EXPECT_FALSE(list.RemoveAt(3));
  // The last instance fills the gap, so "other" moves from index 2 to 1. Indices and order do not
  // survive a removal, though pointers to the remaining instances do.
  ASSERT_TRUE(list.RemoveAt(1));  // the part
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0), main);
  EXPECT_EQ(list.At(1), other);
  EXPECT_TRUE(mainMesh->subInstances.empty());
  EXPECT_EQ(partMesh->masterInstance, main);  // still names a live instance

  // The list owns its instances, so "main" must not be followed after this. The part mesh's link
  // to it is set to null for the same reason.
  ASSERT_TRUE(list.RemoveAt(0));  // the main instance; the last takes its slot
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.At(0), other);
  EXPECT_EQ(partMesh->masterInstance, nullptr);

  list.Clear();
  EXPECT_TRUE(list.Empty());
}

TEST(InstanceListTest, ProgramWideListAndNewInstance) {
  // The list is shared by the whole program, so the test measures growth from the present size
  // instead of assuming it is empty.
  const size_t before = SceneInstances().Size();
  Instance* i = NewInstance();
  EXPECT_EQ(SceneInstances().Size(), before + 1);
  EXPECT_EQ(SceneInstances().At(before), i);
  // Empties the shared list for whatever runs next; the pointer "i" is dead from here on.
  SceneInstances().Clear();
  EXPECT_TRUE(SceneInstances().Empty());
}

}  // namespace
}  // namespace qe
