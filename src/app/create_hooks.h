#pragma once
// Connects creating and deleting to the shell: the Clone, Delete, Copy mesh
// and Delete meshes menu commands (Ctrl+C, Del and Ctrl+Shift+Del reach them
// through the same commands), the instance name index built after a level
// load and emptied when the level closes, the viewer's axes for the clone
// offset and the name dialog of Copy mesh.
//
// The four commands are rows of the command table (app/commands.h), enabled
// while something is selected; earlier level-index and clear-edit-state
// hooks still run.

#include <string>

namespace qe {

void InstallCreateHooks();

// The name dialog: an edit field holding `name`, all of it selected and
// focused. On OK the typed text (up to 255 characters) replaces `name`;
// false on Cancel.
bool AskInstanceName(std::string& name);

}  // namespace qe
