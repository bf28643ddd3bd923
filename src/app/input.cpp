#include "app/input.h"

#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "base/log.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

bool IsDigitKey(int key, int first, int last) {
  return key >= first && key <= last;
}

bool AxisMoveKeyHeld() {
  return gShell.keyDown['1'] || gShell.keyDown['2'] || gShell.keyDown['3'];
}

// Keys whose operations belong to other subsystems: their handlers are
// rows of `gShell.hooks.keys`, by virtual key.
void KeyOperation(int key) {
  if (const auto* handler = gShell.hooks.keys.Find(key)) (*handler)();
}

// The Ctrl shortcuts: the menu command each key runs, with Shift held
// (kWithShift), without it (kWithoutShift) or either way (kAnyShift).
enum ShiftRule { kAnyShift, kWithShift, kWithoutShift };
struct CtrlShortcut {
  int key;
  ShiftRule shift;
  int command;
};
const CtrlShortcut kCtrlShortcuts[] = {
    {vk::F2, kAnyShift, cmd::ToggleBookmark},
    {vk::Delete, kWithShift, cmd::DeleteMeshes},
    {'C', kAnyShift, cmd::Clone},
    {'G', kAnyShift, cmd::GotoLocation},
    {'I', kAnyShift, cmd::EditInstance},
    {'O', kAnyShift, cmd::LoadLevel},
    {'W', kAnyShift, cmd::Warp},
    {'Y', kAnyShift, cmd::Redo},
    {'Z', kWithShift, cmd::Redo},
    {'Z', kWithoutShift, cmd::Undo},
};

// Ctrl held: the shortcuts. The key is not recorded, so Ctrl never moves
// the camera.
void CtrlKeyDown(int key, bool shift) {
  for (const CtrlShortcut& s : kCtrlShortcuts) {
    if (s.key != key) continue;
    if ((s.shift == kWithShift && !shift) || (s.shift == kWithoutShift && shift)) continue;
    HandleCommand(s.command);
    return;
  }
  if (IsDigitKey(key, '1', '6') && !gShell.helpVisible) SetSpeed(SpeedForDigit(key - '0'));
}

}  // namespace

float SpeedForDigit(int digit) {
  static const float kSpeeds[6] = {0.33f, 1.0f, 3.3f, 10.0f, 33.0f, 200.0f};
  if (digit < 1 || digit > 6) return 0.0f;
  return kSpeeds[digit - 1];
}

std::array<uint8_t, 256> PolledKeyTable() {
  std::array<uint8_t, 256> keys = gShell.keyDown;
  for (size_t k = 0; k < keys.size(); ++k) keys[k] |= gShell.keyPressed[k];
  return keys;
}

void OnKeyDown(int key, unsigned modifiers) {
  if (key < 0 || key > 255) return;
  Platform& p = Plat();
  // A modifier counts when it is held now or was held when the key went
  // down: a quick Ctrl+Z taken from the queue after Ctrl was let go (a slow
  // frame) is still an undo, not a plain Z.
  const bool shift = p.IsKeyHeld(vk::Shift) || (modifiers & mk::Shift) != 0;
  if (p.IsKeyHeld(vk::Control) || (modifiers & mk::Control) != 0) {
    CtrlKeyDown(key, shift);
    return;
  }

  gShell.keyDown[key] = 1;
  gShell.keyPressed[key] = 1;
  switch (key) {
    case vk::Delete:
      HandleCommand(cmd::Delete);
      break;
    case vk::Escape:
      if (gShell.helpVisible) {
        gShell.helpVisible = false;
        gShell.helpTopic = 1;
        return;
      }
      SetFlying(!gShell.input.flying);
      break;
    case vk::F1:
      gShell.helpVisible = !gShell.helpVisible;
      gShell.helpTopic = 1;
      break;
    case vk::F2:
      HandleCommand(cmd::NextBookmark);
      break;
    case vk::F6: {
      bool& local = gShell.options.rotateAroundLocal;
      local = !local;
      ShowStatus(FormatText("Rotate: %s", local ? "Local" : "World").c_str());
      break;
    }
    case vk::F11:
      ToggleMenuBar();
      break;
    case vk::F12:
      HandleCommand(cmd::EditInstance);
      break;
    case vk::Add:
    case vk::Subtract:
      KeyOperation(key);
      break;
    default:
      break;
  }

  // Hints of the axis keys used while dragging the selection.
  if (!gShell.helpVisible) {
    if (IsDigitKey(key, '1', '3'))
      ShowStatus(shift ? "Rotate specific axis" : "Move specific axis");
    else if (IsDigitKey(key, '4', '6'))
      ShowStatus("Rotate specific axis");
    else if (key == vk::Shift && AxisMoveKeyHeld())
      ShowStatus("Rotate specific axis");
  }

  // Letter keys work while the help is shown too.
  switch (key) {
    case 'B':
    case 'U':
    case 'V':
      KeyOperation(key);
      break;
    case 'L':
      gShell.input.lightingOn = !gShell.input.lightingOn;
      gShell.options.TerrainShadows = !gShell.options.TerrainShadows;
      break;
    case 'P':
      gShell.input.showObjectPositions = !gShell.input.showObjectPositions;
      break;
    default:
      break;
  }

  if (gShell.helpVisible && IsDigitKey(key, '1', '5')) gShell.helpTopic = key - '0';
}

void OnKeyUp(int key) {
  if (key < 0 || key > 255) return;
  gShell.keyDown[key] = 0;
  if (gShell.helpVisible) return;
  if (key == vk::Shift && AxisMoveKeyHeld())
    ShowStatus("Move specific axis");
  else if (IsDigitKey(key, '1', '6'))
    ShowStatus("");
}

void OnSetFocus() {
  gShell.hasFocus = true;
}

void OnKillFocus() {
  gShell.keyDown.fill(0);
  gShell.keyPressed.fill(0);
  gShell.hasFocus = false;
  gShell.input.ignoreNextMove = true;
  Plat().ReleaseCapture();
}

bool OnSetCursor() {
  Platform& p = Plat();
  if (gShell.input.flying && p.IsForeground()) {
    p.SetCursorVisible(false);
    return true;
  }
  return false;
}

void CenterCursor() {
  int left = 0, top = 0, right = 0, bottom = 0;
  Platform& p = Plat();
  p.GetWindowRect(left, top, right, bottom);
  gShell.input.ignoreNextMove = true;
  p.SetCursorPosScreen((left + right) / 2, (top + bottom) / 2);
}

void SetFlying(bool on) {
  Platform& p = Plat();
  InputState& in = gShell.input;
  if (on) {
    p.SetCapture();
    in.savedCursorHidden = !p.IsCursorVisible();
    p.SetCursorVisible(false);
    CenterCursor();
  } else {
    p.ReleaseCapture();
    // The arrow comes back; a cursor that was hidden before flying began was
    // hidden only for a middle-button look, which flying ended.
    p.SetCursorVisible(true);
  }
  in.flying = on;
}

}  // namespace qe
