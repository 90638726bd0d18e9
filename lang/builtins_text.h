// Built-in functions on texts: lengths, pieces, searches, list items, trimming, changes and escapes.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "lang/functions.h"

// Plugs the routines of "FN#SLEN", "FN$MIDS", "INDEXOF", "FN$PARM",
// "FN#PARM", "FN$TRIM", "FN$CHNG", "FN$CHRS", "ENVELOP$" and "$$" into the
// function table (routines are process-wide; installing twice is harmless).
//
// Every routine checks its argument count (147 outside its range), fetches
// its arguments from the last to the first (128 for a number where a text is
// wanted or the reverse) and pushes one value. Positions, counts and item
// numbers are read as 64-bit whole numbers, so a huge or negative value
// never wraps into a small one; a character code outside 0..255 gives 163.
void builtinsTextInstall();

// Shared by the built-in routines.
// Argument n of any type, pushed: `type` 0 numeric or 1 string, `absent`
// when it was omitted or empty and numeric (`value` is then the empty text).
struct AnyArgument {
  RunCode code;
  uint16_t type;
  bool absent;
  StrRef value;
};
AnyArgument builtinArgAny(const FunctionCall& call, uint16_t n);
// Argument n as a text, pushed: a number through NumToText (the empty text
// for zero or an absent argument). Carries the code of a failed fetch.
StrRef builtinArgAnyText(const FunctionCall& call, uint16_t n);
// Pushes a 64-bit integer as a number; the push's code.
RunCode builtinPushWhole(int64_t value);
