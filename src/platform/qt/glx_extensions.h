#pragma once
// The GLX extension string, queried apart from the Qt code because the X11
// headers define names (KeyPress, FocusIn, None, ...) that clash with Qt's.

#include <string>

namespace qe {

// Extensions of the X display `display` (an X11 `Display*`) for its default
// screen; empty when `display` is null.
std::string QueryGlxExtensions(void* display);

}  // namespace qe
