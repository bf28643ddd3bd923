/*
 * Checks the Qt side of the platform layer in both directions: Qt events sent to the view must
 * come off the message queue in the program's own terms, and calls through Plat() must show in the
 * widgets, the GL context or the pixels read back. Apart from the key table and one font check,
 * the tests run in a fixture that opens a window with the main menu and closes it again. Queue,
 * held keys and capture sit behind Plat(), so tests drain messages before and after the part they
 * check. Modal calls block until answered, so the code that answers is set up before the call and
 * runs inside it. Window moves, activation and deferred deletion take effect while events are
 * pumped, hence the Pump or Drain before such results are read.
 */
#include "platform/qt/qt_platform.h"

#include <QtGui/qopengl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <algorithm>

#include "gl_test_util.h"
#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_keys.h"
#include "resources/dialog_resource.h"
#include "resources/menu_resource.h"
#include "resources/resource_ids.h"

namespace qe {
namespace {

using gltest::Drain;
using gltest::OfType;
using gltest::Pump;

// View() and Main() look their pointers up again on each call. Several tests destroy and re-create
// the main window, after which a stored pointer would dangle.
class QtWindowTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use the window
  // without checking for it; TearDown still runs.
  void SetUp() override { ASSERT_TRUE(gltest::OpenTestWindow(res::MainMenu)); }
  void TearDown() override { gltest::CloseTestWindow(); }
  QWindow* View() { return QtGLView(Plat()); }
  QMainWindow* Main() { return qobject_cast<QMainWindow*>(QtMainWindow(Plat())); }

  // sendEvent delivers synchronously, so a held key can be checked as soon as this returns. Of the
  // native fields only the scan code can be set, which the shifted digits use; native virtual key
  // and modifiers stay 0.
  void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
               bool autoRepeat = false, quint32 scanCode = 0) {
    QKeyEvent ev(type, key, mods, scanCode, 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(View(), &ev);
  }
  // `devicePos` in device pixels, the unit of the messages.
  void SendMouse(QEvent::Type type, QPointF devicePos, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Qt wants logical pixels. At a device pixel ratio of 2 the device point (30, 40) is sent as
    // (15, 20), and the message is still expected to carry 30, 40.
    QPointF pos = devicePos / View()->devicePixelRatio();
    QMouseEvent ev(type, pos, View()->mapToGlobal(pos), button, buttons, mods);
    QCoreApplication::sendEvent(View(), &ev);
  }
};

// --- Window -----------------------------------------------------------------

TEST_F(QtWindowTest, OpensWithAnExact800By600View) {
  EXPECT_TRUE(Plat().HasMainWindow());
  EXPECT_TRUE(Plat().HasGLContext());
  int w = 0, h = 0;
  Plat().GetClientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  ASSERT_NE(Main(), nullptr);
  EXPECT_TRUE(Main()->isVisible());
  EXPECT_EQ(Main()->windowTitle(), QStringLiteral("QuorEd"));
  int l, t, r, b;
  Plat().GetWindowRect(l, t, r, b);
  // A window without side borders is exactly as wide as its view, so the width may equal 800,
  // while the height has to exceed 600.
  EXPECT_GE(r - l, 800);
  EXPECT_GT(b - t, 600);  // the menu bar and status bar lie outside the view
}

// The bar has two independent texts: the normal one and the simple one, which covers it while
// simple mode is on. Leaving simple mode must bring back the normal text set before it, here
// "Loading...".
TEST_F(QtWindowTest, StatusBarReadsReadyAndHasASimpleMode) {
  EXPECT_TRUE(Plat().HasStatusBar());
  EXPECT_EQ(Plat().GetStatusText(), "Ready");
  Plat().SetStatusText("Loading...");
  EXPECT_EQ(Plat().GetStatusText(), "Loading...");
  QStatusBar* bar = Main()->statusBar();
  Plat().SetStatusSimpleText("Load level");
  Plat().SetStatusSimple(true);
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Load level"));
  // QStatusBar takes an empty message as no message and would show its normal content again, so an
  // empty simple text has to be stored as one space.
  Plat().SetStatusSimpleText("");
  EXPECT_EQ(bar->currentMessage(), QStringLiteral(" "));  // blank, not the normal text
  Plat().SetStatusSimple(false);
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_EQ(Plat().GetStatusText(), "Loading...");
}

TEST_F(QtWindowTest, ClearAndReadPixels) {
  ASSERT_TRUE(Plat().MakeContextCurrent());
  struct Case {
    float r, g, b;
    uint8_t er, eg, eb;
  };
  // The second colour has three different channels, so a swap of red and blue would show: 0, 128,
  // 255 would be read as 255, 128, 0.
  for (Case c : {Case{1, 0, 0, 255, 0, 0}, Case{0, 0.5f, 1, 0, 128, 255}}) {
    glClearColor(c.r, c.g, c.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(Plat().ReadPixels(px, w, h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    ASSERT_EQ(px.size(), 800u * 600u * 4u);
    // Samples the first pixel, the one at column 400 of row 300 (byte (300 * 800 + 400) * 4 =
    // 961600) and the last. The tolerance of 1 is needed because 0.5 * 255 = 127.5 may be stored
    // as 127 or 128.
    for (size_t at : {size_t(0), (size_t(300) * 800 + 400) * 4, px.size() - 4}) {
      EXPECT_NEAR(px[at + 0], c.er, 1);
      EXPECT_NEAR(px[at + 1], c.eg, 1);
      EXPECT_NEAR(px[at + 2], c.eb, 1);
    }
  }
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_GE(depth, 16);
  // Fixed-function calls of OpenGL 1.1 work (compatibility profile).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // GL keeps an error recorded until it is queried, so this one check covers both matrix calls
  // above.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_NE(Plat().GetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_EQ(Plat().GetProcAddress(""), nullptr);
  Plat().SwapBuffers();
}

// --- Keys -------------------------------------------------------------------

TEST(QtKeys, VirtualKeyCodes) {
  // One row per translation: Qt key, modifiers and native scan code in, virtual key out. Letters
  // and digits come out as their upper-case ASCII codes. The keypad modifier decides between
  // otherwise equal keys: plus is vk::Add with it and 0xBB without. The scan code matters where
  // Shift changes the Qt key, as when Key_Exclam with scan code 10 must still give '1'.
  struct Row {
    int qt;
    Qt::KeyboardModifiers mods;
    unsigned scan;
    int vk;
  };
  const Row rows[] = {
      {Qt::Key_A, Qt::NoModifier, 0, 'A'},
      {Qt::Key_W, Qt::ShiftModifier, 0, 'W'},
      {Qt::Key_5, Qt::NoModifier, 0, '5'},
      {Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},  // Shift+1 is still key 1
      {Qt::Key_ParenRight, Qt::ShiftModifier, 19, '0'},
      {Qt::Key_5, Qt::KeypadModifier, 0, vk::Numpad0 + 5},
      {Qt::Key_Plus, Qt::KeypadModifier, 86, vk::Add},
      {Qt::Key_Minus, Qt::KeypadModifier, 82, vk::Subtract},
      {Qt::Key_Plus, Qt::NoModifier, 0, 0xBB},
      {Qt::Key_F1, Qt::NoModifier, 0, vk::F1},
      {Qt::Key_F2, Qt::NoModifier, 0, vk::F2},
      {Qt::Key_F11, Qt::NoModifier, 0, vk::F11},
      {Qt::Key_F12, Qt::NoModifier, 0, vk::F12},
      {Qt::Key_Escape, Qt::NoModifier, 0, vk::Escape},
      {Qt::Key_Delete, Qt::NoModifier, 0, vk::Delete},
      {Qt::Key_Return, Qt::NoModifier, 0, vk::Return},
      {Qt::Key_Enter, Qt::KeypadModifier, 0, vk::Return},
      {Qt::Key_Shift, Qt::ShiftModifier, 0, vk::Shift},
      {Qt::Key_Control, Qt::ControlModifier, 0, vk::Control},
      {Qt::Key_Alt, Qt::AltModifier, 0, vk::Menu},
      {Qt::Key_Left, Qt::NoModifier, 0, vk::Left},
      {Qt::Key_PageUp, Qt::NoModifier, 0, vk::Prior},
      {Qt::Key_Home, Qt::KeypadModifier, 0, vk::Home},  // keypad 7 with Num Lock off
      {Qt::Key_unknown, Qt::NoModifier, 0, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(VirtualKeyFromQt(r.qt, r.mods, r.scan), r.vk) << std::hex << r.qt;
}

// One press gives two messages, KeyDown with the virtual key 'W' and then Char with the typed 'w'.
// The release also carries the text "w" but must add no second Char, which the count of three
// proves.
TEST_F(QtWindowTest, KeyDownCharAndKeyUp) {
  SendKey(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
  EXPECT_TRUE(Plat().IsKeyHeld('W'));
  SendKey(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, "w");
  EXPECT_FALSE(Plat().IsKeyHeld('W'));
  auto msgs = OfType(Drain(), {MsgType::KeyDown, MsgType::KeyUp, MsgType::Char});
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].type, MsgType::KeyDown);
  EXPECT_EQ(msgs[0].key, 'W');
  EXPECT_FALSE(msgs[0].repeat);
  EXPECT_EQ(msgs[1].type, MsgType::Char);
  EXPECT_EQ(msgs[1].ch, unsigned('w'));
  EXPECT_EQ(msgs[2].type, MsgType::KeyUp);
  EXPECT_EQ(msgs[2].key, 'W');
}

// The platform keeps two facts per key: whether it is down now, and a latch saying that it was
// pressed since it was last asked. PollKey reports either one and clears the latch, so a short tap
// gives true once and then false.
TEST_F(QtWindowTest, APressAndReleaseBeforeThePollIsSeenOnce) {
  // Both events arrive between two polls (a slow frame): the key is no
  // longer held, but the poll still sees that it was pressed, once.
  struct Case {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers mods;
    int vk;
  } cases[] = {
      {"W", Qt::Key_W, Qt::NoModifier, 'W'},
      {"Alt, a system key", Qt::Key_Alt, Qt::AltModifier, vk::Menu},
      {"F4 with Alt, a system key", Qt::Key_F4, Qt::AltModifier, vk::F4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendKey(QEvent::KeyPress, c.qtKey, c.mods, QString());
    SendKey(QEvent::KeyRelease, c.qtKey, c.mods, QString());
    EXPECT_FALSE(Plat().IsKeyHeld(c.vk));
    EXPECT_TRUE(Plat().PollKey(c.vk));
    EXPECT_FALSE(Plat().PollKey(c.vk));
  }
  // A held key polls as held, and its auto-repeat sets no new latch.
  SendKey(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
  // Reading the latch clears it. The first press set it, so this is true; the repeated press that
  // follows must not set it again, so the next query is false although the key is still down.
  EXPECT_TRUE(Plat().WasKeyPressed('W'));
  SendKey(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w", true);
  EXPECT_FALSE(Plat().WasKeyPressed('W'));
  EXPECT_TRUE(Plat().PollKey('W'));
  SendKey(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, "w");
  // The key is up and its latch was already taken by WasKeyPressed above, so nothing is left to
  // report.
  EXPECT_FALSE(Plat().PollKey('W'));
  Drain();
}

// Auto-repeat arrives here as pairs of release and press, both flagged as repeats. Passing the
// releases on would make a held key flicker, so they must be dropped: the eight events give one
// KeyDown, three repeated KeyDowns and one KeyUp, five messages in all.
TEST_F(QtWindowTest, AutoRepeatGivesRepeatedKeyDownsWithoutKeyUps) {
  SendKey(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, "");
  for (int i = 0; i < 3; ++i) {
    SendKey(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, "", true);
    SendKey(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, "", true);
    EXPECT_TRUE(Plat().IsKeyHeld(vk::F1));
  }
  SendKey(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, "");
  auto msgs = OfType(Drain(), {MsgType::KeyDown, MsgType::KeyUp, MsgType::Char});
  ASSERT_EQ(msgs.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(msgs[i].type, MsgType::KeyDown);
    EXPECT_EQ(msgs[i].key, vk::F1);
    // The real press comes first and is unflagged; the three after it are marked as repeats, so a
    // handler can tell a new press from a held key.
    EXPECT_EQ(msgs[i].repeat, i > 0);
  }
  EXPECT_EQ(msgs[4].type, MsgType::KeyUp);
}

TEST_F(QtWindowTest, KeypadAndShiftedDigitKeys) {
  SendKey(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+");
  SendKey(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, "-");
  SendKey(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!", false, 10);
  auto msgs = OfType(Drain(), {MsgType::KeyDown});
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].key, vk::Add);
  EXPECT_EQ(msgs[1].key, vk::Subtract);
  EXPECT_EQ(msgs[2].key, '1');
  // The three keys are let go after the check so that none stays held, and the resulting messages
  // are drained.
  SendKey(QEvent::KeyRelease, Qt::Key_Plus, Qt::KeypadModifier, "+");
  SendKey(QEvent::KeyRelease, Qt::Key_Minus, Qt::KeypadModifier, "-");
  SendKey(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, "!", false, 10);
  Drain();
}

// With Alt down, keys count as system keys: the held state is tracked as usual, but neither
// KeyDown nor Char is queued, even though the Return event carries the text "\r".
TEST_F(QtWindowTest, AltKeysAreHeldButSendNoKeyMessages) {
  SendKey(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, "");
  SendKey(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
  EXPECT_TRUE(Plat().IsKeyHeld(vk::Menu));
  EXPECT_TRUE(Plat().IsKeyHeld(vk::Return));
  auto msgs = OfType(Drain(), {MsgType::KeyDown, MsgType::Char});
  EXPECT_TRUE(msgs.empty());
  SendKey(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier, "\r");
  SendKey(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, "");
  EXPECT_FALSE(Plat().IsKeyHeld(vk::Return));
  Drain();
}

// --- Mouse ------------------------------------------------------------------

TEST_F(QtWindowTest, MouseMessagesCarryClientPositionAndFlags) {
  SendMouse(QEvent::MouseMove, {10, 20}, Qt::NoButton, Qt::NoButton);
  SendMouse(QEvent::MouseButtonPress, {30, 40}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseMove, {35, 45}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(QEvent::MouseButtonRelease, {36, 46}, Qt::LeftButton, Qt::NoButton);
  SendMouse(QEvent::MouseButtonPress, {50, 60}, Qt::RightButton, Qt::RightButton,
            Qt::ControlModifier);
  SendMouse(QEvent::MouseButtonRelease, {50, 60}, Qt::RightButton, Qt::NoButton);
  SendMouse(QEvent::MouseButtonPress, {70, 80}, Qt::MiddleButton, Qt::MiddleButton);
  SendMouse(QEvent::MouseButtonRelease, {70, 80}, Qt::MiddleButton, Qt::NoButton);
  auto all = Drain();
  // A hover move asks for the cursor shape first.
  auto cursor = OfType(all, {MsgType::SetCursor});
  // Two moves were sent but one request is expected: the second move happens with the left button
  // down, and a drag must not ask for the cursor shape.
  EXPECT_EQ(cursor.size(), 1u);
  auto msgs = OfType(
      all, {MsgType::MouseMove, MsgType::LButtonDown, MsgType::LButtonUp, MsgType::RButtonDown,
            MsgType::RButtonUp, MsgType::MButtonDown, MsgType::MButtonUp});
  struct Expect {
    MsgType type;
    int x, y;
    unsigned flags;
  };
  const Expect want[] = {
      {MsgType::MouseMove, 10, 20, 0},
      {MsgType::LButtonDown, 30, 40, mk::LButton},
      {MsgType::MouseMove, 35, 45, mk::LButton | mk::Shift},
      {MsgType::LButtonUp, 36, 46, 0},
      {MsgType::RButtonDown, 50, 60, mk::RButton | mk::Control},
      {MsgType::RButtonUp, 50, 60, 0},
      {MsgType::MButtonDown, 70, 80, mk::MButton},
      {MsgType::MButtonUp, 70, 80, 0},
  };
  // The loop below indexes both arrays by the same i, so a different count has to stop the test
  // here.
  ASSERT_EQ(msgs.size(), std::size(want));
  for (size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(msgs[i].type, want[i].type);
    EXPECT_EQ(msgs[i].x, want[i].x);
    EXPECT_EQ(msgs[i].y, want[i].y);
    EXPECT_EQ(msgs[i].flags, want[i].flags);
  }
}

// For a second click Qt delivers a normal press and then a double-click event. The program expects
// the double click in place of that press, so the five events sent must give four messages, with
// LButtonDblClk third and no second LButtonDown.
TEST_F(QtWindowTest, DoubleClickReplacesTheSecondPress) {
  SendMouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  SendMouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  auto msgs = OfType(Drain(), {MsgType::LButtonDown, MsgType::LButtonUp, MsgType::LButtonDblClk});
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].type, MsgType::LButtonDown);
  EXPECT_EQ(msgs[1].type, MsgType::LButtonUp);
  EXPECT_EQ(msgs[2].type, MsgType::LButtonDblClk);
  EXPECT_EQ(msgs[3].type, MsgType::LButtonUp);
}

TEST_F(QtWindowTest, CursorWarpIsReportedAsAMove) {
  // The second target repeats the first on purpose: a warp to the place where the pointer already
  // is must still be reported as a move. Code waiting for that message would otherwise wait in
  // vain.
  for (QPoint target : {QPoint(100, 120), QPoint(100, 120), QPoint(400, 300)}) {
    SCOPED_TRACE(testing::Message() << target.x() << "," << target.y());
    Plat().SetCursorPosClient(target.x(), target.y());
    EXPECT_EQ(View()->mapFromGlobal(QCursor::pos(View()->screen())) * View()->devicePixelRatio(),
              target);
    bool seen = false;
    // The move may come back from the window system with a delay and among other moves, so up to
    // 40 short drains look for one with exactly the target position.
    for (int i = 0; i < 40 && !seen; ++i) {
      for (const Message& m : OfType(Drain(25), {MsgType::MouseMove}))
        if (m.x == target.x() && m.y == target.y()) seen = true;
    }
    EXPECT_TRUE(seen);
  }
  Plat().SetCursorVisible(false);
  EXPECT_FALSE(Plat().IsCursorVisible());
  EXPECT_EQ(View()->cursor().shape(), Qt::BlankCursor);
  Plat().SetCursorVisible(true);
  EXPECT_NE(View()->cursor().shape(), Qt::BlankCursor);
  Plat().SetCapture();
  EXPECT_TRUE(Plat().HasCapture());
  Plat().ReleaseCapture();
  EXPECT_FALSE(Plat().HasCapture());
}

// --- Menus ------------------------------------------------------------------

TEST_F(QtWindowTest, MenuBarIsBuiltFromTheResource) {
  QMenuBar* bar = Main()->menuBar();
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "H&acking", "&Options", "&Help"}));
  const MenuResource* menu = FindMenuResource(res::MainMenu);
  for (const MenuEntry* e : MenuItems(*menu)) {
    // Each menu action carries the object name "menu_" followed by its command id, which is how
    // the tests find it; an entry without an action gives null and stops the loop.
    auto* a = Main()->findChild<QAction*>(QStringLiteral("menu_%1").arg(e->id));
    ASSERT_NE(a, nullptr) << e->id;
    EXPECT_EQ(ToBytes(a->text()), e->label);
    // Qt may take a key that matches a shortcut before the view sees it, so the actions must not
    // have one. Keys are to reach the program as key messages.
    EXPECT_TRUE(a->shortcut().isEmpty()) << "no accelerators: " << e->label;
    EXPECT_EQ(a->isChecked(), e->checked);
    EXPECT_EQ(Plat().IsMenuItemChecked(e->id), e->checked);
  }
}

// Triggering a checkable QAction flips its mark by itself. The platform has to undo that, since
// the program decides on the Command message and then calls CheckMenuItem; otherwise the mark
// would change twice.
TEST_F(QtWindowTest, MenuCommandArrivesAndKeepsTheProgramsCheckMark) {
  auto* fog = Main()->findChild<QAction*>(QStringLiteral("menu_%1").arg(cmd::Fog));
  ASSERT_NE(fog, nullptr);
  fog->trigger();
  auto msgs = OfType(Drain(), {MsgType::Command});
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, cmd::Fog);
  // Only the program changes marks.
  EXPECT_TRUE(fog->isChecked());
  EXPECT_TRUE(Plat().IsMenuItemChecked(cmd::Fog));
  Plat().CheckMenuItem(cmd::Fog, false);
  EXPECT_FALSE(fog->isChecked());
  EXPECT_FALSE(Plat().IsMenuItemChecked(cmd::Fog));

  auto* close = Main()->findChild<QAction*>(QStringLiteral("menu_%1").arg(cmd::CloseLevel));
  Plat().EnableMenuItem(cmd::CloseLevel, false);
  EXPECT_FALSE(close->isEnabled());
  EXPECT_FALSE(Plat().IsMenuItemEnabled(cmd::CloseLevel));
  Plat().EnableMenuItem(cmd::CloseLevel, true);
  EXPECT_TRUE(close->isEnabled());
  Plat().SetMenuItemText(cmd::CloseLevel, "Close &Level");
  EXPECT_EQ(close->text(), QStringLiteral("Close &Level"));

  Plat().SetMenuBarVisible(false);
  EXPECT_FALSE(Plat().IsMenuBarVisible());
  Plat().SetMenuBarVisible(true);
  EXPECT_TRUE(Plat().IsMenuBarVisible());
}

TEST_F(QtWindowTest, OpeningAMenuSendsInitMenuSelectAndClose) {
  QMenu* file = Main()->menuBar()->actions().front()->menu();
  ASSERT_NE(file, nullptr);
  // popup returns at once, unlike exec, so the test can go on to move the highlight while the menu
  // is open.
  file->popup(Main()->mapToGlobal(QPoint(0, 0)));
  Pump(50);
  auto* load = Main()->findChild<QAction*>(QStringLiteral("menu_%1").arg(cmd::LoadLevel));
  // The item is greyed while the menu is already open, and the selection message must report that
  // current state: mf::Grayed | mf::Disabled for Save, against 0 for Load.
  Plat().EnableMenuItem(cmd::SaveLevel, false);
  auto* save = Main()->findChild<QAction*>(QStringLiteral("menu_%1").arg(cmd::SaveLevel));
  file->setActiveAction(load);
  file->setActiveAction(save);
  file->hide();
  auto msgs = OfType(Drain(), {MsgType::InitMenu, MsgType::MenuSelect});
  // The checks fix the first three messages and the last one. A minimum instead of an exact count
  // leaves room for further selection messages in between.
  ASSERT_GE(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].type, MsgType::InitMenu);
  EXPECT_EQ(msgs[1].id, cmd::LoadLevel);
  EXPECT_EQ(msgs[1].menuFlags, 0u);
  EXPECT_EQ(msgs[2].id, cmd::SaveLevel);
  EXPECT_EQ(msgs[2].menuFlags, mf::Grayed | mf::Disabled);
  EXPECT_EQ(msgs.back().id, 0xFFFF);
  EXPECT_EQ(msgs.back().menuFlags, mf::Closed);
}

// --- Dialogs ------------------------------------------------------------------

// The Level Load Options procedure reduced to what the test checks: the list
// is filled on opening and OK ends the dialog.
class LoadOptionsProbe : public DialogProc {
 public:
  void OnInit(Dialog& d) override {
    for (const char* item : {"Low", "Medium (recommended)", "High", "Maximum"})
      d.ListAdd(ctl::TextureDetail, item);
    d.ListSelect(ctl::TextureDetail, 1);
    d.Check(ctl::LoadAllInstances, true);
    inited = true;
  }
  // The controls are read before the call goes on to DialogProc::OnCommand, because that call ends
  // the dialog on OK. Every id is recorded first, so tests can check which commands arrived and in
  // what order.
  void OnCommand(Dialog& d, int id, int notify) override {
    commands.push_back(id);
    if (id == IdOk) {
      selected = d.GetText(ctl::TextureDetail);
      allInstances = d.IsChecked(ctl::LoadAllInstances);
      bumps = d.IsChecked(ctl::LoadBumpmaps);
    }
    DialogProc::OnCommand(d, id, notify);
  }
  void OnDestroy(Dialog&) override { destroyed = true; }
  bool inited = false, destroyed = false, allInstances = false, bumps = true;
  std::string selected;
  std::vector<int> commands;
};

// RunModalDialog blocks until the dialog ends, so the callback that inspects and answers it is
// registered first and runs inside that call. The flag `checked` proves that it ran at all.
TEST_F(QtWindowTest, ModalDialog108ShowsItsControlsAndIsAnswered) {
  LoadOptionsProbe proc;
  bool checked = false;
  gltest::WhenModalShown([&](QWidget* w) {
    checked = true;
    auto* dlg = qobject_cast<QDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Level Load Options"));
    // Controls carry the object name "ctl_" followed by their resource id, in the same way as the
    // menu actions.
    auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("ctl_1007"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Medium (recommended)"));
    auto* compressed = dlg->findChild<QCheckBox*>(QStringLiteral("ctl_1009"));
    ASSERT_NE(compressed, nullptr);
    EXPECT_FALSE(compressed->isEnabled());
    EXPECT_EQ(compressed->text(), QStringLiteral("Use OpenGL texture compression if available."));
    auto* all = dlg->findChild<QCheckBox*>(QStringLiteral("ctl_1021"));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isChecked());
    bool labelFound = false;
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().startsWith("Texture Detail. For Max detail")) labelFound = true;
    EXPECT_TRUE(labelFound);
    // Placement from dialog units: 1024 sits at (7, 26) units, the dialog is
    // 259 by 86 units.
    auto* td = static_cast<TemplateDialog*>(dlg);
    auto* high = dlg->findChild<QCheckBox*>(QStringLiteral("ctl_1024"));
    ASSERT_NE(high, nullptr);
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height; adding half the divisor rounds to nearest. With a base of 6 by 13 pixels, x is
    // (42 + 2) / 4 = 11, the width (1554 + 2) / 4 = 389 and the height (1118 + 4) / 8 = 140.
    EXPECT_EQ(high->x(), (7 * td->BaseUnitX() + 2) / 4);
    EXPECT_EQ(dlg->width(), (259 * td->BaseUnitX() + 2) / 4);
    EXPECT_EQ(dlg->height(), (86 * td->BaseUnitY() + 4) / 8);
    // The user picks "High", ticks bump maps and presses OK.
    combo->setCurrentIndex(2);
    dlg->findChild<QCheckBox*>(QStringLiteral("ctl_1011"))->click();
    dlg->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
  });
  int result = Plat().RunModalDialog(res::LevelLoadDialog, proc);
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, IdOk);
  EXPECT_TRUE(proc.inited);
  EXPECT_TRUE(proc.destroyed);
  EXPECT_EQ(proc.selected, "High");
  EXPECT_TRUE(proc.allInstances);
  EXPECT_TRUE(proc.bumps);
  // Just the two clicks appear. Neither the filling of the controls in OnInit nor the changed
  // combo box may reach the procedure as a command, or a dialog would react to its own set-up.
  EXPECT_EQ(proc.commands, (std::vector<int>{ctl::LoadBumpmaps, IdOk}));
}

// Esc must not close the dialog behind the procedure's back: it arrives as the command IdCancel,
// and the base class then ends the dialog with that result. A procedure can therefore intercept
// it.
TEST_F(QtWindowTest, EscapeAsksTheProcedureWithCancel) {
  LoadOptionsProbe proc;
  gltest::WhenModalShown([&](QWidget* w) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &esc);
  });
  EXPECT_EQ(Plat().RunModalDialog(res::LevelLoadDialog, proc), IdCancel);
  EXPECT_EQ(proc.commands, (std::vector<int>{IdCancel}));
  EXPECT_TRUE(proc.destroyed);
}

TEST_F(QtWindowTest, MessageBoxesAnswerWithTheClickedButton) {
  struct Case {
    unsigned style;
    int click;  // button id to click, 0: press Esc
    int answer;
  };
  // Esc answers with Cancel where the box has such a button and with OK where OK is the sole
  // button. The yes/no box has no Esc row, as neither of its buttons means cancel.
  const Case cases[] = {
      {mb::YesNoCancel | mb::IconExclamation, IdNo, IdNo},
      {mb::YesNoCancel, 0, IdCancel},
      {mb::YesNo | mb::IconQuestion, IdYes, IdYes},
      {mb::Ok | mb::IconStop, 0, IdOk},
      {mb::RetryCancel, IdRetry, IdRetry},
      {mb::RetryCancel, 0, IdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.click);
    QString title;
    gltest::WhenModalShown([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      if (c.click) {
        // Message box buttons are named "mb_" followed by the id they answer with, so the test
        // does not depend on their captions.
        auto* b = box->findChild<QPushButton*>(QStringLiteral("mb_%1").arg(c.click));
        ASSERT_NE(b, nullptr);
        b->click();
      } else {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &esc);
      }
    });
    EXPECT_EQ(Plat().MessageBox("The level has been modified.\nDo you want to save your changes?",
                                "Close Level Confirmation", c.style),
              c.answer);
    EXPECT_EQ(title, QStringLiteral("Close Level Confirmation"));
  }
}

// A message keeps the line breaks of its own text: no line of it is
// wrapped by the box.
TEST_F(QtWindowTest, MessageBoxLinesAreNotWrapped) {
  const std::string text =
      "One or more objects were not deleted, because currently QuorEd cannot delete the last\n"
      "copy of an object. (Usually those ending in \"-00\", or without \"-[number]\" at all.)";
  int labelWidth = 0;
  int widestLine = 0;
  int labelHeight = 0;
  int lineSpacing = 0;
  gltest::WhenModalShown([&](QWidget* w) {
    // Lets the box finish its layout before the label is measured.
    gltest::Pump(50);
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // This is the object name Qt itself gives to the text label of a QMessageBox.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics = label->fontMetrics();
    for (const QString& line : QString::fromLatin1(text.c_str()).split(QLatin1Char('\n')))
      widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    labelWidth = label->contentsRect().width();
    labelHeight = label->contentsRect().height();
    lineSpacing = metrics.lineSpacing();
    box->findChild<QPushButton*>(QStringLiteral("mb_%1").arg(IdOk))->click();
  });
  EXPECT_EQ(Plat().MessageBox(text, "QuorEd", mb::Ok), IdOk);
  // The label must be at least as wide as the longest line measured in its own font. The height
  // check backs this up: a wrapped line would make three lines, which need at least three line
  // spacings.
  EXPECT_GE(labelWidth, widestLine);
  EXPECT_LT(labelHeight, 3 * lineSpacing);  // two lines
}

// Counts the calls instead of setting a flag, so that a second OnDestroy for the same dialog would
// be noticed.
class ConsoleProbe : public DialogProc {
 public:
  void OnDestroy(Dialog&) override { ++destroyed; }
  int destroyed = 0;
};

TEST_F(QtWindowTest, ModelessConsoleKeepsTextAndSurvivesWindowRecreation) {
  ConsoleProbe proc;
  Dialog* console = Plat().CreateModelessDialog(res::ConsoleDialog, proc);
  ASSERT_NE(console, nullptr);
  // The object behind the Dialog interface is also the QDialog, so a cross-cast reaches the
  // widget.
  auto* widget = dynamic_cast<QDialog*>(console);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), QStringLiteral("Dialog"));
  console->ReplaceSelection(ctl::ConsoleText, "Selected: 'Foo'\r\n");
  console->ReplaceSelection(ctl::ConsoleText, "Mesh: bar\r\n");
  EXPECT_EQ(console->GetText(ctl::ConsoleText), "Selected: 'Foo'\r\nMesh: bar\r\n");
  int start = -1, end = -1;
  console->GetSelection(ctl::ConsoleText, start, end);
  // The first line has 15 characters and the second 9, each followed by a break of two: 15 + 2 + 9
  // + 2 = 28. The second line therefore starts at 17, and 17 to 21 selects "Mesh".
  EXPECT_EQ(start, 28);  // "\r\n" counts two
  EXPECT_EQ(end, 28);
  console->SetSelection(ctl::ConsoleText, 17, 21);
  EXPECT_EQ(dynamic_cast<QPlainTextEdit*>(widget->findChild<QPlainTextEdit*>("ctl_1003"))
                ->textCursor()
                .selectedText(),
            QStringLiteral("Mesh"));
  console->MoveTo(40, 50);
  Pump(100);
  int l, t, r, b;
  console->GetRect(l, t, r, b);
  EXPECT_EQ(l, 40);
  EXPECT_EQ(t, 50);

  // A display-mode switch destroys and re-creates the main window.
  Plat().DestroyMainWindow();
  // Qt deletes child widgets together with their parent, so the console has to be detached before
  // the old main window goes. The procedure must not hear of it, the text must survive, and the
  // next main window must become the parent again.
  EXPECT_EQ(proc.destroyed, 0);
  EXPECT_EQ(console->GetText(ctl::ConsoleText), "Selected: 'Foo'\r\nMesh: bar\r\n");
  WindowSpec spec;
  spec.menuId = res::MainMenu;
  ASSERT_TRUE(Plat().CreateMainWindow(spec));
  Pump(50);
  EXPECT_EQ(widget->parentWidget(), QtMainWindow(Plat()));
  // A QPointer turns null when its object is deleted, which a plain pointer cannot show. End calls
  // OnDestroy and hides the dialog at once, but the deletion itself comes later while Drain runs;
  // `widget` may be used up to that point and not after it.
  QPointer<QDialog> guard(widget);
  console->End(IdOk);
  EXPECT_EQ(proc.destroyed, 1);
  EXPECT_FALSE(widget->isVisible());
  Drain();
  EXPECT_TRUE(guard.isNull());  // the closed dialog is gone, not just hidden
}

class MoveProbe : public DialogProc {
 public:
  void OnMoved(Dialog&) override { ++moves; }
  int moves = 0;
};

// Showing the console places it centred on the main window; reported as a
// move of the user's, that placement would overwrite the stored position
// before the console is moved there.
TEST_F(QtWindowTest, OnlyMovesAfterShowingAreTheUsers) {
  MoveProbe proc;
  Dialog* console = Plat().CreateModelessDialog(res::ConsoleDialog, proc);
  ASSERT_NE(console, nullptr);
  auto* widget = dynamic_cast<QDialog*>(console);
  ASSERT_NE(widget, nullptr);
  Pump(100);
  EXPECT_EQ(proc.moves, 0);
  console->MoveTo(70, 90);  // the program's own move
  Pump(100);
  EXPECT_EQ(proc.moves, 0);
  int l, t, r, b;
  console->GetRect(l, t, r, b);
  EXPECT_EQ(l, 70);
  EXPECT_EQ(t, 90);
  // Moving the widget directly goes round Dialog::MoveTo, so the platform cannot tell it from a
  // drag. One such move may be reported more than once, hence the check for at least one.
  widget->move(110, 130);  // as the user drags it
  Pump(100);
  EXPECT_GE(proc.moves, 1);
  console->End(IdOk);
  Drain();
}

// --- Display mode switch ------------------------------------------------------------

TEST_F(QtWindowTest, FullScreenToggleKeepsTheContextAndTextures) {
  ASSERT_TRUE(Plat().MakeContextCurrent());
  // The serial identifies the context. If it stays equal across both switches, the context was
  // kept and not replaced by a new one holding copies.
  const unsigned serial = QtContextSerial(Plat());
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Four opaque green texels for a 2 by 2 texture.
  const GLubyte green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // The default minifying filter needs mipmaps. Just one level is uploaded, so without this line
  // the texture would be incomplete and the quad drawn as if texturing were off.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLuint list = glGenLists(1);
  // The list holds a quad that fills the view under identity matrices. The texture is bound
  // outside it, so the drawing below tests both kinds of object: the list gives the shape and the
  // texture the colour.
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glEndList();

  for (bool fullScreen : {true, false}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    Plat().DestroyMainWindow();
    EXPECT_FALSE(Plat().HasMainWindow());
    EXPECT_TRUE(Plat().HasGLContext());
    WindowSpec spec;
    spec.menuId = res::MainMenu;
    spec.fullScreen = fullScreen;
    spec.clientWidth = 1024;
    spec.clientHeight = 768;
    ASSERT_TRUE(Plat().CreateMainWindow(spec));
    Pump(200);
    EXPECT_EQ(QtContextSerial(Plat()), serial);
    // The context outlived its window but has to be made current on the new one before any GL
    // call.
    ASSERT_TRUE(Plat().MakeContextCurrent());
    EXPECT_TRUE(glIsTexture(tex));
    EXPECT_TRUE(glIsList(list));
    int w = 0, h = 0;
    Plat().GetClientSize(w, h);
    if (fullScreen) {
      EXPECT_TRUE(Main()->isFullScreen());
      // In full screen the size comes from the screen and the requested 1024 by 768 is ignored.
      // The screen geometry is in logical pixels, so it is scaled to compare with the client size.
      EXPECT_EQ(w, qRound(Main()->screen()->geometry().width() * View()->devicePixelRatio()));
    } else {
      EXPECT_EQ(w, 1024);
      EXPECT_EQ(h, 768);
    }
    // Viewport and matrices belong to the context and do not follow the window, so they are set
    // again for each new size.
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glCallList(list);
    glDisable(GL_TEXTURE_2D);
    std::vector<uint8_t> px;
    int rw = 0, rh = 0;
    ASSERT_TRUE(Plat().ReadPixels(px, rw, rh));
    // Byte offset of the middle pixel; for 1024 by 768 it is (384 * 1024 + 512) * 4 = 1574912. The
    // background is cleared to black, so exact green there can come only from the texture.
    size_t centre = (size_t(rh / 2) * rw + rw / 2) * 4;
    EXPECT_EQ(px[centre + 0], 0);
    EXPECT_EQ(px[centre + 1], 255);
    EXPECT_EQ(px[centre + 2], 0);
  }
  glDeleteLists(list, 1);
  glDeleteTextures(1, &tex);
}

// --- Placement ------------------------------------------------------------------

TEST_F(QtWindowTest, WindowPlacementRoundTripAndRejectsBadRecords) {
  std::vector<uint8_t> p = Plat().GetWindowPlacement();
  // The record has the layout of the Win32 WINDOWPLACEMENT: 44 bytes that begin with their own
  // length, with the normal rectangle as left, top, right and bottom at offsets 28, 32, 36 and 40.
  // Right and bottom are exclusive.
  ASSERT_EQ(p.size(), 44u);
  EXPECT_EQ(p[0], 44);
  // Move the stored rectangle and apply it.
  auto put = [&](size_t at, int32_t v) {
    // Writes the least significant byte first, whatever the machine's byte order: 300 becomes 2C
    // 01 00 00. Going through uint32_t keeps the shifts well defined for negative positions.
    for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  auto get = [&](const std::vector<uint8_t>& q, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(q[at + i]) << (8 * i);
    return int32_t(v);
  };
  const int32_t width = get(p, 36) - get(p, 28), height = get(p, 40) - get(p, 32);
  put(28, 60);
  put(32, 70);
  put(36, 60 + width);
  put(40, 70 + height);
  EXPECT_TRUE(Plat().SetWindowPlacement(p));
  Pump(150);
  std::vector<uint8_t> q = Plat().GetWindowPlacement();
  EXPECT_EQ(get(q, 28), 60);
  EXPECT_EQ(get(q, 32), 70);
  EXPECT_EQ(get(q, 36) - get(q, 28), width);
  EXPECT_EQ(get(q, 40) - get(q, 32), height);

  // Four damaged records follow, each of which must be refused: one cut to 20 bytes, one whose
  // length field disagrees with its size, one with left and right swapped, and one with a far too
  // large right edge.
  std::vector<uint8_t> shortRecord(p.begin(), p.begin() + 20);
  EXPECT_FALSE(Plat().SetWindowPlacement(shortRecord));
  std::vector<uint8_t> badLength = p;
  badLength[0] = 40;
  EXPECT_FALSE(Plat().SetWindowPlacement(badLength));
  std::vector<uint8_t> inverted = p;
  for (int i = 0; i < 4; ++i) std::swap(inverted[28 + i], inverted[36 + i]);
  EXPECT_FALSE(Plat().SetWindowPlacement(inverted));
  std::vector<uint8_t> huge = p;
  // Byte 38 is the third byte of the right edge, so 0x7F there adds at least 0x7F0000, about 8.3
  // million pixels.
  huge[38] = 0x7F;  // right edge far beyond any screen
  EXPECT_FALSE(Plat().SetWindowPlacement(huge));
}

// A placement record for the normal rectangle (left, top, right, bottom) in
// device pixels, shown normally.
std::vector<uint8_t> PlacementRecord(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::vector<uint8_t> p(44, 0);
  auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  put(0, 44);
  put(8, 1);
  // Bytes 12 to 27 hold the minimized and the maximized position, two coordinates each; -1 marks
  // them as not set.
  for (size_t at = 12; at < 28; at += 4) put(at, -1);
  put(28, left);
  put(32, top);
  put(36, right);
  put(40, bottom);
  return p;
}

QRect PlacementRect(const std::vector<uint8_t>& q) {
  auto get = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(q[at + i]) << (8 * i);
    return int32_t(v);
  };
  // QRect takes its bottom right corner as inclusive while the record's is exclusive, hence the
  // -1: left 60 and right 860 give a last column of 859 and a width of 800. Callers add 1 again
  // when they turn a QRect back into a record.
  return QRect(QPoint(get(28), get(32)), QPoint(get(36) - 1, get(40) - 1));
}

// The screen's available area in device pixels.
QRect AvailableDeviceRect(QWidget* window) {
  // The available geometry is the screen without panels and the like, in logical pixels. It is
  // scaled because placement records use device pixels.
  const QRect a = window->screen()->availableGeometry();
  const qreal dpr = window->devicePixelRatioF();
  return QRect(qRound(a.x() * dpr), qRound(a.y() * dpr), qRound(a.width() * dpr),
               qRound(a.height() * dpr));
}

TEST_F(QtWindowTest, PlacementLargerThanTheScreenIsRefused) {
  // A record from the settings file with a valid checksum but a window far
  // larger than any screen: restoring it would ask for a surface of
  // gigabytes. It is refused and the window keeps its size.
  const QRect avail = AvailableDeviceRect(Main());
  const QRect before = PlacementRect(Plat().GetWindowPlacement());
  struct Case {
    const char* what;
    int32_t width, height;
  } cases[] = {
      {"32768 square", 32768, 32768},
      {"one pixel wider than the screen", avail.width() + 1, 400},
      {"one pixel taller than the screen", 400, avail.height() + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Plat().SetWindowPlacement(PlacementRecord(
        avail.left(), avail.top(), avail.left() + c.width, avail.top() + c.height)));
    Pump(100);
    // Just the size is compared, so the test makes no claim about the position after a refusal.
    EXPECT_EQ(PlacementRect(Plat().GetWindowPlacement()).size(), before.size());
  }
}

// A window that fits but lies partly or wholly outside is shifted, not shrunk, and each axis is
// clamped by itself. On an available area of 1920 by 1080 at the origin, the second case asks for
// (1819, 1029) and gets (1920 - 640, 1080 - 480) = (1280, 600); the last one ends at (1280, 0).
TEST_F(QtWindowTest, PlacementIsMovedInsideTheScreensAvailableArea) {
  const QRect avail = AvailableDeviceRect(Main());
  const int w = 640, h = 480;
  struct Case {
    const char* what;
    int32_t left, top;
    int32_t wantLeft, wantTop;
  } cases[] = {
      {"inside stays", avail.left() + 30, avail.top() + 40, avail.left() + 30, avail.top() + 40},
      {"past the right and bottom edges", avail.right() - 100, avail.bottom() - 50,
       avail.right() + 1 - w, avail.bottom() + 1 - h},
      {"before the left and top edges", avail.left() - 300, avail.top() - 200, avail.left(),
       avail.top()},
      {"off the screen altogether", 20000, -20000, avail.right() + 1 - w, avail.top()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Plat().SetWindowPlacement(PlacementRecord(c.left, c.top, c.left + w, c.top + h)));
    Pump(150);
    const QRect got = PlacementRect(Plat().GetWindowPlacement());
    EXPECT_EQ(got.topLeft(), QPoint(c.wantLeft, c.wantTop));
    EXPECT_EQ(got.size(), QSize(w, h));
    EXPECT_TRUE(avail.contains(got));
  }
}

TEST_F(QtWindowTest, PlacementRestoresASmallerSizeOnANewWindow) {
  // The way back from full screen: the new window is made at 1024 by 768 and
  // then given the placement it had before, which must win over that size.
  const std::vector<uint8_t> saved = Plat().GetWindowPlacement();
  QRect want = PlacementRect(saved);
  want.moveTopLeft(want.topLeft() + QPoint(20, 10));
  Plat().DestroyMainWindow();
  WindowSpec spec;
  spec.menuId = res::MainMenu;
  spec.clientWidth = 1024;
  spec.clientHeight = 768;
  ASSERT_TRUE(Plat().CreateMainWindow(spec));
  ASSERT_TRUE(Plat().SetWindowPlacement(
      PlacementRecord(want.left(), want.top(), want.right() + 1, want.bottom() + 1)));
  Pump(300);
  EXPECT_EQ(PlacementRect(Plat().GetWindowPlacement()), want);
  int cw = 0, ch = 0;
  Plat().GetClientSize(cw, ch);
  // The stored rectangle was taken around a view of 800 by 600, so restoring it must give exactly
  // that view again although the window was created larger.
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
}

// --- Fonts ------------------------------------------------------------------------

TEST_F(QtWindowTest, ArialResolvesToLiberationSans) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(14);
  // QFont merely repeats the family that was asked for; QFontInfo names the font really in use.
  // The layout and text extents rely on this substitution, so the fonts installed on the machine
  // are part of the test's conditions.
  EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
}

TEST_F(QtWindowTest, FontListsDrawGlyphsWithinTheTextExtent) {
  ASSERT_TRUE(Plat().MakeContextCurrent());
  FontSpec font;
  font.face = "Arial";
  font.pixelHeight = 14;
  font.weight = 500;
  // Asks for 96 consecutive display lists, one for each character code from 32 to 127. The result
  // is the first list's name, with 0 for failure.
  unsigned base = Plat().BuildFontLists(font, 32, 96);
  ASSERT_NE(base, 0u);
  int cx = 0, cy = 0;
  Plat().TextExtent(font, "Hello", cx, cy);
  EXPECT_GT(cx, 20);
  EXPECT_LT(cx, 60);
  EXPECT_GE(cy, 14);
  EXPECT_LE(cy, 20);
  int wideCx = 0;
  Plat().TextExtent(font, "HelloHello", wideCx, cy);
  // Holds only if each character advances by a whole number of pixels and no kerning is applied
  // where the two words meet.
  EXPECT_EQ(wideCx, 2 * cx);

  int w = 0, h = 0;
  Plat().GetClientSize(w, h);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Makes one unit equal to one pixel with the origin at the bottom left, so the raster position
  // and the pixel loop below use the same coordinates.
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  const int x0 = 100, y0 = 200;
  glRasterPos2i(x0, y0);
  // glCallLists adds each byte of the string to this base. With 32 subtracted, 'H' (72) calls list
  // base + 40, the one built for it.
  glListBase(base - 32);
  glCallLists(5, GL_UNSIGNED_BYTE, "Hello");
  GLint raster[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_CURRENT_RASTER_POSITION, raster);
  // Drawing moves the raster position by each glyph's advance. Its end must agree with TextExtent,
  // or boxes sized by the extent would not fit the text drawn in them.
  EXPECT_EQ(raster[0], x0 + cx);  // the raster position advanced by the extent
  std::vector<uint8_t> px;
  int rw = 0, rh = 0;
  ASSERT_TRUE(Plat().ReadPixels(px, rw, rh));
  int lit = 0, outside = 0;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x)
      if (px[(size_t(y) * rw + x) * 4] > 128) {
        ++lit;
        // Lit pixels may lie between the start and the measured width, and from five pixels below
        // the baseline up to the text height above it. Rows count from the bottom, as in GL.
        if (x < x0 || x >= x0 + cx || y < y0 - 5 || y >= y0 + cy) ++outside;
      }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(outside, 0);
  Plat().DeleteFontLists(base, 96);
  EXPECT_FALSE(glIsList(base));
}

// Runs without the fixture. A context may still be current from an earlier test, so it is released
// first; display lists cannot be made without one, and the answer has to be 0, which is no valid
// list name.
TEST(QtFontsNoContext, BuildFontListsNeedsACurrentContext) {
  if (Plat().HasGLContext()) Plat().DoneContextCurrent();
  EXPECT_EQ(Plat().BuildFontLists(FontSpec{}, 32, 96), 0u);
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

// The close button only queues a Close message. The window must stay open, because the program may
// still ask about unsaved changes and decide against closing.
TEST_F(QtWindowTest, CloseButtonAsksTheProgramAndKeepsTheWindow) {
  Main()->close();
  auto msgs = OfType(Drain(), {MsgType::Close});
  EXPECT_EQ(msgs.size(), 1u);
  EXPECT_TRUE(Plat().HasMainWindow());
  EXPECT_TRUE(Main()->isVisible());
}

// GLX is the link between OpenGL and X11, so this check assumes that the tests run on an X server.
TEST_F(QtWindowTest, WindowSystemExtensionsAreGlx) {
  std::string ext = Plat().WindowSystemExtensions();
  EXPECT_NE(ext.find("GLX_"), std::string::npos) << ext;
}

TEST_F(QtWindowTest, PostedMessagesComeBackInOrder) {
  Drain();
  for (int id : {7, 8, 9}) {
    Message m;
    m.type = MsgType::ConsoleCommand;
    m.id = id;
    Plat().PostMessage(m);
  }
  Plat().PostQuitMessage(3);
  // Reads the queue directly with PeekMessage to see that Quit takes its place behind the messages
  // posted before it, with its exit code, and that it is delivered once: the queue is empty
  // afterwards.
  std::vector<Message> got;
  Message m;
  while (Plat().PeekMessage(m)) got.push_back(m);
  auto console = OfType(got, {MsgType::ConsoleCommand, MsgType::Quit});
  ASSERT_EQ(console.size(), 4u);
  EXPECT_EQ(console[0].id, 7);
  EXPECT_EQ(console[2].id, 9);
  EXPECT_EQ(console[3].type, MsgType::Quit);
  EXPECT_EQ(console[3].exitCode, 3);
  EXPECT_FALSE(Plat().PeekMessage(m));
}

// Name dialog (119) as the value editor uses it: the proposed name fully
// selected and focused, read back on OK.
class NameProbe : public DialogProc {
 public:
  // An end of -1 means the end of the text, so the selection read back must be 0 to 8, the length
  // of "Crate-01". It is read here because the controls are gone once the dialog has ended.
  void OnInit(Dialog& d) override {
    d.SetText(ctl::NameEdit, "Crate-01");
    d.SetSelection(ctl::NameEdit, 0, -1);
    d.SetFocus(ctl::NameEdit);
    d.GetSelection(ctl::NameEdit, selStart, selEnd);
  }
  void OnCommand(Dialog& d, int id, int notify) override {
    if (id == IdOk) name = d.GetText(ctl::NameEdit);
    DialogProc::OnCommand(d, id, notify);
  }
  int selStart = -1, selEnd = -1;
  std::string name;
};

TEST_F(QtWindowTest, NameDialogSelectsAllAndReturnsTheTypedText) {
  NameProbe proc;
  gltest::WhenModalShown([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("ctl_1038"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Crate-01"));
    // Typing replaces the selection; Latin-1 bytes survive the round trip.
    edit->insert(QString::fromLatin1("Kiste\xE4"));
    auto* ok = w->findChild<QPushButton*>(QStringLiteral("ctl_1"));
    ok->click();
  });
  EXPECT_EQ(Plat().RunModalDialog(res::NameDialog, proc), IdOk);
  EXPECT_EQ(proc.selStart, 0);
  EXPECT_EQ(proc.selEnd, 8);
  // The program's strings hold one byte per character, so the last letter must come back as the
  // single byte E4 and not as the two bytes of its UTF-8 form.
  EXPECT_EQ(proc.name, "Kiste\xE4");
}

// About (112): the title text gets a 14-pixel bold Arial and back.
class AboutProbe : public DialogProc {
 public:
  void OnInit(Dialog& d) override { d.SetControlFont(ctl::AboutTitle, "Arial", 14, 700); }
  void OnCommand(Dialog& d, int id, int notify) override {
    // The font has to be restored before the base class handles OK, since that ends the dialog.
    if (id == IdOk) d.SetControlFont(ctl::AboutTitle, "", 0, 0);
    DialogProc::OnCommand(d, id, notify);
  }
};

TEST_F(QtWindowTest, AboutTitleFontChangesAndIsRestored) {
  AboutProbe proc;
  QFont during, after, dialogFont;
  gltest::WhenModalShown([&](QWidget* w) {
    auto* title = w->findChild<QLabel*>(QStringLiteral("ctl_1025"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("QuorEd\nThe Quorvane Level Editor"));
    during = title->font();
    dialogFont = w->font();
    w->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
    // click() runs the procedure's OnCommand before it returns, so the restored font can be read
    // here; the dialog's widgets still exist while this callback runs.
    after = title->font();
  });
  EXPECT_EQ(Plat().RunModalDialog(res::AboutDialog, proc), IdOk);
  EXPECT_EQ(during.pixelSize(), 14);
  EXPECT_EQ(during.weight(), QFont::Bold);
  EXPECT_EQ(QFontInfo(during).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(after, dialogFont);
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

TEST_F(QtWindowTest, FocusFollowsWindowActivation) {
  Main()->activateWindow();
  Pump(200);
  ASSERT_TRUE(Plat().IsForeground());
  // Drops the focus messages of the set-up, so that the lists collected further down contain just
  // the switch under test. The Drain after opening the console does the same.
  Drain();
  ConsoleProbe proc;
  Dialog* console = Plat().CreateModelessDialog(res::ConsoleDialog, proc);
  ASSERT_NE(console, nullptr);
  auto* widget = dynamic_cast<QWidget*>(console);
  Pump(200);
  Drain();
  SendKey(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
  EXPECT_TRUE(Plat().IsKeyHeld('W'));
  widget->activateWindow();
  Pump(200);
  auto lost = OfType(Drain(), {MsgType::KillFocus, MsgType::SetFocus});
  ASSERT_FALSE(lost.empty());
  // A switch of focus may produce several messages on the way; the last one tells where it ended,
  // so only that one is checked.
  EXPECT_EQ(lost.back().type, MsgType::KillFocus);
  EXPECT_FALSE(Plat().IsForeground());
  // The key's release goes elsewhere, so the held state is forgotten, and
  // so is its press: no poll after the focus came back sees it.
  EXPECT_FALSE(Plat().IsKeyHeld('W'));
  EXPECT_FALSE(Plat().WasKeyPressed('W'));
  Main()->activateWindow();
  Pump(200);
  auto gained = OfType(Drain(), {MsgType::KillFocus, MsgType::SetFocus, MsgType::Activate});
  ASSERT_FALSE(gained.empty());
  EXPECT_EQ(OfType(gained, {MsgType::SetFocus, MsgType::KillFocus}).back().type, MsgType::SetFocus);
  EXPECT_TRUE(Plat().IsForeground());
  console->End(IdOk);
  Drain();
}

// Types a name into a file dialog's name field (selectFile leaves the field
// alone once it has the focus).
void TypeFileName(QFileDialog* dialog, const QString& name) {
  // The field has this object name in Qt's own file dialog, not in a native one. The function
  // returns void because ASSERT_NE can only be used in such functions.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
}

// A modal box needs the pointer for itself, so the capture must be gone while the box is up. It is
// not given back afterwards either: whoever held it has to take it again.
TEST_F(QtWindowTest, ModalLoopsTakeTheMouseCaptureAway) {
  Plat().SetCapture();  // flying mode holds the pointer
  ASSERT_TRUE(Plat().HasCapture());
  bool captureInside = true;
  gltest::WhenModalShown([&](QWidget* w) {
    captureInside = Plat().HasCapture();
    w->findChild<QPushButton*>(QStringLiteral("mb_%1").arg(IdOk))->click();
  });
  EXPECT_EQ(Plat().MessageBox("Please enter numeric values", "Edit Box", mb::Ok), IdOk);
  EXPECT_FALSE(captureInside);
  EXPECT_FALSE(Plat().HasCapture());
}

TEST_F(QtWindowTest, FileDialogsReturnTheChosenPath) {
  const QString dir = QStringLiteral(QE_BINARY_DIR "/filedialog_test");
  // Removes what an earlier run left behind, such as files that would change how the dialogs
  // answer. The file created next has to exist, because the open dialog accepts an existing file
  // only.
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  QFile f(dir + "/level.swp");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  FileDialogSpec spec;
  spec.initialDirectory = dir.toStdString();
  spec.title = "Select SWP file";
  spec.filterName = "SWP files";
  spec.filterPattern = "*.swp";
  QStringList filters;
  QString title;
  {
    // The braces end the helper's life before the next dialog is opened. It may call the callback
    // more than once while the dialog is up, so the callback only does things that can be
    // repeated.
    gltest::RepeatWhileModal answer([&](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(fd, nullptr);
      title = fd->windowTitle();
      filters = fd->nameFilters();
      TypeFileName(fd, "level.swp");
      // accept is protected in QFileDialog but public in QDialog; as it is virtual, the call
      // through the base class still runs the file dialog's version.
      static_cast<QDialog*>(fd)->accept();  // the file dialog's own accept
    });
    EXPECT_EQ(Plat().OpenFileDialog(spec), (dir + "/level.swp").toStdString());
  }
  EXPECT_EQ(title, QStringLiteral("Select SWP file"));
  EXPECT_EQ(filters.value(0), QStringLiteral("SWP files (*.swp)"));

  spec.filterName = "3DS files";
  spec.filterPattern = "*.3ds";
  spec.defaultExtension = "3ds";
  {
    gltest::RepeatWhileModal answer([&](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(fd, nullptr);
      TypeFileName(fd, "export");
      static_cast<QDialog*>(fd)->accept();
    });
    // The typed name has no extension, so the default one is added: "export" becomes "export.3ds".
    EXPECT_EQ(Plat().SaveFileDialog(spec), (dir + "/export.3ds").toStdString());
  }

  gltest::WhenModalShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(Plat().OpenFileDialog(spec), "");
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

// Edit selections count "\r\n" as two characters, as the program expects,
// although the Qt control keeps one character per line break.
TEST_F(QtWindowTest, MultiLineSelectionOffsetsCountLineBreaksTwice) {
  ConsoleProbe proc;
  Dialog* console = Plat().CreateModelessDialog(res::ConsoleDialog, proc);
  ASSERT_NE(console, nullptr);
  // In program offsets "cd" starts at 4, the empty line at 8 and "ef" at 10, with the end at 12.
  // The control stores one character per break, so the same places are 3, 6, 7 and 9 there, and
  // both directions have to convert.
  console->SetText(ctl::ConsoleText, "ab\r\ncd\r\n\r\nef");
  auto* edit = dynamic_cast<QWidget*>(console)->findChild<QPlainTextEdit*>("ctl_1003");
  ASSERT_NE(edit, nullptr);
  struct Row {
    int start, end;        // program offsets asked for
    const char* selected;  // what the control then selects (U+2029 per line break)
    int gotStart, gotEnd;  // what GetSelection reports
  };
  // The rows also fix the edge cases: an offset between "\r" and "\n" falls back to the start of
  // the break (3 becomes 2), an end of -1 selects to the end, and an end past the text (100) is
  // cut to 12.
  const Row rows[] = {
      {0, 2, "ab", 0, 2},       {4, 6, "cd", 4, 6},
      {0, 4, "ab\u2029", 0, 4}, {3, 3, "", 2, 2},  // inside a line break: before it
      {10, 12, "ef", 10, 12},   {0, -1, "ab\u2029cd\u2029\u2029ef", 0, 12},
      {12, 100, "", 12, 12},    {1, 1, "", 1, 1},  // the console's scroll-to-top caret
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.start << ".." << r.end);
    console->SetSelection(ctl::ConsoleText, r.start, r.end);
    EXPECT_EQ(edit->textCursor().selectedText(), QString::fromUtf8(r.selected));
    int s = -1, e = -1;
    console->GetSelection(ctl::ConsoleText, s, e);
    EXPECT_EQ(s, r.gotStart);
    EXPECT_EQ(e, r.gotEnd);
  }
  // Replacing the selection inserts at the caret and moves it on.
  console->SetSelection(ctl::ConsoleText, 4, 6);
  console->ReplaceSelection(ctl::ConsoleText, "XY\r\nZ");
  EXPECT_EQ(console->GetText(ctl::ConsoleText), "ab\r\nXY\r\nZ\r\n\r\nef");
  int s = -1, e = -1;
  console->GetSelection(ctl::ConsoleText, s, e);
  // The new text starts at 4 and is five characters long with its break counted as two, so the
  // caret ends at 4 + 5 = 9 with nothing selected.
  EXPECT_EQ(s, 9);
  EXPECT_EQ(e, 9);
  console->End(IdOk);
}

}  // namespace
}  // namespace qe
