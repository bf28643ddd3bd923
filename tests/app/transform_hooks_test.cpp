// The transforms' wiring in the shell: right-button drags through the
// window procedure (move, Ctrl for up, axis keys, Shift and keys 4..6 for
// turns, the options of the menu, the ground), keypad plus and minus,
// Ctrl+W, Ctrl+I and F12, the Instance Properties and position dialogs with
// their checks, and the other parts' handlers that still get their keys and
// commands.
#include "app/transform_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/instance_dialogs.h"
#include "app/mouse_look.h"
#include "app/undo_hooks.h"
#include "app/viewer.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "math/euler.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// Drives the transform tools through the window procedure and the dialogs as a user would, then
// reads the instance, the edit mode and the undo stack. A test adds and selects an instance, sets
// the last pointer position, and sends key and mouse messages. A drag changes the instance at once
// but stays pending until a mode change or an undo query commits it as one history entry. Dialogs
// run inside the call that opens them, so their scripts are registered beforehand.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Ground rising 0.5 for each unit of x whatever y is, so x = 2 gives a height of 1. Its signature
// is that of the ground height query.
float Slope(float x, float) {
  return 0.5f * x;
}

// Fixture with the camera, undo and transform hooks installed beside recorders that stand for
// other parts. Tests add cubes with Add, make one primary with Select, and feed input with Down,
// Up, PointerAt and DragTo.
class TransformHooksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SceneInstances().Clear();
    TheSelection().Clear();
    TheSelectionSeams() = SelectionSeams();
    SetSelectionDrag(nullptr);
    ResetEditState();
    ResetViewer();
    SetGroundHeightQuery(nullptr);
    // Eye 10 units south of the origin, looking north.
    gShell.viewer.position = Vector3(0.0f, -10.0f, 0.0f);
    // The shell's record of the size and the platform's window must agree: K divides by the width
    // of 800, and the wrap test uses column 799 as the right edge.
    gShell.window.clientWidth = kWidth;
    gShell.window.clientHeight = kHeight;
    // The cursor wraps inside the main window's client area.
    ASSERT_TRUE(platform_.CreateMainWindow(WindowSpec()));
    platform_.SetClientSize(kWidth, kHeight);
    gShell.levelState = LevelState::Loaded;
    gShell.helpVisible = false;
    // Handlers of other parts, added first, must keep their keys and
    // commands.
    RecordKeys({'B', 'V'}, otherKeys_);
    // Installed after the key recorder and before the command recorder below, which takes the
    // commands that still have no row. Recording earlier would claim commands these installers
    // add.
    InstallCameraHooks();
    InstallUndoHooks();
    InstallTransformHooks();
    RecordCommandsWithoutRows(otherCommands_);
  }

  void TearDown() override {
    SetSelectionDrag(nullptr);
    SetGroundHeightQuery(nullptr);
    // Pending edit state goes first, then the selection, then the instances both refer to. The
    // meshes are freed later, with the fixture.
    ResetEditState();
    TheSelection().Clear();
    SceneInstances().Clear();
    ShellTest::TearDown();
  }

  // Adds a unit cube to the scene and keeps its mesh in meshes_. The bounds are updated last,
  // since they depend on the mesh and the position; the warp test reads sphereRadius from them.
  Instance* Add(const std::string& name, const Vector3& p) {
    meshes_.push_back(MakeCubeMesh(1.0f, name + ".model"));
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = meshes_.back().get();
    i->position = p;
    i->UpdateBounds();
    return i;
  }

  // Makes one instance both the sole member and the primary. Insert alone leaves the primary
  // unset, and a drag acts on the primary.
  void Select(Instance* only) {
    TheSelection().Clear();
    TheSelection().Insert(only);
    TheSelection().primary = only;
  }

  // Sends a key message with the platform's held state in step. The key is marked held before its
  // down message and released after its up message, so a handler asking the platform sees it held
  // in both.
  void Key(MsgType type, int key) {
    Message m;
    m.type = type;
    m.key = key;
    if (type == MsgType::KeyDown) platform_.SetKeyHeld(key, true);
    WindowProc(m);
    if (type == MsgType::KeyUp) platform_.SetKeyHeld(key, false);
  }
  void Down(int key) { Key(MsgType::KeyDown, key); }
  void Up(int key) { Key(MsgType::KeyUp, key); }

  // A mouse move with the right button held, from where the pointer is now.
  void DragTo(int x, int y, unsigned extra = 0) {
    Message m;
    m.type = MsgType::MouseMove;
    m.x = x;
    m.y = y;
    // The coordinates are absolute; the motion is their difference from the last pointer position,
    // which a drag then moves on. Drags can therefore follow one another without a new PointerAt.
    m.flags = mk::RButton | extra;
    WindowProc(m);
  }
  // Sets the starting point without sending a message. PointerAt(100, 100) followed by DragTo(110,
  // 100) is a move of 10 pixels to the right.
  void PointerAt(int x, int y) {
    gShell.input.mouseX = x;
    gShell.input.mouseY = y;
  }

  // One pixel of motion at 10 units from the eye.
  float K() const { return 2.0f * 10.0f / kWidth * 0.57735026919f * 1.2f; }

  // Name of the entry Undo would take next, or an empty string when there is none. A pending drag
  // or scale has no entry yet, so such tests first commit it, for example with CanUndo.
  std::string LastCommandName() const {
    EditCommand* c = TheUndoStack().UndoCommand();
    return c ? c->commandName() : std::string();
  }

  // Instances hold raw mesh pointers. With unique_ptr elements the meshes keep their addresses
  // when the vector grows.
  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::vector<int> otherKeys_;
  std::vector<int> otherCommands_;
};

// --- Drags ----------------------------------------------------------------------------

TEST_F(TransformHooksTest, RightDragMovesThePrimarySelection) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select(a);
  PointerAt(100, 100);
  DragTo(110, 100);
  // K is about 0.01732, so 10 pixels make about 0.173 units. The factor holds because the cube is
  // 10 units in front of the eye at y = -10.
  EXPECT_NEAR(a->position.x, 10 * K(), 1e-5f);
  EXPECT_EQ(a->position.z, 0.0f);
  const float x = a->position.x;
  // Ctrl: up instead of forward.
  platform_.SetKeyHeld(vk::Control, true);
  // Ten pixels up the screen, where y grows downwards. Control is given both as a held key and as
  // a message flag, as in real input.
  DragTo(110, 90, mk::Control);
  platform_.SetKeyHeld(vk::Control, false);
  EXPECT_EQ(a->position.x, x);
  EXPECT_GT(a->position.z, 0.0f);
  EXPECT_EQ(a->position.y, 0.0f);
  EXPECT_EQ(TheEditState().mode, EditMode::DragMove);
}

TEST_F(TransformHooksTest, DragWithoutPrimaryNeitherMovesNorWraps) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  TheSelection().Insert(a);  // a member but no primary
  // From 790 to the last column, 799: the move touches the right edge, where a working drag wraps
  // the cursor.
  PointerAt(790, 100);
  DragTo(kWidth - 1, 100);
  EXPECT_EQ(a->position, Vector3(0, 0, 0));
  EXPECT_EQ(platform_.CursorWarps(), 0);
  EXPECT_EQ(TheEditState().mode, EditMode::Idle);

  TheSelection().primary = a;
  // Puts the start back at 790, so the second move is again 9 pixels whatever the first one left
  // there.
  PointerAt(790, 100);
  DragTo(kWidth - 1, 100);
  EXPECT_GT(a->position.x, 0.0f);
  EXPECT_EQ(platform_.CursorWarps(), 1);
  // The wrapped cursor lands one column inside the left edge, not on column 0.
  EXPECT_EQ(platform_.CursorX(), 1);
}

TEST_F(TransformHooksTest, AxisKeysOfTheKeyTableChooseMoveOrTurn) {
  struct Case {
    int key;
    bool shift;
    EditMode mode;
  } cases[] = {
      {'1', false, EditMode::DragMove},   {'3', false, EditMode::DragMove},
      {'4', false, EditMode::DragRotate}, {'6', false, EditMode::DragRotate},
      {'2', true, EditMode::DragRotate},
  };
  for (const Case& c : cases) {
    // Drops the pending drag of the case before, so the mode checked below comes from this case
    // alone.
    ResetEditState();
    Instance* a = Add(std::string("I") + static_cast<char>(c.key), Vector3(0, 0, 0));
    Select(a);
    // Shift goes down before the digit and comes up after it, so it is held for the whole drag. It
    // turns key 2 from a move into a turn.
    if (c.shift) Down(vk::Shift);
    Down(c.key);
    PointerAt(100, 100);
    DragTo(100, 130, c.shift ? mk::Shift : 0);
    EXPECT_EQ(TheEditState().mode, c.mode) << static_cast<char>(c.key);
    Up(c.key);
    if (c.shift) Up(vk::Shift);
  }
}

TEST_F(TransformHooksTest, KeyThreeMovesUpAndKeySixTurnsAboutZ) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select(a);
  Down('3');
  PointerAt(100, 100);
  DragTo(120, 90);  // the sideways part does nothing for z
  Up('3');
  // From y = 100 to 90 is 10 pixels up, about 0.173 units. The 20 pixels sideways must not show in
  // x.
  EXPECT_NEAR(a->position.z, 10 * K(), 1e-5f);
  EXPECT_NEAR(a->position.x, 0.0f, 1e-6f);

  Down('6');
  // Starts where the last drag ended, at y = 90. The 50 pixels down give 0.5 radians, so a pixel
  // turns by 0.01.
  DragTo(120, 140);
  Up('6');
  Vector3 axis;
  float angle = 0.0f;
  a->GetAxisAngle(axis, angle);
  EXPECT_NEAR(angle, 0.5f, 1e-4f);
  EXPECT_NEAR(axis.z, 1.0f, 1e-4f);
  // Commits the pending turn. The move became an entry of its own when the drag changed from
  // moving to turning, so the stack holds two, the oldest at index 0.
  SetEditMode(EditMode::Idle, true);
  ASSERT_EQ(TheUndoStack().Size(), 2u);
  EXPECT_EQ(TheUndoStack().At(0)->commandName(), "Move of 'A'");
  EXPECT_EQ(TheUndoStack().At(1)->commandName(), "Rotate of 'A'");
}

TEST_F(TransformHooksTest, RotateAroundLocalOptionTurnsTheAxis) {
  // The primary is turned 90 degrees about z; key 4 turns about its x axis
  // (world y) when local, about world x after F6.
  for (bool local : {true, false}) {
    ResetEditState();
    Instance* a = Add(local ? "L" : "W", Vector3(0, 0, 0));
    a->SetRotationFromEuler(Vector3(0, 0, 1.5707963f));
    Select(a);
    // F6 flips the option, which starts on, and ResetEditState does not put it back. The local
    // round must therefore come first.
    if (!local) {
      Down(vk::F6);
      Up(vk::F6);
    }
    EXPECT_EQ(gShell.options.rotateAroundLocal, local);
    const Quaternion before = a->rotation;
    Down('4');
    PointerAt(100, 100);
    DragTo(100, 120);
    Up('4');
    // 20 pixels make 0.2 radians. The turn is multiplied on the left, so its axis is a world axis
    // in both cases: the local x axis, after the 90 degrees about z, is world y.
    const Quaternion expected =
        QuaternionFromAxisAngle(local ? Vector3(0, 1, 0) : Vector3(1, 0, 0), 0.2f) * before;
    const float dot = a->rotation.x * expected.x + a->rotation.y * expected.y +
                      a->rotation.z * expected.z + a->rotation.w * expected.w;
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared with 1.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << local;
  }
}

TEST_F(TransformHooksTest, ConstrainToTerrainFollowsTheGround) {
  SetGroundHeightQuery(&Slope);
  Instance* a = Add("A", Vector3(0, 0, 2));
  Select(a);
  PointerAt(100, 100);
  DragTo(140, 100);
  EXPECT_EQ(a->position.z, 2.0f);  // option off
  HandleCommand(cmd::ConstrainToTerrain);
  ASSERT_TRUE(gShell.options.constrainToTerrain);
  // The clearance over the ground at the moment the option goes on. The drag must keep this
  // distance, not drop the cube onto the ground.
  const float above = a->position.z - Slope(a->position.x, 0);
  const float x = a->position.x;
  DragTo(180, 100);
  EXPECT_GT(a->position.x, x);
  // With this slope, z has to rise by half of what x gains.
  EXPECT_NEAR(a->position.z - Slope(a->position.x, 0), above, 1e-5f);
}

TEST_F(TransformHooksTest, ConstrainWithoutTerrainLeavesTheHeight) {
  // SetUp left the ground height query null, so the option is on but there is no ground to follow.
  // The sideways move must still work.
  gShell.options.constrainToTerrain = true;
  Instance* a = Add("A", Vector3(0, 0, 2));
  Select(a);
  PointerAt(100, 100);
  DragTo(140, 100);
  EXPECT_EQ(a->position.z, 2.0f);
  EXPECT_GT(a->position.x, 0.0f);
}

// --- Keys and commands ------------------------------------------------------------------

TEST_F(TransformHooksTest, KeypadPlusAndMinusScale) {
  Instance* a = Add("A", Vector3(0, 0, 0));
  Select(a);
  Down(vk::Add);
  // One press divides by 0.97: 1 / 0.97 = 1.0309278. Minus multiplies by 0.97, so the first minus
  // returns to 1 and the second gives 0.97.
  EXPECT_FLOAT_EQ(a->scale, 1.0309278f);
  Down(vk::Subtract);
  Down(vk::Subtract);
  EXPECT_NEAR(a->scale, 0.97f, 1e-6f);
  EXPECT_TRUE(otherKeys_.empty());
  // Opening the menu (the undo query) commits one Scale.
  EXPECT_TRUE(CanUndo());
  EXPECT_EQ(LastCommandName(), "Scale of 'A'");
  // A single Undo brings back exactly 1, so the three presses were gathered into one entry.
  Undo();
  EXPECT_EQ(a->scale, 1.0f);
}

TEST_F(TransformHooksTest, OtherKeysAndCommandsReachTheirOwnHandlers) {
  Down('B');
  Up('B');
  HandleCommand(cmd::Clone);
  HandleCommand(cmd::GotoLocation);
  // B was pressed and released but recorded once, for the press.
  ASSERT_EQ(otherKeys_.size(), 1u);
  EXPECT_EQ(otherKeys_[0], 'B');
  ASSERT_EQ(otherCommands_.size(), 2u);
  EXPECT_EQ(otherCommands_[0], cmd::Clone);
  EXPECT_EQ(otherCommands_[1], cmd::GotoLocation);
}

TEST_F(TransformHooksTest, CtrlWWarpsAndDoesNotMoveTheViewer) {
  Instance* a = Add("A", Vector3(40, 40, 3));
  Select(a);
  // Read before the warp, because the expected place depends on it: three radii in front of the
  // eye along the view to the north, at y = -10 + 3r.
  const float r = a->sphereRadius;
  Down(vk::Control);
  Down('W');
  Up('W');
  Up(vk::Control);
  EXPECT_NEAR(a->position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(a->position.y, -10.0f + 3 * r, 1e-5f);
  EXPECT_NEAR(a->position.z, 0.0f, 1e-5f);
  EXPECT_EQ(gShell.viewer.position, Vector3(0, -10, 0));
  EXPECT_EQ(gShell.keyDown['W'], 0);
  // Warp has its own row here, so the recorder for commands without one must not see it.
  EXPECT_TRUE(otherCommands_.empty());
  EXPECT_TRUE(CanUndo());
  EXPECT_EQ(LastCommandName(), "Move of 'A'");
}

TEST_F(TransformHooksTest, EditInstanceWithoutSelectionShowsTheMessage) {
  Down(vk::F12);
  // With nothing selected the message box replaces the dialog, so no modal dialog is recorded.
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text, "No objects selected");
  EXPECT_EQ(platform_.LastMessageBox()->title, "QuorEd");
  EXPECT_TRUE(platform_.ModalDialogs().empty());
}

TEST_F(TransformHooksTest, CtrlIOpensTheDialogWithTheValuesAndOkAppliesThemRounded) {
  Instance* a = Add("Crate-01", Vector3(10.1234f, -2.5f, 0.004f));
  a->SetRotationFromEuler(Vector3(0, 0, 30.0f * kDegToRad));
  a->scale = 1.25f;
  Select(a);
  // Presses OK without typing. The script must be registered before the key opens the dialog; the
  // record of the dialog is read after it has closed.
  platform_.ScriptDialog(res::InstancePropertiesDialog, [](ScriptedDialog&) { return IdOk; });
  Down(vk::Control);
  Down('I');
  Up('I');
  Up(vk::Control);
  const ModalDialogRecord* d = platform_.LastModalDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->templateId, res::InstancePropertiesDialog);
  EXPECT_EQ(d->InitialState(ctl::PositionX).text, "10.12");
  EXPECT_EQ(d->InitialState(ctl::PositionY).text, "-2.50");
  EXPECT_EQ(d->InitialState(ctl::PositionZ).text, "0.00");
  // Starts at 1 so that a read which stores nothing fails the check. Comparing the number instead
  // of the text also accepts a negative zero such as -0.00.
  float rx = 1.0f;
  ASSERT_TRUE(ReadNumericField(d->InitialState(ctl::RotationX).text, rx));
  EXPECT_EQ(rx, 0.0f);
  EXPECT_EQ(d->InitialState(ctl::RotationZ).text, "30.00");
  EXPECT_EQ(d->InitialState(ctl::Scale).text, "1.25");
  EXPECT_EQ(d->InitialState(ctl::InstanceName).text, "Crate-01");
  // OK without edits: the shown values, two decimals.
  EXPECT_EQ(a->position, Vector3(10.12f, -2.5f, 0.0f));
  // 1.25 survives two decimals unchanged, whereas the position lost its further digits.
  EXPECT_EQ(a->scale, 1.25f);
  EXPECT_NEAR(a->GetEuler().z * kRadToDeg, 30.0f, 1e-3f);
  EXPECT_EQ(LastCommandName(), "Edit Instance Properties of 'Crate-01'");
  // Undo gives back the unrounded position, so the entry keeps the old values and not the texts
  // shown.
  Undo();
  EXPECT_EQ(a->position, Vector3(10.1234f, -2.5f, 0.004f));
}

TEST_F(TransformHooksTest, CancelChangesNothing) {
  Instance* a = Add("A", Vector3(1, 2, 3));
  Select(a);
  platform_.ScriptDialog(res::InstancePropertiesDialog, [](ScriptedDialog& d) {
    // The typed value must be dropped with the dialog: neither the instance nor the history may
    // change.
    d.Type(ctl::PositionX, "50");
    return IdCancel;
  });
  HandleCommand(cmd::EditInstance);
  EXPECT_EQ(a->position, Vector3(1, 2, 3));
  EXPECT_EQ(TheUndoStack().Size(), 0u);
}

// --- The dialogs' checks ------------------------------------------------------------------

TEST_F(TransformHooksTest, NumericFieldsReadLikeScanf) {
  struct Case {
    const char* text;
    bool reads;
    float value;
  } cases[] = {
      {"12.5", true, 12.5f}, {"  -3", true, -3.0f}, {"7abc", true, 7.0f}, {"1e2", true, 100.0f},
      {"", false, 0},        {"abc", false, 0},     {"-", false, 0},      {" ", false, 0},
      {"inf", false, 0},     {"nan", false, 0},     {"1e99", false, 0},
  };
  for (const Case& c : cases) {
    float v = -1.0f;
    EXPECT_EQ(ReadNumericField(c.text, v), c.reads) << c.text;
    // The value is compared for texts that read; what a failed read leaves in v is not fixed by
    // this test.
    if (c.reads) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(TransformHooksTest, ScaleIsMadePositiveAndNeverZero) {
  struct Case {
    const char* text;
    float scale;
  } cases[] = {{"-2", 2.0f}, {"0", 1.0f}, {"0.000000001", 1.0f}, {"-0.5", 0.5f}, {"3", 3.0f}};
  for (const Case& c : cases) {
    InstanceProperties v;
    platform_.ScriptDialog(res::InstancePropertiesDialog, [&](ScriptedDialog& d) {
      d.Type(ctl::Scale, c.text);
      return IdOk;
    });
    ASSERT_TRUE(InstancePropertiesDialog(v)) << c.text;
    EXPECT_EQ(v.scale, c.scale) << c.text;
  }
}

TEST_F(TransformHooksTest, AFieldThatDoesNotReadKeepsTheDialogOpen) {
  const int fields[] = {ctl::PositionX, ctl::PositionY, ctl::PositionZ, ctl::RotationX,
                        ctl::RotationY, ctl::RotationZ, ctl::Scale};
  for (int field : fields) {
    InstanceProperties v;
    v.position = Vector3(1, 2, 3);
    bool stayedOpen = false;
    platform_.ScriptDialog(res::InstancePropertiesDialog, [&](ScriptedDialog& d) {
      // The digit comes after a letter, so nothing reads. OK is pressed inside the script to see
      // the refusal, then a valid value lets the final OK through.
      d.Type(field, "x1");
      d.Press(IdOk);
      stayedOpen = !d.Ended();
      d.Type(field, "4");
      return IdOk;
    });
    // Message boxes pile up over the loop, so the count before the dialog is needed to show that
    // this field raised exactly one.
    const size_t boxes = platform_.MessageBoxes().size();
    ASSERT_TRUE(InstancePropertiesDialog(v));
    EXPECT_TRUE(stayedOpen) << field;
    ASSERT_EQ(platform_.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(platform_.LastMessageBox()->text, "Please enter numeric values");
    EXPECT_EQ(platform_.LastMessageBox()->title, "Edit Box");
  }
}

TEST_F(TransformHooksTest, PositionDialogHasTheCallersCaptionAndChecksItsFields) {
  Vector3 p(1.005f, 2, -3);
  platform_.ScriptDialog(res::PositionDialog, [](ScriptedDialog& d) {
    // These checks run while the dialog is open, inside the PositionDialog call below.
    EXPECT_EQ(d.Caption(), "Goto Location");
    EXPECT_EQ(d.GetText(ctl::PositionY), "2.00");
    d.Type(ctl::PositionZ, "");
    d.Press(IdOk);
    EXPECT_FALSE(d.Ended());
    d.Type(ctl::PositionZ, "7.5");
    return IdOk;
  });
  ASSERT_TRUE(PositionDialog("Goto Location", p));
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 7.5f);
  EXPECT_EQ(platform_.LastMessageBox()->text, "Please enter numeric values");

  // Cancel returns false and leaves the caller's vector as it was, despite the typed 9.
  Vector3 q(1, 2, 3);
  platform_.ScriptDialog(res::PositionDialog, [](ScriptedDialog& d) {
    d.Type(ctl::PositionX, "9");
    return IdCancel;
  });
  EXPECT_FALSE(PositionDialog("Goto Location", q));
  EXPECT_EQ(q, Vector3(1, 2, 3));
}

}  // namespace
}  // namespace qe
