#pragma once
// The shell's level commands: Load Level, Close Level and Exit.

#include <string>

namespace qe {

// Chooses the level's files, closes the current level and requests the load
// (it runs in the next two frames). `presetSwp`, when not empty, stands for
// the user's choice in the first file dialog (a level given on the command
// line); every later step runs as usual.
void LoadLevelCommand(const std::string& presetSwp = std::string());
// Closes the level, asking to save it when modified. False when the user
// cancelled (the level stays loaded).
bool CloseLevel();
// After a load that did not get through the level's files: releases what it
// loaded and goes back to no level without asking, as there is nothing to
// save. The view then shows what it shows at start.
void AbandonFailedLoad();
// Menu Exit, the window's close button and Alt+F4: closes the level (asking
// to save a modified one) and, unless cancelled, saves the window placement
// and posts the quit message.
void ExitCommand();

// Connects the shell to the level load: the frame's load runs InitModels on
// the chosen names (and the game's data directory), Close Level and the
// shutdown run KillModels, and the frame reads the level's fog colour and
// sun direction. The quored program calls it once before WinMain; hooks
// other parts install later (the save, the terrain) are left alone.
void InstallLevelHooks();
// Copies the chosen names of the shell into the level load's inputs.
void SetLevelInputsFromShell();

}  // namespace qe
