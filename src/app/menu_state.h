#pragma once
// Menu bar state: greyed items and check marks refreshed each time the menu
// opens, and the status-bar help shown while an item is highlighted.

namespace qe {

// Called when the menu bar is about to open.
void InitMenuState();

// Called when a menu item is highlighted: `id` is the command (or popup
// index), `flags` the mf:: flags; flags mf::Closed means the menu closed.
void MenuSelectHelp(int id, unsigned flags);

// Sets every check mark that mirrors a flag from the shell state (used at
// start so the menu shows the options read from the settings file).
void RefreshMenuChecks();

}  // namespace qe
