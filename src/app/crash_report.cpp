#include "app/crash_report.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/platform.h"

namespace qe {

// The program's entry point, if it is linked in: the report gives fault
// addresses relative to it. Declared weak so that programs without the shell
// (tests, the command-line tool) still link; the address is then 0.
int WinMain(Platform& platform, int argc, char** argv) __attribute__((weak));

const char* const kCrashMessageText =
    "Unhandled exception in QuorEd.exe. To assist in fixing this problem,\n"
    "please send the debuglog.txt file to the program author.\n\n"
    "Click on OK to terminate the program";
const char* const kCrashMessageTitle = "QuorEd.exe - Application Error";

namespace {

constexpr const char* kBuildDate = "May 27 2002";
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE};
// A fault this close to the stack pointer is taken to be the guard page
// below a stack that ran out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

// The alternate stack the handler runs on (a stack overflow leaves no room
// on the normal one).
constexpr size_t kAltStackSize = 256 * 1024;
alignas(16) char gAltStack[kAltStackSize];

volatile sig_atomic_t gInHandler = 0;

// The message-box command, prepared outside the handler.
constexpr size_t kMaxCommandArgs = 8;
constexpr size_t kMaxCommandChars = 4096;
char gCommandText[kMaxCommandChars];
char* gCommandArgv[kMaxCommandArgs + 1];
bool gHaveCommand = false;

// --- Signal-safe text building -------------------------------------------------

struct Out {
  char* buf;
  size_t capacity;
  size_t len = 0;
  void Put(const char* s) {
    while (*s && len + 1 < capacity) buf[len++] = *s++;
    buf[len] = '\0';
  }
  // Hex digits of `value`, at least `width` of them, zero-padded.
  void Hex(uintptr_t value, int width) {
    char digits[2 * sizeof(uintptr_t) + 1];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0 && n < static_cast<int>(sizeof digits) - 1);
    while (n < width && n < static_cast<int>(sizeof digits) - 1) digits[n++] = '0';
    char text[sizeof digits];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    Put(text);
  }
};

// The platform's word size in hex digits ("%08x" on a 32-bit machine).
constexpr int kWordDigits = static_cast<int>(2 * sizeof(uintptr_t));

#if defined(__x86_64__)
constexpr const char* kAccumulatorName = "rax";
constexpr const char* kInstructionPointerName = "rip";
#elif defined(__i386__)
constexpr const char* kAccumulatorName = "eax";
constexpr const char* kInstructionPointerName = "eip";
#elif defined(__aarch64__)
constexpr const char* kAccumulatorName = "x0";
constexpr const char* kInstructionPointerName = "pc";
#else
constexpr const char* kAccumulatorName = "acc";
constexpr const char* kInstructionPointerName = "ip";
#endif

// Registers of the interrupted context, where this platform reports them.
void ReadRegisters(const void* context, CrashInfo& info, uintptr_t& stackPointer) {
  stackPointer = 0;
  if (!context) return;
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  info.hasIntegerRegisters = true;
  info.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RAX]);
  info.hasControlRegisters = true;
  info.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  info.hasIntegerRegisters = true;
  info.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EAX]);
  info.hasControlRegisters = true;
  info.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  info.hasIntegerRegisters = true;
  info.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.regs[0]);
  info.hasControlRegisters = true;
  info.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.pc);
  stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
#endif
}

void WriteAll(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    len -= static_cast<size_t>(n);
  }
}

// Runs the message-box command and waits for the user to close the box.
void ShowBoxInFreshProcess() {
  if (!gHaveCommand) return;
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // The handler runs with the crash signals blocked, and exec keeps the
    // mask: the new program starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(gCommandArgv[0], gCommandArgv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void CrashHandler(int signal, siginfo_t* si, void* context) {
  // A fault inside the report itself ends the process at once.
  if (gInHandler) _exit(255);
  gInHandler = 1;

  CrashInfo info;
  uintptr_t stackPointer = 0;
  ReadRegisters(context, info, stackPointer);
  const uintptr_t faultAddress = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
  const bool overflow = (signal == SIGSEGV || signal == SIGBUS) && stackPointer != 0 &&
                        faultAddress + kStackOverflowReach >= stackPointer &&
                        faultAddress <= stackPointer + kStackOverflowReach;
  info.name = CrashName(signal, si ? si->si_code : 0, overflow);
  // The report names the faulting instruction; for memory faults si_addr is
  // the data address, so the instruction pointer is preferred.
  info.address = info.hasControlRegisters ? info.instructionPointer : faultAddress;
  info.entryAddress = reinterpret_cast<uintptr_t>(&WinMain);

  static char report[1024];
  const size_t len = FormatCrashReport(info, report, sizeof report);
  if (std::FILE* log = DebugLogFile()) {
    const int fd = fileno(log);
    if (fd >= 0) {
      WriteAll(fd, report, len);
      fsync(fd);
      close(fd);  // the log is closed before the box, as at a normal exit
    }
  }
  ShowBoxInFreshProcess();
  _exit(255);
}

}  // namespace

const char* CrashName(int signal, int code, bool stackOverflow) {
  switch (signal) {
    case SIGSEGV:
      return stackOverflow ? "EXCEPTION_STACK_OVERFLOW" : "EXCEPTION_ACCESS_VIOLATION";
    case SIGBUS:
      // Misaligned or unbacked memory: no name of its own in the report.
      return stackOverflow ? "EXCEPTION_STACK_OVERFLOW" : "EXCEPTION_UNKNOWN";
    case SIGTRAP:
      return "EXCEPTION_BREAKPOINT";
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? "EXCEPTION_PRIV_INSTRUCTION"
                                                      : "EXCEPTION_ILLEGAL_INSTRUCTION";
    default:
      return "EXCEPTION_UNKNOWN";
  }
}

size_t FormatCrashReport(const CrashInfo& info, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  Out out{buffer, capacity};
  out.buf[0] = '\0';
  out.Put("\n\nUnhandled exception: ");
  out.Put(info.name ? info.name : "EXCEPTION_UNKNOWN");
  out.Put(" in QuorEd version ");
  out.Put(kBuildDate);
  out.Put("\nAddress: 0x");
  out.Hex(info.address, kWordDigits);
  out.Put(" (Offset from WinMain: ");
  const bool below = info.address < info.entryAddress;
  out.Put(below ? "-" : "");
  out.Put("0x");
  out.Hex(below ? info.entryAddress - info.address : info.address - info.entryAddress, kWordDigits);
  out.Put(" )");
  if (info.hasIntegerRegisters) {
    out.Put("\n");
    out.Put(kAccumulatorName);
    out.Put(": ");
    out.Hex(info.accumulator, kWordDigits);
  }
  if (info.hasControlRegisters) {
    out.Put("\n");
    out.Put(kInstructionPointerName);
    out.Put(": ");
    out.Hex(info.instructionPointer, kWordDigits);
  }
  out.Put("\n(Winmain address: 0x");
  out.Hex(info.entryAddress, kWordDigits);
  out.Put(")\n\n");
  return out.len;
}

bool InstallCrashHandler() {
  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0) {
    LogMessage("\nCrash report: no alternate signal stack (%s)", std::strerror(errno));
  }
  bool ok = true;
  for (int signal : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = CrashHandler;
    sigemptyset(&sa.sa_mask);
    // Other crash signals wait while the report is written.
    for (int other : kCrashSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (sigaction(signal, &sa, nullptr) != 0) ok = false;
  }
  return ok;
}

void SetCrashMessageCommand(const std::vector<std::string>& argv) {
  gHaveCommand = false;
  size_t used = 0;
  size_t count = 0;
  for (const std::string& arg : argv) {
    if (count == kMaxCommandArgs || used + arg.size() + 1 > kMaxCommandChars) {
      LogMessage("\nCrash report: message command too long, no message box");
      return;
    }
    std::memcpy(gCommandText + used, arg.c_str(), arg.size() + 1);
    gCommandArgv[count++] = gCommandText + used;
    used += arg.size() + 1;
  }
  gCommandArgv[count] = nullptr;
  gHaveCommand = count > 0;
}

bool SetCrashMessageToSelf() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  SetCrashMessageCommand({path, kCrashMessageArg});
  return gHaveCommand;
}

bool IsCrashMessageRequest(int argc, char** argv) {
  return argc >= 2 && argv && argv[1] && std::strcmp(argv[1], kCrashMessageArg) == 0;
}

int ShowCrashMessage() {
  Plat().MessageBox(kCrashMessageText, kCrashMessageTitle, mb::Ok | mb::IconStop, false);
  return 0;
}

}  // namespace qe
