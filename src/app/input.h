#pragma once
// Keyboard and focus handling of the main window, and the two mouse modes
// (flying: the mouse turns the camera; selection: the left button picks).

#include <array>
#include <cstdint>

namespace qe {

// Input state, part of the shell state.
struct InputState {
  bool flying = false;             // mouse-look mode; selection mode when false
  bool savedCursorHidden = false;  // the cursor was hidden when flying began
  bool ignoreNextMove = false;     // the next mouse move is the program's own
  int mouseX = 0, mouseY = 0;      // latest mouse message (client pixels)
  int prevX = 0, prevY = 0;        // the one before it
  int dragStartX = 0, dragStartY = 0;
  bool leftButtonHeld = false;       // rubber band drawn while set
  bool lightingOn = true;            // key L
  bool showObjectPositions = false;  // key P
};

// Virtual keys 1..6 of the top row.
constexpr int kDigitKey1 = '1';

// The key table as the movement step reads it: the keys held now and those
// pressed since the previous step (`keyDown` | `keyPressed`).
std::array<uint8_t, 256> PolledKeyTable();

// Key-down of virtual key `key`. Ctrl and Shift are held when the platform's
// polled key state says so or when `modifiers` (mk:: flags of the key-down
// message) does.
void OnKeyDown(int key, unsigned modifiers = 0);
// Key-up of `key`.
void OnKeyUp(int key);
// The main window gained or lost the keyboard focus.
void OnSetFocus();
void OnKillFocus();
// Cursor request: true when handled (hidden cursor while flying in the
// foreground window); false for default handling.
bool OnSetCursor();

// Enters (true) or leaves flying mode: capture and hide the cursor and put it
// at the centre of the main window, or release the capture and restore it.
void SetFlying(bool on);

// Puts the cursor at the centre of the main window's rectangle and ignores the
// move this causes.
void CenterCursor();

// Speeds for Ctrl+1..Ctrl+6, units per second.
float SpeedForDigit(int digit);

}  // namespace qe
