#pragma once
// Internals of the Qt platform: the platform object, the main window and the
// GL view. Only the Qt platform's own files and its window tests include this.

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"

class QApplication;
class QAction;
class QLabel;
class QMenu;
class QOffscreenSurface;
class QOpenGLContext;
class QKeyEvent;
class QMouseEvent;

namespace qe {

class QtPlatform;
class TemplateDialog;

// The GL view: a native window with its own surface, embedded in the main
// window. Mouse, key and size events of the view become messages.
class GLView : public QWindow {
 public:
  explicit GLView(QtPlatform& platform);

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QtPlatform& platform_;
};

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(QtPlatform& platform);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QtPlatform& platform_;
};

// Font for glyph lists and text extents.
struct FontKey {
  std::string face;
  int pixelHeight;
  int weight;
  bool operator<(const FontKey& o) const {
    return std::tie(face, pixelHeight, weight) < std::tie(o.face, o.pixelHeight, o.weight);
  }
};

class QtPlatform : public Platform {
 public:
  QtPlatform(int& argc, char** argv);
  ~QtPlatform() override;

  // --- Messages ----------------------------------------------------------------
  bool PeekMessage(Message& out) override;
  void PostMessage(const Message& message) override;
  void PostQuitMessage(int exitCode) override;
  void Yield() override;
  bool IsKeyHeld(int virtualKey) const override;
  bool WasKeyPressed(int virtualKey) override;

  // --- Main window and GL context ---------------------------------------------
  bool CreateMainWindow(const WindowSpec& spec) override;
  void DestroyMainWindow() override;
  bool HasMainWindow() const override { return main_ != nullptr; }
  void DeleteGLContext() override;
  bool HasGLContext() const override { return context_ != nullptr; }
  bool MakeContextCurrent() override;
  void DoneContextCurrent() override;
  void SwapBuffers() override;
  void* GetProcAddress(const char* name) override;
  std::string WindowSystemExtensions() const override;
  void GetClientSize(int& width, int& height) const override;
  double ViewPixelRatio() const override;
  void GetWindowRect(int& left, int& top, int& right, int& bottom) const override;
  bool IsForeground() const override;
  bool IsMinimized() const override;
  int ScreenDepth() const override;
  void SetWindowTitle(const std::string& title) override;
  std::vector<uint8_t> GetWindowPlacement() const override;
  bool SetWindowPlacement(const std::vector<uint8_t>& placement) override;
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

  // --- Mouse -----------------------------------------------------------------
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() const override { return capture_; }
  void SetCursorVisible(bool visible) override;
  bool IsCursorVisible() const override { return cursorVisible_; }
  void SetCursorPosClient(int x, int y) override;
  void SetCursorPosScreen(int x, int y) override;

  // --- Menu bar ----------------------------------------------------------------
  void CheckMenuItem(int id, bool checked) override;
  bool IsMenuItemChecked(int id) const override;
  void EnableMenuItem(int id, bool enabled) override;
  bool IsMenuItemEnabled(int id) const override;
  void SetMenuItemText(int id, const std::string& text) override;
  void SetMenuBarVisible(bool visible) override;
  void FocusMainWindow() override;
  bool IsMenuBarVisible() const override;

  // --- Status bar -----------------------------------------------------------
  bool HasStatusBar() const override { return main_ != nullptr; }
  void SetStatusText(const std::string& text) override;
  std::string GetStatusText() const override;
  void SetStatusSimple(bool simple) override;
  void SetStatusSimpleText(const std::string& text) override;
  void SetStatusBarVisible(bool visible) override;

  // --- Message boxes, file dialogs, dialogs -----------------------------------
  int MessageBox(const std::string& text, const std::string& title, unsigned style,
                 bool owned) override;
  std::string OpenFileDialog(const FileDialogSpec& spec) override;
  std::string SaveFileDialog(const FileDialogSpec& spec) override;
  int RunModalDialog(int templateId, DialogProc& proc) override;
  Dialog* CreateModelessDialog(int templateId, DialogProc& proc) override;

  // --- Fonts ---------------------------------------------------------------------
  unsigned BuildFontLists(const FontSpec& font, int first, int count) override;
  void DeleteFontLists(unsigned base, int count) override;
  void TextExtent(const FontSpec& font, const std::string& text, int& cx, int& cy) const override;

  // --- From the event handlers ---------------------------------------------------
  void OnKey(QKeyEvent* event, bool press);
  void OnMouse(QMouseEvent* event);
  void OnViewResized();
  void OnViewExposed();
  void OnActivationChanged();
  void OnCloseRequested();

  // --- For the window tests ------------------------------------------------------
  GLView* View() const { return view_; }
  MainWindow* Main() const { return main_; }
  unsigned ContextSerial() const { return contextSerial_; }

 private:
  void BuildMenu(int menuId);
  void ConnectMenu(QMenu* menu, bool topLevel);
  void OnMenuTriggered(QAction* action);
  bool CreateContext();
  qreal ViewRatio() const;
  QWidget* Owner() const;
  // Before a modal loop: a pointer grab held by the view would keep every
  // click away from the dialog, so it is let go (Win32 takes the capture
  // away when the owner loses the focus).
  void EnterModal();
  // Brackets a modal loop: EnterModal first; afterwards the keyboard is the
  // main window's again while the releases of keys held before went to the
  // modal window, so the held keys are read again from the keyboard.
  struct ModalScope {
    explicit ModalScope(QtPlatform& p) : platform(p) { platform.EnterModal(); }
    ~ModalScope() { platform.RereadHeldKeys(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    QtPlatform& platform;
  };
  void ForgetDialog(TemplateDialog* dialog);
  void Post(MsgType type);

  std::unique_ptr<QApplication> app_;
  std::deque<Message> queue_;
  // Keys no longer held on the keyboard are dropped (focus regained).
  void RereadHeldKeys();
  void ForgetHeldKeys();

  std::set<int> held_;                 // virtual keys down, from key events
  std::map<int, unsigned> heldCodes_;  // their native key codes (0: unknown)
  std::set<int> pressed_;              // went down since the last WasKeyPressed

  MainWindow* main_ = nullptr;
  GLView* view_ = nullptr;
  QWidget* container_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  bool statusSimple_ = false;
  QString statusSimpleText_;
  bool fullScreen_ = false;
  bool destroying_ = false;
  bool hasFocus_ = false;
  QPointer<QScreen> lastScreen_;

  QOpenGLContext* context_ = nullptr;
  QOffscreenSurface* offscreen_ = nullptr;
  unsigned contextSerial_ = 0;

  bool capture_ = false;
  bool cursorVisible_ = true;

  struct MenuItemState {
    QAction* action = nullptr;
    bool checked = false;
  };
  std::map<int, MenuItemState> menuItems_;
  std::vector<QMenu*> topMenus_;
  bool menuSession_ = false;

  std::vector<QPointer<TemplateDialog>> modeless_;
  mutable std::map<FontKey, QFont> fonts_;
  const QFont& FontFor(const FontSpec& spec) const;
};

}  // namespace qe
