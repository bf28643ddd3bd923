#pragma once
// Diagnostics of the Qt platform go to the trace channel (the platform sits
// below the program's logging, so it cannot write the debug log itself).

namespace qe {

void QtTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qe
