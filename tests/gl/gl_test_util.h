#pragma once
// Helpers for the window tests: pumping Qt's events, collecting messages,
// finding the dialog a modal loop is showing, opening the test window,
// keeping read-back pictures, running the program on a demo level in a
// scratch directory, and reaching the X server's test extension.

#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "demo/demo_level.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe::gltest {

// Lets Qt deliver events for about `ms` milliseconds.
inline void Pump(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

// Every waiting message (after pumping a little).
inline std::vector<Message> Drain(int pumpMs = 30) {
  Pump(pumpMs);
  std::vector<Message> out;
  Message m;
  while (Plat().PeekMessage(m)) out.push_back(m);
  return out;
}

inline std::vector<Message> OfType(const std::vector<Message>& all,
                                   std::initializer_list<MsgType> types) {
  std::vector<Message> out;
  for (const Message& m : all)
    for (MsgType t : types)
      if (m.type == t) out.push_back(m);
  return out;
}

// Runs `action` on the first visible modal widget once a nested loop shows
// one (polling from a timer), giving up after `timeoutMs`.
inline void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      action(modal);
    } else if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      // Nothing appeared: end whatever loop is running so the test fails
      // instead of hanging.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    }
  });
  timer->start(20);
}

// Runs `action` on the visible modal widget every 50 ms for as long as the
// returned object lives (for dialogs that may need a second try, such as a
// file dialog still reading its directory). After `timeoutMs` the modal
// widget is closed instead, so a test fails rather than hangs.
class RepeatWhileModal {
 public:
  explicit RepeatWhileModal(std::function<void(QWidget*)> action, int timeoutMs = 10000) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this, action, timeoutMs] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (clock_.elapsed() > timeoutMs)
        modal->close();
      else
        action(modal);
    });
    timer_.start(50);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
};

// Opens the 800x600 "QuorEd" test window (with the given menu bar, 0 for
// none) and lets it settle; false when the window could not be made.
inline bool OpenTestWindow(int menuId = 0) {
  WindowSpec spec;
  spec.title = "QuorEd";
  spec.clientWidth = 800;
  spec.clientHeight = 600;
  spec.menuId = menuId;
  if (!Plat().CreateMainWindow(spec)) return false;
  Pump(100);
  Drain();
  return true;
}

inline void CloseTestWindow() {
  Plat().DestroyMainWindow();
  Drain();
}

// Writes a read-back frame (RGBA, bottom row first) as an image file, the
// top row first as image files keep it. The alpha channel is ignored: the
// view is opaque.
inline bool SavePicture(const std::vector<uint8_t>& rgba, int width, int height,
                        const std::string& path) {
  QImage image(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(height - 1 - y), &rgba[static_cast<size_t>(y) * width * 4],
                static_cast<size_t>(width) * 4);
  return image.save(QString::fromStdString(path));
}

// A frame read back from the view (bottom row first) with the pixel tests
// the window tests share.
struct ReadFrame {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;

  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Read-out boxes are white.
  bool White(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
  }
  // Dark pixels (text) in [x0, x1) x [y0, y1).
  int Dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(x, y)[0] < 100 && At(x, y)[1] < 100 && At(x, y)[2] < 100) ++n;
    return n;
  }
  bool Save(const std::string& path) const { return SavePicture(rgba, width, height, path); }
};

// Makes a fresh directory from `pattern` (ending in XXXXXX) and makes it
// current; false when it could not be made.
inline bool EnterScratchDir(const char* pattern, std::string& dir) {
  std::vector<char> name(pattern, pattern + std::strlen(pattern) + 1);
  if (mkdtemp(name.data()) == nullptr) return false;
  dir = name.data();
  std::filesystem::current_path(dir);
  return true;
}

// Posts menu command Exit, as the user choosing File > Exit.
inline void PostExitCommand() {
  Message exit;
  exit.type = MsgType::Command;
  exit.id = cmd::Exit;
  Plat().PostMessage(exit);
}

// Runs the program as quored's main does with one argument, the level's
// texel file; returns WinMain's exit code.
inline int RunQuoredOn(const std::string& swpPath) {
  std::string swp = swpPath;
  char arg0[] = "quored";
  char* argv[] = {arg0, swp.data(), nullptr};
  return WinMain(Plat(), 2, argv);
}

// Answers the shell's level file selection with the demo level's files.
inline void SelectDemoLevelFiles(const DemoManifest& demo) {
  static DemoManifest chosen;
  chosen = demo;
  gShell.hooks.selectLevelFiles = [](LevelNames& names) {
    names.grfPath = chosen.grfPath;
    names.pidPath = chosen.pidPath;
    names.swpPath = chosen.swpPath;
    names.levelName = chosen.name;
    return true;
  };
}

// Presses OK in whatever modal dialog is open (such as the Level Load
// Options) every 100 ms for as long as the object lives.
class AnswerOk {
 public:
  AnswerOk() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
        if (b->text() == "OK" && b->isEnabled()) {
          ++answered_;
          b->click();
          return;
        }
    });
    timer_.start(100);
  }
  void Stop() { timer_.stop(); }
  int Answered() const { return answered_; }

 private:
  QTimer timer_;
  int answered_ = 0;
};

// The X display of the running application with Xlib and the XTest
// extension loaded at run time; look entry points up with Xlib()/Xtst().
struct XLibraries {
  void* display = nullptr;
  void* xlib = nullptr;
  void* xtst = nullptr;

  bool Open() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    display = x11->display();
    xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    return display && xlib && xtst;
  }
  template <typename Fn>
  Fn Xlib(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(xlib, name));
  }
  template <typename Fn>
  Fn Xtst(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(xtst, name));
  }
};

}  // namespace qe::gltest
