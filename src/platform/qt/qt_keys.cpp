/*
 * Turns Qt key codes into Win32-style virtual key codes and decides which of them count as system
 * keys. Nothing here keeps state. QtPlatform::OnKey translates first, drops a result of 0, records
 * the key as held or released, and only then asks whether it is a system key, in which case no
 * message is posted. Translation tries the keypad modifier first, then the digit row's scan codes,
 * then the Qt key alone.
 */
#include "platform/qt/qt_keys.h"

#include "platform/platform.h"

namespace qe {

namespace {

// X keycodes of the top-row digit keys 1..9, 0 (evdev and the X server's
// built-in keymap both number them 10..19).
constexpr unsigned kFirstDigitScanCode = 10, kLastDigitScanCode = 19;

// Returns 0 for a key with no keypad code of its own, which tells VirtualKeyFromQt to go on to its
// general tables.
int KeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::Numpad0 + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Plus:
      return vk::Add;
    case Qt::Key_Minus:
      return vk::Subtract;
    case Qt::Key_Asterisk:
      return vk::Multiply;
    case Qt::Key_Slash:
      return vk::Divide;
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return vk::Decimal;
    case Qt::Key_Enter:
      return vk::Return;
    default:
      return 0;
  }
}

}  // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, unsigned scanCode) {
  if (modifiers & Qt::KeypadModifier) {
    if (int k = KeypadKey(qtKey)) return k;
    // Keypad keys with Num Lock off arrive as Home, Up, ... and fall through.
  } else if (scanCode >= kFirstDigitScanCode && scanCode <= kLastDigitScanCode) {
    // The 0 key comes after 9 in the row, so it needs its own case: code 12 gives '1' + 2 = '3',
    // while 19 gives '0'.
    return scanCode == kLastDigitScanCode ? '0' : int('1' + (scanCode - kFirstDigitScanCode));
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  // Reached for digits whose scan code is outside the row's range, such as 0 for unknown.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return vk::Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab.
    case Qt::Key_Backtab:
      return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::Return;
    case Qt::Key_Shift:
      return vk::Shift;
    case Qt::Key_Control:
      return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return vk::Menu;
    case Qt::Key_Pause:
      return vk::Pause;
    case Qt::Key_CapsLock:
      return vk::Capital;
    case Qt::Key_Escape:
      return vk::Escape;
    case Qt::Key_Space:
      return vk::Space;
    case Qt::Key_PageUp:
      return vk::Prior;
    case Qt::Key_PageDown:
      return vk::Next;
    case Qt::Key_End:
      return vk::End;
    case Qt::Key_Home:
      return vk::Home;
    case Qt::Key_Left:
      return vk::Left;
    case Qt::Key_Up:
      return vk::Up;
    case Qt::Key_Right:
      return vk::Right;
    case Qt::Key_Down:
      return vk::Down;
    case Qt::Key_Insert:
      return vk::Insert;
    case Qt::Key_Delete:
      return vk::Delete;
    // Punctuation keys of a US layout (Win32's OEM codes).
    case Qt::Key_Semicolon:
    // Both characters of a key share one code, so a release still matches its press in the
    // held-key set when Shift changed in between.
    case Qt::Key_Colon:
      return 0xBA;
    // Keypad plus has already returned as vk::Add.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 0xDE;
    default:
      return 0;
  }
}

bool IsSystemKey(int virtualKey, Qt::KeyboardModifiers modifiers) {
  // These two count whatever the modifiers, even with Ctrl held.
  if (virtualKey == vk::Menu || virtualKey == vk::F10) return true;
  // AltGr is Ctrl+Alt on Win32 and produces ordinary characters; only a plain
  // Alt makes a system key.
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
}

}  // namespace qe
