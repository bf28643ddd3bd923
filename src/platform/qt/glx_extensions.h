#pragma once
// The GLX extension string, queried apart from the Qt code because the X11
// headers define names (KeyPress, FocusIn, None, ...) that clash with Qt's.

#include <cstdint>
#include <string>

namespace qe {

// Extensions of the X display `display` (an X11 `Display*`) for its default
// screen; empty when `display` is null.
std::string QueryGlxExtensions(void* display);

// Asks the X server not to send key releases for auto-repeated keys (XKB's
// detectable auto-repeat), so a held key arrives as repeated presses only and
// a release always means the key went up. Without it the toolkit has to guess
// repeats from release/press pairs, which fails when the pair is split under
// load. Returns whether the server agreed.
bool EnableDetectableAutoRepeat(void* display);

// Which X key codes are down on the keyboard right now (XQueryKeymap): bit
// (code % 8) of byte (code / 8). False when it cannot be asked.
bool QueryKeyCodesDown(void* display, uint8_t (&down)[32]);

}  // namespace qe
