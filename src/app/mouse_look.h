#pragma once
// Mouse moves of the main window: looking and panning (always in flying
// mode, with the middle button held in selection mode), the right-button
// drag of the selection with the cursor wrapping at the client edges, and
// the one move after each cursor warp of the program's own that is ignored.
//
// The drag itself (what a move does to the selection) belongs to the
// editor, which installs a SelectionDrag; without one a right drag does
// nothing and is not wrapped.

namespace qe {

struct Message;

class SelectionDrag {
 public:
  virtual ~SelectionDrag() = default;
  // There is a primary selected instance.
  virtual bool HasPrimarySelection() const = 0;
  // One drag step of the selection by the pointer motion in pixels.
  virtual void DragStep(int dx, int dy) = 0;
};
// Installs the right drag's editor side (it must outlive its use; null:
// none).
void SetSelectionDrag(SelectionDrag* drag);

// Where a cursor at (x, y) wraps to inside the client rectangle (left, top,
// right, bottom): from the right edge (x >= right - 2) to left + 1, from the
// left (x <= left) to right - 3, else from the bottom (y >= bottom - 2) to
// top + 1, from the top (y <= top) to bottom - 3; at most one coordinate.
// Returns false when nothing wraps.
bool WrapCursor(int& x, int& y, int left, int top, int right, int bottom);

// A mouse-move message after the shell recorded the previous and the new
// position (gShell.input.prevX/Y, mouseX/Y).
void OnMouseMove(const Message& m);

}  // namespace qe
