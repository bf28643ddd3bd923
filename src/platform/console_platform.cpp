#include "platform/console_platform.h"

#include <cstdlib>

#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {
bool TraceFromEnvironment() {
  const char* v = std::getenv("QUORED_TRACE");
  return v && *v;
}

// "\r\n" as the console control stores it, "\n" on a terminal.
std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}
}  // namespace

ConsolePlatform::ConsolePlatform(bool trace) : trace_(trace || TraceFromEnvironment()) {}

ConsolePlatform::~ConsolePlatform() {
  for (auto& d : modeless_) d->Destroy();
}

bool ConsolePlatform::PeekMessage(Message& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void ConsolePlatform::PostMessage(const Message& message) {
  queue_.push_back(message);
}

void ConsolePlatform::PostQuitMessage(int exitCode) {
  Message m;
  m.type = MsgType::Quit;
  m.exitCode = exitCode;
  queue_.push_back(m);
}

int ConsolePlatform::MessageBox(const std::string& text, const std::string& title, unsigned style,
                                bool owned) {
  (void)owned;
  StdErr(title + ": " + text + "\n");
  return DefaultMessageBoxAnswer(style);
}

std::string ConsolePlatform::OpenFileDialog(const FileDialogSpec& spec) {
  (void)spec;
  return {};
}

std::string ConsolePlatform::SaveFileDialog(const FileDialogSpec& spec) {
  (void)spec;
  return {};
}

int ConsolePlatform::RunModalDialog(int templateId, DialogProc& proc) {
  ScriptedDialog dialog(templateId, &proc, true);
  ApplyDialogTemplate(dialog);
  proc.OnInit(dialog);
  dialog.Press(IdOk);
  if (!dialog.Ended()) {
    // Nobody can answer whatever the dialog still wants.
    StdErr("dialog " + std::to_string(templateId) + " did not accept its defaults\n");
    dialog.End(IdCancel);
  }
  dialog.Destroy();
  return dialog.Result();
}

Dialog* ConsolePlatform::CreateModelessDialog(int templateId, DialogProc& proc) {
  auto dialog = std::make_unique<ScriptedDialog>(templateId, &proc, false);
  ScriptedDialog* d = dialog.get();
  ApplyDialogTemplate(*d);
  if (templateId == res::ConsoleDialog) {
    d->onReplace = [this](int id, const std::string& text) {
      if (id == ctl::ConsoleText) StdOut(TerminalText(text));
    };
  }
  // Closed dialogs are kept until the platform goes, since their owners may
  // still hold the pointer while OnDestroy runs.
  modeless_.push_back(std::move(dialog));
  proc.OnInit(*d);
  return d;
}

void ConsolePlatform::Trace(const std::string& text) {
  if (trace_) StdErr(text);
}

}  // namespace qe
