#include "base/log.h"

#include <cstdarg>
#include <cstring>

#include "base/clock.h"
#include "base/settings_keys.h"
#include "platform/c_locale.h"
#include "platform/platform.h"

namespace qe {

namespace {

// The format buffer: every formatted message passes through it and is cut
// to fit. One a thread, for work done beside the main thread.
thread_local char gFormatBuffer[kFormatBufferSize];

// Where the calling thread's log and trace lines are held; null: sent.
thread_local HeldMessages* gHeld = nullptr;

std::FILE* gDebugLog = nullptr;

// Status bar: expiry of the transient hint and the permanent text it hides.
double gStatusExpiry = -1.0;
std::string gSavedStatus;
constexpr size_t kSavedStatusChars = 255;  // 256-character field

// Console window (dialog 102).
constexpr int kConsoleTemplate = 102;

// Formatted in the C locale: log lines, status texts and the files built
// from FormatText keep a "." as decimal point under any user locale.
const char* FormatV(const char* format, va_list args) {
  FormatCLocaleV(gFormatBuffer, sizeof gFormatBuffer, format, args);
  gFormatBuffer[sizeof gFormatBuffer - 1] = '\0';
  return gFormatBuffer;
}

class ConsoleProc : public DialogProc {
 public:
  void OnCommand(Dialog& dialog, int id, int notify) override;
  void OnMoved(Dialog& dialog) override;
  void OnDestroy(Dialog& dialog) override;
};

ConsoleProc gConsoleProc;
Dialog* gConsole = nullptr;

}  // namespace

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

bool OpenDebugLog(const std::string& path) {
  CloseDebugLog();
  gDebugLog = std::fopen(path.c_str(), "w");
  return gDebugLog != nullptr;
}

void CloseDebugLog() {
  if (gDebugLog) {
    std::fclose(gDebugLog);
    gDebugLog = nullptr;
  }
}

bool DebugLogOpen() {
  return gDebugLog != nullptr;
}

std::FILE* DebugLogFile() {
  return gDebugLog;
}

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatV(format, args);
  va_end(args);
  if (gHeld != nullptr) {
    gHeld->lines_.emplace_back(false, text);
    return;
  }
  if (gDebugLog) {
    std::fputs(text, gDebugLog);
    std::fflush(gDebugLog);
  }
}

void LogBanner(const char* name) {
  std::string rule(std::strlen(name), '=');
  LogMessage("\n\n    %s\n    %s\n", name, rule.c_str());
}

void TraceMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatV(format, args);
  va_end(args);
  if (gHeld != nullptr) {
    gHeld->lines_.emplace_back(true, text);
    return;
  }
  Plat().Trace(text);
}

HeldMessages::Scope::Scope(HeldMessages& held) : outer_(gHeld) {
  gHeld = &held;
}

HeldMessages::Scope::~Scope() {
  gHeld = outer_;
}

void HeldMessages::Send() {
  std::vector<std::pair<bool, std::string>> lines = std::move(lines_);
  lines_.clear();
  for (const auto& [trace, text] : lines) {
    if (trace)
      TraceMessage("%s", text.c_str());
    else
      LogMessage("%s", text.c_str());
  }
}

void SetStatus(const char* text) {
  Platform& p = Plat();
  if (!p.HasStatusBar()) return;
  gStatusExpiry = -1.0;
  p.SetStatusText(text ? text : "");
}

void ResetStatus() {
  SetStatus("Ready");
}

void ShowStatus(const char* text) {
  Platform& p = Plat();
  if (!p.HasStatusBar()) return;
  if (text && *text) {
    if (gStatusExpiry < 0) {
      gSavedStatus = p.GetStatusText().substr(0, kSavedStatusChars);
    }
    p.SetStatusText(text);
    gStatusExpiry = ClockNow() + 1.5;
  } else if (gStatusExpiry >= 0) {
    p.SetStatusText(gSavedStatus);
    gStatusExpiry = -1.0;
  }
}

double StatusExpiry() {
  return gStatusExpiry;
}

// --- Console window ---------------------------------------------------------

void ConsoleProc::OnCommand(Dialog& dialog, int id, int notify) {
  if (id == IdOk || id == IdCancel) {
    dialog.End(id);
    return;
  }
  if (notify != bn::Clicked) return;
  // The other buttons belong to the value editor and the object jump; they
  // are handled by the window procedure like any other command.
  Message m;
  m.type = MsgType::ConsoleCommand;
  m.id = id;
  Plat().PostMessage(m);
}

void ConsoleProc::OnMoved(Dialog& dialog) {
  int left, top, right, bottom;
  dialog.GetRect(left, top, right, bottom);
  WriteSetting(setting::ConsoleX, left);
  WriteSetting(setting::ConsoleY, top);
  Message m;
  m.type = MsgType::ConsoleMoved;
  m.x = left;
  m.y = top;
  Plat().PostMessage(m);
}

void ConsoleProc::OnDestroy(Dialog& dialog) {
  if (gConsole == &dialog) gConsole = nullptr;
}

namespace {
Dialog* EnsureConsole() {
  if (!gConsole) {
    gConsole = Plat().CreateModelessDialog(kConsoleTemplate, gConsoleProc);
    if (gConsole) {
      // Where the user last left it, keeping its size.
      gConsole->MoveTo(ReadSetting(setting::ConsoleX), ReadSetting(setting::ConsoleY));
      gConsole->Show(true);
    }
  }
  return gConsole;
}
}  // namespace

void ConsoleClear() {
  if (Dialog* d = EnsureConsole()) d->SetText(kConsoleEditId, "");
}

void ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatV(format, args);
  va_end(args);
  // The text control wants "\r\n" line ends; the converted copy goes through
  // a second buffer of the same size and is cut like everything else.
  std::string converted;
  converted.reserve(std::strlen(text) + 16);
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') {
      if (converted.size() + 2 > kFormatBufferSize - 1) break;
      converted += "\r\n";
    } else {
      if (converted.size() + 1 > kFormatBufferSize - 1) break;
      converted += *c;
    }
  }
  if (Dialog* d = EnsureConsole()) d->ReplaceSelection(kConsoleEditId, converted);
}

void ConsoleScrollTop() {
  if (Dialog* d = EnsureConsole()) {
    d->SetSelection(kConsoleEditId, 1, 1);
    d->ScrollCaret(kConsoleEditId);
  }
}

bool ConsoleOpen() {
  return gConsole != nullptr;
}

Dialog* ConsoleDialog() {
  return gConsole;
}

void ConsoleDestroy() {
  if (gConsole) gConsole->End(IdOk);
  gConsole = nullptr;
}

}  // namespace qe
