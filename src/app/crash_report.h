#pragma once
// The crash report: when a processor fault ends the program (segmentation
// fault, bus error, illegal instruction, breakpoint/trap, floating-point
// error, stack overflow) a report is appended to debuglog.txt, the user is
// told to send the log, and the process ends with exit code -1 (255).
//
// The report is written from the signal handler with plain write() calls
// into the open debug log (it is flushed after every message, so nothing is
// pending in its buffer). A message box cannot be shown safely from a
// faulting process, so a fresh process shows it: the handler starts the
// command set with SetCrashMessageCommand and waits for it. Without one, the
// report is written and the process ends without a box.

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGTRAP and SIGFPE on
// an alternate signal stack (so a stack overflow is reported too). Safe to
// call more than once. False when a handler could not be installed.
bool InstallCrashHandler();

// The command that shows the crash message box (program path first). Empty:
// no box. Kept as ready-made argument arrays, so the handler only has to
// fork and exec.
void SetCrashMessageCommand(const std::vector<std::string>& argv);
// Sets the command to this program itself (/proc/self/exe) with
// kCrashMessageArg; main() must then answer that argument with
// ShowCrashMessage. False when the program's path cannot be found.
bool SetCrashMessageToSelf();

// The argument that asks a fresh copy of the program for the crash message.
constexpr const char* kCrashMessageArg = "--show-crash-message";
bool IsCrashMessageRequest(int argc, char** argv);
// Shows the crash message box through Plat() (no owner, stop icon, OK) and
// returns 0.
int ShowCrashMessage();

// The message box texts.
extern const char* const kCrashMessageText;
extern const char* const kCrashMessageTitle;

// --- The report itself, for tests ---------------------------------------------

// What is known about a fault.
struct CrashInfo {
  const char* name = "EXCEPTION_UNKNOWN";  // the exception name of the report
  uintptr_t address = 0;                   // faulting instruction (or address)
  uintptr_t entryAddress = 0;              // the program's entry (WinMain)
  bool hasIntegerRegisters = false;
  uintptr_t accumulator = 0;  // eax / rax / x0
  bool hasControlRegisters = false;
  uintptr_t instructionPointer = 0;  // eip / rip / pc
};

// The exception name for a signal and its si_code (and whether the fault
// looks like a stack overflow).
const char* CrashName(int signal, int code, bool stackOverflow);

// Formats the report's log lines into `out` (size `capacity`, always
// terminated) without allocating, so the signal handler can use it.
// Returns the length written.
size_t FormatCrashReport(const CrashInfo& info, char* out, size_t capacity);

}  // namespace qe
