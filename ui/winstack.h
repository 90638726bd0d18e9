// Window stack: the open top-level windows in opening order, their tags and show modes.
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

constexpr uint16_t kMaxWindows = 32;
// Tag of a window that shows no form yet.
constexpr uint16_t kNoFormTag = 0xFFFF;
// Show mode of a window to be shown maximised.
constexpr uint16_t kShowMaximized = 4;

// Pushes a new window into the lowest free slot (tag as given, show mode 0),
// or updates the tag of a window already on the stack. The handle, or
// nullptr for a null handle or when 32 windows are open (stack unchanged).
WinHandle WinPush(WinHandle window, uint16_t tag);
// The top window, nullptr when none is open.
WinHandle WinTop();
// The tag of a window on the stack; 163 when it is not there.
uint16_t WinTag(WinHandle window);
// Number of open windows.
uint16_t WinCount();
// Removes a window from the stack (a handle that is not on it changes
// nothing) and, unless _AUXSTAT has 0x4000, enables and focuses the new top
// window. Whether the stack is empty afterwards.
bool WinPop(WinHandle window);
// Flag 1 enables (else disables); enabling without flag 2 also focuses.
// Nothing for a null handle or without a backend.
void WinEnable(WinHandle window, uint16_t flags);
// -1: shows the top window (maximised for show mode 4) and paints it;
// 2: restores it to normal size; 1: clears its show mode; any other value
// becomes its show mode.
void WinShow(int mode);
// The show mode of the top window (0 when none).
uint16_t WinShowMode();
// Back to the never-used state (tests).
void WinStackReset();
