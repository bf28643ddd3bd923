#pragma once
// Commands that move the viewer rather than the objects: the bookmarks (F2,
// Ctrl+F2), Goto Location (position dialog 118 captioned "Viewer
// Position"), centring on the primary or on the whole selection, and the
// console window's "Jump to object" / "Jump to Previous" buttons, which
// select an instance by the name selected in the console's text.
//
// The arithmetic is in plain functions over positions and directions; the
// commands apply it to gShell.viewer and the document's selection.
//
// The object jump reads the name selected in the console's edit control
// (ConsoleSelection; nothing while the console is closed, and the jump then
// finds nothing and says so) and gives the keyboard focus back to the main
// window.

#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct Instance;
class InstanceList;
struct ViewerPose;

constexpr const char* kViewerPositionCaption = "Viewer Position";
constexpr const char* kObjectNotFoundText = "Object not found";
constexpr const char* kNumericValuesText = "Please enter numeric values";
constexpr const char* kNumericValuesCaption = "Edit Box";
// The longest console selection the object jump looks at.
constexpr size_t kJumpTextLimit = 255;

// The name selected in the console's edit control (control 1003): the
// selected text widened to the whole name around it or around the caret
// (ConsoleNameAround); empty when the console is closed.
std::string ConsoleSelection();

// --- Arithmetic ---------------------------------------------------------------
// Where the viewer stands to look at an object at `position` with bounding
// radius `radius` along `forward`: 3 x radius back, but never closer than
// twice the near clip distance.
Vector3 CentreOnObjectPosition(const Vector3& position, float radius, const Vector3& forward,
                               float nearPlane);
// Where the viewer stands to see all of `members` along `forward`: back
// from their mean position by twice the largest distance from it plus the
// member's bounding radius (at least 0). False (and `out` unchanged) for an
// empty list.
bool CentreOnGroupPosition(const std::vector<const Instance*>& members, const Vector3& forward,
                           Vector3& out);
// The name the object jump looks for in `selected`: its first 255
// characters without leading blanks and double quotes and without trailing
// blanks; when a double quote is left, only what stands before the last one.
std::string ObjectJumpName(const std::string& selected);
// The text of `text` from `start` to `end` (offsets into it, in either
// order, cut to its length) widened at both ends over the characters that
// object names are made of (letters, digits, "-", "_" and "$"), so that a
// selection holding only part of a name, such as the "cottage19" that a
// double click takes of "cottage19-03", or a bare caret inside a name gives
// the whole name. Quotes, blanks and line breaks stop the widening, so a
// whole line of a selection listing stays as it was selected.
std::string ConsoleNameAround(const std::string& text, int start, int end);
// The first instance of `instances` whose name equals `name` regardless of
// case; null when none (or for an empty name).
Instance* FindInstanceNoCase(const InstanceList& instances, const std::string& name);
// Reads one position-dialog field as the "%f" conversion does; false when
// the text is empty, does not start with a number, or the number is not
// finite.
bool ParseDialogNumber(const std::string& text, float& value);

// --- The viewer's pose --------------------------------------------------------
ViewerPose CurrentViewerPose();
void ApplyViewerPose(const ViewerPose& pose);

// --- Commands -------------------------------------------------------------------
// Need a loaded level; do nothing otherwise.
void NextBookmarkCommand();
void ToggleBookmarkCommand();
// Position dialog with the viewer's position; OK moves the viewer there.
// The facing is kept. True when the viewer moved (OK).
bool GotoLocationCommand();
// Do nothing without a selection or a primary.
void CentreOnPrimary();
void CentreOnSelection();
// Console buttons.
void JumpToObject();
void JumpToPrevious();

}  // namespace qe
