#pragma once
// The editor's wiring in one place: every subsystem's hooks installed into
// the shell, as `quored` runs it and as the wiring test drives it.

namespace qe {

// Installs the level, camera, selection, export, undo, value, bookmark,
// transform, terrain and create/delete hooks. Call once, after the
// platform is set and before WinMain. Commands, keys, mouse handlers and
// console buttons are table rows (app/commands.h), and each lifecycle hook
// keeps what was installed before it, so the result does not depend on
// the installers' order. Installing a set twice leaves its rows in the
// tables' `Duplicates()`.
void InstallEditorHooks();

}  // namespace qe
