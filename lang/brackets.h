// Bracket expansion of texts: the expressions between square brackets replaced by their values.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Expansion flags; they combine by addition.
namespace expandFlag {
constexpr uint16_t InQuotes = 1;      // brackets and escapes count inside quoted sections too
constexpr uint16_t NoTrim = 2;        // the value keeps its outer blanks
constexpr uint16_t Named = 4;         // the segment is first a name: defaults, command line, environment
constexpr uint16_t ZeroEmpty = 16;    // a numeric zero stays the empty text instead of "0"
constexpr uint16_t Quote = 32;        // the value is wrapped in quotes (single ones...)
constexpr uint16_t DoubleQuote = 64;  // ... or, with Quote, double ones
constexpr uint16_t Rescan = 128;      // an inserted value is scanned again for brackets
constexpr uint16_t Escapes = 256;     // at the end "\{" and "\}" become "[" and "]"
constexpr uint16_t EmptyWarns = 512;  // an empty value is reported with code 121
}  // namespace expandFlag

// The flags of ExpandDefaults: InQuotes + Named + ZeroEmpty.
constexpr uint16_t kExpandDefaultFlags = 21;
// With Rescan, the pairs one text may expand beyond the number of "]" it
// holds itself; beyond them the result is 129 (a value that keeps bringing
// its own brackets back).
constexpr uint32_t kExpandExtraRescans = 4096;

// The text with each bracketed segment replaced by its value (ExpandSegment),
// innermost pairs first: the first "]" and the last "[" before it, both
// outside quoted sections unless InQuotes (quotes judged from the start of
// the text). Without Rescan an inserted value is data: the search goes on
// after it and its quotes and brackets do not count (an enclosing pair still
// takes it into its segment); with Rescan the value is scanned again. An
// unmatched "[" or "]" stays as it is, as do the outermost "[" of a nesting
// deeper than 1024. A segment's code 121 empties that segment and is reported
// in `warning` (when given; else it is set to 0); any other code of a segment
// ends the expansion and is the result. 145 when the text outgrows 65535
// bytes or the stack, 129 past kExpandExtraRescans. The code of an invalid text
// or defaults list.
StrRef ExpandBrackets(StrRef text, uint16_t flags, StrRef defaults, RunCode* warning = nullptr);
// ExpandBrackets with kExpandDefaultFlags.
StrRef ExpandDefaults(StrRef text, StrRef defaults, RunCode* warning = nullptr);

// The value of one segment, pushed. With Named: the value after the segment
// as a key in the defaults list (key "=" value, normalised as FIT: unquoted,
// or upper case), else the command-line setting of that name, else the
// environment variable, the first non-empty answer. Otherwise (or unanswered)
// a segment ending in "%" is its own text (the empty text after an unanswered
// lookup); any other segment is evaluated: a number gives its text ("0" for
// zero unless ZeroEmpty), a string itself, a failure its code. Then: blanks
// trimmed unless NoTrim; with EmptyWarns an empty value gives 121 and the
// segment is added to the error detail; with Quote the value is quoted (163
// when it holds both quotes).
StrRef ExpandSegment(StrRef segment, uint16_t flags, StrRef defaults);
