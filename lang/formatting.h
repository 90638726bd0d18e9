// Value formatting: stored, input and display forms by field type, masks, dates, times, bracket formatter.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/strconvert.h"
#include "core/strref.h"

// Every text is pushed as one new string on the temporary stack (mark /
// tempResult convention); an invalid input passes its code on and a result
// that does not fit on the stack gives 145 (stack left at the caller's mark).
//
// Field types are one letter: A B C P S T text (left-aligned, blank padded);
// D date (empty shows today), F date that may be empty; N number; 1 to 9
// number with that many decimals; L logical (blank, "0", "1"); O check mark;
// R link (caption;location, screen use); V none (blanks).
//
// Forms: the stored form writes numbers with "." before the decimals and ","
// between thousands; the display and input forms with "," and ".". A mask is
// written in the notation of the form it produces: "#" a digit or a blank,
// "0" a digit or "0", the form's decimal and thousands separators, any other
// byte a literal.

// Modes of formatWithMask; they combine.
namespace maskMode {
constexpr uint16_t Display = 0;
constexpr uint16_t Storing = 1;     // the stored form
constexpr uint16_t SameColumn = 2;  // a "?" of a text mask takes the value's byte of its own column
}  // namespace maskMode

// Options of timeToText (template hh:mm:ss.mmm).
namespace timeOpt {
constexpr uint16_t Separators = 1;
constexpr uint16_t Seconds = 2;
constexpr uint16_t Millis = 4;  // implies the seconds
}  // namespace timeOpt

// Styles of dateDisplay.
namespace dateStyle {
constexpr uint16_t Stored = 0;    // the 8 digits
constexpr uint16_t ShortYear = 1; // dd-mm-yy in the language order
constexpr uint16_t LongYear = 2;  // dd-mm-yyyy in the language order
constexpr uint16_t Short = 3;     // language item 5 (default "[$2] [$3]"), month name cut to 3
constexpr uint16_t Long = 4;      // language item 4 (default "[$2] [$1], [$3]")
}  // namespace dateStyle

// Language items.
namespace langItem {
constexpr uint16_t Letters = 1;     // the no and yes letters ("NY")
constexpr uint16_t Words = 2;       // unset, no and yes as a comma list (",NO,YES")
constexpr uint16_t Months = 3;      // month names, a comma list
constexpr uint16_t LongDate = 4;    // long date pattern
constexpr uint16_t ShortDate = 5;   // short date pattern
}  // namespace langItem

// ---- The bracket formatter
// The pattern with each "[...]" placeholder filled by the next argument:
// "$" or "%s" a text, "%p" a zero-terminated text, "%c" a byte, "%x" a
// 16-bit, "%i" a 32-bit signed and "%n" a 64-bit value, numbers in decimal
// ("0" for zero). Another inner text, or a "[" without "]", stays as it is
// and takes no argument. A missing argument writes the empty text or 0; a
// text given to a number placeholder counts as strToInt (text). The code of
// an invalid text argument is passed on.
StrRef formatText(StrRef pattern, std::initializer_list<FormatArg> args);
StrRef formatText(StrRef pattern, const FormatArg* args, uint16_t count);

// ---- Field values by type
// The stored form of `value` for a field of `type` and `width`: digit types
// through their storing mask, the others through padValue. 168 when a number
// does not fit the width.
StrRef storeValue(char type, StrRef value, uint16_t width);
// The alignment step: V (and unknown types, and R) `width` blanks; text types
// padded with blanks and cut; D and F of width 6 drop the century of an
// 8-byte value, else as text; N, L, O and the digit types trimmed and
// right-aligned, rounded to fewer decimals when too long; 168 when even the
// integer part does not fit.
StrRef padValue(char type, StrRef value, uint16_t width);
// The stored form of screen input: B and C keep digits and blanks (C turns
// blanks into "0"); D and F through parseDate (an empty F stays blank); L
// through parseLogical; N and the digit types through numberInput, then
// (digit types) their storing mask; O "1" for an input beginning with "V";
// T the milliseconds of textToTime. Every type but R is then padValue'd.
StrRef inputToStored(char type, StrRef input, uint16_t width);
// The display form of a stored value: D and F of width 8 or 10 as dateDisplay
// style 1 or 2 (an empty D shows today unless bit 64 of _AUXSTAT is set; an
// empty F, or another width, shows blanks); L the language word; numbers
// through their display mask; O "V" or "X"; R the RTF link field; T hh:mm cut
// to the width; others padded or cut to the width.
StrRef storedToDisplay(char type, StrRef stored, uint16_t width);

// ---- Masks and numbers
// `width` bytes: "#" for N and the digit types, "\" for the others; a digit
// type d with d + 1 < width has its decimal separator at width - d - 1.
StrRef numberMask(char type, uint16_t width, bool storing);
// `value` (a number in the stored notation: "." decimals, "," ignored, "D"
// exponent) written through `mask`: rounded half away from zero to the
// mask's decimals, right-aligned in the mask's digit positions. When the
// integer digits (and the sign) do not fit, the mask's thousands positions
// become digits, then decimal positions are given up one by one; when even
// that is not enough the result is 168 (DATAOUTBOUND). A mask without digit
// positions is returned unchanged.
StrRef applyMask(StrRef mask, StrRef value, bool storing);
// A mask without any of "\?#0" unchanged; storing mode through applyMask;
// a number mask (its first of those bytes "#" or "0") with a value made only
// of ".-0123456789,D " through applyMask in display form; otherwise a mask
// holding "\" or "?" filled with the value's bytes (strMaskFill), any other
// mask unchanged.
StrRef formatWithMask(StrRef mask, StrRef value, uint16_t mode);
// Screen number input reduced to the stored notation: leading blanks
// skipped; at most 20 bytes of ".-0123456789,D ", up to the first other byte
// or a "-" that is not first; with a "," the first "," is the decimal point
// and every "." goes, else the first "." is; other separators and blanks go.
StrRef numberInput(StrRef text);
// Whether numberInput leaves out a typed byte other than a blank (a letter,
// a "-" that is not first, a byte beyond the twentieth).
bool numberInputDrops(StrRef text);

// ---- Dates
// The order flag of the language (bits 8 and 9 of _LANG) for PartAt.
uint16_t dateOrder();
// A two-digit year with _BYEAR and _BKYEAR: below _BKYEAR it is _BYEAR +
// year, else _BYEAR + year - 100.
int32_t widenYear(int32_t year);
// Typed date to the 8-digit stored date. Without "-", "." or "/": 6 bytes are
// day, month and two-digit year in every language order; any other non-empty
// text is returned as it is (an empty one too when bit 64 of _AUXSTAT is set,
// as 8 blanks); empty is today. With separators the parts follow the language
// order, a two-byte year is widened, and the result is the 8 digits when day,
// month and year are non-zero and fit their digits, else empty.
StrRef parseDate(StrRef text);
// Whether typed date input names a date: blank input, or input that
// parseDate turns into a valid 8-digit date.
bool inputDateValid(StrRef input);
// The stored date (today when blank) in a style of dateStyle; an invalid date
// gives blanks (10 for style 2, else 8). Unknown styles act as style 0.
StrRef dateDisplay(StrRef stored, uint16_t style);
// The parts in the language order joined by "-", or by `separator` when it
// is not empty.
StrRef joinDateParts(StrRef year, StrRef month, StrRef day, StrRef separator);

// ---- Times
// hh:mm:ss.mmm, cut to the leading part the options select, without the
// separators unless asked: options 0 hhmm, 1 hh:mm, 3 hh:mm:ss, 7
// hh:mm:ss.mmm. Hours take more digits when needed; a negative time gets "-".
StrRef timeToText(int32_t milliseconds, uint16_t options);
// Milliseconds of "h:m", "h:m:s", "h:m:s.f" (f a decimal fraction of a
// second), of digit forms hhmm and hhmmss (shorter ones read from the right:
// the last two digits are the minutes or seconds), with a leading "-"; the
// current time of day for an empty text. Parts are capped, so the result
// never overflows.
int32_t textToTime(StrRef text);

// ---- Logical values and language items
// 1 for no, 2 for yes, 0 for anything else: a single byte by the letters of
// item 1, else of the messages' own language (message 0019), else of the
// built-in items, else "0" and "1"; a longer text by the words of item 2;
// both compared in capitals.
uint16_t parseLogical(StrRef text);
// Item `n` (1 to 5) of the language items: from string list 0, item 0 (zero-
// separated), else from the built-in "NY;,NO,YES" (empty beyond it). Pushed.
StrRef languageItem(uint16_t n);
// Fills string list 0, item 0 from message 0019 (its ";" items), so that the
// language's letters, words, month names and patterns are used. The code of
// the store.
RunCode languageItemsLoad();

// The link display of a stored "caption;location" (R): the RTF hyperlink
// field with the location's "\" turned into "/". RTF control bytes of the
// parts ("\", "{", "}") are escaped and a '"' in the location becomes %22, so
// a stored value cannot change the markup.
StrRef linkDisplay(StrRef stored);
