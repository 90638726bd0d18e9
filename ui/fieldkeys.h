// Field keys: key codes of the form keys, the key maps, key classes and commit keys.
#pragma once

#include <cstdint>

// Key codes (what _LASTKEY holds; 4 also means "no key").
namespace keycode {
constexpr uint16_t Enter = 0, Escape = 3, Other = 4, Oem = 6, ShiftTab = 8, Tab = 9;
constexpr uint16_t F1 = 11, F2 = 12, F3 = 13, F4 = 14, F11 = 21;
constexpr uint16_t Up = 22, PageUp = 23, Down = 28, PageDown = 29, CtrlEnd = 32;
}  // namespace keycode

// Bits of the edit-box keyboard state (process-wide, kept between forms).
namespace keystate {
constexpr uint16_t Shift = 1, Ctrl = 2, Collecting = 4;
}  // namespace keystate

// Bits of a key class.
namespace keyclass {
constexpr uint16_t Function = 0x01, Confirms = 0x02, Backward = 0x04, Vertical = 0x08, Page = 0x10;
constexpr uint16_t Escape = 0x20, EndInput = 0x40;
}  // namespace keyclass

constexpr uint16_t kKeyMapSize = 33;  // action words per map, indexed by key code
constexpr uint16_t kKeyMaps = 4;      // room in the table; maps 0 and 1 are defined

// The key code of a virtual key with the Shift and Ctrl bits of `state`: Tab
// with Shift alone 8, End with Ctrl alone 32, and the key table (4 for any
// other key, F12 included).
uint16_t KeyCodeFor(uint16_t virtualKey, uint16_t state);
// KeyCodeFor with the current keyboard state.
uint16_t KeyCodeOf(uint16_t virtualKey);
// The action word of map `keyMap` for a key code; 0 beyond the table (key
// code + 33 x map of 132 and above) and for every key without an action.
uint16_t KeyMapActionIn(uint16_t keyMap, uint16_t keyCode);
// KeyMapActionIn with _KEYMAP.
uint16_t KeyMapAction(uint16_t keyCode);
// The class bits of a key code (keyclass); 0 for codes without a class.
uint16_t KeyClass(uint16_t keyCode);
// Whether the class of a key code confirms a form (0x02 or 0x40).
bool KeyConfirms(uint16_t keyCode);
// Whether the value typed in the current control is stored before the key's
// action runs: 0, 8, 9, 19, 22, 23, 28, 29 and 32.
bool KeyIsCommit(uint16_t keyCode);

// The process-wide keyboard state of edit boxes (keystate bits).
uint16_t KeyState();
void KeyStateSet(uint16_t bits, bool on);
