// Real key and button events through the X server (the XTest extension,
// loaded at run time), so the path from the window system to the messages is
// checked too, not only synthetic Qt events. Skipped where XTest is missing.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include "gl_test_util.h"
#include "platform/qt/qt_platform.h"
#include "resources/resource_ids.h"

namespace qe {
namespace {

using gltest::Drain;
using gltest::OfType;
using gltest::Pump;

// The few Xlib and XTest entry points used, by their C signatures.
struct XTest {
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using FakeKey = int (*)(void*, unsigned, int, unsigned long);
  using FakeButton = int (*)(void*, unsigned, int, unsigned long);
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);
  using Flush = int (*)(void*);
  void* display = nullptr;
  KeysymToKeycode keycode = nullptr;
  FakeKey key = nullptr;
  FakeButton button = nullptr;
  FakeMotion motion = nullptr;
  Flush flush = nullptr;

  bool Load() {
    gltest::XLibraries x;
    if (!x.Open()) return false;
    display = x.display;
    keycode = x.Xlib<KeysymToKeycode>("XKeysymToKeycode");
    flush = x.Xlib<Flush>("XFlush");
    key = x.Xtst<FakeKey>("XTestFakeKeyEvent");
    button = x.Xtst<FakeButton>("XTestFakeButtonEvent");
    motion = x.Xtst<FakeMotion>("XTestFakeMotionEvent");
    return keycode && flush && key && button && motion;
  }
  void Key(unsigned long keysym, bool press) {
    key(display, keycode(display, keysym), press ? 1 : 0, 0);
    flush(display);
  }
};

class X11InputTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!xt_.Load()) GTEST_SKIP() << "XTest not available";
    WindowSpec spec;
    spec.menuId = res::MainMenu;
    ASSERT_TRUE(Plat().CreateMainWindow(spec));
    QtMainWindow(Plat())->activateWindow();
    Pump(300);
    if (!Plat().IsForeground()) GTEST_SKIP() << "the window did not get the focus";
    Drain();
  }
  void TearDown() override {
    if (Plat().HasMainWindow()) Plat().DestroyMainWindow();
    Drain();
  }
  XTest xt_;
};

constexpr unsigned long kXK_w = 0x77, kXK_1 = 0x31, kXK_Shift_L = 0xffe1, kXK_F1 = 0xffbe,
                        kXK_KP_Add = 0xffab;

TEST_F(X11InputTest, KeysFromTheServerBecomeKeyMessages) {
  struct Row {
    unsigned long keysym;
    int vk;
  };
  for (Row r : {Row{kXK_w, 'W'}, Row{kXK_F1, vk::F1}, Row{kXK_KP_Add, vk::Add}}) {
    SCOPED_TRACE(r.vk);
    xt_.Key(r.keysym, true);
    Pump(100);
    EXPECT_TRUE(Plat().IsKeyHeld(r.vk));
    xt_.Key(r.keysym, false);
    auto msgs = OfType(Drain(100), {MsgType::KeyDown, MsgType::KeyUp});
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].type, MsgType::KeyDown);
    EXPECT_EQ(msgs[0].key, r.vk);
    EXPECT_EQ(msgs[1].type, MsgType::KeyUp);
    EXPECT_EQ(msgs[1].key, r.vk);
    EXPECT_FALSE(Plat().IsKeyHeld(r.vk));
  }
}

TEST_F(X11InputTest, ShiftedDigitIsStillTheDigitKeyAndShiftIsPolled) {
  xt_.Key(kXK_Shift_L, true);
  xt_.Key(kXK_1, true);
  Pump(100);
  EXPECT_TRUE(Plat().IsKeyHeld(vk::Shift));
  xt_.Key(kXK_1, false);
  xt_.Key(kXK_Shift_L, false);
  auto downs = OfType(Drain(100), {MsgType::KeyDown});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].key, vk::Shift);
  EXPECT_EQ(downs[1].key, '1');
  EXPECT_FALSE(Plat().IsKeyHeld(vk::Shift));
}

TEST_F(X11InputTest, HeldKeyRepeatsWithoutKeyUps) {
  xt_.Key(kXK_w, true);
  Pump(1200);  // longer than the server's auto-repeat delay
  xt_.Key(kXK_w, false);
  auto msgs = OfType(Drain(100), {MsgType::KeyDown, MsgType::KeyUp});
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs.back().type, MsgType::KeyUp);
  for (size_t i = 0; i + 1 < msgs.size(); ++i) {
    EXPECT_EQ(msgs[i].type, MsgType::KeyDown);
    EXPECT_EQ(msgs[i].repeat, i > 0);
  }
  if (msgs.size() == 2) GTEST_SKIP() << "the server does not auto-repeat";
}

TEST_F(X11InputTest, ButtonsAndMovesArriveInClientPixels) {
  QWindow* view = QtGLView(Plat());
  const qreal dpr = view->devicePixelRatio();
  QPoint global = view->mapToGlobal(QPoint(qRound(120 / dpr), qRound(90 / dpr)));
  xt_.motion(xt_.display, -1, qRound(global.x() * dpr), qRound(global.y() * dpr), 0);
  xt_.flush(xt_.display);
  Pump(100);
  xt_.button(xt_.display, 1, 1, 0);
  xt_.flush(xt_.display);
  Pump(100);
  xt_.button(xt_.display, 1, 0, 0);
  xt_.flush(xt_.display);
  auto msgs = OfType(Drain(100), {MsgType::LButtonDown, MsgType::LButtonUp});
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].type, MsgType::LButtonDown);
  EXPECT_EQ(msgs[0].x, 120);
  EXPECT_EQ(msgs[0].y, 90);
  EXPECT_EQ(msgs[0].flags, mk::LButton);
  EXPECT_EQ(msgs[1].type, MsgType::LButtonUp);
}

TEST_F(X11InputTest, KeysReleasedWhileAModalBoxHadTheKeyboardAreNoLongerHeld) {
  // Without a window manager the main window need not be the active window
  // while it gets keys (they go to the window under the pointer). Another
  // window is made active here, and the presses reach the view directly, as
  // they then do: Ctrl is not down on the keyboard (its release went
  // elsewhere), W really is.
  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  Pump(300);
  if (Plat().IsForeground()) GTEST_SKIP() << "the main window kept the focus";
  Drain();
  auto press = [&](int qtKey, unsigned long keysym) {
    QKeyEvent ev(QEvent::KeyPress, qtKey, Qt::NoModifier, xt_.keycode(xt_.display, keysym), 0, 0,
                 QString());
    QCoreApplication::sendEvent(QtGLView(Plat()), &ev);
  };
  constexpr unsigned long kXK_Control_L = 0xffe3;
  xt_.Key(kXK_w, true);
  Pump(100);
  press(Qt::Key_Control, kXK_Control_L);
  press(Qt::Key_W, kXK_w);
  ASSERT_TRUE(Plat().IsKeyHeld(vk::Control));
  ASSERT_TRUE(Plat().IsKeyHeld('W'));

  gltest::WhenModalShown([](QWidget* box) {
    box->findChild<QPushButton*>(QStringLiteral("mb_%1").arg(IdOk))->click();
  });
  EXPECT_EQ(Plat().MessageBox("Goto location", "QuorEd", mb::Ok), IdOk);
  EXPECT_FALSE(Plat().IsKeyHeld(vk::Control));
  EXPECT_TRUE(Plat().IsKeyHeld('W'));
  xt_.Key(kXK_w, false);
  Pump(100);
  Drain();
}

}  // namespace
}  // namespace qe
