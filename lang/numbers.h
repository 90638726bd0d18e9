// Fixed-point numbers: signed 64-bit counts of 10^-_PRECIS, their texts and operators.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "core/sysvars.h"

// NumValue (core/sysvars.h) is value x 10^P, P being _PRECIS (integer
// variable 32) read again at every conversion and operation. Arithmetic wraps
// modulo 2^64; nothing here reports an error.

// Operator indexes: 1-based positions in "*,/,!,%,\xf7,+,-,=,>,<,==,>=,<=,<>,&,|,@,&&,||,@@".
namespace numop {
constexpr int Mul = 1, Div = 2, Round = 3, Percent = 4, LessPercent = 5, Add = 6, Sub = 7, Assign = 8;
constexpr int Greater = 9, Less = 10, Equal = 11, GreaterEq = 12, LessEq = 13, NotEqual = 14;
constexpr int BitAnd = 15, BitOrTight = 16, BitOr = 17, And = 18, Or = 19, Xor = 20;
}  // namespace numop

// The current _PRECIS.
int16_t numPrecision();
// 10^P by repeated multiplication in 16 bits (wraps for P above 4; 1 for a
// negative P). The operators use this factor.
uint16_t ScaleFactor();
// 10^e in 64 bits, wrapping like the multiplication it stands for (1 for a
// negative e). The integer conversions use this power.
uint64_t numPow10(int32_t e);

// Pushes the 8-byte stored form (least significant byte first); the push's code.
RunCode PushNum(NumValue v);
// The top of the TempStrStack as a number: 8 bytes give their integer, the
// empty string 0, any other length -1.
NumValue TopNum();
// The same reading of any value string; a StrRef carrying a code gives 0.
NumValue numFromValue(StrRef value);

// Decimal text with at most P decimals, no "0" before the point, pushed
// (zero gives the empty text). The pushed text, or 145 when there is no room.
StrRef NumToText(NumValue v);
// Decimal text without decimals, pushed; zero gives the empty text, or "0"
// with `zeroAsDigit`.
StrRef WholeToText(int64_t v, bool zeroAsDigit = false);
// The number a text denotes (blanks and tabs trimmed, "D" exponent, at most
// 20 significant characters, rounded half away from zero at P decimals).
// Parsing stops at the first stray character; out-of-range values saturate.
// A StrRef carrying a code gives 0.
NumValue TextToNum(StrRef text);

// The nearest integer, half away from zero.
int64_t NumToInt(NumValue v);
NumValue IntToNum(int64_t i);

// Quotient rounded away from zero once the remainder reaches half the
// divisor (truncated); a divisor of 0 gives 0.
int64_t RoundDiv(int64_t dividend, int64_t divisor);
// `value` counted in units of 10^-from, rounded half away from zero to `to`
// decimals (to may be negative: -1 tens); unchanged when to >= from.
int64_t RoundToDecimals(int64_t value, int32_t from, int32_t to);
// value x 10^(wanted - has), or value / 10^(has - wanted) truncated.
int64_t ShiftDecimals(int64_t value, int32_t has, int32_t wanted);
// Reads digits (0-9, a-z, A-Z) from the last character back: "-" negates
// what was read and stops, a digit not below the radix stops. A StrRef
// carrying a code gives 0.
int64_t RadixTextToInt(StrRef text, int radix);

// Pushed decimal texts of 16-bit integers ("0" for zero); the width pads on
// the left with `fill` and never cuts. The pushed text or a carried code.
StrRef ShortToText(int16_t v);
StrRef ShortToPaddedText(int16_t v, uint16_t width, char fill);
// Lowercase hexadecimal without leading zeros ("0" for zero), pushed.
StrRef ValueToHexText(int64_t v);

// The numeric operator with index `op` (numop) applied to left `a` and
// right `v`. Truth values are 1 (the scale factor) and 0; division by zero
// gives 0. "=" and unknown indexes give `v` unchanged.
NumValue numApply(int op, NumValue a, NumValue v);
