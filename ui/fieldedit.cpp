// Field editing keys: the keyboard rules of edit boxes and the typed-text buffer.
#include "ui/fieldedit.h"

#include "core/context.h"
#include "core/lists.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "ui/fieldkeys.h"
#include "ui/formtypes.h"

namespace {

// Turns the key messages of an edit box into key codes, key-map actions and collected text. The
// Collecting state bit selects the mode: while it is clear, key downs run actions; while it is
// set, they pass through and the characters go into gTyped until a control character ends the
// text.
constexpr uint8_t kStartTyped = 29;  // Ctrl+]

char gTyped[kTypedTextSize];
uint16_t gTypedLength = 0;

void modifier(uint16_t virtualKey, bool down) {
  if (virtualKey == vk::Shift) KeyStateSet(keystate::Shift, down);
  if (virtualKey == vk::Control) KeyStateSet(keystate::Ctrl, down);
}

// Runs the key-map action of a key code.
void runKeyAction(WinHandle control, uint16_t code) {
  uint16_t word = KeyMapAction(code);
  if (word == 0) return;
  // Ctrl is cleared before the action runs, so the action does not start with the modifier of this
  // key still set.
  KeyStateSet(keystate::Ctrl, false);
  ScreenControlEvent(control, word);
}

bool typedCharacter(WinHandle edit, uint8_t c) {
  if (!(KeyState() & keystate::Collecting)) {
    if (c != kStartTyped) return false;
    KeyStateSet(keystate::Collecting, true);
    return true;
  }
  if (c >= 32) {
    // Beyond 23 characters the text is full; the rest is dropped.
    if (gTypedLength < kTypedTextSize - 1) gTyped[gTypedLength++] = static_cast<char>(c);
    return true;
  }
  // The length is at most 23 here, so the zero byte still fits at index 23.
  gTyped[gTypedLength] = '\0';
  // Once pushed, the buffer is emptied before the action runs, so the action finds the text on the
  // list and not through FieldTypedText. A failed push leaves the length as it was.
  if (listPush(kTypedTextList, StrRef{gTyped, gTypedLength}) == 0) gTypedLength = 0;
  KeyStateSet(keystate::Collecting, false);
  ScreenControlEvent(edit, action::Typed);
  return true;
}

}  // namespace

bool FieldEditKey(WinHandle edit, uint32_t message, uintptr_t wParam) {
  contextOnRelease(FieldKeyboardReset);  // the key state and typed text go with the run
  uint16_t virtualKey = static_cast<uint16_t>(wParam);
  switch (message) {
    case wm::KeyDown: {
      modifier(virtualKey, true);
      if (KeyState() & keystate::Collecting) return false;
      uint16_t code;
      if (virtualKey == vk::F12) {
        if (hookGet(hook::F12Handler)) hookCall(hook::F12Handler, HookCall{kEmpty, kEmpty, 0, KeyState()});
        KeyStateSet(keystate::Ctrl, false);
        // F12 belongs to the hook alone: with this code it runs no key-map action and the message
        // is not consumed.
        code = keycode::Other;
      } else {
        code = KeyCodeOf(virtualKey);
      }
      sysIntSet(sysvar::LastKey, static_cast<int16_t>(code));
      if (code == keycode::Other) return false;
      runKeyAction(edit, code);
      return true;
    }
    case wm::KeyUp:
      modifier(virtualKey, false);
      if (KeyState() & keystate::Collecting) return false;
      // Uses the same key code test as the key down, with F12 again left to pass.
      return virtualKey != vk::F12 && KeyCodeOf(virtualKey) != keycode::Other;
    case wm::Char: return typedCharacter(edit, static_cast<uint8_t>(wParam));
    default: return false;
  }
}

StrRef FieldTypedText() { return StrRef{gTyped, gTypedLength}; }

void FieldKeyboardReset() {
  KeyStateSet(keystate::Shift | keystate::Ctrl | keystate::Collecting, false);
  gTypedLength = 0;
}
