// Messages and error texts: the numbered message table, error names and areas, and the error display.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Texts are pushed as one new string on the temporary stack (mark /
// tempResult convention) unless a function says it points at constant data.
// None of them fails on its own: a missing message becomes the text
// "Lang code NNNN not found.", a missing name "Undefined". Only a full stack
// (145) makes a result carry a code.

// Styles of the error display's message box (the types of the form layer's
// message box: OK with a warning icon, OK with a stop icon).
namespace msgStyle {
constexpr int Warning = 1;
constexpr int Stop = 3;
}  // namespace msgStyle

// The message box of the window layer; its answer is a byte, and 128 or
// above (255 for a failed box, 143 without a display) means it was not shown.
// With no handler installed, or when the box is not shown, the error display
// writes to standard error instead.
using MessageBoxFn = RunCode (*)(StrRef text, StrRef caption, int style);
void setMessageBoxHandler(MessageBoxFn fn);  // nullptr removes it
MessageBoxFn messageBoxHandler();

// The four-digit, zero-padded number of message `n` ("0000" for 0; numbers
// above 9999 keep all their digits).
StrRef msgCode(uint16_t n);
// Message `n`: from the language text (string 12 of list 9) when one is
// loaded (longer than one byte), else from the built-in table; never both.
// A message ends at the first TAB outside quotes. Missing or empty: the
// not-found text with the four-digit number.
StrRef msgText(uint16_t n);
// Item `i` of message `n` split at commas outside quotes (item 1 when i is 0).
StrRef msgItem(uint16_t n, uint16_t i);

// The name of a code in the current language (message 0000), else in English.
// Codes below 122 have no name: "Undefined".
StrRef errorName(RunCode code);
// The English name, or "Undefined". Points at constant data; nothing pushed.
StrRef errorNameEnglish(RunCode code);
// The name of an error area (1 to 31), empty for any other number. Points at
// constant data; nothing pushed.
StrRef errorAreaName(uint32_t area);

// The short text of a code: 65535 stands for the recorded error; 0 and 120
// "completed" (0005); 1 to 119 the record status after message 0008; 121 and
// 126 the error detail when there is one; otherwise the code's name.
StrRef errorText(RunCode code);
// The text shown to the user: for codes above 122 but 126, message 0009, the
// short text, the recorded area in parentheses and ": " with the error detail.
StrRef errorMessage(RunCode code);
// "Error #" and the number, then "." and `text` when `text` is not empty. An
// invalid `text` is replaced by the error detail, and its carried code is the
// number when `code` is 0. Number 0: `text` unchanged.
StrRef errorNumbered(RunCode code, StrRef text);

// Shows errorMessage (code) (the English name when it cannot be built): an
// error (128 and above) with caption 0013 and the stop style, and written to
// the log; a lower code with caption 0012 and the warning style. Empties the
// error detail; the error record stays. Gives 0.
RunCode showRunError(RunCode code);
