#pragma once
// Connects the value editor to the shell: the selection shows a single
// instance's values through it (key V, double click, display mode 'V'), and
// the console's "Update Values" button reaches it as a row of the shell's
// console button table (app/commands.h).

namespace qe {

void InstallValueHooks();

}  // namespace qe
