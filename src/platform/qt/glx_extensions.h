#pragma once
// The GLX extension string, queried apart from the Qt code because the X11
// headers define names (KeyPress, FocusIn, None, ...) that clash with Qt's.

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

}  // namespace qe
