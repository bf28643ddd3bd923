// Keys, focus and the help overlay keys, through the window procedure.
#include "app/input.h"

#include <string>
#include <vector>

#include "app/viewer.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"

namespace qe {
namespace {

// Feeds messages straight into the window procedure and reads the results from gShell and the
// scripted platform. Start() leaves the help visible, so tests of keys that behave differently
// then must hide it first.
class InputTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Start();
    // The commands that are not the shell's own are recorded.
    RecordCommandsWithoutRows(commands_);
  }
  // Bypasses the platform's queue and does not change the polled key state. A test that needs a
  // modifier has to call SetKeyHeld as well.
  void KeyDown(int key) {
    Message m;
    m.type = MsgType::KeyDown;
    m.key = key;
    WindowProc(m);
  }
  void KeyUp(int key) {
    Message m;
    m.type = MsgType::KeyUp;
    m.key = key;
    WindowProc(m);
  }
  void Press(int key) {
    KeyDown(key);
    KeyUp(key);
  }
  void Simple(MsgType type) {
    Message m;
    m.type = type;
    WindowProc(m);
  }
  // Ids of the commands the shell passes on, in the order they arrive.
  std::vector<int> commands_;
};

TEST_F(InputTest, KeyTableFollowsKeyDownAndUp) {
  KeyDown('W');
  KeyDown(vk::Space);
  EXPECT_EQ(gShell.keyDown['W'], 1);
  EXPECT_EQ(gShell.keyDown[vk::Space], 1);
  KeyUp('W');
  EXPECT_EQ(gShell.keyDown['W'], 0);
  EXPECT_EQ(gShell.keyDown[vk::Space], 1);
}

// The key code indexes the table, so codes below zero or from 256 up have to be dropped before the
// access, on release as well as on press.
TEST_F(InputTest, OutOfRangeKeysAreIgnored) {
  KeyDown(-1);
  KeyDown(256);
  KeyUp(300);
  for (uint8_t k : gShell.keyDown) EXPECT_EQ(k, 0);
}

// Once the focus is gone, the key-up messages go to another window. Keys left set in the table
// would then seem held until they were pressed again.
TEST_F(InputTest, LosingFocusClearsTheKeyTableAndReleasesTheMouse) {
  KeyDown('W');
  KeyDown('A');
  platform_.SetCapture();
  Simple(MsgType::KillFocus);
  for (uint8_t k : gShell.keyDown) EXPECT_EQ(k, 0);
  EXPECT_FALSE(gShell.hasFocus);
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  EXPECT_FALSE(platform_.HasCapture());
  Simple(MsgType::SetFocus);
  EXPECT_TRUE(gShell.hasFocus);
}

TEST_F(InputTest, CtrlKeysAreShortcutsAndNeverRecorded) {
  platform_.SetKeyHeld(vk::Control, true);
  // Each row expects one command with Ctrl held. Shift turns Z from undo into redo, and Delete
  // needs Shift to be a shortcut.
  struct Case {
    int key;
    bool shift;
    int command;
  };
  const Case cases[] = {
      {'W', false, cmd::Warp},
      {'C', false, cmd::Clone},
      {'G', false, cmd::GotoLocation},
      {'I', false, cmd::EditInstance},
      {'Y', false, cmd::Redo},
      {'Z', false, cmd::Undo},
      {'Z', true, cmd::Redo},
      {vk::F2, false, cmd::ToggleBookmark},
      {vk::Delete, true, cmd::DeleteMeshes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    commands_.clear();
    // Set for each row, because the held state carries over from the row before.
    platform_.SetKeyHeld(vk::Shift, c.shift);
    KeyDown(c.key);
    EXPECT_EQ(commands_, std::vector<int>{c.command});
    // A shortcut must not enter the key table, or Ctrl+W would also count as the plain W key being
    // held.
    EXPECT_EQ(gShell.keyDown[c.key], 0);
  }
  commands_.clear();
  platform_.SetKeyHeld(vk::Shift, false);
  KeyDown(vk::Delete);  // Ctrl+Del without Shift does nothing
  EXPECT_TRUE(commands_.empty());
}

// Keys typed faster than a frame: the whole chord is in the queue, and the
// modifiers are already up in the polled state, when its messages are taken.
TEST_F(InputTest, ACtrlChordTakenAfterItsModifiersWentUpIsStillAShortcut) {
  // Two complete chords are queued before any message is taken: Ctrl+Z, then Ctrl+Shift+Delete.
  platform_.PostKeyDown(vk::Control);
  platform_.PostKeyDown('Z');
  platform_.PostKeyUp('Z');
  platform_.PostKeyUp(vk::Control);
  platform_.PostKeyDown(vk::Control);
  platform_.PostKeyDown(vk::Shift);
  platform_.PostKeyDown(vk::Delete);
  platform_.PostKeyUp(vk::Delete);
  platform_.PostKeyUp(vk::Shift);
  platform_.PostKeyUp(vk::Control);
  // Confirms the premise: the polled state already says Ctrl is up, so the chord can only be
  // recognised from the queued messages.
  ASSERT_FALSE(platform_.IsKeyHeld(vk::Control));
  Message m;
  while (platform_.PeekMessage(m)) WindowProc(m);
  EXPECT_EQ(commands_, (std::vector<int>{cmd::Undo, cmd::DeleteMeshes}));
  // Neither key reached the camera's key table.
  EXPECT_EQ(gShell.keyPressed['Z'], 0);
  // keyPressed is checked because keyDown would be 0 again after the key-ups in either case.
  EXPECT_EQ(gShell.keyPressed[vk::Delete], 0);
}

TEST_F(InputTest, CtrlDigitsSetTheSpeedOnlyWhileHelpIsHidden) {
  std::vector<float> speeds;
  // A value that no digit sets, so an unchanged speed can be told from one that was set again.
  gShell.viewer.speed = -1.0f;  // no speed of a key
  platform_.SetKeyHeld(vk::Control, true);
  KeyDown('3');
  EXPECT_EQ(gShell.viewer.speed, -1.0f);  // help is shown at start
  EXPECT_EQ(gShell.helpTopic, 1);         // and the topic is not changed either
  gShell.helpVisible = false;
  for (int d = 1; d <= 6; ++d) {
    // Digit key codes follow on from '0', so '0' + 3 is the key '3' and gives 3.3.
    KeyDown('0' + d);
    speeds.push_back(gShell.viewer.speed);
  }
  EXPECT_EQ(speeds, (std::vector<float>{0.33f, 1.0f, 3.3f, 10.0f, 33.0f, 200.0f}));
}

// Help is visible after Start(), so the first press hides it. The topic goes back to 1 at that
// point, and the next showing begins at the main page.
TEST_F(InputTest, F1TogglesHelpAndResetsTheTopic) {
  gShell.helpTopic = 4;
  Press(vk::F1);
  EXPECT_FALSE(gShell.helpVisible);
  EXPECT_EQ(gShell.helpTopic, 1);
  Press(vk::F1);
  EXPECT_TRUE(gShell.helpVisible);
}

// Esc has two stages: with the help shown it only closes that, and only the next press starts
// flying. Entering captures the mouse, hides the cursor and centres it in the window; leaving
// undoes the capture and the hiding.
TEST_F(InputTest, EscHidesHelpFirstThenTogglesFlying) {
  gShell.helpTopic = 3;
  Press(vk::Escape);
  EXPECT_FALSE(gShell.helpVisible);
  EXPECT_EQ(gShell.helpTopic, 1);
  EXPECT_FALSE(gShell.input.flying);
  EXPECT_FALSE(platform_.HasCapture());

  Press(vk::Escape);
  EXPECT_TRUE(gShell.input.flying);
  EXPECT_TRUE(platform_.HasCapture());
  EXPECT_FALSE(platform_.IsCursorVisible());
  // Centring the cursor can itself cause a mouse move, which would turn the view if it were not
  // skipped.
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  int l, t, r, b;
  platform_.GetWindowRect(l, t, r, b);
  EXPECT_EQ(platform_.CursorX(), (l + r) / 2);
  EXPECT_EQ(platform_.CursorY(), (t + b) / 2);
  EXPECT_FALSE(platform_.CursorClient());

  Press(vk::Escape);
  EXPECT_FALSE(gShell.input.flying);
  EXPECT_FALSE(platform_.HasCapture());
  EXPECT_TRUE(platform_.IsCursorVisible());
}

TEST_F(InputTest, DigitsChooseTheHelpTopicWhileHelpIsShown) {
  // Indexed by d - 1. The 6 leaves the topic at 5 from the press before it.
  const int expected[] = {1, 2, 3, 4, 5, 5};  // 6 is no topic
  for (int d = 1; d <= 6; ++d) {
    Press('0' + d);
    EXPECT_EQ(gShell.helpTopic, expected[d - 1]) << d;
  }
  // No axis hints while the help is shown.
  EXPECT_EQ(platform_.StatusText(), "Ready");
  gShell.helpVisible = false;
  // With the help hidden, the digit belongs to the axis keys and the topic must stay at 5.
  Press('2');
  EXPECT_EQ(gShell.helpTopic, 5);
}

// The hint depends on both the digit and Shift: 1 shows move, or rotate with Shift, while 5 shows
// rotate without it. It has to be worked out again when either key changes, and falls back to
// "Ready" on release.
TEST_F(InputTest, AxisKeyHintsFollowShift) {
  gShell.helpVisible = false;
  KeyDown('1');
  EXPECT_EQ(platform_.StatusText(), "Move specific axis");
  // The polled state and the message are both needed: the message triggers the new hint, and the
  // state says which one.
  platform_.SetKeyHeld(vk::Shift, true);
  KeyDown(vk::Shift);
  EXPECT_EQ(platform_.StatusText(), "Rotate specific axis");
  platform_.SetKeyHeld(vk::Shift, false);
  KeyUp(vk::Shift);
  EXPECT_EQ(platform_.StatusText(), "Move specific axis");
  KeyUp('1');
  EXPECT_EQ(platform_.StatusText(), "Ready");
  KeyDown('5');
  EXPECT_EQ(platform_.StatusText(), "Rotate specific axis");
  KeyUp('5');
  EXPECT_EQ(platform_.StatusText(), "Ready");
  // Here Shift is held with no message of its own, so pressing the digit must look at the polled
  // state.
  platform_.SetKeyHeld(vk::Shift, true);
  KeyDown('2');
  EXPECT_EQ(platform_.StatusText(), "Rotate specific axis");
}

TEST_F(InputTest, F6FlipsRotationSpaceWithAHint) {
  Press(vk::F6);
  EXPECT_FALSE(gShell.options.rotateAroundLocal);
  EXPECT_EQ(platform_.StatusText(), "Rotate: World");
  Press(vk::F6);
  EXPECT_TRUE(gShell.options.rotateAroundLocal);
  EXPECT_EQ(platform_.StatusText(), "Rotate: Local");
}

// Unlike the digits, these keys do not depend on the help. L also switches the terrain shadows off
// together with the lighting, and the keys handled elsewhere are recorded in the order pressed.
TEST_F(InputTest, LetterKeysWorkWhileHelpIsShown) {
  std::vector<int> ops;
  RecordKeys({'B', 'V', 'U', vk::Add, vk::Subtract}, ops);
  Press('L');
  EXPECT_FALSE(gShell.input.lightingOn);
  EXPECT_FALSE(gShell.options.TerrainShadows);
  Press('P');
  EXPECT_TRUE(gShell.input.showObjectPositions);
  Press('B');
  Press('V');
  Press('U');
  Press(vk::Add);
  Press(vk::Subtract);
  EXPECT_EQ(ops, (std::vector<int>{'B', 'V', 'U', vk::Add, vk::Subtract}));
}

// Without Ctrl the same keys mean something else: Delete sends Delete and not DeleteMeshes, and F2
// goes to the next bookmark and does not set one. F12 gives the same command as Ctrl+I.
TEST_F(InputTest, KeysReachTheSameOperationsAsTheMenu) {
  Press(vk::Delete);
  Press(vk::F2);
  Press(vk::F12);
  EXPECT_EQ(commands_, (std::vector<int>{cmd::Delete, cmd::NextBookmark, cmd::EditInstance}));
}

TEST_F(InputTest, F11TogglesTheMenuBarOnlyInFullScreen) {
  Press(vk::F11);
  EXPECT_TRUE(platform_.IsMenuBarVisible());
  gShell.fullScreen = true;
  // Cleared first, so the later check proves that F11 sets it.
  gShell.input.ignoreNextMove = false;
  Press(vk::F11);
  EXPECT_FALSE(platform_.IsMenuBarVisible());
  EXPECT_FALSE(platform_.StatusBarVisible());
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  Press(vk::F11);
  EXPECT_TRUE(platform_.IsMenuBarVisible());
  EXPECT_TRUE(platform_.StatusBarVisible());
}

TEST_F(InputTest, CursorRequestHidesTheCursorOnlyWhileFlying) {
  Simple(MsgType::SetCursor);
  EXPECT_TRUE(platform_.IsCursorVisible());
  SetFlying(true);
  // Made visible by hand, so that hiding it again can only come from the message.
  platform_.SetCursorVisible(true);
  Simple(MsgType::SetCursor);
  EXPECT_FALSE(platform_.IsCursorVisible());
  // Flying is still on, but with the window in the background and the capture gone the cursor must
  // show again.
  platform_.SetForeground(false);
  platform_.ReleaseCapture();
  Simple(MsgType::SetCursor);
  EXPECT_TRUE(platform_.IsCursorVisible());
}

TEST_F(InputTest, LeftButtonStartsAndEndsTheRubberBand) {
  Message m;
  m.type = MsgType::LButtonDown;
  m.x = 10;
  m.y = 20;
  WindowProc(m);
  EXPECT_TRUE(gShell.input.leftButtonHeld);
  EXPECT_TRUE(platform_.HasCapture());
  EXPECT_EQ(gShell.input.dragStartX, 10);
  m.type = MsgType::MouseMove;
  m.x = 50;
  m.y = 60;
  WindowProc(m);
  // prevX keeps the position from before the move, so the step is mouseX - prevX = 40.
  EXPECT_EQ(gShell.input.prevX, 10);
  EXPECT_EQ(gShell.input.mouseX, 50);
  bool heldDuringUp = false;
  // Reads the flag while the release is being handled. The shell must clear it only after the
  // hooks have run, or a handler could not tell that a drag is ending.
  gShell.hooks.mouse.Add(kMouseSelection, [&](const Message& msg) {
    if (msg.type == MsgType::LButtonUp) heldDuringUp = gShell.input.leftButtonHeld;
  });
  m.type = MsgType::LButtonUp;
  WindowProc(m);
  EXPECT_TRUE(heldDuringUp);  // the release handler still sees the drag
  EXPECT_FALSE(gShell.input.leftButtonHeld);
  EXPECT_FALSE(platform_.HasCapture());
}

// In selection mode the middle button takes the capture and its release gives it back. While
// flying, the capture belongs to the flying mode, so the same release must leave it alone.
TEST_F(InputTest, MiddleButtonHidesTheCursorInSelectionModeOnly) {
  Message m;
  m.type = MsgType::MButtonDown;
  WindowProc(m);
  EXPECT_TRUE(platform_.HasCapture());
  EXPECT_FALSE(platform_.IsCursorVisible());
  Simple(MsgType::SetCursor);  // captured: stays hidden
  EXPECT_FALSE(platform_.IsCursorVisible());
  m.type = MsgType::MButtonUp;
  WindowProc(m);
  EXPECT_FALSE(platform_.HasCapture());
  Simple(MsgType::SetCursor);
  EXPECT_TRUE(platform_.IsCursorVisible());

  SetFlying(true);
  m.type = MsgType::MButtonUp;
  WindowProc(m);
  EXPECT_TRUE(platform_.HasCapture());  // flying keeps its capture
}

// Digits outside 1 to 6 give 0, which is not a speed in the table, so a caller can tell that there
// is none to set.
TEST(SpeedForDigitTest, TableAndOutOfRange) {
  EXPECT_FLOAT_EQ(SpeedForDigit(1), 0.33f);
  EXPECT_FLOAT_EQ(SpeedForDigit(6), 200.0f);
  EXPECT_FLOAT_EQ(SpeedForDigit(0), 0.0f);
  EXPECT_FLOAT_EQ(SpeedForDigit(7), 0.0f);
}

}  // namespace
}  // namespace qe
