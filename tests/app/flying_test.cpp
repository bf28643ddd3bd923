// Flying mode and mouse look through the window procedure: Esc, looking
// and panning, the ignored move after each warp, middle-button look, the
// right-button drag's wrap, focus loss, and the keys L, P, U, Ctrl+1..6.

#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/input.h"
#include "app/mouse_look.h"
#include "app/viewer.h"
#include "level/scene_state.h"
#include "render/mesh_draw.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "texture/load_options.h"

namespace qe {
namespace {

// Tests feed hand-made messages to the window procedure and read the result from the shell's
// global state and the scripted platform.
class FlyingTest : public ShellTest {
 protected:
  // The 800 by 600 client area puts the centre at 400,300, which the move coordinates below rely
  // on. Help is hidden because Esc would otherwise only close it.
  void SetUp() override {
    ShellTest::SetUp();
    Start();
    ResetViewer();
    SetSelectionDrag(nullptr);
    platform_.SetClientSize(800, 600);
    gShell.helpVisible = false;
    InstallCameraHooks();
  }
  // The drag objects are locals of the tests, so the shell's pointer to one is dropped before the
  // rest of the shutdown. Resetting the level hooks undoes what the camera hooks added there.
  void TearDown() override {
    SetSelectionDrag(nullptr);
    LevelHooks() = LevelLoadHooks();
    ShellTest::TearDown();
  }
  void Key(MsgType type, int key) {
    Message m;
    m.type = type;
    m.key = key;
    WindowProc(m);
  }
  // Sends the release as well, so the key is not left recorded as held.
  void Press(int key) {
    Key(MsgType::KeyDown, key);
    Key(MsgType::KeyUp, key);
  }
  // The flags carry the buttons and modifiers held during the message; 0 means none.
  void Mouse(MsgType type, int x, int y, unsigned flags = 0) {
    Message m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.flags = flags;
    WindowProc(m);
  }
  void Move(int x, int y, unsigned flags = 0) { Mouse(MsgType::MouseMove, x, y, flags); }
  void Simple(MsgType type) {
    Message m;
    m.type = type;
    WindowProc(m);
  }
};

TEST_F(FlyingTest, EscTogglesFlyingAndCentresTheCursor) {
  EXPECT_FALSE(gShell.input.flying);
  Press(vk::Escape);
  EXPECT_TRUE(gShell.input.flying);
  EXPECT_TRUE(platform_.HasCapture());
  EXPECT_FALSE(platform_.IsCursorVisible());
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  EXPECT_EQ(platform_.CursorX(), 400);
  EXPECT_EQ(platform_.CursorY(), 300);
  EXPECT_FALSE(platform_.CursorClient());  // screen coordinates of the window rectangle
  Press(vk::Escape);
  EXPECT_FALSE(gShell.input.flying);
  EXPECT_FALSE(platform_.HasCapture());
  EXPECT_TRUE(platform_.IsCursorVisible());
}

TEST_F(FlyingTest, EscWithHelpShownOnlyHidesHelp) {
  gShell.helpVisible = true;
  Press(vk::Escape);
  EXPECT_FALSE(gShell.helpVisible);
  EXPECT_FALSE(gShell.input.flying);
  Press(vk::Escape);
  EXPECT_TRUE(gShell.input.flying);
}

TEST_F(FlyingTest, TheWarpsOwnMoveChangesNothing) {
  Press(vk::Escape);
  // Counted after Esc has centred the cursor, so only later warps show up in the comparisons.
  const int warps = platform_.CursorWarps();
  // The move caused by the centring: ignored, no angles, no new warp.
  Move(400, 300);
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  EXPECT_EQ(gShell.viewer.pitch, 0.0f);
  EXPECT_FALSE(gShell.input.ignoreNextMove);
  EXPECT_EQ(platform_.CursorWarps(), warps);
  // A real move looks, and centres the cursor again.
  Move(410, 305);
  // Looking turns 0.4 degrees per pixel: 10 px right of the centre gives 4, and 5 px down gives 2.
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 4.0f);
  EXPECT_FLOAT_EQ(gShell.viewer.pitch, 2.0f);
  EXPECT_EQ(platform_.CursorWarps(), warps + 1);
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  // That centring's move is ignored in turn.
  Move(400, 300);
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 4.0f);
  EXPECT_FLOAT_EQ(gShell.viewer.pitch, 2.0f);
}

TEST_F(FlyingTest, ShiftPansInsteadOfLooking) {
  Press(vk::Escape);
  Move(400, 300);  // the centring move
  gShell.viewer.speed = 10.0f;
  const Vector3 start = gShell.viewer.position;
  Move(400, 320, mk::Shift);  // 20 px down: 1 unit back along forward (+y)
  EXPECT_NEAR(gShell.viewer.position.y, start.y - 1.0f, 1e-5f);
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  EXPECT_EQ(gShell.viewer.pitch, 0.0f);
}

TEST_F(FlyingTest, SelectionModeLooksOnlyWithTheMiddleButton) {
  Move(100, 100);
  Move(120, 100);
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  // The look is measured from the last cursor position, 120,100, not from the centre. The move to
  // 130,90 is therefore +10 and -10 px, which gives yaw 4 and pitch -4.
  Mouse(MsgType::MButtonDown, 120, 100, mk::MButton);
  Move(130, 90, mk::MButton);
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 4.0f);
  EXPECT_FLOAT_EQ(gShell.viewer.pitch, -4.0f);
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  EXPECT_EQ(platform_.CursorX(), 400);  // centred
  Move(400, 300, mk::MButton);          // ignored
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 4.0f);
}

TEST_F(FlyingTest, FlyingWithoutFocusDoesNotLook) {
  Press(vk::Escape);
  Move(400, 300);
  Simple(MsgType::KillFocus);
  // Without focus this move neither turns the view nor uses up the pending ignore.
  Move(450, 300);
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  EXPECT_TRUE(gShell.input.ignoreNextMove);  // set by the focus loss, still pending
  Move(460, 300, mk::MButton);               // the first look after it is ignored...
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);
  // The ignored move still updated the last position, so this one counts 10 px from 460 and turns
  // by 4, not by the distance from an older point.
  Move(470, 300, mk::MButton);  // ...then the middle button looks
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 4.0f);
}

TEST_F(FlyingTest, FocusLossStopsHeldMovement) {
  Key(MsgType::KeyDown, 'W');
  MoveByKeys(0.1f);
  const Vector3 moved = gShell.viewer.position;
  // The viewer starts at y = -3 and W moves it forward along +y.
  EXPECT_GT(moved.y, -3.0f);
  Simple(MsgType::KillFocus);
  // The release of W may go to another window once focus is lost, so the held state has to be
  // cleared here or the viewer would keep moving.
  EXPECT_EQ(gShell.keyDown['W'], 0);
  EXPECT_TRUE(gShell.input.ignoreNextMove);
  EXPECT_FALSE(platform_.HasCapture());
  MoveByKeys(0.1f);
  EXPECT_EQ(gShell.viewer.position, moved);
}

TEST_F(FlyingTest, RightDragStepsAndWrapsAtTheEdges) {
  std::vector<std::pair<int, int>> steps;
  bool primary = false;
  // Holds references to the test's locals, so the test can switch the primary selection on later
  // and read the steps as they arrive.
  struct Recorder final : SelectionDrag {
    Recorder(const bool& primary, std::vector<std::pair<int, int>>& steps)
        : primary(primary), steps(steps) {}
    bool HasPrimarySelection() const override { return primary; }
    void DragStep(int dx, int dy) override { steps.push_back({dx, dy}); }
    const bool& primary;
    std::vector<std::pair<int, int>>& steps;
  } recorder(primary, steps);
  SetSelectionDrag(&recorder);

  // Without a primary selection nothing happens and nothing wraps.
  const int warps = platform_.CursorWarps();
  Move(790, 100, mk::RButton);
  Move(799, 100, mk::RButton);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(platform_.CursorWarps(), warps);
  primary = true;
  Move(790, 100, mk::RButton);
  ASSERT_EQ(steps.size(), 1u);
  // Moves made without a primary selection still update the last position, here 799, so the first
  // step is 790 - 799 = -9.
  EXPECT_EQ(steps[0], std::make_pair(-9, 0));
  Move(798, 100, mk::RButton);  // reaches the right edge: wraps to x = 1
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(platform_.CursorWarps(), warps + 1);
  // This warp is given in client coordinates, unlike the centring warp, which uses screen
  // coordinates.
  EXPECT_TRUE(platform_.CursorClient());
  EXPECT_EQ(platform_.CursorX(), 1);
  EXPECT_EQ(platform_.CursorY(), 100);
  Move(1, 100, mk::RButton);  // the warp's own move: no jump of -797
  EXPECT_EQ(steps.size(), 2u);
  Move(5, 100, mk::RButton);
  ASSERT_EQ(steps.size(), 3u);
  // Counted from the wrapped position: 5 - 1 = 4.
  EXPECT_EQ(steps[2], std::make_pair(4, 0));
  EXPECT_EQ(gShell.viewer.yaw, 0.0f);  // dragging is not looking
}

TEST_F(FlyingTest, RightButtonInFlyingModeStillLooks) {
  int drags = 0;
  // Always reports a primary selection, so flying mode alone is what keeps the drag from starting.
  struct Counter final : SelectionDrag {
    explicit Counter(int& drags) : drags(drags) {}
    bool HasPrimarySelection() const override { return true; }
    void DragStep(int, int) override { ++drags; }
    int& drags;
  } counter(drags);
  SetSelectionDrag(&counter);
  Press(vk::Escape);
  Move(400, 300, mk::RButton);
  Move(405, 300, mk::RButton);
  EXPECT_FLOAT_EQ(gShell.viewer.yaw, 2.0f);
  EXPECT_EQ(drags, 0);
}

// A cursor position, whether it should wrap, and the position expected afterwards.
struct WrapCase {
  int x, y;
  bool wraps;
  int wx, wy;
};

TEST(WrapCursorTest, OneCoordinateAtMost) {
  // In an 800 by 600 area, x wraps from 798 up to 1 and from 0 down to 797. Both landing points
  // lie inside the limits, so a wrap cannot set off another one. x is tested first and y only if x
  // stayed: 799,599 becomes 1,599, with y left at the edge.
  const WrapCase cases[] = {
      {400, 300, false, 400, 300}, {798, 300, true, 1, 300}, {797, 300, false, 797, 300},
      {0, 300, true, 797, 300},    {400, 598, true, 400, 1}, {400, 0, true, 400, 597},
      {799, 599, true, 1, 599},    {-5, -5, true, 797, -5},  {1, 1, false, 1, 1},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    // WrapCursor changes its arguments in place, so it gets copies.
    int x = c.x, y = c.y;
    EXPECT_EQ(WrapCursor(x, y, 0, 0, 800, 600), c.wraps);
    EXPECT_EQ(x, c.wx);
    EXPECT_EQ(y, c.wy);
  }
}

TEST_F(FlyingTest, CtrlDigitsSetTheSpeedUnlessHelpIsShown) {
  const float speeds[] = {0.33f, 1.0f, 3.3f, 10.0f, 33.0f, 200.0f};
  // Ctrl is read from the platform's key state, not from the key messages, and stays held for the
  // rest of the test.
  platform_.SetKeyHeld(vk::Control, true);
  for (int d = 1; d <= 6; ++d) {
    Press('0' + d);
    EXPECT_FLOAT_EQ(gShell.viewer.speed, speeds[d - 1]);
    EXPECT_EQ(gShell.keyDown['0' + d], 0);  // Ctrl keys are not recorded
  }
  gShell.helpVisible = true;
  Press('2');
  // 200 is left over from Ctrl+6; had Ctrl+2 worked, the speed would be 1.
  EXPECT_FLOAT_EQ(gShell.viewer.speed, 200.0f);
}

TEST_F(FlyingTest, LightingPositionsAndBumpKeys) {
  // L flips the terrain shadows relative to their current setting, so the checks compare with the
  // starting value instead of a fixed one.
  const bool shadows = gShell.options.TerrainShadows;
  Press('L');
  EXPECT_FALSE(gShell.input.lightingOn);
  EXPECT_EQ(gShell.options.TerrainShadows, !shadows);
  Press('L');
  EXPECT_TRUE(gShell.input.lightingOn);
  EXPECT_EQ(gShell.options.TerrainShadows, shadows);
  Press('P');
  EXPECT_TRUE(gShell.input.showObjectPositions);
  gShell.helpVisible = true;  // letters work with help shown too
  Press('P');
  EXPECT_FALSE(gShell.input.showObjectPositions);

  // U: without dot3 support the first note explains why.
  const bool capable = gBumpCapable;
  // The global flag is put back right after the key press, before the assertion that could leave
  // the test early.
  gBumpCapable = false;
  Press('U');
  gBumpCapable = capable;
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text, kBumpNotCapableText);
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "NOTE");
}

TEST_F(FlyingTest, KeysOtherThanUReachTheirOwnHandlers) {
  std::vector<int> seen;
  // Handlers of other parts, added before the camera's.
  gShell.hooks.keys.Add('B', [&] { seen.push_back('B'); });
  gShell.hooks.keys.Add('V', [&] { seen.push_back('V'); });
  // SetUp has already installed these hooks once; installing them again after the B and V rows
  // must leave those rows working.
  InstallCameraHooks();
  const bool capable = gBumpCapable;
  gBumpCapable = false;
  Press('B');
  Press('U');
  Press('V');
  gBumpCapable = capable;
  EXPECT_EQ(seen, (std::vector<int>{'B', 'V'}));
}

TEST_F(FlyingTest, PlayerStartPlacesTheViewer) {
  // The notifications below reach the viewer only through a subscriber, so the test stops here if
  // there is none.
  ASSERT_TRUE(LevelHasOtherSubscribers());
  Level().observers.Notify(&LevelObserver::playerStartFound, Vector3(10, 20, 30), 45.0f);
  EXPECT_EQ(gShell.viewer.position, Vector3(10, 20, 30));
  EXPECT_EQ(gShell.viewer.yaw, 45.0f);
  Level().observers.Notify(&LevelObserver::viewerHeightFound, 47.0f);
  // The height replaces the 30 that came with the player start.
  EXPECT_EQ(gShell.viewer.position.z, 47.0f);
}

TEST_F(FlyingTest, TheLoopMovesTheViewerWithHeldKeys) {
  // Time passes only when the test advances it. The 0.05 s added after frame 1 is therefore the
  // whole length of frame 2.
  TestFrames().presented = [&](int frame) {
    if (frame == 1) {
      gShell.keyDown['W'] = 1;
      platform_.AdvanceSeconds(0.05);
    }
    // The posted command is what ends the loop below.
    if (frame == 3) platform_.PostCommand(cmd::Exit);
  };
  while (!gShell.done) RunLoopPass();
  // Frame 2's 0.05 s at speed 3.3, and frame 3's zero-length frame.
  EXPECT_NEAR(gShell.viewer.position.y, -3.0f + 0.165f, 1e-4f);
}

}  // namespace
}  // namespace qe
