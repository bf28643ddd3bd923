#pragma once
// Connects undo and redo to the shell: the Undo and Redo menu commands
// (Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z reach them through the same commands)
// as rows of the command table (app/commands.h), enabled while there is a
// step to take and with the label naming it as their status-bar help; the
// history's clearing (the auto-move
// toggle and closing the level) and the level's modified flag. It also
// lets the selection commit a pending transform by entering the Select
// mode, unless someone installed that seam before.
//
// An earlier clear-history or clear-edit-state hook still runs after the
// history has been cleared.

namespace qe {

void InstallUndoHooks();

}  // namespace qe
