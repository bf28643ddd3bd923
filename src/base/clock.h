#pragma once
// The program's clock: seconds since its own first use, from the platform's
// high-resolution counter (millisecond ticks when there is none).

namespace qe {

// Seconds since the first call (which returns 0).
double ClockNow();
// ClockNow minus the value seen on the previous call; the first call returns 0.
double FrameDelta();
// Forgets the origin and the previous FrameDelta sample (tests).
void ResetClock();

}  // namespace qe
