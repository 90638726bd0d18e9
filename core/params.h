// Parameter lookup: the value after "name:" or "name=" in command lines, parameter blocks and name lists.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Flags of paramValue; they combine.
namespace paramFlag {
constexpr uint16_t Unquote = 1;      // strUnquote the value
constexpr uint16_t Clean = 2;        // with Unquote: strClean the value (upper case unless quoted)
constexpr uint16_t ZeroSep = 4;      // zero-separated text: plain search, name at start or after a 0 byte,
                                     // value ends at the next 0 byte
constexpr uint16_t QuoteEnd = 8;     // a quoted value ends only at a delimiter right after its closing quote
constexpr uint16_t ColonOnly = 16;   // delimiters ":" alone (32 does the same)
constexpr uint16_t ColonOnly2 = 32;
constexpr uint16_t BlankOnly = 64;   // delimiters " " alone
constexpr uint16_t MissingCode = 128;  // no such name: code 127 instead of the empty text
constexpr uint16_t LowerRetry = 256;   // empty value: search again with the name in lower case
constexpr uint16_t Dash = 512;       // "-" is a delimiter too
constexpr uint16_t PathValue = 1024;  // "/" does not end a value (paths)
}  // namespace paramFlag

// The value written after `name` and ":" (or, when no "name:" is accepted,
// "=") in a parameter text, pushed as one new string on the temporary stack.
// Delimiters are ": &/" unless the flags say otherwise. A match counts only at
// the start of the text or right after a delimiter (after a zero byte with
// ZeroSep); the search is quote-aware except with ZeroSep. The value ends at
// the next delimiter outside quotes, or runs to the end of the text.
// No match (or an empty name): the empty text, or code 127 with MissingCode.
// An invalid input passes its code on; 145 when the stack is full.
StrRef paramValue(StrRef text, StrRef name, uint16_t flags);
// paramValue (text, name, Unquote|Clean); when the value is empty, retried
// with the name in upper case and the same flags when the name begins with a
// byte above 'Z', else with the name in lower case and Unquote alone.
StrRef paramValueAnyCase(StrRef text, StrRef name);
