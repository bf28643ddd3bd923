// Undo and redo: the history's order, the edit mode's commit rule, the
// transform commands and their names, and exact restoration of what a
// transform changed, carried sub-instances included.
#include "edit/undo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "math/quaternion.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/current_level.h"

namespace qe {
namespace {

// A command that writes what happens to it into a shared journal.
class JournalCommand : public EditCommand {
 public:
  // The command keeps a reference to the journal, so the journal must outlive it. Even the
  // destructor writes to it.
  JournalCommand(std::string name, std::vector<std::string>& journal)
      : name_(std::move(name)), journal_(journal) {}
  ~JournalCommand() override { journal_.push_back("destroy " + name_); }
  std::string commandName() const override { return name_; }
  void apply() override { journal_.push_back("apply " + name_); }
  void revert() override { journal_.push_back("revert " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

// Apart from the stack tests that build their own UndoStack, the tests here work on the
// program-wide history and scene, which the fixture empties on both sides of a test.
class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.SetHasStatusBar(true);
    ResetClock();
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    BindLevelModifiedFlag(nullptr);
    ResetEditState();
  }

  void TearDown() override {
    // Ends the status hint these tests leave, so the next test starts
    // without one.
    ShowStatus(nullptr);
    // Drops the commands that are still in the history while journal_ and the scene exist. A
    // JournalCommand writes to its journal as it is destroyed.
    ResetEditState();
    TheSelection().Clear();
    SceneInstances().Clear();  // before the meshes go
    TheSelectionSeams() = SelectionSeams();
  }

  // The mesh has a name and no geometry, which is enough here: the tests look at placements and
  // names, not at bounds.
  Mesh* NewMesh(const std::string& name) {
    meshes_.push_back(std::make_unique<Mesh>());
    meshes_.back()->name = name;
    return meshes_.back().get();
  }

  // An instance of `mesh` (a mesh of its own name when null) at p.
  Instance* Add(const std::string& name, const Vector3& p, Mesh* mesh = nullptr) {
    Instance* i = NewInstance();
    i->name = name;
    // The default mesh name differs from the instance's name, so the instance carries nothing.
    // Passing a mesh of the same name, as the "House" test does, makes it that mesh's main
    // instance.
    i->mesh = mesh ? mesh : NewMesh(name + ".model");
    i->position = p;
    return i;
  }

  void Select(const std::vector<Instance*>& members, Instance* primary) {
    Selection& s = TheSelection();
    s.Clear();
    for (Instance* i : members) s.Insert(i);
    s.primary = primary;
  }

  // What one interactive drag step of Move does: change every member now,
  // add to the pending offset.
  void DragMoveStep(const Vector3& offset) {
    // The mode is set before anything moves, because entering it from another mode commits the
    // earlier transform and starts with fresh pending values. When the mode is already active, the
    // true argument makes the call do nothing and the offsets add up.
    SetEditMode(EditMode::DragMove, true);
    for (Instance* i : TheSelection().List()) i->TranslateBy(offset);
    AddPendingOffset(offset);
  }

  void DragRotateStep(const Quaternion& q) {
    SetEditMode(EditMode::DragRotate, true);
    // The centre is a copy taken before the loop, so the members turn about one fixed point, and
    // the pending rotation is composed about that same point.
    const Vector3 centre = TheSelection().primary->position;
    for (Instance* i : TheSelection().List()) i->RotateBy(q, centre);
    ComposePendingRotation(q, centre);
  }

  void KeyScaleStep(bool up) {
    SetEditMode(EditMode::KeyScale, true);
    const float f = up ? 1.0f / 0.97f : 0.97f;
    const Vector3 centre = TheSelection().primary->position;
    for (Instance* i : TheSelection().List()) i->ScaleBy(f, centre);
    // The instances are scaled by the float factor f, but the pending scale gets the factor in
    // double precision. That difference decides whether a pair of plus and minus ends at exactly
    // 1.
    MultiplyPendingScale(up ? 1.0309278350515465 : 0.97, centre);
  }

  std::string Status() const { return platform_.StatusText(); }

  ScriptedPlatform platform_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
  // Outlives the commands left on the program-wide stack until TearDown.
  std::vector<std::string> journal_;
};

// Compares exactly on purpose. An undo that computed the inverse transform would often be off in
// the last digits and fail here.
void ExpectSamePlacement(const Instance& i, const Placement& p) {
  EXPECT_EQ(i.position, p.position) << i.name;
  EXPECT_EQ(i.rotation, p.rotation) << i.name;
  EXPECT_EQ(i.scale, p.scale) << i.name;
}

// --- NameList --------------------------------------------------------------

TEST(NameListTest, ListsFourNamesAndCountsTheRest) {
  // Up to four names are listed in quotes and the remainder is counted: seven names give four and
  // "+3 others". An empty list gives an empty text, while one empty name still shows its quotes.
  struct Case {
    std::vector<std::string> names;
    const char* expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"Tree-01"}, "'Tree-01'"},
      {{"Tree-01", "Tree-02"}, "'Tree-01', 'Tree-02'"},
      {{"P", "Q", "R", "S"}, "'P', 'Q', 'R', 'S'"},
      {{"P", "Q", "R", "S", "T"}, "'P', 'Q', 'R', 'S', ... (+1 others)"},
      {{"P", "Q", "R", "S", "T", "U", "V"}, "'P', 'Q', 'R', 'S', ... (+3 others)"},
      {{""}, "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameList(c.names), c.expected);
}

// --- The stack ---------------------------------------------------------------

TEST(UndoStackTest, UndoAndRedoWalkTheHistoryInOrder) {
  // Declared outside the block so that it is still there when the stack's destructor destroys the
  // commands and they add their last entries.
  std::vector<std::string> journal;
  {
    UndoStack stack;
    EXPECT_FALSE(stack.StepBack());
    EXPECT_FALSE(stack.StepForward());
    // Push records a command without applying it, since the change has been made by then. That is
    // why the expected journal starts with a revert.
    stack.Push(std::make_unique<JournalCommand>("A", journal));
    stack.Push(std::make_unique<JournalCommand>("B", journal));
    stack.Push(std::make_unique<JournalCommand>("C", journal));
    EXPECT_EQ(stack.Position(), 3u);
    EXPECT_EQ(stack.UndoCommand()->commandName(), "C");
    EXPECT_EQ(stack.RedoCommand(), nullptr);

    // Position counts the commands that are currently done. It goes from 3 down to 1, up to 2 and
    // back down to 0 in the steps below, while the size stays 3, as stepping back discards
    // nothing.
    EXPECT_TRUE(stack.StepBack());
    EXPECT_TRUE(stack.StepBack());
    EXPECT_EQ(stack.Position(), 1u);
    EXPECT_EQ(stack.RedoCommand()->commandName(), "B");
    EXPECT_TRUE(stack.StepForward());
    EXPECT_TRUE(stack.StepBack());
    EXPECT_TRUE(stack.StepBack());
    // At the start of the history a step back reports false and touches no command, so it leaves
    // no trace in the journal.
    EXPECT_FALSE(stack.StepBack());
    EXPECT_EQ(stack.Position(), 0u);
    EXPECT_EQ(stack.Size(), 3u);
  }
  const std::vector<std::string> expected = {
      "revert C", "revert B",  "apply B",   "revert B",
      "revert A", "destroy C", "destroy B", "destroy A",  // the stack's end, newest first
  };
  EXPECT_EQ(journal, expected);
}

TEST(UndoStackTest, NewCommandDiscardsTheUndoneOnesNewestFirst) {
  std::vector<std::string> journal;
  UndoStack stack;
  for (const char* n : {"A", "B", "C"}) stack.Push(std::make_unique<JournalCommand>(n, journal));
  stack.StepBack();
  stack.StepBack();
  journal.clear();
  // Two steps back left only A done. Pushing D destroys the undone C and then B before D takes its
  // place, so the history is A, D with nothing to redo.
  stack.Push(std::make_unique<JournalCommand>("D", journal));
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy C", "destroy B"}));
  EXPECT_EQ(stack.Size(), 2u);
  EXPECT_EQ(stack.Position(), 2u);
  EXPECT_FALSE(stack.CanStepForward());
  EXPECT_EQ(stack.At(1)->commandName(), "D");

  // A null command must not discard redoable steps or leave an empty entry; callers can hand over
  // the result of a transform that had nothing to record.
  stack.Push(nullptr);  // nothing to record
  EXPECT_EQ(stack.Size(), 2u);

  journal.clear();
  stack.Clear();
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy D", "destroy A"}));
  EXPECT_EQ(stack.Position(), 0u);
}

// --- Undo, Redo and their texts ---------------------------------------------

TEST_F(UndoTest, NothingToUndoOrRedoShowsTheStatusTexts) {
  // An empty history is a normal case: the call changes nothing and only tells the user so in the
  // status bar.
  Undo();
  EXPECT_EQ(Status(), "Nothing (more) to undo");
  Redo();
  EXPECT_EQ(Status(), "Nothing (more) to redo");
  EXPECT_EQ(UndoLabel(), "");
  EXPECT_EQ(RedoLabel(), "");
}

TEST_F(UndoTest, LabelsNameTheNextStepAndTheStatusShowsThem) {
  // These commands go onto the program-wide stack and are destroyed in TearDown, after the test
  // body has ended. A local vector would be gone by then, so the fixture's member is used.
  std::vector<std::string>& journal = journal_;
  PushCommand(std::make_unique<JournalCommand>("First", journal));
  PushCommand(std::make_unique<JournalCommand>("Second", journal));
  EXPECT_EQ(UndoLabel(), "Undo Second");
  EXPECT_EQ(RedoLabel(), "");
  // The status names the step just undone, while the labels name the steps that would come next in
  // either direction.
  Undo();
  EXPECT_EQ(Status(), "Undo Second");
  EXPECT_EQ(UndoLabel(), "Undo First");
  EXPECT_EQ(RedoLabel(), "Redo Second");
  Redo();
  EXPECT_EQ(Status(), "Redo Second");
  EXPECT_EQ(journal, (std::vector<std::string>{"revert Second", "apply Second"}));
}

TEST_F(UndoTest, AfterTwoCommandsAndAnUndoANewCommandLeavesNothingToRedo) {
  std::vector<std::string>& journal = journal_;
  PushCommand(std::make_unique<JournalCommand>("A", journal));
  PushCommand(std::make_unique<JournalCommand>("B", journal));
  Undo();
  // B is destroyed at this moment, not when the history is cleared, so its entry stands between
  // its own revert and that of C.
  PushCommand(std::make_unique<JournalCommand>("C", journal));
  EXPECT_FALSE(CanRedo());
  Redo();
  EXPECT_EQ(Status(), "Nothing (more) to redo");
  Undo();
  // The second undo reaches A, which shows that discarding the redo part left the older steps in
  // place.
  Undo();
  EXPECT_EQ(journal, (std::vector<std::string>{"revert B", "destroy B", "revert C", "revert A"}));
}

TEST_F(UndoTest, ClearHistoryCommitsThePendingTransformThenForgetsEverything) {
  Instance* a = Add("A", Vector3(1, 2, 3));
  Select({a}, a);
  DragMoveStep(Vector3(1, 0, 0));
  // Cleared after the drag step, so that the flag can only be set again by the commit inside
  // ClearHistory.
  SetLevelModified(false);
  ClearHistory();
  EXPECT_EQ(TheUndoStack().Size(), 0u);
  EXPECT_EQ(TheUndoStack().Position(), 0u);
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
  EXPECT_TRUE(LevelModified());
  // The move stays done.
  EXPECT_EQ(a->position, Vector3(2, 2, 3));
  Undo();
  EXPECT_EQ(Status(), "Nothing (more) to undo");
}

// --- Edit mode ---------------------------------------------------------------

TEST_F(UndoTest, SetEditModeMarksTheLevelModifiedUnlessSkipped) {
  bool flag = false;
  // Redirects the modified flag to a local variable. It has to be unbound at the end of the test,
  // or later edits would write through a pointer to a variable that no longer exists.
  BindLevelModifiedFlag(&flag);
  // A plain click in empty space with nothing pending.
  SetEditMode(EditMode::Select, false);
  EXPECT_TRUE(flag);
  EXPECT_EQ(TheEditState().mode, EditMode::Select);
  EXPECT_EQ(TheUndoStack().Size(), 0u);

  flag = false;
  SetEditMode(EditMode::Select, true);  // already in it: nothing happens
  EXPECT_FALSE(flag);
  SetEditMode(EditMode::Select, false);  // the same mode, not skipped
  EXPECT_TRUE(flag);
  BindLevelModifiedFlag(nullptr);
}

TEST_F(UndoTest, TwoDragsOfTheSameKindBecomeOneMoveUndoneTogether) {
  Instance* a = Add("Tree-01", Vector3(0.1f, 0.2f, 0.3f));
  Instance* b = Add("Tree-02", Vector3(-5.7f, 3.3f, 0.9f));
  Select({a, b}, b);
  const Placement a0 = PlacementOf(*a), b0 = PlacementOf(*b);
  // The offsets are far larger than the coordinates. Near 10000 neighbouring floats are about
  // 0.001 apart, so adding 10000.3 to 0.1 loses digits that a later subtraction cannot bring back.
  // Exact undo therefore depends on recorded placements, and the assertion below makes sure the
  // numbers really show it.
  const Vector3 d1(10000.3f, -0.7f, 0.0f), d2(0.0f, 3.9f, 7777.1f);
  // These offsets do not cancel exactly in single precision.
  ASSERT_NE((a0.position.x + d1.x) - d1.x, a0.position.x);

  DragMoveStep(d1);                      // first drag
  DragMoveStep(d2);                      // button released and pressed again: same mode
  SetEditMode(EditMode::Select, false);  // a click ends it

  ASSERT_EQ(TheUndoStack().Size(), 1u);
  // The selection keeps its members in its own order, not in the order of insertion, so the
  // expected text is built from whichever comes first.
  const std::string names =
      NameList(TheSelection().List().front() == a ? std::vector<std::string>{"Tree-01", "Tree-02"}
                                                  : std::vector<std::string>{"Tree-02", "Tree-01"});
  EXPECT_EQ(UndoLabel(), "Undo Move of " + names);
  const Placement a1 = PlacementOf(*a), b1 = PlacementOf(*b);

  // Emptied so that the checks after Undo can only pass if the command itself restores the
  // selection.
  TheSelection().Clear();
  Undo();
  ExpectSamePlacement(*a, a0);
  ExpectSamePlacement(*b, b0);
  // The selection is the command's again, primary included.
  EXPECT_EQ(TheSelection().Count(), 2u);
  EXPECT_TRUE(TheSelection().Contains(a));
  EXPECT_EQ(TheSelection().primary, b);

  Redo();
  ExpectSamePlacement(*a, a1);
  ExpectSamePlacement(*b, b1);
}

TEST_F(UndoTest, ZeroMoveAndUnitScaleRecordNothingButRotateAlwaysRecords) {
  Instance* a = Add("A", Vector3(1, 1, 1));
  Select({a}, a);
  // The modes are entered and left with no drag step in between, so the pending values keep their
  // neutral start: a zero offset, a scale of 1, an identity turn. Only the rotation is recorded
  // regardless.
  struct Case {
    EditMode mode;
    size_t recorded;
    const char* name;
  };
  const Case cases[] = {
      {EditMode::WarpMove, 0, ""},
      {EditMode::DragMove, 0, ""},
      {EditMode::KeyScale, 0, ""},
      {EditMode::DragRotate, 1, "Undo Rotate of 'A'"},
  };
  for (const Case& c : cases) {
    // Clears the command an earlier case may have left, so that the recorded size counts this case
    // alone.
    ResetEditState();
    SetEditMode(c.mode, true);
    SetLevelModified(false);
    SetEditMode(EditMode::Idle, true);
    // Leaving a mode marks the level modified even when no command results from it.
    EXPECT_TRUE(LevelModified());
    EXPECT_EQ(TheUndoStack().Size(), c.recorded) << static_cast<int>(c.mode);
    EXPECT_EQ(UndoLabel(), c.name);
  }
}

TEST_F(UndoTest, KeypadPlusThenMinusRecordsAScaleAndMinusThenPlusDoesNot) {
  Instance* a = Add("Rock", Vector3(4, 5, 6));
  Select({a}, a);
  KeyScaleStep(true);
  KeyScaleStep(false);
  // The plus factor 1.0309278350515 loses about 6e-8 when it is stored as a float. Times 0.97 that
  // lands nearest to the float just below 1, so the step is recorded.
  EXPECT_EQ(TheEditState().pendingScale, 0.99999994f);
  EXPECT_EQ(TheEditState().pendingCentre, a->position);
  SetEditMode(EditMode::Idle, true);
  ASSERT_EQ(TheUndoStack().Size(), 1u);
  EXPECT_EQ(UndoLabel(), "Undo Scale of 'Rock'");

  ResetEditState();
  KeyScaleStep(false);
  KeyScaleStep(true);
  // In this order the stored value is 0.97, whose rounding error is only about 3e-8. Times the
  // double factor it rounds to exactly 1, and nothing is recorded.
  EXPECT_EQ(TheEditState().pendingScale, 1.0f);
  SetEditMode(EditMode::Idle, true);
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

TEST_F(UndoTest, PendingStateIsFreshForEachNewMode) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select({a}, a);
  DragMoveStep(Vector3(1, 2, 3));
  EXPECT_EQ(TheEditState().pendingOffset, Vector3(1, 2, 3));
  // The step enters another mode, which commits the pending move first. The size of 1 is that
  // move; the rotation is still pending.
  DragRotateStep(QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.5f));
  EXPECT_EQ(TheUndoStack().Size(), 1u);  // the move was committed
  SetEditMode(EditMode::WarpMove, true);
  EXPECT_EQ(TheUndoStack().Size(), 2u);  // and the rotation
  EXPECT_EQ(TheEditState().pendingOffset, Vector3(0, 0, 0));
  // The warp mode left here has a zero offset, so it adds no command. What matters is that the new
  // rotation starts from the identity and not from the half radian committed earlier.
  SetEditMode(EditMode::DragRotate, true);
  EXPECT_EQ(TheEditState().pendingRotation, Quaternion::Identity());
  EXPECT_EQ(TheEditState().pendingCentre, Vector3(0, 0, 0));
}

TEST_F(UndoTest, QueriesCommitAPendingDrag) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select({a}, a);
  DragMoveStep(Vector3(0, 1, 0));
  // The query itself commits the drag. If it merely looked at the history, it would report nothing
  // to undo while the instance had visibly moved.
  EXPECT_TRUE(CanUndo());  // opening the menu ends the drag
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);
  EXPECT_EQ(UndoLabel(), "Undo Move of 'A'");
}

// --- Exact restoration ------------------------------------------------------

TEST_F(UndoTest, UndoOfARotationRestoresMainAndSubInstancesExactly) {
  Mesh* houseMesh = NewMesh("House");
  Instance* house = Add("House", Vector3(10.3f, -4.1f, 2.2f), houseMesh);
  Instance* box = Add("$House-box", Vector3(11.7f, -3.9f, 2.5f));
  Instance* door = Add("House-door", Vector3(9.9f, -4.6f, 1.1f));
  // Both sub-instances are carried by the house through its mesh, although only the house is
  // selected below.
  houseMesh->subInstances = {box, door};
  // The box gets a rotation and scale of its own, so a restore that reset them to neutral values
  // would be noticed.
  box->rotation = Normalised(Quaternion(0.1f, 0.2f, 0.3f, 0.9f));
  box->scale = 1.7f;
  door->scale = 0.3f;
  Select({house}, house);
  const Placement h0 = PlacementOf(*house), b0 = PlacementOf(*box), d0 = PlacementOf(*door);

  const Quaternion q1 = QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.37f);
  const Quaternion q2 = QuaternionFromAxisAngle(Vector3(1, 0, 0), -0.11f);
  DragRotateStep(q1);
  DragRotateStep(q2);
  // The first scale step enters a new mode and so commits the two turns as one command. The second
  // one stays in that mode, and the click commits both as a single scale.
  KeyScaleStep(true);  // commits the rotation
  KeyScaleStep(true);
  SetEditMode(EditMode::Select, false);  // commits the scale
  ASSERT_EQ(TheUndoStack().Size(), 2u);
  // Without this check the test would also pass if the sub-instances had been left behind, because
  // they would trivially be where they started.
  ASSERT_NE(box->position, b0.position);  // the sub-instances were carried along
  const Placement h2 = PlacementOf(*house), b2 = PlacementOf(*box), d2 = PlacementOf(*door);

  Undo();
  Undo();
  ExpectSamePlacement(*house, h0);
  ExpectSamePlacement(*box, b0);
  ExpectSamePlacement(*door, d0);
  // Only the selected instance is selected again, not what it carries.
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(TheSelection().primary, house);

  Redo();
  Redo();
  ExpectSamePlacement(*house, h2);
  ExpectSamePlacement(*box, b2);
  ExpectSamePlacement(*door, d2);
}

TEST_F(UndoTest, AnInstanceChangedSinceGetsTheRelativeUndo) {
  Instance* a = Add("A", Vector3(1, 2, 3));
  Select({a}, a);
  DragMoveStep(Vector3(10, 0, 0));
  SetEditMode(EditMode::Idle, true);
  // Something that records no command moves it on.
  a->TranslateBy(Vector3(0, 0, 5));
  // The instance is no longer where the command left it, so putting back (1, 2, 3) would lose the
  // later change. The inverse offset is applied instead: (11, 2, 8) minus (10, 0, 0) gives (1, 2,
  // 8).
  Undo();
  EXPECT_EQ(a->position, Vector3(1, 2, 8));
}

TEST_F(UndoTest, PropertiesCommandAppliesNowAndUndoesExactly) {
  Instance* p = Add("Statue", Vector3(10.1234f, 7.5f, -1.25f));
  Instance* q = Add("Plinth", Vector3(12.0f, 7.0f, -2.0f));
  p->scale = 1.3f;
  Select({p, q}, p);
  const Placement p0 = PlacementOf(*p), q0 = PlacementOf(*q);

  const Vector3 entered(10.12f, 7.5f, -1.25f);
  const Quaternion turn = Normalised(QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.25f));
  // The operation takes a ratio, not a target scale: 2 / 1.3 is about 1.538, and the primary ends
  // at 2. The ratio and the offset both have to be worked out from the placement before the
  // command is built.
  const float factor = 2.0f / p->scale;
  // The centre is the entered position. The move brings the primary onto it first, so the turn and
  // the scaling about that point leave the position exactly as entered.
  auto command = TransformCommand::FromSelection(
      std::make_unique<PropertiesOp>(entered - p->position, turn, factor, entered), TheSelection(),
      TheNameIndex(), true);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->names().size(), 2u);
  EXPECT_EQ(command->primaryName(), "Statue");
  EXPECT_EQ(command->commandName().rfind("Edit Instance Properties of '", 0), 0u);
  SetEditMode(EditMode::Idle, true);
  // Pushing only records, as the journals above show, so the change checked below was already made
  // when the command was built.
  PushCommand(std::move(command));

  EXPECT_EQ(p->position, entered);
  EXPECT_FLOAT_EQ(p->scale, 2.0f);
  EXPECT_NE(q->position, q0.position);
  const Placement p1 = PlacementOf(*p), q1 = PlacementOf(*q);

  Undo();
  ExpectSamePlacement(*p, p0);
  ExpectSamePlacement(*q, q0);
  Redo();
  ExpectSamePlacement(*p, p1);
  ExpectSamePlacement(*q, q1);
}

TEST_F(UndoTest, PropertiesOpRevertsInTheOppositeOrder) {
  // Without recorded placements the relative inverse must still bring the
  // instance back (within rounding): scale, then rotation, then move.
  Instance* a = Add("A", Vector3(3, -2, 1));
  // Traced: (3, -2, 1) moves to (5, 1, 5), which is (0, -4, 0) from the centre. A turn about y
  // leaves that as it is, and the scale makes it (0, -6, 0), so the instance stands at (5, -1, 5).
  // Undoing the move first would measure the scaling from the wrong offset and miss the start.
  const Vector3 centre(5, 5, 5);
  const PropertiesOp op(Vector3(2, 3, 4), QuaternionFromAxisAngle(Vector3(0, 1, 0), 1.1f), 1.5f,
                        centre);
  op.apply(*a);
  op.revert(*a);
  EXPECT_NEAR(a->position.x, 3.0f, 1e-5f);
  EXPECT_NEAR(a->position.y, -2.0f, 1e-5f);
  EXPECT_NEAR(a->position.z, 1.0f, 1e-5f);
  EXPECT_NEAR(a->scale, 1.0f, 1e-6f);
  // Uses the absolute value because w = 1 and w = -1 both mean "not turned".
  EXPECT_NEAR(std::fabs(a->rotation.w), 1.0f, 1e-6f);
}

TEST_F(UndoTest, AScaleByZeroUndoesWithoutInfinities) {
  Instance* a = Add("A", Vector3(3, 4, 5));
  Instance* b = Add("B", Vector3(1, 1, 1));
  Select({a, b}, a);
  // A factor of zero collapses the selection onto the primary and has no inverse, as 1 / 0 is
  // infinite. Undo has to rely on the placements recorded when the command was built.
  auto command = TransformCommand::FromSelection(std::make_unique<ScaleOp>(0.0f, a->position),
                                                 TheSelection(), TheNameIndex(), true);
  PushCommand(std::move(command));
  EXPECT_EQ(b->position, Vector3(3, 4, 5));
  Undo();
  EXPECT_EQ(a->position, Vector3(3, 4, 5));
  EXPECT_EQ(a->scale, 1.0f);
  EXPECT_EQ(b->position, Vector3(1, 1, 1));
  EXPECT_EQ(b->scale, 1.0f);
}

// --- Names ------------------------------------------------------------------

TEST_F(UndoTest, FiveInstancesMovedTogetherNameFourAndCountTheFifth) {
  std::vector<Instance*> all;
  for (const char* n : {"P", "Q", "R", "S", "T"}) all.push_back(Add(n, Vector3(0, 0, 0)));
  // Exactly one more than the four names the text can list, the smallest case in which the rest is
  // counted.
  Select(all, all[0]);
  DragMoveStep(Vector3(1, 0, 0));
  SetEditMode(EditMode::Idle, true);
  // Names follow the selection's own order.
  std::vector<std::string> order;
  for (Instance* i : TheSelection().List()) order.push_back(i->name);
  const std::string expected = "Move of '" + order[0] + "', '" + order[1] + "', '" + order[2] +
                               "', '" + order[3] + "', ... (+1 others)";
  EXPECT_EQ(TheUndoStack().UndoCommand()->commandName(), expected);
}

TEST_F(UndoTest, NamesThatNoLongerResolveAreSkipped) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* b = Add("B", Vector3(5, 0, 0));
  Select({a, b}, b);
  DragMoveStep(Vector3(0, 0, 2));
  SetEditMode(EditMode::Idle, true);

  // The selection lets go of the instance before the scene list does, so it does not keep a
  // pointer to one that has been removed.
  TheSelection().RemoveOnDeletion(b);
  ASSERT_TRUE(SceneInstances().RemoveAt(SceneInstances().IndexOf(b)));
  Undo();
  EXPECT_EQ(a->position, Vector3(0, 0, 0));
  EXPECT_EQ(TheSelection().Count(), 1u);
  // With B gone, the primary falls to a member that was still found, so the selection does not end
  // up with members and no primary.
  EXPECT_EQ(TheSelection().primary, a);  // the primary's name did not resolve

  TheSelection().RemoveOnDeletion(a);
  ASSERT_TRUE(SceneInstances().RemoveAt(SceneInstances().IndexOf(a)));
  // Now no name resolves. Redo still has to run through, leaving an empty selection with a null
  // primary.
  Redo();
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_EQ(TheSelection().primary, nullptr);
}

TEST_F(UndoTest, ASharedNameResolvesToTheFirstInstanceOfTheList) {
  // Commands know instances by name only: both "Dup" names find the first
  // one, which ends exactly where it was; the second cannot be reached.
  Instance* first = Add("Dup", Vector3(1, 0, 0));
  Instance* second = Add("Dup", Vector3(2, 0, 0));
  Select({first, second}, first);
  DragMoveStep(Vector3(0.3f, 0, 0));
  SetEditMode(EditMode::Idle, true);
  const Vector3 moved = second->position;
  // Two entries lead to the same instance. Subtracting the offset for both would put it at 0.7;
  // instead it ends at exactly 1, and it is selected once.
  Undo();
  EXPECT_EQ(first->position, Vector3(1, 0, 0));
  EXPECT_EQ(second->position, moved);
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(TheSelection().primary, first);
}

TEST_F(UndoTest, LookupsGoThroughTheNameIndexWhenThereIsOne) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* other = Add("Other", Vector3(7, 7, 7));
  // An index that says otherwise, in use from before the command is made
  // (a command keeps the index it was made with).
  InstanceList none;
  InstanceNameIndex index(none);
  index.Build();
  // Maps the name to a different instance. The index was built over an empty list, so this is its
  // one entry, and an undo that reaches "Other" must have used it.
  index.Add("A", other);
  BindInstanceNameIndex(&index);
  Select({a}, a);
  DragMoveStep(Vector3(1, 0, 0));
  SetEditMode(EditMode::Idle, true);
  // "Other" was not moved by the drag and does not match the recorded placement, so it gets the
  // relative undo: 7 - 1 = 6 on x. The instance that really moved stays at 1.
  Undo();
  // Done before the index goes out of scope, since the binding is program-wide and would otherwise
  // refer to a destroyed local.
  UnbindInstanceNameIndex(&index);
  EXPECT_TRUE(index.Built());
  EXPECT_EQ(other->position, Vector3(6, 7, 7));
  EXPECT_EQ(a->position, Vector3(1, 0, 0));
  EXPECT_EQ(TheSelection().primary, other);
}

TEST_F(UndoTest, UndoRewritesTheSelectionSummary) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Instance* b = Add("B", Vector3(1, 0, 0));
  Select({a, b}, a);
  DragMoveStep(Vector3(0, 1, 0));
  SetEditMode(EditMode::Select, false);
  // Empties the selection so that a summary of two instances can only come from the undo.
  TheSelection().SelectOnly(nullptr);
  ConsoleClear();  // the console is open
  ConsolePrint("something else");
  Undo();
  EXPECT_NE(platform_.ConsoleText().find("Selected 2 instances:"), std::string::npos);
  // The summary replaces the console's contents; the line printed before must not remain above it.
  EXPECT_EQ(platform_.ConsoleText().find("something else"), std::string::npos);
  ConsoleDestroy();
}

}  // namespace
}  // namespace qe
