#pragma once
// Connects the bookmarks and viewer jumps to the shell: the menu commands
// Next Bookmark (F2), Toggle Bookmark (Ctrl+F2), Goto Location (Ctrl+G),
// Center on Primary Selection and Center on Selection; the console's
// "Jump to object" and "Jump to Previous" buttons; Next Bookmark is enabled
// while there are bookmarks, Center on Selection while something is
// selected; and the clean-up when a level closes, is released or a new load
// starts (bookmarks and the jump history empty).
//
// The commands and buttons are rows of the shell's tables (app/commands.h);
// clean-up hooks installed before it still run.

namespace qe {

void InstallBookmarkHooks();

}  // namespace qe
