// Transforms of the selection: drag rotation and move arithmetic (axes,
// local and world, the axis facing the viewer), the terrain constraint,
// keypad scaling, the warp, the Instance Properties change, and that each
// of them is one step of the undo history.
#include "edit/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "math/euler.h"
#include "math/quaternion.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

constexpr float kPi = 3.14159265358979f;
// tan(30 degrees) x 1.2 x 2: the drag's distance factor per pixel of width.
constexpr float kDragFactor = 2.0f * 0.57735026919f * 1.2f;

// The digits are used directly as indices into DragKeys::digit, so key 4 is digit[4]. With no
// arguments beyond an empty list the result stands for a plain drag with no key held.
DragKeys Keys(std::initializer_list<int> digits, bool shift = false, bool ctrl = false) {
  DragKeys k;
  for (int d : digits) k.digit[d] = true;
  k.shift = shift;
  k.ctrl = ctrl;
  return k;
}

// The tolerance is absolute and applies to one component at a time, not to the distance between
// the points. Tests with larger coordinates or chained float rotations pass a wider one.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Same rotation (q and -q are the same turn).
void ExpectSameTurn(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
  // For unit quaternions the dot product is the cosine of half the angle between the turns. The
  // cosine is flat near 1, so this check is looser than it looks: a tolerance of 1e-5 accepts a
  // difference of about 0.009 radians, half a degree.
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

// The scene list, the selection, the edit state and the undo history are program-wide, so the
// fixture resets them before and after a test. Without that, instances or commands left by one
// test would change the counts and names another one checks.
class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.SetHasStatusBar(true);
    ResetClock();
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
    // Viewer 10 units south of the origin looking north, 800 pixels wide.
    context_.view.position = Vector3(0.0f, -10.0f, 0.0f);
    // At a distance of 10 this width makes one pixel of mouse motion worth 10 / 800 x 1.3856,
    // about 0.0173 units. The expected offsets below are multiples of that value.
    context_.view.viewportWidth = 800;
  }

  // The edit state and the selection are emptied before the scene list, and the scene list before
  // meshes_ is destroyed with the fixture. Instances hold plain pointers to those meshes, so the
  // meshes have to go last.
  void TearDown() override {
    ShowStatus(nullptr);
    ResetEditState();
    TheSelection().Clear();
    SceneInstances().Clear();
    TheSelectionSeams() = SelectionSeams();
  }

  // The instance gets a mesh of its own called name + ".model". Because that differs from the
  // instance's name, the instance does not become the main instance of its mesh, unlike "Tower" in
  // the last test. The bounds are computed after mesh and position are set, since Warp relies on
  // the sphere radius.
  Instance* Add(const std::string& name, const Vector3& p) {
    meshes_.push_back(MakeCubeMesh(1.0f, name + ".model"));
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = meshes_.back().get();
    i->position = p;
    i->UpdateBounds();
    return i;
  }

  // The primary is written straight into the selection and is not checked against the members.
  // Tests use this to set up a null primary or one that is not selected at all.
  void Select(const std::vector<Instance*>& members, Instance* primary) {
    Selection& s = TheSelection();
    s.Clear();
    for (Instance* i : members) s.Insert(i);
    s.primary = primary;
  }

  // k for the default view and a centre at the origin.
  float K() const { return 10.0f / 800.0f * kDragFactor; }

  // Returns an empty string when there is nothing to undo, so a name comparison fails cleanly
  // instead of dereferencing a null command.
  std::string LastCommandName() const {
    EditCommand* c = TheUndoStack().UndoCommand();
    return c ? c->commandName() : std::string();
  }

  ScriptedPlatform platform_;
  // Owns the meshes that instances refer to by plain pointer. Holding them through unique_ptr
  // keeps their addresses stable when the vector grows with a further Add.
  std::vector<std::unique_ptr<Mesh>> meshes_;
  TransformContext context_;
};

// --- Rotation arithmetic -----------------------------------------------------

TEST(DragRotationTest, AxisKeysTurnByTheVerticalMotionAboutTheirAxis) {
  // Keys 1 and 4 stand for x, 2 and 5 for y, 3 and 6 for z. With several held, the earlier axis
  // wins: {5, 3} turns about y although 3 asks for z.
  struct Case {
    std::vector<int> digits;
    Vector3 axis;
  } cases[] = {
      {{1}, {1, 0, 0}},    {{4}, {1, 0, 0}}, {{2}, {0, 1, 0}},    {{5}, {0, 1, 0}},
      {{3}, {0, 0, 1}},    {{6}, {0, 0, 1}}, {{1, 2}, {1, 0, 0}},  // X wins
      {{5, 3}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    DragKeys k;
    // The digits come from a vector here, which Keys() cannot take because it expects an
    // initializer list.
    for (int d : c.digits) k.digit[d] = true;
    // The angle is dy x 0.01, so 30 pixels give 0.3 radians. The horizontal 7 is there to show
    // that it has no influence on the result.
    const Quaternion q = DragRotation(Quaternion(), 7, 30, k, false);
    ExpectSameTurn(q, QuaternionFromAxisAngle(c.axis, 0.3f));
  }
}

TEST(DragRotationTest, HorizontalMotionWithAnAxisKeyTurnsNothing) {
  // The large dx must be ignored, and dy = 0 gives an angle of zero, so the result is the identity
  // turn.
  const Quaternion q = DragRotation(Quaternion(), 50, 0, Keys({4}), true);
  ExpectSameTurn(q, Quaternion());
}

TEST(DragRotationTest, LocalAxesFollowThePrimaryWorldAxesDoNot) {
  // The primary is turned 90 degrees about z: its own x axis is world y.
  const Quaternion turned = QuaternionFromAxisAngle(Vector3(0, 0, 1), kPi / 2);
  // With the local option the primary's x axis is first turned by its rotation, (1, 0, 0) becoming
  // (0, 1, 0), and the 20 pixels then turn by 0.2 radians about that. Without the option the same
  // key uses (1, 0, 0) unchanged.
  ExpectSameTurn(DragRotation(turned, 0, 20, Keys({4}), true),
                 QuaternionFromAxisAngle(Vector3(0, 1, 0), 0.2f));
  ExpectSameTurn(DragRotation(turned, 0, 20, Keys({4}), false),
                 QuaternionFromAxisAngle(Vector3(1, 0, 0), 0.2f));
}

TEST(DragRotationTest, ShiftAloneTurnsAboutWorldUpThenThePrimarysOwnAxis) {
  const Quaternion turned = QuaternionFromAxisAngle(Vector3(0, 0, 1), kPi / 2);
  // Horizontal motion yields the yaw, 10 pixels being 0.1 radians about world z, and vertical
  // motion the second turn of 0.4. Turns about different axes do not commute, so the order of the
  // products below is part of what is checked.
  const Quaternion yaw = QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.1f);
  // Without Ctrl the second axis is the primary's x (world y here), with
  // Ctrl its y (world -x); the option does not matter.
  for (bool local : {true, false}) {
    ExpectSameTurn(DragRotation(turned, 10, 40, Keys({}, true), local),
                   QuaternionFromAxisAngle(Vector3(0, 1, 0), 0.4f) * yaw);
    ExpectSameTurn(DragRotation(turned, 10, 40, Keys({}, true, true), local),
                   QuaternionFromAxisAngle(Vector3(-1, 0, 0), 0.4f) * yaw);
  }
}

TEST(DragRotationTest, RotatesWithShiftOrKeysFourToSix) {
  EXPECT_TRUE(DragRotates(Keys({}, true)));
  EXPECT_TRUE(DragRotates(Keys({4})));
  EXPECT_TRUE(DragRotates(Keys({1, 6})));
  // Keys 1 to 3 choose the axis of a move, so they do not rotate by themselves. One key from 4 to
  // 6 is enough to make the drag a rotation even with 1 held, while Ctrl alone leaves it a move.
  EXPECT_FALSE(DragRotates(Keys({1, 2, 3})));
  EXPECT_FALSE(DragRotates(Keys({}, false, true)));
}

// --- Move arithmetic ------------------------------------------------------------

TEST_F(TransformTest, FreeMoveIsSidewaysAndForwardOrUpWithCtrl) {
  const float k = K();
  // Screen y grows downwards, so dy = -6 is a drag up the screen and comes out as +6k: forward
  // along y, or up along z with Ctrl. In units that is about 0.104 for the six pixels and 0.069
  // for the four sideways.
  ExpectNear(DragMoveOffset(Vector3(), Quaternion(), 4, -6, Keys({}), context_),
             Vector3(4 * k, 6 * k, 0));
  ExpectNear(DragMoveOffset(Vector3(), Quaternion(), 4, -6, Keys({}, false, true), context_),
             Vector3(4 * k, 0, 6 * k));
}

TEST_F(TransformTest, MoveScalesWithTheDistanceAndTheViewWidth) {
  const Vector3 near = DragMoveOffset(Vector3(), Quaternion(), 10, 0, Keys({}), context_);
  // This centre lies 20 units from the viewer instead of 10, so one pixel covers twice the
  // distance and the object keeps pace with the mouse on screen.
  const Vector3 far = DragMoveOffset(Vector3(0, 10, 0), Quaternion(), 10, 0, Keys({}), context_);
  EXPECT_NEAR(far.x, 2.0f * near.x, 1e-5f);
  context_.view.viewportWidth = 1600;
  // Twice the pixels across the same view halves the distance per pixel, hence the factor 0.5.
  const Vector3 wide = DragMoveOffset(Vector3(), Quaternion(), 10, 0, Keys({}), context_);
  EXPECT_NEAR(wide.x, 0.5f * near.x, 1e-6f);
  // No window yet: a finite move, not a division by zero.
  context_.view.viewportWidth = 0;
  const Vector3 none = DragMoveOffset(Vector3(), Quaternion(), 10, 0, Keys({}), context_);
  EXPECT_TRUE(std::isfinite(none.x));
}

TEST_F(TransformTest, AxisMovesFollowTheScreenComponentOfEachAxis) {
  const float k = K();
  // Viewer looking along +y: x is the screen's right, z its up, y points
  // away from the viewer.
  struct Case {
    // Here dx counts along the screen's right and dy downwards. For key 3 with (3, -5), z has no
    // horizontal part on screen, so the 3 drops out and the upward 5 gives +5k. With 1 and 3
    // together, both parts of the motion are used.
    std::vector<int> digits;
    int dx, dy;
    Vector3 expected;
  } cases[] = {
      {{1}, 5, 0, {5 * k, 0, 0}},
      {{1}, 0, 5, {0, 0, 0}},  // x has no vertical screen component
      {{3}, 3, -5, {0, 0, 5 * k}},
      {{1, 3}, 3, -5, {3 * k, 0, 5 * k}},  // the sum of both terms
  };
  for (const Case& c : cases) {
    DragKeys keys;
    for (int d : c.digits) keys.digit[d] = true;
    ExpectNear(DragMoveOffset(Vector3(), Quaternion(), c.dx, c.dy, keys, context_), c.expected);
  }
}

TEST_F(TransformTest, TwoAxisKeysGiveTheSumOfTheirTerms) {
  // A viewer looking down at an angle so every axis shows on screen.
  context_.view.forward = Normalised(Vector3(0.3f, 1.0f, -0.5f));
  // The right vector is normalised because forward is not perpendicular to world up, which makes
  // their cross product shorter than 1. The up vector needs no such step, as it is the cross
  // product of two perpendicular unit vectors.
  context_.view.right = Normalised(Cross(context_.view.forward, Vector3(0, 0, 1)));
  context_.view.up = Cross(context_.view.right, context_.view.forward);
  const Quaternion rot = QuaternionFromAxisAngle(Vector3(1, 1, 0), 0.7f);
  for (bool local : {false, true}) {
    context_.rotateAroundLocal = local;
    const Vector3 one = DragMoveOffset(Vector3(1, 2, 3), rot, 7, -3, Keys({1}), context_);
    // The same motion is run with key 1, with key 2 and with both. A version that let one key win,
    // as rotation does, would fail the sum.
    const Vector3 two = DragMoveOffset(Vector3(1, 2, 3), rot, 7, -3, Keys({2}), context_);
    const Vector3 both = DragMoveOffset(Vector3(1, 2, 3), rot, 7, -3, Keys({1, 2}), context_);
    ExpectNear(both, one + two);
    // Keeps the comparison meaningful: if the offsets were zero, the sum above would hold
    // trivially.
    EXPECT_GT(Length(one), 0.0f);
  }
}

TEST_F(TransformTest, AnAxisPointingAtTheViewerMovesNegligibly) {
  // y points straight away from the viewer; tilt it by a hair.
  context_.view.up = Normalised(Vector3(0, 1e-8f, 1));
  // The tilt gives y a screen component of only about 1e-8, and the move has to shrink with it. If
  // the on-screen direction were normalised instead, 300 pixels would throw the object some 5
  // units along y.
  const Vector3 o = DragMoveOffset(Vector3(), Quaternion(), 300, 300, Keys({2}), context_);
  EXPECT_LT(Length(o), 1e-6f);
}

TEST_F(TransformTest, LocalAxisMovesUseThePrimarysAxes) {
  const float k = K();
  // Turned 90 degrees about z: the local x axis is world y (into the screen)
  // and the local y axis is world -x.
  const Quaternion turned = QuaternionFromAxisAngle(Vector3(0, 0, 1), kPi / 2);
  context_.rotateAroundLocal = true;
  // Local y is world -x, which points left on screen, so a drag to the right runs against it. The
  // two negatives cancel and the offset is +5k along world x.
  ExpectNear(DragMoveOffset(Vector3(), turned, 5, 0, Keys({2}), context_), Vector3(5 * k, 0, 0),
             1e-4f);
  context_.rotateAroundLocal = false;
  ExpectNear(DragMoveOffset(Vector3(), turned, 5, 0, Keys({1}), context_), Vector3(5 * k, 0, 0),
             1e-4f);
}

// --- Terrain constraint -------------------------------------------------------------

TEST_F(TransformTest, TerrainConstraintOnlyForFlatOffsetsWithTheOption) {
  // The constraint adds the change in ground height between start and target. Moving 2 along x
  // raises the ground by 0.5 x 2 = 1; adding 4 along y gives another 0.25 x 4 = 1, hence 2. The
  // point's own height of 7 does not enter, so its clearance above the ground is kept.
  context_.heightAt = [](float x, float y) { return 0.5f * x + 0.25f * y; };
  const Vector3 p(2, 4, 7);
  struct Case {
    // The offset's z decides whether a move counts as flat: 1e-9 is still flat and gets corrected,
    // 0.5 is a deliberate vertical move and is left alone.
    bool option;
    Vector3 offset;
    Vector3 expected;
  } cases[] = {
      {false, {2, 0, 0}, {2, 0, 0}},      {true, {2, 0, 0}, {2, 0, 1}},
      {true, {2, 4, 0}, {2, 4, 2}},       {true, {2, 0, 1e-9f}, {2, 0, 1}},
      {true, {2, 0, 0.5f}, {2, 0, 0.5f}},  // a vertical move is not constrained
  };
  for (const Case& c : cases) {
    context_.constrainToTerrain = c.option;
    ExpectNear(ConstrainToTerrain(p, c.offset, context_), c.expected);
  }
  // No terrain: nothing changes.
  context_.heightAt = nullptr;
  // The option stays on while the height function is empty, so the function has to be tested
  // before it is called.
  context_.constrainToTerrain = true;
  ExpectNear(ConstrainToTerrain(p, Vector3(2, 0, 0), context_), Vector3(2, 0, 0));
}

TEST_F(TransformTest, ConstrainedDragKeepsTheHeightAboveASlope) {
  context_.heightAt = [](float x, float) { return 0.5f * x; };
  context_.constrainToTerrain = true;
  Instance* rock = Add("Rock", Vector3(0, 0, 3));
  Select({rock}, rock);
  // The drag moves the rock about 0.72 units along x, and the slope lifts it by half of that. The
  // check below compares clearance, not height, so it holds for whatever distance the drag covers.
  DragStep(40, 0, Keys({}), context_);
  EXPECT_GT(rock->position.x, 0.0f);
  EXPECT_NEAR(rock->position.z - 0.5f * rock->position.x, 3.0f, 1e-5f);
  // A Ctrl drag goes straight up, not along the ground.
  const float x = rock->position.x;
  // An upward Ctrl drag has a z offset, so the terrain correction stays out and the clearance
  // grows while x is untouched.
  DragStep(0, -20, Keys({}, false, true), context_);
  EXPECT_FLOAT_EQ(rock->position.x, x);
  EXPECT_GT(rock->position.z - 0.5f * rock->position.x, 3.0f);
}

// --- Drag steps on the selection --------------------------------------------------

TEST_F(TransformTest, DragWithoutAPrimaryChangesNothing) {
  Instance* a = Add("A", Vector3(1, 2, 3));
  Select({a}, nullptr);
  // Both kinds of drag are tried, a move and a Shift rotation. Neither may enter its mode or mark
  // the level modified, as that would leave a pending transform with nothing behind it.
  DragStep(10, 10, Keys({}), context_);
  DragStep(10, 10, Keys({}, true), context_);
  EXPECT_EQ(a->position, Vector3(1, 2, 3));
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
  EXPECT_FALSE(LevelModified());
}

TEST_F(TransformTest, DragMovesEveryMemberAndIsOneUndoStep) {
  Instance* a = Add("A", Vector3(-1, 0, 0));
  Instance* b = Add("B", Vector3(1, 0, 0));
  Select({a, b}, a);
  DragStep(8, 0, Keys({}), context_);
  DragStep(8, 0, Keys({}), context_);
  // The centre is the mean of the members: first the origin, 10 units
  // away, then the origin moved by the first step.
  const float first = 8 * K();
  // Distance per pixel is taken afresh at the start of a step. After the first step the centre is
  // at (first, 0, 0), so its distance is the hypotenuse of 10 and first, and the second step is
  // longer by about one part in ten thousand.
  const float second = first * std::sqrt(100.0f + first * first) / 10.0f;
  const float moved = first + second;
  EXPECT_NEAR(a->position.x, -1 + moved, 1e-5f);
  EXPECT_NEAR(b->position.x, 1 + moved, 1e-5f);
  EXPECT_EQ(TheEditState().mode, EditMode::DragMove);
  ExpectNear(TheEditState().pendingOffset, Vector3(moved, 0, 0));

  // Leaving the drag mode is what turns the pending offset into a command. Until then both steps
  // add to the same pending value, which is why one command covers them.
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(TheUndoStack().Size(), 1u);
  // rfind with position 0 tests for a prefix. The rest of the text is not compared because the
  // order of the two names depends on the selection's own ordering.
  EXPECT_EQ(LastCommandName().rfind("Move of ", 0), 0u) << LastCommandName();
  Undo();
  // Exact equality is intended: undo puts back the recorded placements rather than subtracting the
  // rounded offset.
  EXPECT_EQ(a->position, Vector3(-1, 0, 0));
  EXPECT_EQ(b->position, Vector3(1, 0, 0));
  Redo();
  EXPECT_NEAR(b->position.x, 1 + moved, 1e-5f);
}

TEST_F(TransformTest, RotateDragPivotsOnThePrimaryAndIsOneUndoStep) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* b = Add("B", Vector3(2, 0, 0));
  Select({a, b}, a);
  // Key 6: about z by dy x 0.01.
  DragStep(0, 50, Keys({6}), context_);
  DragStep(0, 50, Keys({6}), context_);
  // Two steps of 0.5 radians make one radian in total. B moves on a circle of radius 2 about A and
  // ends near (1.081, 1.683, 0), while the pivot itself must not move at all.
  ExpectNear(b->position, Vector3(2 * std::cos(1.0f), 2 * std::sin(1.0f), 0), 1e-4f);
  EXPECT_EQ(a->position, Vector3(0, 0, 0));
  ExpectSameTurn(a->rotation, QuaternionFromAxisAngle(Vector3(0, 0, 1), 1.0f));
  ExpectSameTurn(TheEditState().pendingRotation, a->rotation);
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(LastCommandName().rfind("Rotate of ", 0), 0u);
  Undo();
  EXPECT_EQ(b->position, Vector3(2, 0, 0));
  EXPECT_EQ(b->rotation, Quaternion());
}

TEST_F(TransformTest, HorizontalRotateDragWithKeyFourStillRecordsARotate) {
  Instance* a = Add("A", Vector3(1, 1, 1));
  Select({a}, a);
  // With dy = 0 the turn is the identity, yet the mode changes to DragRotate. A rotation is
  // recorded on leaving the mode without a test for "nothing changed", unlike a zero move or a
  // scale of exactly 1.
  DragStep(30, 0, Keys({4}), context_);
  EXPECT_EQ(TheEditState().mode, EditMode::DragRotate);
  ExpectSameTurn(a->rotation, Quaternion());
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(LastCommandName(), "Rotate of 'A'");
}

// --- Keypad scale ---------------------------------------------------------------------

TEST_F(TransformTest, KeypadScaleAboutThePrimary) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* b = Add("B", Vector3(1, 0, 0));
  Select({a, b}, a);
  // Minus multiplies by 0.97 about the primary's position. A sits on the pivot and only shrinks,
  // while B's distance of 1 shrinks along with its size.
  KeypadScale(false);
  EXPECT_FLOAT_EQ(a->scale, 0.97f);
  EXPECT_FLOAT_EQ(b->position.x, 0.97f);
  EXPECT_EQ(TheEditState().pendingScale, 0.97f);
  KeypadScale(true);
  EXPECT_NEAR(a->scale, 1.0f, 1e-6f);
  // Minus then plus is exactly 1: nothing to record.
  EXPECT_EQ(TheEditState().pendingScale, 1.0f);
  // The test for "no scale" is an exact comparison with 1, so this pair of keys leaves no undo
  // step.
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

TEST_F(TransformTest, KeypadPlusThenMinusRecordsAScaleThatUndoes) {
  Instance* a = Add("A", Vector3(3, 0, 0));
  Select({a}, a);
  KeypadScale(true);
  EXPECT_FLOAT_EQ(a->scale, 1.0309278f);
  KeypadScale(false);
  EXPECT_NEAR(a->scale, 1.0f, 1e-6f);
  // This is the largest float below 1. The pending value is rounded to float after the first key,
  // and the second key does not bring it back to 1 exactly, so the exact comparison still sees a
  // scale worth recording.
  EXPECT_EQ(TheEditState().pendingScale, 0.99999994f);
  SetEditMode(EditMode::Idle, true);
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(LastCommandName(), "Scale of 'A'");
  Undo();
  EXPECT_EQ(a->scale, 1.0f);
}

TEST_F(TransformTest, KeypadScaleWithoutAPrimaryOnlySwitchesTheMode) {
  Instance* a = Add("A", Vector3(3, 0, 0));
  Select({a}, nullptr);
  // The mode changes even though nothing is scaled. The pending scale stays 1, so ending the mode
  // records no command.
  KeypadScale(true);
  EXPECT_EQ(a->scale, 1.0f);
  EXPECT_EQ(TheEditState().mode, EditMode::KeyScale);
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

// --- Warp -------------------------------------------------------------------------------

TEST_F(TransformTest, WarpPutsThePrimaryThreeRadiiInFrontOfTheViewer) {
  Instance* a = Add("A", Vector3(50, 50, 5));
  Instance* b = Add("B", Vector3(52, 50, 5));
  Select({a, b}, a);
  const float r = a->sphereRadius;
  // With a radius of zero the expected position would be the viewer's own, and the test would say
  // nothing about the distance.
  ASSERT_GT(r, 0.0f);
  Warp(context_);
  // The viewer stands at y = -10 and looks along +y, so three radii ahead is -10 + 3r. The whole
  // offset is shared, which keeps B 2 units from A on x.
  ExpectNear(a->position, Vector3(0, -10 + 3 * r, 0));
  ExpectNear(b->position, Vector3(2, -10 + 3 * r, 0));
  EXPECT_EQ(TheEditState().mode, EditMode::WarpMove);
  SetEditMode(EditMode::Idle, true);
  // Members are named in the selection's order, which is by identity.
  const std::string name = LastCommandName();
  EXPECT_TRUE(name == "Move of 'A', 'B'" || name == "Move of 'B', 'A'") << name;
  Undo();
  EXPECT_EQ(a->position, Vector3(50, 50, 5));
  EXPECT_EQ(b->position, Vector3(52, 50, 5));
}

TEST_F(TransformTest, WarpOfAnEmptySelectionDoesNothing) {
  Warp(context_);
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
  EXPECT_FALSE(LevelModified());
}

TEST_F(TransformTest, MoveInstanceByRecordsNothing) {
  Instance* a = Add("A", Vector3(1, 1, 1));
  MoveInstanceBy(*a, Vector3(1, 2, 3));
  EXPECT_EQ(a->position, Vector3(2, 3, 4));
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
}

// --- Instance Properties -----------------------------------------------------------------

TEST_F(TransformTest, PropertiesPutThePrimaryExactlyAndCarryTheOthers) {
  Instance* a = Add("A", Vector3(10, 0, 0));
  Instance* b = Add("B", Vector3(12, 0, 0));
  Select({a, b}, a);
  InstanceProperties v = PropertiesOf(*a);
  EXPECT_EQ(v.name, "A");
  EXPECT_EQ(v.scale, 1.0f);
  v.position = Vector3(20, 5, 1);
  v.rotationDegrees = Vector3(0, 0, 90);
  v.scale = 2.0f;
  ASSERT_TRUE(ApplyInstanceProperties(v));
  // The entered position must come out bit for bit, so that reopening the dialog shows what was
  // typed. The angle below goes through a quaternion and back and is compared with a tolerance.
  EXPECT_EQ(a->position, v.position);
  EXPECT_EQ(a->scale, 2.0f);
  ExpectNear(a->GetEuler() * kRadToDeg, Vector3(0, 0, 90), 1e-3f);
  // B was 2 units along x from A: now turned onto y and doubled.
  ExpectNear(b->position, Vector3(20, 9, 1), 1e-4f);
  EXPECT_FLOAT_EQ(b->scale, 2.0f);
  EXPECT_EQ(LastCommandName().rfind("Edit Instance Properties of ", 0), 0u);

  Undo();
  EXPECT_EQ(a->position, Vector3(10, 0, 0));
  EXPECT_EQ(a->rotation, Quaternion());
  EXPECT_EQ(a->scale, 1.0f);
  EXPECT_EQ(b->position, Vector3(12, 0, 0));
  Redo();
  EXPECT_EQ(a->position, v.position);
  EXPECT_EQ(a->scale, 2.0f);
}

TEST_F(TransformTest, PropertiesCommitAPendingDragFirst) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select({a}, a);
  DragStep(10, 0, Keys({}), context_);
  InstanceProperties v = PropertiesOf(*a);
  v.scale = 3.0f;
  // The drag is still pending at this point. It has to be committed before the properties are
  // recorded, or both changes would fall into one step or end up in the wrong order.
  ASSERT_TRUE(ApplyInstanceProperties(v));
  ASSERT_EQ(TheUndoStack().Size(), 2u);
  EXPECT_EQ(TheUndoStack().At(0)->commandName(), "Move of 'A'");
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
}

TEST_F(TransformTest, PropertiesOfAPrimaryWithoutScaleSetItDirectly) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* b = Add("B", Vector3(1, 0, 0));
  // The others are scaled by the ratio of new to old scale, and 2 / 0 has no finite value. The
  // primary then takes the entered scale directly and B keeps its own.
  a->scale = 0.0f;
  Select({a, b}, a);
  InstanceProperties v = PropertiesOf(*a);
  v.scale = 2.0f;
  ASSERT_TRUE(ApplyInstanceProperties(v));
  EXPECT_EQ(a->scale, 2.0f);
  EXPECT_EQ(b->scale, 1.0f);
  EXPECT_TRUE(std::isfinite(b->position.x));
  Undo();
  EXPECT_EQ(a->scale, 0.0f);
}

TEST_F(TransformTest, PropertiesRefuseValuesThatAreNotFinite) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select({a}, a);
  InstanceProperties v = PropertiesOf(*a);
  v.position.x = std::nanf("");
  // The refusal has to come before anything is changed or recorded, as a NaN in the position would
  // spread to the carried members.
  EXPECT_FALSE(ApplyInstanceProperties(v));
  EXPECT_EQ(a->position, Vector3(0, 0, 0));
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

TEST_F(TransformTest, EditInstanceWithoutSelectionShowsAMessage) {
  bool opened = false;
  EditInstance([&](InstanceProperties&) {
    opened = true;
    return true;
  });
  EXPECT_FALSE(opened);
  // This one is an ASSERT because the next two lines dereference the pointer.
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text, "No objects selected");
  EXPECT_EQ(platform_.LastMessageBox()->title, "QuorEd");
}

TEST_F(TransformTest, EditInstanceFillsFromThePrimaryAndCancelChangesNothing) {
  Instance* a = Add("A", Vector3(1, 2, 3));
  a->SetRotationFromEuler(Vector3(0, 0, kPi / 4));
  a->scale = 1.5f;
  Instance* b = Add("B", Vector3(0, 0, 0));
  Select({a, b}, a);
  InstanceProperties seen;
  // The callback plays the dialog: it gets the filled-in values by reference, and its return value
  // decides between accepting (true) and cancelling (false).
  EditInstance([&](InstanceProperties& v) {
    seen = v;
    return false;
  });
  EXPECT_EQ(seen.position, Vector3(1, 2, 3));
  EXPECT_NEAR(seen.rotationDegrees.z, 45.0f, 1e-3f);
  EXPECT_EQ(seen.scale, 1.5f);
  EXPECT_EQ(seen.name, "A");
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_EQ(a->position, Vector3(1, 2, 3));

  EditInstance([](InstanceProperties& v) {
    v.position.z = 9.0f;
    return true;
  });
  EXPECT_EQ(a->position, Vector3(1, 2, 9));
  // Only z was edited, from 3 to 9, so the selection moves up by 6. Turn and scale factor are
  // neutral, and B goes from the origin to (0, 0, 6).
  EXPECT_EQ(b->position, Vector3(0, 0, 6));
  EXPECT_EQ(TheUndoStack().Size(), 1u);
}

TEST_F(TransformTest, PropertiesKeepTheScaleRuleForEveryCaller) {
  // A negative scale is taken as its absolute value, and one at or very near zero becomes 1;
  // others stand as entered. The rule is tested through ApplyInstanceProperties itself, so callers
  // other than the dialog get it too.
  struct Case {
    float entered;
    float expected;
  } cases[] = {{-2.0f, 2.0f}, {0.0f, 1.0f}, {1e-9f, 1.0f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    ResetEditState();
    Instance* a = Add("S" + std::to_string(c.entered), Vector3(0, 0, 0));
    Select({a}, a);
    InstanceProperties v = PropertiesOf(*a);
    v.scale = c.entered;
    ASSERT_TRUE(ApplyInstanceProperties(v));
    EXPECT_EQ(a->scale, c.expected) << c.entered;
    Undo();
    EXPECT_EQ(a->scale, 1.0f) << c.entered;
  }
}

TEST_F(TransformTest, EditInstancePivotsOnAMemberWhenThePrimaryWasDropped) {
  Instance* a = Add("A", Vector3(1, 0, 0));
  Instance* outside = Add("Out", Vector3(5, 5, 5));
  // The primary is a live instance that is not among the members. The dialog must then show and
  // move the member, and leave the outside instance alone.
  Select({a}, outside);
  InstanceProperties seen;
  EditInstance([&](InstanceProperties& v) {
    seen = v;
    v.position = Vector3(2, 0, 0);
    return true;
  });
  EXPECT_EQ(seen.name, "A");
  EXPECT_EQ(a->position, Vector3(2, 0, 0));
  EXPECT_EQ(outside->position, Vector3(5, 5, 5));
}

TEST_F(TransformTest, MainInstancesCarryTheirSubObjectsThroughEveryTransform) {
  // "Tower" is its mesh's main instance; "Flag" is linked as its sub-object.
  meshes_.push_back(MakeCubeMesh(1.0f, "Tower"));
  Mesh* towerMesh = meshes_.back().get();
  Instance* tower = NewInstance();
  tower->name = "Tower";
  tower->mesh = towerMesh;
  tower->UpdateBounds();
  Instance* flag = Add("Flag", Vector3(0, 0, 4));
  // This list is the link: the flag is not selected and moves only because the tower carries it.
  towerMesh->subInstances.push_back(flag);
  Select({tower}, tower);

  DragStep(20, 0, Keys({}), context_);
  EXPECT_NEAR(flag->position.x, tower->position.x, 1e-6f);
  // The flag sits 4 units above the pivot, so this turn also shifts it: relative to the tower it
  // goes from (0, 0, 4) to about (0, -1.92, 3.51).
  DragStep(0, 50, Keys({4}), context_);  // half a radian about x
  KeypadScale(true);
  SetEditMode(EditMode::Idle, true);
  EXPECT_NE(flag->position, Vector3(0, 0, 4));
  EXPECT_NE(flag->rotation, Quaternion());
  EXPECT_NE(flag->scale, 1.0f);
  // Move, rotate and scale are different modes, and entering the next one commits the one before.
  // That makes three steps, and the flag has to come back exactly after all three are undone.
  ASSERT_EQ(TheUndoStack().Size(), 3u);
  Undo();
  Undo();
  Undo();
  EXPECT_EQ(tower->position, Vector3(0, 0, 0));
  EXPECT_EQ(flag->position, Vector3(0, 0, 4));
  EXPECT_EQ(flag->rotation, Quaternion());
  EXPECT_EQ(flag->scale, 1.0f);
}

}  // namespace
}  // namespace qe
