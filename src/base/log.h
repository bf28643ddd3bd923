#pragma once
// The four reporting channels: the debug log file (debuglog.txt), the
// debugger/trace output, the status bar and the console window.
//
// Every formatted message goes through one 4096-character buffer and is cut
// to fit (always terminated). Texts that come from level files must be passed
// as arguments ("%s"), never as the format.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define QE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QE_PRINTF(fmt, args)
#endif

namespace qe {

class Dialog;

constexpr int kFormatBufferSize = 4096;

// Formats into the shared 4096-character buffer (cut to 4095 characters).
std::string FormatText(const char* format, ...) QE_PRINTF(1, 2);

// --- debuglog.txt ---
// Opens (truncating) the debug log; false when it cannot be opened, in which
// case LogMessage formats and does nothing else.
bool OpenDebugLog(const std::string& path);
void CloseDebugLog();
bool DebugLogOpen();
// The open debug log stream, or null (the crash report writes to its file
// descriptor directly).
std::FILE* DebugLogFile();
// Writes the formatted text to the debug log unchanged and flushes.
void LogMessage(const char* format, ...) QE_PRINTF(1, 2);
// Writes a major-step banner: "\n\n    <name>\n    =====...\n" with as many
// '=' as the name has characters.
void LogBanner(const char* name);

// --- Trace (debugger output) ---
void TraceMessage(const char* format, ...) QE_PRINTF(1, 2);

// Log and trace lines of work done on a second thread, held back while it
// runs and sent, in their order, by the thread that may report (the
// channels are not for two threads at once). A thread formats into a buffer
// of its own.
class HeldMessages {
 public:
  HeldMessages() = default;
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  // While one is alive, the calling thread's LogMessage and TraceMessage
  // lines go to `held` instead of their channels.
  class Scope {
   public:
    explicit Scope(HeldMessages& held);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    HeldMessages* outer_;
  };

  // Sends what was held, in order, and forgets it.
  void Send();
  bool Empty() const { return lines_.empty(); }

 private:
  friend void LogMessage(const char* format, ...);
  friend void TraceMessage(const char* format, ...);
  std::vector<std::pair<bool, std::string>> lines_;  // (a trace line, text)
};

// --- Status bar ---
// Shows `text` permanently, cancelling any transient hint.
void SetStatus(const char* text);
// SetStatus("Ready").
void ResetStatus();
// Transient hint for 1.5 s. With an empty or null text: restores the saved
// permanent text if a hint is showing.
void ShowStatus(const char* text = nullptr);
// Expiry time (ClockNow seconds) of the current hint; negative when none.
double StatusExpiry();

// --- Console window (dialog 102) ---
// Created on first use at the position stored in section "Console2Window"
// (keys "X" and "Y", default 0); the position is written back whenever the
// user has moved or sized it.
void ConsoleClear();
// Formats, turns "\n" into "\r\n" and appends at the caret.
void ConsolePrint(const char* format, ...) QE_PRINTF(1, 2);
void ConsoleScrollTop();
// True while the console window exists.
bool ConsoleOpen();
// Destroys the console window (program exit).
void ConsoleDestroy();
// The console's text control id.
constexpr int kConsoleEditId = 1003;
// The open console window, or null when it does not exist (it is not
// created by asking).
Dialog* ConsoleDialog();

}  // namespace qe
