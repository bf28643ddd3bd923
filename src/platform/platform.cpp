/*
 * Keeps one process-wide platform object and supplies its stock behaviour: steady_clock time, text
 * flushed to the standard streams and fixed message box answers. Plat() yields the built-in object
 * until SetPlatform installs another.
 */
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qe {

namespace {
Platform gDefaultPlatform;
Platform* gPlatform = &gDefaultPlatform;

bool TraceEnabled() {
  const char* v = std::getenv("QUORED_TRACE");
  // Set but empty counts as off.
  return v && *v;
}
}  // namespace

Platform& Plat() {
  return *gPlatform;
}
void SetPlatform(Platform* platform) {
  // Null restores the built-in object, so Plat() always has one to return. Only the pointer is
  // kept: the caller's object must outlive its use here.
  gPlatform = platform ? platform : &gDefaultPlatform;
}

bool Platform::QueryCounterFrequency(int64_t& perSecond) const {
  // Must match QueryCounter's unit: a difference of 5,000,000 counts is 5 ms.
  perSecond = 1000000000;  // steady_clock in nanoseconds
  return true;
}

bool Platform::QueryCounter(int64_t& value) const {
  value = std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now().time_since_epoch())
              .count();
  return true;
}

uint32_t Platform::TickCountMs() const {
  // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void Platform::Trace(const std::string& text) {
  // Evaluated on the first call only; later changes to the environment have no effect.
  static const bool enabled = TraceEnabled();
  if (enabled) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

void Platform::StdOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Platform::StdErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int Platform::DefaultMessageBoxAnswer(unsigned style) {
  // Style bits outside the button mask don't affect the answer.
  switch (style & mb::ButtonMask) {
    case mb::OkCancel:
      return IdOk;
    case mb::AbortRetryIgnore:
      return IdAbort;
    case mb::YesNoCancel:
    case mb::YesNo:
      return IdYes;
    case mb::RetryCancel:
      return IdRetry;
    default:
      return IdOk;
  }
}

}  // namespace qe
