#pragma once
// Connects undo and redo to the shell: the Undo and Redo menu commands
// (Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z reach them through the same commands),
// the menu's availability queries and the labels that name the next undo
// and redo step in the status bar, the history's clearing (the auto-move
// toggle and closing the level) and the level's modified flag. It also
// lets the selection commit a pending transform by entering the Select
// mode, unless someone installed that seam before.
//
// Handlers installed before it are kept: every other command still reaches
// the earlier command hook, and an earlier clear-history or clear-edit-state
// hook still runs after the history has been cleared.

namespace qe {

void InstallUndoHooks();

}  // namespace qe
