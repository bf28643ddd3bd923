#include "app/mouse_look.h"

#include "app/input.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "platform/platform.h"

namespace qe {

namespace {

// Clears the flag of the program's own cursor move; true when it was set.
bool ConsumeIgnoredMove() {
  bool& ignore = gShell.input.ignoreNextMove;
  if (!ignore) return false;
  ignore = false;
  return true;
}

// Look (Shift pans) by the motion since the previous message, then put the
// cursor back in the middle so the mouse never runs out of room.
void Look(const Message& m) {
  if (ConsumeIgnoredMove()) return;
  const InputState& in = gShell.input;
  const int dx = in.mouseX - in.prevX;
  const int dy = in.mouseY - in.prevY;
  if (m.flags & mk::Shift)
    Pan(dx, dy);
  else
    MouseLook(dx, dy);
  CenterCursor();
}

// The right-button drag in selection mode.
void RightDrag(const Message& m) {
  SelectionDrag* drag = gShell.hooks.selectionDrag;
  if (drag == nullptr || !drag->HasPrimarySelection()) return;
  if (ConsumeIgnoredMove()) return;  // the move the last wrap caused
  const InputState& in = gShell.input;
  drag->DragStep(in.mouseX - in.prevX, in.mouseY - in.prevY);

  int width = 0, height = 0;
  Platform& p = Plat();
  p.GetClientSize(width, height);
  int x = m.x, y = m.y;
  if (WrapCursor(x, y, 0, 0, width, height)) {
    gShell.input.ignoreNextMove = true;
    p.SetCursorPosClient(x, y);
  }
}

}  // namespace

void SetSelectionDrag(SelectionDrag* drag) {
  gShell.hooks.selectionDrag = drag;
}

bool WrapCursor(int& x, int& y, int left, int top, int right, int bottom) {
  if (x >= right - 2)
    x = left + 1;
  else if (x <= left)
    x = right - 3;
  else if (y >= bottom - 2)
    y = top + 1;
  else if (y <= top)
    y = bottom - 3;
  else
    return false;
  return true;
}

void OnMouseMove(const Message& m) {
  const InputState& in = gShell.input;
  const bool right = (m.flags & mk::RButton) != 0;
  const bool middle = (m.flags & mk::MButton) != 0;

  if (!in.flying && right && !middle) {
    // A drag is not also a look: the middle button is up.
    RightDrag(m);
    return;
  }
  if (in.flying) {
    // Without the keyboard focus the mouse only looks with the middle
    // button, as in selection mode.
    if (gShell.hasFocus) {
      Look(m);
      return;
    }
  }
  if (middle) Look(m);
}

}  // namespace qe
