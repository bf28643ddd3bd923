#pragma once
// A platform for programs without a display (the command-line tool).
//
//  - Message boxes print their title and text to stderr and take the
//    default answer (the first button: OK, Yes, Retry, Abort).
//  - Modal dialogs run their procedure's OnInit and are answered with OK
//    through the procedure; a dialog that refuses OK counts as cancelled.
//    Dialogs keep their controls' state in a small model of their own
//    (HeadlessDialog), started from the template in src/resources/.
//  - File dialogs are cancelled (empty path).
//  - Trace text goes to stderr when tracing is on (the constructor's flag or
//    the environment variable QUORED_TRACE).
//  - The console window (dialog 102) prints what is written into its text
//    to stdout, with "\r\n" turned back into "\n".
//  - There is no main window, status bar, menu or GL context.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qe {

class HeadlessDialog;

class ConsolePlatform : public Platform {
 public:
  explicit ConsolePlatform(bool trace = false);
  ~ConsolePlatform() override;
  ConsolePlatform(const ConsolePlatform&) = delete;
  ConsolePlatform& operator=(const ConsolePlatform&) = delete;

  void SetTraceEnabled(bool enabled) { trace_ = enabled; }
  bool TraceEnabled() const { return trace_; }

  bool PeekMessage(Message& out) override;
  void PostMessage(const Message& message) override;
  void PostQuitMessage(int exitCode) override;

  int MessageBox(const std::string& text, const std::string& title, unsigned style,
                 bool owned = true) override;
  std::string OpenFileDialog(const FileDialogSpec& spec) override;
  std::string SaveFileDialog(const FileDialogSpec& spec) override;

  int RunModalDialog(int templateId, DialogProc& proc) override;
  Dialog* CreateModelessDialog(int templateId, DialogProc& proc) override;

  void Trace(const std::string& text) override;

 private:
  bool trace_;
  std::deque<Message> queue_;
  std::vector<std::unique_ptr<HeadlessDialog>> modeless_;
};

}  // namespace qe
