#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 with the sanitizers warns inside std::regex's own state moves
// (std::function fields it believes uninitialised); nothing here is.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "app/crash_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "base/log.h"
#include "platform/scripted_platform.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

// --- Faults, each in a function of its own so the compiler cannot see
// through them.

// A write to the first page, which is never mapped. The address is not a
// null pointer constant, so the compiler has to emit the store.
__attribute__((noinline)) void NullWrite() {
  volatile int* volatile p = reinterpret_cast<volatile int*>(uintptr_t{16});
  *p = 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];  // not a tail call
}
#pragma GCC diagnostic pop
void StackOverflow() {
  std::exit(Recurse(0));
}

// The undefined behaviour is the point: the processor's divide fault must
// reach the crash handler, so the sanitizer must not catch it first.
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
  volatile int a = 1, b = 0;
  std::exit(a / b);
}

void IllegalInstruction() {
  __builtin_trap();
}

void Breakpoint() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("int3");
#else
  raise(SIGTRAP);
#endif
}

// Reading a mapped page beyond the end of an empty file.
void BusError() {
  char path[] = "/tmp/quored_bus_XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) std::exit(3);
  volatile char c = *static_cast<volatile char*>(page);
  std::exit(c);
}

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    // The child must be a fork of this process, so it writes into this
    // test's directory.
    ::testing::FLAGS_gtest_death_test_style = "fast";
  }

  // Runs in the child: a log with a header line, the handlers, optionally a
  // message command that copies the log (so the test sees what the log held
  // when the box came up), then the fault.
  void CrashChild(void (*fault)(), bool withBox) {
    OpenDebugLog(dir_.File("debuglog.txt"));
    LogMessage("header\n");
    if (!InstallCrashHandler()) std::exit(2);
    if (withBox) {
      SetCrashMessageCommand(
          {"/bin/sh", "-c",
           // grep reads its own mask: the shell itself blocks
           // every signal while it waits for a child, so
           // reading /proc/$$ would race with that.
           "cat \"$0\" > \"$1\"; exec grep SigBlk /proc/self/status > \"$1.mask\"",
           dir_.File("debuglog.txt"), dir_.File("box")});
    } else {
      SetCrashMessageCommand({});
    }
    fault();
    std::exit(1);  // not reached
  }

  ScratchDir dir_;
};

// The report's lines, with the numbers captured.
const std::regex kReport(
    "header\n"
    "\n\nUnhandled exception: (EXCEPTION_[A-Z_]+) in QuorEd version May 27 2002"
    "\nAddress: 0x([0-9a-f]{16}) \\(Offset from WinMain: (-?)0x([0-9a-f]{16}) \\)"
    "\nrax: ([0-9a-f]{16})"
    "\nrip: ([0-9a-f]{16})"
    "\n\\(Winmain address: 0x([0-9a-f]{16})\\)\n\n");

struct ParsedReport {
  bool ok = false;
  std::string name;
  uint64_t address = 0, offset = 0, rip = 0, entry = 0;
  bool below = false;
};

ParsedReport Parse(const std::string& log) {
  ParsedReport r;
  std::smatch m;
  if (!std::regex_match(log, m, kReport)) return r;
  r.ok = true;
  r.name = m[1];
  r.address = std::stoull(m[2], nullptr, 16);
  r.below = m[3] == "-";
  r.offset = std::stoull(m[4], nullptr, 16);
  r.rip = std::stoull(m[6], nullptr, 16);
  r.entry = std::stoull(m[7], nullptr, 16);
  return r;
}

#if defined(__x86_64__)

TEST_F(CrashReportTest, AccessViolationWritesTheReportShowsTheBoxAndExitsMinusOne) {
  EXPECT_EXIT(CrashChild(NullWrite, true), ::testing::ExitedWithCode(255), "");
  const std::string log = dir_.Read("debuglog.txt");
  ParsedReport r = Parse(log);
  ASSERT_TRUE(r.ok) << log;
  EXPECT_EQ(r.name, "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_EQ(r.address, r.rip);  // the faulting instruction
  EXPECT_EQ(r.below, r.address < r.entry);
  EXPECT_EQ(r.offset, r.below ? r.entry - r.address : r.address - r.entry);
  // The box came up after the report was complete, in a process that
  // blocks no signals.
  EXPECT_EQ(dir_.Read("box"), log);
  EXPECT_EQ(dir_.Read("box.mask"), "SigBlk:\t0000000000000000\n");
}

TEST_F(CrashReportTest, WithoutAMessageCommandTheReportIsStillWritten) {
  EXPECT_EXIT(CrashChild(NullWrite, false), ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(Parse(dir_.Read("debuglog.txt")).ok);
  EXPECT_FALSE(dir_.Exists("box"));
}

TEST_F(CrashReportTest, EachFaultIsNamed) {
  struct Case {
    void (*fault)();
    const char* name;
  } cases[] = {
      {StackOverflow, "EXCEPTION_STACK_OVERFLOW"},
      {IllegalInstruction, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {Breakpoint, "EXCEPTION_BREAKPOINT"},
      {DivideByZero, "EXCEPTION_UNKNOWN"},
      {BusError, "EXCEPTION_UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.File("debuglog.txt").c_str());
    std::remove(dir_.File("box").c_str());
    EXPECT_EXIT(CrashChild(c.fault, true), ::testing::ExitedWithCode(255), "");
    const std::string log = dir_.Read("debuglog.txt");
    ParsedReport r = Parse(log);
    ASSERT_TRUE(r.ok) << log;
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(dir_.Read("box"), log);
  }
}

#endif  // __x86_64__

TEST(CrashReport, NamesBySignal) {
  struct Case {
    int signal, code;
    bool overflow;
    const char* name;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, "EXCEPTION_ACCESS_VIOLATION"},
      {SIGSEGV, SEGV_ACCERR, true, "EXCEPTION_STACK_OVERFLOW"},
      {SIGTRAP, TRAP_BRKPT, false, "EXCEPTION_BREAKPOINT"},
      {SIGILL, ILL_ILLOPC, false, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {SIGILL, ILL_PRVOPC, false, "EXCEPTION_PRIV_INSTRUCTION"},
      {SIGILL, ILL_PRVREG, false, "EXCEPTION_PRIV_INSTRUCTION"},
      {SIGFPE, FPE_INTDIV, false, "EXCEPTION_UNKNOWN"},
      {SIGBUS, BUS_ADRERR, false, "EXCEPTION_UNKNOWN"},
      {SIGBUS, BUS_ADRERR, true, "EXCEPTION_STACK_OVERFLOW"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CrashName(c.signal, c.code, c.overflow), c.name) << c.signal << "/" << c.code;
  }
}

TEST(CrashReport, FormatsOffsetsOnBothSidesOfTheEntry) {
  CrashInfo info;
  info.name = "EXCEPTION_ACCESS_VIOLATION";
  info.entryAddress = 0x401000;
  info.address = 0x400ff0;
  char buf[1024];
  const size_t n = FormatCrashReport(info, buf, sizeof buf);
  const std::string w(2 * sizeof(uintptr_t) - 6, '0');  // zero padding to the word size
  const std::string expected =
      "\n\nUnhandled exception: EXCEPTION_ACCESS_VIOLATION in QuorEd version May 27 2002"
      "\nAddress: 0x" +
      w + "400ff0 (Offset from WinMain: -0x" + w +
      "000010 )"
      "\n(Winmain address: 0x" +
      w + "401000)\n\n";
  EXPECT_EQ(std::string(buf, n), expected);

  info.address = 0x401234;
  info.hasIntegerRegisters = true;
  info.accumulator = 0xdead;
  FormatCrashReport(info, buf, sizeof buf);
  const std::string text = buf;
  EXPECT_NE(text.find("(Offset from WinMain: 0x" + w + "000234 )"), std::string::npos);
  EXPECT_NE(text.find(": " + w + "00dead\n"), std::string::npos);
  EXPECT_EQ(text.find("rip"), std::string::npos);  // no control registers known
}

TEST(CrashReport, FormattingIsCutToTheBuffer) {
  CrashInfo info;
  char buf[20];
  std::memset(buf, 'q', sizeof buf);
  const size_t n = FormatCrashReport(info, buf, sizeof buf);
  EXPECT_EQ(n, 19u);
  EXPECT_EQ(buf[19], '\0');
  EXPECT_EQ(FormatCrashReport(info, buf, 0), 0u);
}

TEST(CrashReport, MessageBoxTextsAndTheFreshProcessArgument) {
  ScriptedPlatform p;
  EXPECT_EQ(ShowCrashMessage(), 0);
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = p.MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "Unhandled exception in QuorEd.exe. To assist in fixing this problem,\n"
            "please send the debuglog.txt file to the program author.\n\n"
            "Click on OK to terminate the program");
  EXPECT_EQ(box.title, "QuorEd.exe - Application Error");
  EXPECT_EQ(box.style, mb::Ok | mb::IconStop);
  EXPECT_FALSE(box.owned);

  char prog[] = "quored", arg[] = "--show-crash-message", other[] = "--other";
  char* with[] = {prog, arg, nullptr};
  char* without[] = {prog, other, nullptr};
  EXPECT_TRUE(IsCrashMessageRequest(2, with));
  EXPECT_FALSE(IsCrashMessageRequest(2, without));
  EXPECT_FALSE(IsCrashMessageRequest(1, with));
  EXPECT_FALSE(IsCrashMessageRequest(2, nullptr));
}

}  // namespace
}  // namespace qe
