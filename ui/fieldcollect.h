// Field collection: the FormResult of a closed form (values list, condition) and batch input.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"

// Flags of FormCollect (the caller's RunForm flags).
namespace collectflag {
constexpr uint16_t NoAssign = 0x01;   // part-5 variables receive nothing
constexpr uint16_t TrimRight = 0x02;  // variables receive the value trimmed on the right
}  // namespace collectflag

// A value as the values list holds it: in single quotes, in double quotes
// when it holds a single quote, and when it holds both as such quoted runs
// joined by "+" (strQuoteExact), so that no typed byte is changed. Pushed.
StrRef FormQuoteValue(StrRef value);

// Builds the result of the current form left with key code `keyCode` and
// releases the form (FormRelease). The code is 0 when the key's class
// confirms (0x02 or 0x40), else 122. When confirmed, each field item of
// `formText` in order gives its quoted value to the values list (joined with
// ","), its value to its variable (the fifth part, or a target that is a
// plain variable), and, when an operator follows the target's first token and the
// value is not blank, "target value" to the condition (joined with "&&");
// the first failure (a scan error, 163 for an empty target, a failed
// assignment) stops and is the code. Confirmed forms leave the values in item
// 7 and the condition in item 1 of list 9; the condition item is emptied
// first in any case. Ctrl+End (32) is given back as key 0 and _LASTKEY 0.
// `values` and `condition` are pushed, values first.
FormResult FormCollect(uint16_t keyCode, StrRef formText, uint16_t flags);

// Batch input: when _INHND names a stream that is not at its end and its
// next line is not empty, `result` becomes key 0, the line as the values, an
// empty condition and code 0 (values and condition pushed, values first) and
// the answer is true: the form is not shown. Otherwise false, nothing pushed.
bool FormBatchInput(FormResult& result);
