#pragma once
// Translation of Qt key events into the program's virtual key codes (Win32
// numbering, see vk:: in platform.h).

#include <Qt>

namespace qe {

// The virtual key for a Qt key, 0 when the key has no code. `scanCode` is the
// event's native scan code (X keycode on xcb) or 0 when unknown: the top row
// digits are recognised by it, so Shift+1 is still '1' (as on Win32, where the
// code names the key, not the character) whatever the layout.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, unsigned scanCode);

// Keys that Win32 delivers as system keys (Alt itself, F10, anything with Alt
// held): they change the held-key state but produce no key or character
// messages for the window procedure.
bool IsSystemKey(int virtualKey, Qt::KeyboardModifiers modifiers);

}  // namespace qe
