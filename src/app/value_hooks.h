#pragma once
// Connects the value editor to the shell: the selection shows a single
// instance's values through it (key V, double click, display mode 'V'), and
// the console's "Update Values" button reaches it through the console
// command chain. Console commands installed before it are kept and receive
// every other button.

namespace qe {

void InstallValueHooks();

}  // namespace qe
