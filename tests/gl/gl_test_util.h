#pragma once
// Helpers for the window tests: pumping Qt's events, collecting messages and
// finding the dialog a modal loop is showing.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/platform.h"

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

inline std::vector<Message> OfType(const std::vector<Message>& all, std::initializer_list<MsgType> types) {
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

}  // namespace qe::gltest
