// Text shaping: substrings, trimming, quoting, case, joining and byte mapping.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Every operation pushes its result as one new string on the temporary stack
// (mark / tempResult convention). An invalid input passes its code on; a
// result longer than 65535 bytes or than the stack's free room gives 145 and
// leaves the stack at the caller's mark. Results are assembled in the stack's
// free area, so no input may lie in storage released before the call.

// Sides of strTrim.
namespace trimSide {
constexpr uint8_t Left = 1;
constexpr uint8_t Right = 2;
constexpr uint8_t Both = 3;
}  // namespace trimSide

// Modes of strCase.
namespace caseMode {
constexpr uint8_t Auto = 0;   // Upper when the first byte is above 'Z', else Lower
constexpr uint8_t Upper = 1;
constexpr uint8_t Lower = 2;
constexpr uint8_t Title = 3;  // lower, then the first byte from 'A' (65) up in upper case
}  // namespace caseMode

// Substring. A negative `pos` counts from the end (clamped at 0) and takes the
// rest, whatever `count` says; `count` 65535 or too large takes the rest; a
// `pos` at or beyond the end gives an empty text.
StrRef strSub(StrRef text, int pos, uint16_t count);
// Removes bytes of `set` (an empty set means blank and TAB) from the left
// (trimSide::Left) and/or the right (trimSide::Right).
StrRef strTrim(StrRef text, StrRef set, uint8_t sides);
// Removes trailing CR and LF bytes.
StrRef strTrimLines(StrRef text);
// A view of `text` without the bytes at both ends for which `drop` holds
// (isBlank, isSpaceChar...); nothing is pushed. An invalid text passes on.
StrRef strTrimView(StrRef text, bool (*drop)(char));
// The text between the quotes when it has at least two bytes and begins and
// ends with the same quote (' or "), else the text unchanged.
StrRef strUnquote(StrRef text);
// Trimmed of blanks and TABs, then unquoted; upper case when no quotes were
// removed.
StrRef strClean(StrRef text);
// Case conversion of the letters A-Z and a-z only (modes above; an unknown
// mode leaves the text unchanged).
StrRef strCase(StrRef text, uint8_t mode);
StrRef strConcat(StrRef a, StrRef b);
// `a`, `sep`, `b`; `sep` only when both are non-empty.
StrRef strJoin(StrRef a, StrRef sep, StrRef b);
StrRef strJoin(StrRef a, char sep, StrRef b);
// name=value; carries 163 when either is empty.
StrRef strPair(StrRef name, StrRef value);
// `open`, the text, and the partner of `open` from "[](){}<>" (a byte without
// a partner closes too).
StrRef strWrap(StrRef text, char open);
// `n` copies.
StrRef strRepeat(StrRef text, uint16_t n);
// A copy of `text` with `part` written at `pos` (negative from the end,
// clamped at 0), clipped to the text's length.
StrRef strOverwrite(StrRef text, int pos, StrRef part);
// The bytes of `text` that are in `set`, or with `remove` those that are not.
StrRef strKeep(StrRef text, StrRef set, bool remove);
// Replaces each group of `from` found in the text by the corresponding group
// of `to`. Group sizes are the length ratios (at least 1): equal lengths map
// byte to byte, "abc" -> "xxyyzz" maps a to xx. A group of `from` without a
// partner in `to` is removed.
StrRef strTranslate(StrRef text, StrRef from, StrRef to);
// Every run of `ch` becomes one `ch` (runs inside quotes stay unless plain).
StrRef strSqueeze(StrRef text, char ch, bool plain);
// The text inside the first `open` and its matching partner, nesting counted;
// empty when there is none. When `open` has no partner in "[](){}<>", the text
// between its first two occurrences.
StrRef strBracketed(StrRef text, char open, bool plain);
// The text wrapped in `quote` when `quote` does not occur in it, else in the
// other quote (' and " alternate); carries 163 when both occur.
StrRef strQuote(StrRef text, char quote);
// Every " in the text turned into ', then the text wrapped in ". Never 163.
StrRef strQuoteForgiving(StrRef text);
// The text as a literal that gives it back unchanged: in ' quotes, in "
// quotes when it holds a ', and a text holding both as such quoted runs
// joined by "+" ("it's"+'"x"'), an expression of the language.
StrRef strQuoteExact(StrRef text);
// The text of a literal made by strQuoteExact (blanks and TABs around it
// and around each "+" allowed), pushed; carries 163 when `literal` is not
// one quoted run or several joined by "+".
StrRef strUnquoteExact(StrRef literal);
// Two-byte UTF-8 sequences of the Latin range turned into one byte: 195 x
// gives x + 64, 194 x gives x, when x is a continuation byte (128 to 191);
// every other byte stays.
StrRef strFromUtf8(StrRef text);
// A copy followed by one zero byte (the length includes it), for system calls.
StrRef strZ(StrRef text);

// The partner of `open` in "[](){}<>", or `open` itself when it has none.
char strPartner(char open);

// Assembles one result directly in the stack's free area, so that building
// pushes no intermediate strings. Nothing may be pushed between strBuildStart
// and strBuildEnd, and no input may lie in released stack storage. After the
// first failure (the result outgrows the free room or 65535 bytes: 145) the
// adds do nothing.
struct StrBuild {
  char* bytes;
  uint32_t len;
  uint32_t room;
  RunCode code;
};
StrBuild strBuildStart();
// Appends bytes; an invalid `s` sets its code.
void strBuildAdd(StrBuild& build, StrRef s);
void strBuildByte(StrBuild& build, char c);
void strBuildFill(StrBuild& build, char c, uint32_t count);
// Pushes what was built and gives it, or strError(code) with nothing pushed.
StrRef strBuildEnd(StrBuild& build);
