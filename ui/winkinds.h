// Window kinds: the names, window classes and styles of form windows.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Bits 0 to 4 of a kind select it; 0x80 asks for a resizable window.
namespace winkind {
constexpr uint16_t LnMant = 1, Mant = 2, MantDlg = 3, Grid = 4, Dialogx = 5, MnuSel = 6, DevSel = 7;
constexpr uint16_t Progress = 8, UserWin = 9, UserMWin = 10, UserDlg = 11, FullScr = 12, Resizeable = 13;
constexpr uint16_t Mask = 0x1F, Resizable = 0x80;
}  // namespace winkind

// The kind's name (kinds 14 to 31 take the name of the kind 14 below); points
// at constant data, nothing pushed.
StrRef WinKindName(uint16_t kind);
// The style of a kind: caption, system menu and minimise box always; the
// kind's own bits (the modal bit 0x80 for the pop-up kinds); sizing border
// and maximise box with bit 0x80. 163 for a kind of 14 to 31 without 0x80.
RunCode WinKindStyle(uint16_t kind, uint32_t& style);
// The class name: the kind's name followed by the application name (item 2
// of list 0 up to its first ":"), or `title` when that is empty; pushed.
// 163 when the name is still empty.
StrRef WinKindClass(uint16_t kind, StrRef title);
