// Log, trace and assertions: the application log, the trace mask and the stop on a failed check.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Trace categories, tested against the bits of _TRACE.
namespace trace {
constexpr uint16_t Errors = 1;      // every event whose code is 120 or above
constexpr uint16_t Sql = 4;         // database connections and SQL errors
constexpr uint16_t Labels = 16;     // label translation
constexpr uint16_t Structure = 32;  // structure loading, form and function events
constexpr uint16_t Scripts = 37;    // update scripts (any of 32 and 4)
}  // namespace trace

// True when _TRACE is not 0 and either the code is 120 or above with bit 1 set,
// or _TRACE (without bit 1) shares a bit with `category`.
bool traceOn(RunCode code, uint16_t category);

// The log line for `text`: date and time ("2026-12-18 19:45:31") with the
// host text, the application part (else the program's name), the user name
// (else the account's) and the event text (trailing CR and LF removed, every
// other run of CR and LF made " | ", so an event is one line), joined by one
// blank. An invalid `text` becomes "Error #" and its code. Follows the stack
// convention; 145 when the stack is full.
StrRef logLine(StrRef text);

// Appends the log line and CR LF to logPath(), a file of mode 0600. When it
// cannot be opened the line goes to standard error. Always 0.
RunCode logWrite(StrRef text);

// String 10 of list 9 when set, else "<application code>log.txt" (the first
// two bytes of environment item 2 before its ":") in the user's state folder
// ($XDG_STATE_HOME/hostsync), never the working folder: the empty text when
// there is no state folder. Pushed on the stack.
StrRef logPath();

// Does nothing when `condition` holds. Otherwise appends "Assertion Fail:",
// the routine name and CR LFs to "assertions.log" in the user's state folder, shows the failure through
// the installed message box handler (if any) and ends the process with 255.
void assertOrStop(bool condition, StrRef routine);
