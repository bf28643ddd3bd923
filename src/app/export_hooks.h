#pragma once
// Connects the export commands of the menu to the exporters.

namespace qe {

// Hacking > Extract Level Info writes the level info files into the working
// directory once the shell has shown its two notices. Keeps any command
// handler installed before it and passes other commands on to it.
void InstallExportHooks();

}  // namespace qe
