// Field keys: key codes of the form keys, the key maps, key classes and commit keys.
#include "ui/fieldkeys.h"

#include "lang/variables.h"
#include "ui/platform/platform.h"

namespace {

// Turns virtual keys into key codes, then looks the codes up for the action they trigger and for
// how they treat the typed value. KeyCodeOf adds the shared keyboard state, and its result feeds
// KeyMapAction, KeyClass and KeyIsCommit separately. KeyStateSet must have recorded Shift before a
// Tab is converted, or it comes out as a forward Tab. Action words hold the number in the low byte
// and the parameter in the high byte: act(25, 13) is 3353.
constexpr uint16_t act(uint16_t number, uint16_t parameter = 0) {
  return static_cast<uint16_t>(parameter << 8 | number);
}

// The two maps below differ only at key codes 13, 14 and 21.
constexpr uint16_t kRecord = 25;

// Maps 0 and 1 of the table; maps 2 and 3 have room but no actions.
constexpr uint16_t kMaps[2][kKeyMapSize] = {
    {
        act(1), 0, 0, act(21), 0, 0, 0, 0, act(2), act(1),                          // 0-9
        0, act(19), act(20), act(kRecord, 13), act(kRecord, 12), act(kRecord, 17),  // 10-15
        act(kRecord, 7), act(kRecord, 14), act(kRecord, 10), act(kRecord, 9),       // 16-19
        act(kRecord, 16), act(kRecord, 16), act(32), act(kRecord, 3), 0, 0, 0, 0,   // 20-27
        act(31), act(kRecord, 5), 0, 0, act(22),                                    // 28-32
    },
    {
        act(1), 0, 0, act(21), 0, 0, 0, 0, act(2), act(1),                          // 0-9
        0, act(19), act(20), act(kRecord, 15), 0, act(kRecord, 17),                 // 10-15
        act(kRecord, 7), act(kRecord, 14), act(kRecord, 10), act(kRecord, 9),       // 16-19
        act(kRecord, 16), act(kRecord, 15), act(32), act(kRecord, 3), 0, 0, 0, 0,   // 20-27
        act(31), act(kRecord, 5), 0, 0, act(22),                                    // 28-32
    },
};

uint16_t gKeyState = 0;

}  // namespace

uint16_t KeyCodeFor(uint16_t virtualKey, uint16_t state) {
  // Drops the Collecting bit, so the exact comparisons below still match while it is set. Tab with
  // both Shift and Ctrl stays a plain Tab.
  uint16_t held = state & (keystate::Shift | keystate::Ctrl);
  if (virtualKey >= vk::F1 && virtualKey <= vk::F1 + 10) return static_cast<uint16_t>(keycode::F1 + virtualKey - vk::F1);
  switch (virtualKey) {
    case vk::Return: return keycode::Enter;
    case vk::Tab: return held == keystate::Shift ? keycode::ShiftTab : keycode::Tab;
    case vk::Escape: return keycode::Escape;
    case vk::Up: return keycode::Up;
    case vk::Prior: return keycode::PageUp;
    case vk::Down: return keycode::Down;
    case vk::Next: return keycode::PageDown;
    case vk::Oem239: return keycode::Oem;
    case vk::End: return held == keystate::Ctrl ? keycode::CtrlEnd : keycode::Other;
    default: return keycode::Other;
  }
}

uint16_t KeyCodeOf(uint16_t virtualKey) { return KeyCodeFor(virtualKey, gKeyState); }

uint16_t KeyMapActionIn(uint16_t keyMap, uint16_t keyCode) {
  // Computed in 32 bits so that a large map number cannot wrap back into the table. A key code
  // above 32 runs on into the next map: code 33 in map 0 reads entry 0 of map 1.
  uint32_t index = uint32_t{keyCode} + uint32_t{kKeyMapSize} * keyMap;
  if (index >= uint32_t{kKeyMapSize} * kKeyMaps) return 0;
  uint16_t map = static_cast<uint16_t>(index / kKeyMapSize);
  // Maps 2 and 3 pass the range check but have no rows in kMaps.
  if (map >= 2) return 0;
  return kMaps[map][index % kKeyMapSize];
}

uint16_t KeyMapAction(uint16_t keyCode) {
  // A negative _KEYMAP turns into a large map number, -1 into 65535, and so gives no action.
  return KeyMapActionIn(static_cast<uint16_t>(sysInt(sysvar::KeyMap)), keyCode);
}

uint16_t KeyClass(uint16_t keyCode) {
  switch (keyCode) {
    case keycode::Enter:
    case keycode::Tab: return keyclass::Confirms;
    case keycode::ShiftTab: return keyclass::Backward;
    case keycode::Up: return keyclass::Backward | keyclass::Vertical;
    case keycode::Down: return keyclass::Confirms | keyclass::Vertical;
    case keycode::PageDown: return keyclass::Confirms | keyclass::Page;
    case keycode::PageUp: return keyclass::Backward | keyclass::Page;
    case keycode::CtrlEnd: return keyclass::EndInput;
    case keycode::Escape: return keyclass::Escape;
    default: return keyCode >= keycode::F1 && keyCode <= keycode::F11 ? keyclass::Function : 0;
  }
}

// Narrower than KeyIsCommit: the backward keys and F9 commit a value without confirming.
bool KeyConfirms(uint16_t keyCode) { return (KeyClass(keyCode) & (keyclass::Confirms | keyclass::EndInput)) != 0; }

bool KeyIsCommit(uint16_t keyCode) {
  switch (keyCode) {
    case keycode::Enter:
    case keycode::ShiftTab:
    case keycode::Tab:
    case 19:  // F9
    case keycode::Up:
    case keycode::PageUp:
    case keycode::Down:
    case keycode::PageDown:
    case keycode::CtrlEnd: return true;
    default: return false;
  }
}

uint16_t KeyState() { return gKeyState; }

void KeyStateSet(uint16_t bits, bool on) {
  if (on) {
    gKeyState = static_cast<uint16_t>(gKeyState | bits);
  } else {
    gKeyState = static_cast<uint16_t>(gKeyState & ~bits);
  }
}
