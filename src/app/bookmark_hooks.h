#pragma once
// Connects the bookmarks and viewer jumps to the shell: the menu commands
// Next Bookmark (F2), Toggle Bookmark (Ctrl+F2), Goto Location (Ctrl+G),
// Center on Primary Selection and Center on Selection; the console's
// "Jump to object" and "Jump to Previous" buttons; the menu's "has
// bookmarks" query; and the clean-up when a level closes, is released or a
// new load starts (bookmarks and the jump history empty).
//
// Handlers installed before it are kept: other commands, console buttons
// and clean-up hooks still reach them.

namespace qe {

void InstallBookmarkHooks();

}  // namespace qe
