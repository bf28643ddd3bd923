#pragma once
// Connects the selection to the shell: the left-button release in selection
// mode runs a point pick (or the alternate pick when "Alternate selection"
// is on) or, after a drag, the rectangle pick, and hands the result to the
// selection's rules; the left double click and keys V and B choose what the
// console shows; menu "Select subobjects"; the selection outline of the
// scene pass and the "Selected: ..." read-out read the selection;
// `HasSelection` enables the commands that work on the selection; closing
// the level and the start of a load empty the selection.
//
// The mouse handler (stage kMouseSelection, before the camera's), keys B and
// V and the command are rows of the shell's tables (app/commands.h); an
// earlier clear-edit-state or kill-models hook still runs (first).

#include "render/picking.h"

namespace qe {

class Selection;
struct SelectionClick;
struct SelectionPickers;
struct Message;

void InstallSelectHooks();

// Whether anything is selected: the enabled state of the commands that work
// on the selection.
bool HasSelection();

// The pick camera of the current viewer and window.
PickCamera CurrentPickCamera();
// The picks the release uses now: the GL point pick or the alternate one
// (by the option), and the rectangle pick, over the level's object list and
// the displayed geometry types. Both find nothing while no level is loaded.
SelectionPickers CurrentPickers();
// The release as the selection sees it, from a left-button-up message and
// the shell's input state (press pending while the left button is held,
// its start point; Ctrl and Shift from the message or the keyboard, Alt
// from the keyboard).
SelectionClick ClickFromRelease(const Message& m);

}  // namespace qe
