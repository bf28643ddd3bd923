#pragma once
// The editor's wiring in one place: every subsystem's hooks installed into
// the shell, as `quored` runs it and as the wiring test drives it.

namespace qe {

// Installs the level, camera, selection, export, undo, value, bookmark,
// transform, terrain, create/delete and object-shadow hooks. Call once, after the
// platform is set and before WinMain. Each installer keeps what was
// installed before it, so the result does not depend on their order.
void InstallEditorHooks();

}  // namespace qe
