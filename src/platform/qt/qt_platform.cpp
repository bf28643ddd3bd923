#include "platform/qt/qt_platform.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopengl.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstring>

#include "platform/c_locale.h"
#include "platform/qt/glx_extensions.h"
#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_platform_impl.h"
#include "platform/qt/qt_trace.h"
#include "resources/dialog_resource.h"
#include "resources/menu_resource.h"

namespace qe {

namespace {

constexpr int kPlacementBytes = 44;

// The surface every GL view and the context use: desktop OpenGL with the
// compatibility profile (the renderer is OpenGL 1.1 with display lists and
// immediate mode), double-buffered RGBA with 8 alpha bits and a depth buffer
// of at least 16 bits.
QSurfaceFormat ViewFormat() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setVersion(2, 1);
  f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  f.setRedBufferSize(8);
  f.setGreenBufferSize(8);
  f.setBlueBufferSize(8);
  f.setAlphaBufferSize(8);
  f.setDepthBufferSize(16);
  f.setStencilBufferSize(0);
  return f;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetI32(const std::vector<uint8_t>& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  unsigned f = 0;
  if (buttons & Qt::LeftButton) f |= mk::LButton;
  if (buttons & Qt::RightButton) f |= mk::RButton;
  if (buttons & Qt::MiddleButton) f |= mk::MButton;
  if (mods & Qt::ShiftModifier) f |= mk::Shift;
  if (mods & Qt::ControlModifier) f |= mk::Control;
  return f;
}

// Greyed menu items can be highlighted, as on Win32, so that the program
// hears about them (it shows a blank help text for them).
class QuorEdStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// GL view

GLView::GLView(QtPlatform& platform) : platform_(platform) {
  setSurfaceType(QWindow::OpenGLSurface);
  setFormat(ViewFormat());
  setObjectName(QStringLiteral("qe_glview"));
}

bool GLView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      platform_.OnKey(static_cast<QKeyEvent*>(event), true);
      return true;
    case QEvent::KeyRelease:
      platform_.OnKey(static_cast<QKeyEvent*>(event), false);
      return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      platform_.OnMouse(static_cast<QMouseEvent*>(event));
      return true;
    default:
      return QWindow::event(event);
  }
}

void GLView::exposeEvent(QExposeEvent*) {
  platform_.OnViewExposed();
}

void GLView::resizeEvent(QResizeEvent*) {
  platform_.OnViewResized();
}

// ---------------------------------------------------------------------------
// Main window

MainWindow::MainWindow(QtPlatform& platform) : platform_(platform) {
  setObjectName(QStringLiteral("qe_mainwindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
}

bool MainWindow::event(QEvent* event) {
  // Menu items carry no status tips: the program shows its own help texts
  // through the status bar's simple mode, and Qt's empty tips would clear it.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program decides (it may ask to save); the window stays until it is
  // destroyed through the platform.
  event->ignore();
  platform_.OnCloseRequested();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
    platform_.OnActivationChanged();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  platform_.OnKey(event, true);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  platform_.OnKey(event, false);
}

// ---------------------------------------------------------------------------
// Platform

QtPlatform::QtPlatform(int& argc, char** argv) {
  // Pointer warping (mouse look) needs X11; under a Wayland session Qt would
  // pick its Wayland plugin, so ask for xcb unless the user chose a plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(ViewFormat());
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  app_ = std::make_unique<QApplication>(argc, argv);
  // QApplication has just set the C library's locale from the environment;
  // the level files, the exports and the read-outs need a "." as decimal
  // point, so numbers go back to the C locale.
  UseCNumericLocale();
  app_->setQuitOnLastWindowClosed(false);
  app_->setStyle(new QuorEdStyle);  // the application takes ownership
  // The templates' dialog font and the overlay's "Arial" have metric twins
  // on a Linux desktop.
  if (auto* x11 = app_->nativeInterface<QNativeInterface::QX11Application>()) {
    if (!EnableDetectableAutoRepeat(x11->display()))
      QtTrace("Detectable auto-repeat not available; repeats are recognised by the toolkit");
  }
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

QtPlatform::~QtPlatform() {
  for (auto& d : modeless_) {
    if (d) {
      d->NotifyDestroy();
      delete d.data();
    }
  }
  modeless_.clear();
  DestroyMainWindow();
  DeleteGLContext();
  app_.reset();
}

void QtPlatform::Post(MsgType type) {
  Message m;
  m.type = type;
  PostMessage(m);
}

bool QtPlatform::PeekMessage(Message& out) {
  if (queue_.empty()) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // No Qt event loop runs at this level, so objects released with
    // deleteLater (closed modeless dialogs) are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void QtPlatform::PostMessage(const Message& message) {
  queue_.push_back(message);
}

void QtPlatform::PostQuitMessage(int exitCode) {
  Message m;
  m.type = MsgType::Quit;
  m.exitCode = exitCode;
  PostMessage(m);
}

void QtPlatform::Yield() {
  QThread::msleep(10);
}

bool QtPlatform::IsKeyHeld(int virtualKey) const {
  if (virtualKey == vk::Shift || virtualKey == vk::Control || virtualKey == vk::Menu) {
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    Qt::KeyboardModifier want = virtualKey == vk::Shift     ? Qt::ShiftModifier
                                : virtualKey == vk::Control ? Qt::ControlModifier
                                                            : Qt::AltModifier;
    if (mods & want) return true;
  }
  if (virtualKey == vk::LButton) return QGuiApplication::mouseButtons() & Qt::LeftButton;
  if (virtualKey == vk::RButton) return QGuiApplication::mouseButtons() & Qt::RightButton;
  if (virtualKey == vk::MButton) return QGuiApplication::mouseButtons() & Qt::MiddleButton;
  return held_.count(virtualKey) != 0;
}

bool QtPlatform::WasKeyPressed(int virtualKey) {
  return pressed_.erase(virtualKey) != 0;
}

void QtPlatform::ForgetHeldKeys() {
  held_.clear();
  heldCodes_.clear();
  pressed_.clear();
}

// While another window had the keyboard, the releases of keys held before
// went there; without a window manager the main window may not even have
// lost the focus in between. So when it gains the focus, every key it still
// counts as held is checked against the keyboard itself, and one that is up
// is forgotten (a key whose code is unknown, or a keyboard that cannot be
// asked, counts as up).
void QtPlatform::RereadHeldKeys() {
  uint8_t down[32] = {};
  auto* x11 = app_ ? app_->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const bool known = x11 && QueryKeyCodesDown(x11->display(), down);
  for (auto it = held_.begin(); it != held_.end();) {
    auto code = heldCodes_.find(*it);
    const unsigned c = code == heldCodes_.end() ? 0 : code->second;
    const bool stillDown = known && c > 0 && c < 256 && ((down[c / 8] >> (c % 8)) & 1);
    if (stillDown) {
      ++it;
      continue;
    }
    if (code != heldCodes_.end()) heldCodes_.erase(code);
    it = held_.erase(it);
  }
}

// --- Input events ---------------------------------------------------------------

void QtPlatform::OnKey(QKeyEvent* event, bool press) {
  if (destroying_) return;
  // Auto-repeat sends release/press pairs; Win32 sends only repeated
  // key-downs, so the releases of a repeat are dropped.
  if (!press && event->isAutoRepeat()) return;
  const int key = VirtualKeyFromQt(event->key(), event->modifiers(), event->nativeScanCode());
  if (key <= 0 || key > 0xFF) return;
  // A press of a key that is already down is a repeat (Win32's previous-state
  // bit); with detectable auto-repeat the server sends just such presses.
  const bool repeat = press && (event->isAutoRepeat() || held_.count(key) != 0);
  if (press) {
    held_.insert(key);
    heldCodes_[key] = event->nativeScanCode();
    // Latched until polled, so a press and release between two polls is
    // still seen once.
    if (!repeat) pressed_.insert(key);
  } else {
    held_.erase(key);
    heldCodes_.erase(key);
  }
  if (IsSystemKey(key, event->modifiers())) return;

  Message m;
  m.type = press ? MsgType::KeyDown : MsgType::KeyUp;
  m.key = key;
  m.repeat = repeat;
  if (event->modifiers() & Qt::ShiftModifier) m.flags |= mk::Shift;
  if (event->modifiers() & Qt::ControlModifier) m.flags |= mk::Control;
  PostMessage(m);
  if (!press || key == vk::Delete) return;
  for (QChar c : event->text()) {
    if (c.unicode() == 0 || c.unicode() > 0xFF) continue;
    Message ch;
    ch.type = MsgType::Char;
    ch.ch = c.unicode();
    PostMessage(ch);
  }
}

void QtPlatform::OnMouse(QMouseEvent* event) {
  if (destroying_ || !view_) return;
  const qreal dpr = ViewRatio();
  QPointF p = event->position() * dpr;
  Message m;
  m.x = static_cast<int>(std::floor(p.x()));
  m.y = static_cast<int>(std::floor(p.y()));
  m.flags = MouseFlags(event->buttons(), event->modifiers());
  const Qt::MouseButton b = event->button();
  switch (event->type()) {
    case QEvent::MouseMove:
      // Win32 asks for the cursor shape before every move it delivers
      // without capture; the program hides the cursor there while flying.
      if (!capture_ && event->buttons() == Qt::NoButton) Post(MsgType::SetCursor);
      m.type = MsgType::MouseMove;
      break;
    case QEvent::MouseButtonPress:
      m.type = b == Qt::LeftButton     ? MsgType::LButtonDown
               : b == Qt::RightButton  ? MsgType::RButtonDown
               : b == Qt::MiddleButton ? MsgType::MButtonDown
                                       : MsgType::None;
      break;
    case QEvent::MouseButtonRelease:
      m.type = b == Qt::LeftButton     ? MsgType::LButtonUp
               : b == Qt::RightButton  ? MsgType::RButtonUp
               : b == Qt::MiddleButton ? MsgType::MButtonUp
                                       : MsgType::None;
      break;
    case QEvent::MouseButtonDblClick:
      if (b == Qt::LeftButton) {
        // Qt sends the second press and then the double click; Win32 sends
        // the double click in place of the second press.
        if (!queue_.empty() && queue_.back().type == MsgType::LButtonDown) queue_.pop_back();
        m.type = MsgType::LButtonDblClk;
      } else {
        return;  // the press already arrived; the other buttons have no double click
      }
      break;
    default:
      return;
  }
  if (m.type != MsgType::None) PostMessage(m);
}

void QtPlatform::OnViewResized() {
  if (destroying_ || !view_) return;
  Message m;
  m.type = MsgType::Size;
  GetClientSize(m.width, m.height);
  PostMessage(m);
}

void QtPlatform::OnViewExposed() {
  if (destroying_ || !view_ || !view_->isExposed()) return;
  Post(MsgType::Paint);
}

void QtPlatform::OnActivationChanged() {
  if (destroying_ || !main_) return;
  Message m;
  m.type = MsgType::Activate;
  m.minimized = main_->isMinimized();
  PostMessage(m);
  bool focus = main_->isActiveWindow() && !m.minimized;
  if (focus != hasFocus_) {
    hasFocus_ = focus;
    if (focus)
      RereadHeldKeys();
    else
      ForgetHeldKeys();
    Post(focus ? MsgType::SetFocus : MsgType::KillFocus);
  }
}

void QtPlatform::OnCloseRequested() {
  if (!destroying_) Post(MsgType::Close);
}

// --- Window and context -----------------------------------------------------------

bool QtPlatform::CreateContext() {
  if (context_) return true;
  context_ = new QOpenGLContext;
  context_->setFormat(ViewFormat());
  if (!context_->create()) {
    QtTrace("Can't Create A GL Rendering Context.");
    delete context_;
    context_ = nullptr;
    return false;
  }
  offscreen_ = new QOffscreenSurface(nullptr);
  offscreen_->setFormat(context_->format());
  offscreen_->create();
  ++contextSerial_;
  QSurfaceFormat got = context_->format();
  QtTrace("GL context %d.%d, profile %d, depth %d, alpha %d", got.majorVersion(),
          got.minorVersion(), static_cast<int>(got.profile()), got.depthBufferSize(),
          got.alphaBufferSize());
  return true;
}

bool QtPlatform::CreateMainWindow(const WindowSpec& spec) {
  if (main_) DestroyMainWindow();
  if (!CreateContext()) return false;

  main_ = new MainWindow(*this);
  main_->setWindowTitle(FromBytes(spec.title));
  if (lastScreen_) main_->setScreen(lastScreen_);
  BuildMenu(spec.menuId);

  auto* status = main_->statusBar();
  status->setObjectName(QStringLiteral("qe_statusbar"));
  statusLabel_ = new QLabel(status);
  statusLabel_->setTextFormat(Qt::PlainText);
  statusLabel_->setObjectName(QStringLiteral("qe_statustext"));
  status->addWidget(statusLabel_, 1);
  statusLabel_->setText(QStringLiteral("Ready"));
  statusSimple_ = false;
  statusSimpleText_.clear();

  view_ = new GLView(*this);
  container_ = QWidget::createWindowContainer(view_, main_);
  container_->setObjectName(QStringLiteral("qe_glcontainer"));
  container_->setFocusPolicy(Qt::StrongFocus);
  main_->setCentralWidget(container_);
  fullScreen_ = spec.fullScreen;

  view_->create();
  if (!view_->handle()) {
    QtTrace("Window Creation Error.");
    DestroyMainWindow();
    return false;
  }

  if (fullScreen_) {
    // The whole current screen, without changing its mode. The geometry is
    // set as well for window managers (or none) that ignore the request.
    if (QScreen* screen = main_->screen()) main_->setGeometry(screen->geometry());
    main_->showFullScreen();
  } else {
    // Size the window around a GL view of exactly the requested client
    // size. It is in logical pixels, like the menu and status bar around it,
    // so on a high-DPI screen the view keeps its proportion to them (and its
    // device pixels grow with the ratio).
    QSize client(std::max(1, spec.clientWidth), std::max(1, spec.clientHeight));
    container_->setMinimumSize(client);
    container_->setMaximumSize(client);
    main_->adjustSize();
    main_->show();
    QCoreApplication::processEvents();
    container_->setMinimumSize(1, 1);
    container_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  main_->raise();
  main_->activateWindow();
  container_->setFocus(Qt::ActiveWindowFocusReason);

  // Modeless dialogs that outlived the previous window belong to this one.
  for (auto& d : modeless_) {
    if (!d || d->Ended()) continue;
    QPoint pos = d->pos();
    bool visible = d->isVisible();
    d->setParent(main_, d->windowFlags());
    d->move(pos);
    if (visible) d->show();
  }

  if (!MakeContextCurrent()) {
    QtTrace("Can't Activate The GL Rendering Context.");
    DestroyMainWindow();
    return false;
  }
  return true;
}

void QtPlatform::DestroyMainWindow() {
  if (!main_) return;
  destroying_ = true;
  if (context_ && QOpenGLContext::currentContext() == context_) context_->doneCurrent();
  if (capture_ && view_) view_->setMouseGrabEnabled(false);
  capture_ = false;
  // Modeless dialogs are owned by the main window; keep them (and the
  // program's pointers to them) alive across a display-mode switch.
  for (auto& d : modeless_) {
    if (!d || d->Ended()) continue;
    QPoint pos = d->pos();
    bool visible = d->isVisible();
    d->setParent(nullptr, d->windowFlags());
    d->move(pos);
    if (visible) d->show();
  }
  lastScreen_ = main_->screen();
  menuItems_.clear();
  topMenus_.clear();
  menuSession_ = false;
  delete main_;  // the container owns the view
  main_ = nullptr;
  view_ = nullptr;
  container_ = nullptr;
  statusLabel_ = nullptr;
  hasFocus_ = false;
  ForgetHeldKeys();
  fullScreen_ = false;
  destroying_ = false;
}

void QtPlatform::DeleteGLContext() {
  if (!context_) return;
  if (QOpenGLContext::currentContext() == context_) context_->doneCurrent();
  delete context_;
  context_ = nullptr;
  delete offscreen_;
  offscreen_ = nullptr;
}

bool QtPlatform::MakeContextCurrent() {
  if (!context_) return false;
  if (view_ && view_->handle()) return context_->makeCurrent(view_);
  // Between windows (a display-mode switch) the context stays usable on a
  // surface of its own.
  return offscreen_ && context_->makeCurrent(offscreen_);
}

void QtPlatform::DoneContextCurrent() {
  if (context_) context_->doneCurrent();
}

void QtPlatform::SwapBuffers() {
  if (context_ && view_ && view_->isExposed()) context_->swapBuffers(view_);
}

void* QtPlatform::GetProcAddress(const char* name) {
  if (!context_ || !name || !*name) return nullptr;
  return reinterpret_cast<void*>(context_->getProcAddress(name));
}

std::string QtPlatform::WindowSystemExtensions() const {
  if (auto* x11 = app_ ? app_->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    return QueryGlxExtensions(x11->display());
  return {};
}

qreal QtPlatform::ViewRatio() const {
  return view_ ? view_->devicePixelRatio() : 1.0;
}

void QtPlatform::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (!view_) return;
  const qreal dpr = ViewRatio();
  width = qRound(view_->width() * dpr);
  height = qRound(view_->height() * dpr);
}

double QtPlatform::ViewPixelRatio() const {
  if (view_) return view_->devicePixelRatio();
  const QScreen* screen = lastScreen_ ? lastScreen_.data() : QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

void QtPlatform::GetWindowRect(int& left, int& top, int& right, int& bottom) const {
  left = top = right = bottom = 0;
  if (!main_) return;
  const qreal dpr = main_->devicePixelRatioF();
  QRect r = main_->frameGeometry();
  left = qRound(r.left() * dpr);
  top = qRound(r.top() * dpr);
  right = qRound((r.left() + r.width()) * dpr);
  bottom = qRound((r.top() + r.height()) * dpr);
}

bool QtPlatform::IsForeground() const {
  return main_ && main_->isActiveWindow();
}

bool QtPlatform::IsMinimized() const {
  return main_ && main_->isMinimized();
}

int QtPlatform::ScreenDepth() const {
  QScreen* s = main_ ? main_->screen() : QGuiApplication::primaryScreen();
  if (!s) return 32;
  // X reports true colour as depth 24; Win32 counts the 32 bits each pixel
  // takes, and the program's choices follow that count.
  return s->depth() == 24 ? 32 : s->depth();
}

void QtPlatform::SetWindowTitle(const std::string& title) {
  if (main_) main_->setWindowTitle(FromBytes(title));
}

// Window placement record, 44 bytes, little-endian 32-bit fields:
//   0 length (44)   4 flags (0)   8 show state (1 normal, 2 minimised, 3 maximised)
//  12 minimised position x, y (unused, -1)   20 maximised position x, y (unused, -1)
//  28 normal geometry left, top, right, bottom (screen pixels, without the frame)
std::vector<uint8_t> QtPlatform::GetWindowPlacement() const {
  if (!main_) return {};
  std::vector<uint8_t> out(kPlacementBytes, 0);
  PutU32(out, 0, kPlacementBytes);
  PutU32(out, 4, 0);
  PutU32(out, 8, main_->isMinimized() ? 2 : main_->isMaximized() ? 3 : 1);
  for (size_t at = 12; at < 28; at += 4) PutU32(out, at, static_cast<uint32_t>(-1));
  const qreal dpr = main_->devicePixelRatioF();
  QRect r = main_->isFullScreen() || main_->isMaximized() || main_->isMinimized()
                ? main_->normalGeometry()
                : main_->geometry();
  PutU32(out, 28, static_cast<uint32_t>(qRound(r.left() * dpr)));
  PutU32(out, 32, static_cast<uint32_t>(qRound(r.top() * dpr)));
  PutU32(out, 36, static_cast<uint32_t>(qRound((r.left() + r.width()) * dpr)));
  PutU32(out, 40, static_cast<uint32_t>(qRound((r.top() + r.height()) * dpr)));
  return out;
}

bool QtPlatform::SetWindowPlacement(const std::vector<uint8_t>& placement) {
  if (!main_ || fullScreen_) return false;
  // The record comes from the settings file: check everything before use.
  if (placement.size() != static_cast<size_t>(kPlacementBytes) ||
      GetI32(placement, 0) != kPlacementBytes) {
    QtTrace("Window placement ignored: bad length");
    return false;
  }
  const int32_t show = GetI32(placement, 8);
  const int32_t left = GetI32(placement, 28), top = GetI32(placement, 32);
  const int32_t right = GetI32(placement, 36), bottom = GetI32(placement, 40);
  const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
  if (show < 0 || show > 11 || w < 64 || h < 64) {
    QtTrace("Window placement ignored: bad geometry");
    return false;
  }
  // The screen the stored rectangle lies on most (the main window's own when
  // it lies on none), in device pixels like the record.
  const qreal dpr = main_->devicePixelRatioF();
  auto deviceRect = [dpr](const QRect& r) {
    return QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr),
                 qRound(r.height() * dpr));
  };
  QScreen* screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return false;
  int64_t bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect a = deviceRect(s->availableGeometry());
    const int64_t ix =
        std::min<int64_t>(right, int64_t(a.x()) + a.width()) - std::max<int64_t>(left, a.x());
    const int64_t iy =
        std::min<int64_t>(bottom, int64_t(a.y()) + a.height()) - std::max<int64_t>(top, a.y());
    if (ix > 0 && iy > 0 && ix * iy > bestArea) {
      bestArea = ix * iy;
      screen = s;
    }
  }
  // A window larger than the screen's free area is refused whole: the record
  // is damaged or from another display, and such a window (up to 32768 by
  // 32768) would need a surface of gigabytes.
  const QRect avail = deviceRect(screen->availableGeometry());
  if (w > avail.width() || h > avail.height()) {
    QtTrace("Window placement ignored: %lldx%lld is larger than the screen (%dx%d)",
            static_cast<long long>(w), static_cast<long long>(h), avail.width(), avail.height());
    return false;
  }
  // Otherwise the window is moved, keeping its size, until it lies within the
  // free area (a window stored partly or wholly off the screen comes back
  // whole on it).
  const int64_t x = std::clamp<int64_t>(left, avail.x(), int64_t(avail.x()) + avail.width() - w);
  const int64_t y = std::clamp<int64_t>(top, avail.y(), int64_t(avail.y()) + avail.height() - h);
  const QRect r(qRound(x / dpr), qRound(y / dpr), qRound(w / dpr), qRound(h / dpr));
  // The size limits that made the window fit its creation size are still in
  // force until the layout runs again; without this a smaller stored size
  // would be held at the creation size.
  if (QLayout* layout = main_->layout()) layout->activate();
  if (screen != main_->screen()) main_->setScreen(screen);
  main_->setGeometry(r);
  // Maximised (3) is restored; a window saved minimised comes back normal,
  // since starting invisible would only confuse.
  if (show == 3)
    main_->showMaximized();
  else
    main_->showNormal();
  return true;
}

bool QtPlatform::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  width = height = 0;
  rgba.clear();
  if (!view_ || !MakeContextCurrent()) return false;
  int w = 0, h = 0;
  GetClientSize(w, h);
  if (w <= 0 || h <= 0) return false;
  rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  GLint readBuffer = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPopClientAttrib();
  if (glGetError() != GL_NO_ERROR) {
    rgba.clear();
    return false;
  }
  width = w;
  height = h;
  return true;
}

// --- Mouse -----------------------------------------------------------------------

void QtPlatform::SetCapture() {
  if (!view_) return;
  capture_ = true;
  view_->setMouseGrabEnabled(true);
}

void QtPlatform::ReleaseCapture() {
  if (view_ && capture_) view_->setMouseGrabEnabled(false);
  capture_ = false;
}

void QtPlatform::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  if (!view_) return;
  if (visible)
    view_->unsetCursor();
  else
    view_->setCursor(Qt::BlankCursor);
}

// The pointer is moved with QCursor::setPos; the window system then reports
// the move as an ordinary mouse-move message, as Win32 does after
// SetCursorPos, and the program ignores it by its own flag. When the pointer
// is already there no move would come, so one is posted to keep that rule.
void QtPlatform::SetCursorPosClient(int x, int y) {
  if (!view_) return;
  const qreal dpr = ViewRatio();
  QPoint global = view_->mapToGlobal(QPoint(qRound(x / dpr), qRound(y / dpr)));
  QScreen* screen = view_->screen();
  if (QCursor::pos(screen) == global) {
    Message m;
    m.type = MsgType::MouseMove;
    m.x = x;
    m.y = y;
    m.flags =
        MouseFlags(QGuiApplication::mouseButtons(), QGuiApplication::queryKeyboardModifiers());
    PostMessage(m);
    return;
  }
  QCursor::setPos(screen, global);
}

void QtPlatform::SetCursorPosScreen(int x, int y) {
  QScreen* screen = view_ ? view_->screen() : QGuiApplication::primaryScreen();
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
  QPoint global(qRound(x / dpr), qRound(y / dpr));
  if (view_ && QCursor::pos(screen) == global) {
    QPointF local = QPointF(view_->mapFromGlobal(global)) * dpr;
    SetCursorPosClient(qRound(local.x()), qRound(local.y()));
    return;
  }
  QCursor::setPos(screen, global);
}

// --- Menus -----------------------------------------------------------------------

void QtPlatform::BuildMenu(int menuId) {
  menuItems_.clear();
  topMenus_.clear();
  const MenuResource* res = FindMenuResource(menuId);
  if (!res) {
    if (menuId) QtTrace("No menu resource %d", menuId);
    return;
  }
  QMenuBar* bar = main_->menuBar();
  bar->setObjectName(QStringLiteral("qe_menubar"));
  bar->setNativeMenuBar(false);
  std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
      [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
          switch (e.kind) {
            case MenuEntryKind::Separator:
              menu->addSeparator();
              break;
            case MenuEntryKind::Popup: {
              QMenu* sub = menu->addMenu(FromBytes(e.label));
              ConnectMenu(sub, false);
              fill(sub, e.children);
              break;
            }
            case MenuEntryKind::Item: {
              // The text after "\t" is shown as the shortcut column but is no
              // accelerator: keys reach the program's own key handler.
              QAction* a = menu->addAction(FromBytes(e.label));
              a->setData(e.id);
              a->setObjectName(QStringLiteral("menu_%1").arg(e.id));
              a->setMenuRole(QAction::NoRole);
              a->setShortcutContext(Qt::WidgetShortcut);
              a->setCheckable(e.checked);
              a->setChecked(e.checked);
              a->setEnabled(!e.grayed);
              menuItems_[e.id] = MenuItemState{a, e.checked};
              QObject::connect(a, &QAction::triggered, main_,
                               [this, a](bool) { OnMenuTriggered(a); });
              break;
            }
          }
        }
      };
  for (const MenuEntry& popup : res->popups) {
    if (popup.kind != MenuEntryKind::Popup) continue;
    QMenu* menu = bar->addMenu(FromBytes(popup.label));
    topMenus_.push_back(menu);
    ConnectMenu(menu, true);
    fill(menu, popup.children);
  }
}

void QtPlatform::ConnectMenu(QMenu* menu, bool topLevel) {
  QObject::connect(menu, &QMenu::hovered, main_, [this](QAction* a) {
    Message m;
    m.type = MsgType::MenuSelect;
    if (a->menu()) {
      m.id = 0;
      m.menuFlags = mf::Popup;
    } else if (!a->isSeparator()) {
      m.id = a->data().toInt();
      m.menuFlags = a->isEnabled() ? 0 : (mf::Grayed | mf::Disabled);
    } else {
      return;
    }
    PostMessage(m);
  });
  if (!topLevel) return;
  QObject::connect(menu, &QMenu::aboutToShow, main_, [this] {
    if (!menuSession_) {
      menuSession_ = true;
      Post(MsgType::InitMenu);
    }
  });
  QObject::connect(menu, &QMenu::aboutToHide, main_, [this] {
    // Leaving one popup for its neighbour on the bar starts a new session;
    // Win32 would keep one, but the program's handlers do not mind.
    menuSession_ = false;
    Message m;
    m.type = MsgType::MenuSelect;
    m.id = 0xFFFF;
    m.menuFlags = mf::Closed;
    PostMessage(m);
  });
}

void QtPlatform::OnMenuTriggered(QAction* action) {
  const int id = action->data().toInt();
  // Qt flips a checkable item by itself; on Win32 the mark changes only when
  // the program sets it, so the stored state is put back.
  auto it = menuItems_.find(id);
  if (it != menuItems_.end()) {
    action->setCheckable(it->second.checked);
    action->setChecked(it->second.checked);
  }
  Message m;
  m.type = MsgType::Command;
  m.id = id;
  PostMessage(m);
}

void QtPlatform::CheckMenuItem(int id, bool checked) {
  auto it = menuItems_.find(id);
  if (it == menuItems_.end()) return;
  it->second.checked = checked;
  // Unchecked items are not checkable, so they show no empty box.
  it->second.action->setCheckable(checked);
  it->second.action->setChecked(checked);
}

bool QtPlatform::IsMenuItemChecked(int id) const {
  auto it = menuItems_.find(id);
  return it != menuItems_.end() && it->second.checked;
}

void QtPlatform::EnableMenuItem(int id, bool enabled) {
  auto it = menuItems_.find(id);
  if (it != menuItems_.end()) it->second.action->setEnabled(enabled);
}

bool QtPlatform::IsMenuItemEnabled(int id) const {
  auto it = menuItems_.find(id);
  return it == menuItems_.end() || it->second.action->isEnabled();
}

void QtPlatform::SetMenuItemText(int id, const std::string& text) {
  auto it = menuItems_.find(id);
  if (it != menuItems_.end()) it->second.action->setText(FromBytes(text));
}

void QtPlatform::SetMenuBarVisible(bool visible) {
  if (main_) main_->menuBar()->setVisible(visible);
}

void QtPlatform::FocusMainWindow() {
  if (!main_) return;
  main_->activateWindow();
  if (view_) view_->requestActivate();
}

bool QtPlatform::IsMenuBarVisible() const {
  return main_ && !main_->menuBar()->isHidden();
}

// --- Status bar ----------------------------------------------------------------

void QtPlatform::SetStatusText(const std::string& text) {
  if (statusLabel_) statusLabel_->setText(FromBytes(text));
}

std::string QtPlatform::GetStatusText() const {
  return statusLabel_ ? ToBytes(statusLabel_->text()) : std::string();
}

void QtPlatform::SetStatusSimple(bool simple) {
  if (!main_) return;
  statusSimple_ = simple;
  if (simple) {
    // An empty message would show the normal text; simple mode shows blank.
    main_->statusBar()->showMessage(statusSimpleText_.isEmpty() ? QStringLiteral(" ")
                                                                : statusSimpleText_);
  } else {
    main_->statusBar()->clearMessage();
  }
}

void QtPlatform::SetStatusSimpleText(const std::string& text) {
  statusSimpleText_ = FromBytes(text);
  if (main_ && statusSimple_) SetStatusSimple(true);
}

void QtPlatform::SetStatusBarVisible(bool visible) {
  if (main_) main_->statusBar()->setVisible(visible);
}

// --- Message boxes and file dialogs --------------------------------------------------

QWidget* QtPlatform::Owner() const {
  return main_;
}

void QtPlatform::EnterModal() {
  ReleaseCapture();
}

int QtPlatform::MessageBox(const std::string& text, const std::string& title, unsigned style,
                           bool owned) {
  ModalScope modal(*this);
  QMessageBox box(owned ? Owner() : nullptr);
  box.setObjectName(QStringLiteral("qe_messagebox"));
  box.setWindowTitle(FromBytes(title));
  box.setText(FromBytes(text));
  box.setTextFormat(Qt::PlainText);
  FitMessageBoxToLines(box);
  switch (style & mb::IconMask) {
    case mb::IconStop:
      box.setIcon(QMessageBox::Critical);
      break;
    case mb::IconQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case mb::IconExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case mb::IconInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  struct ButtonDef {
    QMessageBox::StandardButton qt;
    int id;
  };
  static const ButtonDef kOkOnly[] = {{QMessageBox::Ok, IdOk}};
  static const ButtonDef kOkCancel[] = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
  static const ButtonDef kAbortRetryIgnore[] = {{QMessageBox::Abort, IdAbort},
                                                {QMessageBox::Retry, IdRetry},
                                                {QMessageBox::Ignore, IdIgnore}};
  static const ButtonDef kYesNoCancel[] = {
      {QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
  static const ButtonDef kYesNo[] = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
  static const ButtonDef kRetryCancel[] = {{QMessageBox::Retry, IdRetry},
                                           {QMessageBox::Cancel, IdCancel}};
  const ButtonDef* buttons = kOkOnly;
  size_t buttonCount = 1;
  int escapeId = IdOk;  // 0: the box cannot be escaped (as Win32's Yes/No and Abort boxes)
  auto use = [&](const ButtonDef* defs, size_t n, int escape) {
    buttons = defs;
    buttonCount = n;
    escapeId = escape;
  };
  switch (style & mb::ButtonMask) {
    case mb::OkCancel:
      use(kOkCancel, std::size(kOkCancel), IdCancel);
      break;
    case mb::AbortRetryIgnore:
      use(kAbortRetryIgnore, std::size(kAbortRetryIgnore), 0);
      break;
    case mb::YesNoCancel:
      use(kYesNoCancel, std::size(kYesNoCancel), IdCancel);
      break;
    case mb::YesNo:
      use(kYesNo, std::size(kYesNo), 0);
      break;
    case mb::RetryCancel:
      use(kRetryCancel, std::size(kRetryCancel), IdCancel);
      break;
    default:
      break;
  }
  std::map<QAbstractButton*, int> ids;
  for (size_t i = 0; i < buttonCount; ++i) {
    QPushButton* b = box.addButton(buttons[i].qt);
    ids[b] = buttons[i].id;
    b->setObjectName(QStringLiteral("mb_%1").arg(buttons[i].id));
    if (i == 0) box.setDefaultButton(b);
    if (buttons[i].id == escapeId) box.setEscapeButton(b);
  }
  if (!escapeId) {
    // Without an escape button Qt would pick one; keep the box unescapable.
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
  }
  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    auto it = ids.find(clicked);
    if (it != ids.end()) return it->second;
    if (escapeId) return escapeId;
    // Closed by the window system with no escape answer: ask again.
  }
}

namespace {

QString FilterText(const FileDialogSpec& spec) {
  QString filter;
  if (!spec.filterPattern.empty()) {
    QString pattern = FromBytes(spec.filterPattern);
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filter = FromBytes(spec.filterName.empty() ? spec.filterPattern : spec.filterName) +
             QStringLiteral(" (") + pattern + QStringLiteral(")");
  }
  return filter;
}

std::string RunFileDialog(QWidget* owner, const FileDialogSpec& spec, bool save) {
  QFileDialog dialog(owner, FromBytes(spec.title));
  dialog.setObjectName(save ? QStringLiteral("qe_savedialog") : QStringLiteral("qe_opendialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QString filter = FilterText(spec);
  if (!filter.isEmpty()) dialog.setNameFilters({filter, QStringLiteral("All files (*)")});
  if (!spec.initialDirectory.empty())
    dialog.setDirectory(QFile::decodeName(spec.initialDirectory.c_str()));
  if (!spec.initialFile.empty()) dialog.selectFile(QFile::decodeName(spec.initialFile.c_str()));
  if (save && !spec.defaultExtension.empty()) {
    QString ext = FromBytes(spec.defaultExtension);
    while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  QByteArray path = QFile::encodeName(files.front());
  return std::string(path.constData(), static_cast<size_t>(path.size()));
}

}  // namespace

std::string QtPlatform::OpenFileDialog(const FileDialogSpec& spec) {
  ModalScope modal(*this);
  return RunFileDialog(Owner(), spec, false);
}

std::string QtPlatform::SaveFileDialog(const FileDialogSpec& spec) {
  ModalScope modal(*this);
  return RunFileDialog(Owner(), spec, true);
}

// --- Template dialogs --------------------------------------------------------------

int QtPlatform::RunModalDialog(int templateId, DialogProc& proc) {
  const DialogTemplate* tpl = FindDialogTemplate(templateId);
  if (!tpl) {
    QtTrace("No dialog template %d", templateId);
    return -1;
  }
  ModalScope modal(*this);
  TemplateDialog dialog(*tpl, proc, true, Owner());
  dialog.Initialise();
  int result = dialog.Result();
  if (!dialog.Ended()) {
    if (tpl->centered && Owner()) {
      QRect owner = Owner()->frameGeometry();
      dialog.move(owner.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    dialog.exec();
    result = dialog.Ended() ? dialog.Result() : IdCancel;
  }
  dialog.NotifyDestroy();
  return result;
}

Dialog* QtPlatform::CreateModelessDialog(int templateId, DialogProc& proc) {
  const DialogTemplate* tpl = FindDialogTemplate(templateId);
  if (!tpl) {
    QtTrace("No dialog template %d", templateId);
    return nullptr;
  }
  auto* dialog = new TemplateDialog(*tpl, proc, false, Owner());
  QPointer<TemplateDialog> guard(dialog);
  modeless_.erase(std::remove_if(modeless_.begin(), modeless_.end(),
                                 [](const QPointer<TemplateDialog>& d) { return d.isNull(); }),
                  modeless_.end());
  modeless_.push_back(guard);
  dialog->Initialise();
  if (!guard || dialog->Ended()) return nullptr;
  // Shown as a visible template is; the keyboard stays with the main window
  // so that the view's keys keep working.
  dialog->show();
  if (main_) main_->activateWindow();
  return dialog;
}

// --- Fonts ------------------------------------------------------------------------

const QFont& QtPlatform::FontFor(const FontSpec& spec) const {
  FontKey key{spec.face, spec.pixelHeight, spec.weight};
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  QFont f(FromBytes(spec.face.empty() ? std::string("Arial") : spec.face));
  f.setPixelSize(std::clamp(spec.pixelHeight, 1, 512));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight > 0 ? spec.weight : 400, 1, 1000)));
  f.setItalic(false);
  f.setKerning(false);
  // Glyphs become 1-bit bitmaps, so they are rasterised without smoothing.
  f.setStyleStrategy(QFont::NoAntialias);
  return fonts_.emplace(key, f).first->second;
}

unsigned QtPlatform::BuildFontLists(const FontSpec& spec, int first, int count) {
  if (!context_ || QOpenGLContext::currentContext() != context_) {
    QtTrace("BuildFontLists: no current GL context");
    return 0;
  }
  if (first < 0 || count <= 0 || count > 65536 || first > 65535) return 0;
  const QFont& font = FontFor(spec);
  QFontMetrics fm(font);
  const int ascent = fm.ascent(), descent = fm.descent();
  const int height = ascent + descent;
  GLuint base = glGenLists(count);
  if (!base) {
    QtTrace("BuildFontLists: glGenLists(%d) failed", count);
    return 0;
  }
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  std::vector<GLubyte> bits;
  for (int i = 0; i < count; ++i) {
    const int code = first + i;
    glNewList(base + i, GL_COMPILE);
    // Control characters (and those beyond Latin-1) draw nothing and do not
    // advance; callers lay out line breaks and tabs themselves.
    if (code >= 32 && code != 127 && code <= 255) {
      const QString s(QChar(static_cast<char16_t>(code)));
      const int advance = fm.horizontalAdvance(s);
      const QRect box = fm.boundingRect(s);
      const int left = std::min(0, box.left());
      const int right = std::max(advance, box.right() + 1);
      const int width = right - left;
      if (width > 0 && height > 0 && width < 1024) {
        QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
          QPainter p(&img);
          p.setFont(font);
          p.setPen(Qt::white);
          p.drawText(-left, ascent, s);
        }
        const int rowBytes = (width + 7) / 8;
        bits.assign(static_cast<size_t>(rowBytes) * height, 0);
        for (int y = 0; y < height; ++y) {
          // glBitmap rows run bottom to top.
          const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(height - 1 - y));
          for (int x = 0; x < width; ++x)
            if (qAlpha(src[x]) >= 128) bits[y * rowBytes + x / 8] |= GLubyte(0x80 >> (x % 8));
        }
        glBitmap(width, height, static_cast<GLfloat>(-left), static_cast<GLfloat>(descent),
                 static_cast<GLfloat>(advance), 0.0f, bits.data());
      } else {
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(std::max(0, advance)), 0.0f, nullptr);
      }
    }
    glEndList();
  }
  glPopClientAttrib();
  if (glGetError() != GL_NO_ERROR) QtTrace("BuildFontLists: GL error");
  return base;
}

void QtPlatform::DeleteFontLists(unsigned base, int count) {
  if (!base || count <= 0 || !context_) return;
  if (QOpenGLContext::currentContext() != context_ && !MakeContextCurrent()) return;
  glDeleteLists(base, count);
}

void QtPlatform::TextExtent(const FontSpec& spec, const std::string& text, int& cx, int& cy) const {
  const QFont& font = FontFor(spec);
  QFontMetrics fm(font);
  // The sum of the glyphs' advances, as the glyph lists draw them.
  int width = 0;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) continue;
    width += fm.horizontalAdvance(QChar(static_cast<char16_t>(c)));
  }
  cx = width;
  cy = fm.height();
}

// ---------------------------------------------------------------------------

std::unique_ptr<Platform> CreateQtPlatform(int& argc, char** argv) {
  // Qt ends the process when it cannot reach a display; say why and let the
  // caller stop instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    Plat().StdErr("QuorEd needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    return nullptr;
  }
  return std::make_unique<QtPlatform>(argc, argv);
}

QWindow* QtGLView(Platform& platform) {
  auto* qt = dynamic_cast<QtPlatform*>(&platform);
  return qt ? qt->View() : nullptr;
}

QWidget* QtMainWindow(Platform& platform) {
  auto* qt = dynamic_cast<QtPlatform*>(&platform);
  return qt ? qt->Main() : nullptr;
}

unsigned QtContextSerial(Platform& platform) {
  auto* qt = dynamic_cast<QtPlatform*>(&platform);
  return qt ? qt->ContextSerial() : 0;
}

}  // namespace qe
