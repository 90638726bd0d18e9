// The error record: the first error of 128 or above, its area and detail.
#pragma once

#include <cstdint>

#include "core/strref.h"

struct ErrorState {
  RunCode code;
  uint32_t area;
};

// Records `code` with `area` when nothing is recorded yet and the code is 128
// or above; (0, 0) clears the record. Gives `code` back for chaining.
RunCode errorRecord(RunCode code, uint32_t area);
// When `condition` holds: records (code, area) and gives `result`; else 0.
RunCode errorRaise(bool condition, uint32_t area, RunCode code, RunCode result);
StrRef errorRaiseStr(bool condition, uint32_t area, RunCode code, StrRef s);
ErrorState errorLast();

// Sets the detail text, or with `append` adds it as a new line while the
// whole stays below 1024 bytes. A detail ending in a zero byte is frozen.
// Gives `code` back.
RunCode errorDetail(RunCode code, StrRef text, bool append);
StrRef errorDetailText();

// A failure in one call: records (code, area) as errorRecord does and sets
// (or with `append` adds) the detail as errorDetail does. Gives `code` back.
RunCode errorFail(RunCode code, uint32_t area, StrRef detail, bool append = false);
