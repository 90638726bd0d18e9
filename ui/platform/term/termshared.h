// Terminal backend internals shared between its files (plain declarations only).
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/platform/platform.h"

// The cell of the terminal's screen in pixels, as the form geometry counts it.
constexpr int32_t kTermCellWidth = 8, kTermCellHeight = 16;

// Each file fills its part of the table.
void termFillWindowOps(PlatformOps& ops);
void termFillDialogOps(PlatformOps& ops);

// A key read from the terminal: a virtual key (0 for none) and the byte it
// types (0 for none), with Shift held for Shift+Tab.
struct TermKey {
  uint16_t virtualKey;
  uint8_t typed;
  bool shift;
};
// Puts the terminal in character mode (no echo, no line editing); the
// settings are given back by termRestore (also at exit).
void termRaw();
void termRestore();
// Reads one key, waiting at most `waitMs` (0: only what is there); false
// when none came. End of input reads as Escape, so that nothing waits forever.
bool termReadKey(TermKey& key, int waitMs);

// Latin-1 text to the terminal (standard output) or standard error, as UTF-8.
void termWrite(std::string_view latin1);
void termWriteError(std::string_view latin1);

// Destroys every window (shutdown).
void termWindowsShutdown();
