#pragma once
// Connects the transforms to the shell: the right-button drag in selection
// mode, keypad plus and minus, the Warp and Edit Instance commands (Ctrl+W,
// Ctrl+I and F12 reach them as commands). The viewer, the window's width,
// the two options of the menu and the terrain's ground height are read at
// each step.
//
// The keys and commands are rows of the shell's tables (app/commands.h);
// Warp is enabled while something is selected.

#include "edit/transform.h"

namespace qe {

void InstallTransformHooks();

// The transform context of the current viewer, window, options and ground.
TransformContext CurrentTransformContext();
// Shift and Ctrl (polled) and the top-row digits held (the shell's key
// table).
DragKeys CurrentDragKeys();

}  // namespace qe
