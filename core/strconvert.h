// Text conversion: integers and yes/no, formatted output, markers, replacing and masks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "core/strref.h"

// Texts produced here are pushed as one new string on the temporary stack
// (mark / tempResult convention); an invalid input passes its code on and a
// result that does not fit on the stack gives 145 (stack left at the mark).
// No input may lie in stack storage released before the call.

// 0 for an empty or invalid text. When the first byte's code is 64 or below:
// the decimal value of the leading digits after blanks, TABs and one sign
// (0 when there are none; held at the int32 limits). Otherwise the yes/no
// value of the text (1 or 0). Callers that need 16 bits cut the result.
int32_t strToInt(StrRef text);
// Non-empty text whose first byte's code is above 56 ('8'): whether its upper
// case is an item of "YES,SI,Y,S,ON". Otherwise strToInt (text) != 0.
bool strIsYes(StrRef text);

// One argument of strFormat: a text or a 64-bit integer.
struct FormatArg {
  bool isText;
  StrRef text;
  int64_t number;

  constexpr FormatArg(StrRef s) : isText(true), text(s), number(0) {}
  FormatArg(const char* s) : isText(true), text(strFromText(s)), number(0) {}
  template <typename T>
    requires std::is_integral_v<T>
  constexpr FormatArg(T v) : isText(false), text(kEmpty), number(static_cast<int64_t>(v)) {}
};

// printf-style output of `format` with typed arguments; the format is never
// handed to the C library, so a format text read from a file is safe.
// Conversions: %s %d %i %u %x %X %c %%, with the flags "-0+ #", a width and a
// precision (each may be "*", taken from the next argument), and length
// modifiers (h l ll j z t L q) that are accepted and ignored. A missing
// argument formats as the empty text or 0; surplus arguments are ignored; an
// unknown conversion is copied as it stands. A text given to %d/%i/%u/%x/%X
// counts as strToInt (text); a number given to %s prints in decimal; %u and %x
// show the 64-bit two's complement of a negative number.
// Output longer than `capacity` bytes: 146, recorded with area 18 (FormatStrings).
// An invalid text argument or format passes its code on.
StrRef strFormat(uint16_t capacity, StrRef format, std::initializer_list<FormatArg> args);
StrRef strFormat(uint16_t capacity, StrRef format, const FormatArg* args, uint16_t count);

// Every "[$]" replaced by `value`.
StrRef strFillMarker(StrRef text, StrRef value);
// "[$1]", "[$2]"... replaced by the items of the zero-separated list `values`
// (k = 1, 2, ... in turn, plain search). Past the last item, markers up to
// "[$63]" become empty while the text still holds "[$".
StrRef strFillNumbered(StrRef text, StrRef values);
// Every non-overlapping occurrence of `pattern` replaced (none for an empty
// pattern). A one-byte quote pattern is always searched plainly. Failures
// (145) are recorded with area 3 (StrConcat).
StrRef strReplace(StrRef text, StrRef pattern, StrRef replacement, bool plain);
// strReplace repeated until the text no longer changes. Growth without end
// stops with 145; a text still changing after 65535 rounds gives 129
// (LOOPFAILURE), recorded with area 3.
StrRef strReplaceStable(StrRef text, StrRef pattern, StrRef replacement, bool plain);
// Fills a mask: first every "\" + blanks + "\" group made only of blanks has
// its blanks turned into "\"; then each "\" takes the next byte of `data` (a
// blank when `data` is exhausted), and each "?" does the same or, with
// `sameColumn`, takes the byte of `data` at its own position (blank beyond the
// end). Other bytes stay. The result has the mask's length.
StrRef strMaskFill(StrRef mask, StrRef data, bool sameColumn);
// `name`, ".", and item `kind` of "PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG"
// (an item beyond the list is empty, giving "name.").
StrRef fileTypeName(StrRef name, uint16_t kind);
