/*
 * Measures seconds from an origin taken by the first ClockNow call, which also picks the time
 * source for later calls. FrameDelta samples that same clock, and ResetClock makes both start
 * afresh.
 */
#include "base/clock.h"

#include <cstdint>

#include "platform/platform.h"

namespace qe {

namespace {
bool gClockStarted = false;
bool gUseTicks = false;
int64_t gFrequency = 0;
int64_t gCounterOrigin = 0;
uint32_t gTickOrigin = 0;

bool gFrameStarted = false;
double gLastFrame = 0.0;
}  // namespace

double ClockNow() {
  Platform& p = Plat();
  if (!gClockStarted) {
    gClockStarted = true;
    // A frequency of zero is refused because later calls divide by it.
    if (p.QueryCounterFrequency(gFrequency) && gFrequency > 0 && p.QueryCounter(gCounterOrigin)) {
      gUseTicks = false;
    } else {
      p.StdOut("WARNING: Init hi-res timer failed: not supported?\n");
      gUseTicks = true;
      gTickOrigin = p.TickCountMs();
    }
    return 0.0;
  }
  if (gUseTicks) {
    // Unsigned subtraction survives a tick wrap: origin 0xFFFFFFF0 and now 0x10 give 32 ms, 0.032
    // s.
    return static_cast<uint32_t>(p.TickCountMs() - gTickOrigin) * 0.001;
  }
  int64_t now = 0;
  p.QueryCounter(now);
  return static_cast<double>(now - gCounterOrigin) / static_cast<double>(gFrequency);
}

double FrameDelta() {
  double now = ClockNow();
  if (!gFrameStarted) {
    gFrameStarted = true;
    gLastFrame = now;
    return 0.0;
  }
  double delta = now - gLastFrame;
  gLastFrame = now;
  return delta;
}

void ResetClock() {
  gClockStarted = false;
  gUseTicks = false;
  gFrameStarted = false;
  gLastFrame = 0.0;
}

}  // namespace qe
