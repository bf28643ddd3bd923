/*
 * Formats a printf-style message into a fixed buffer, cutting it at 1023 characters, and passes it
 * to the platform's trace.
 */
#include "platform/qt/qt_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace qe {

void QtTrace(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  buffer[sizeof buffer - 1] = '\0';
  Plat().Trace(std::string("QuorEd platform: ") + buffer + "\n");
}

}  // namespace qe
