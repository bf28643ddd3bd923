#pragma once
// The shell's level commands: Load Level, Close Level and Exit.

namespace qe {

// Chooses the level's files, closes the current level and requests the load
// (it runs in the next two frames).
void LoadLevelCommand();
// Closes the level, asking to save it when modified. False when the user
// cancelled (the level stays loaded).
bool CloseLevel();
// Menu Exit and the window's close button: closes the level and, unless
// cancelled, saves the window placement and posts the quit message.
void ExitCommand();

}  // namespace qe
