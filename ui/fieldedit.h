// Field editing keys: the keyboard rules of edit boxes and the typed-text buffer.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/platform/platform.h"

// The typed-text buffer holds 24 bytes with the final zero byte, so a
// Ctrl+] text keeps its first 23 characters.
constexpr uint16_t kTypedTextSize = 24;
// The list that receives a finished Ctrl+] text.
constexpr uint16_t kTypedTextList = 30;

// The keyboard rules of a form edit box for wm::KeyDown, wm::KeyUp and
// wm::Char (wParam the virtual key or the character). A key down sets
// _LASTKEY to its key code; a key with a code other than 4 is consumed and
// its key-map action runs through ScreenControlEvent. Ctrl+] starts a typed
// text, which the next control character ends: it is pushed on list 30 and
// action 24 runs. True when the message is consumed.
bool FieldEditKey(WinHandle edit, uint32_t message, uintptr_t wParam);

// The text collected so far (a view of the buffer).
StrRef FieldTypedText();
// Clears the keyboard state and the typed-text buffer (tests).
void FieldKeyboardReset();
