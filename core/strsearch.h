// Text searching: positions of bytes and texts, counts and comparison, quote-aware.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Positions are 0-based; kNotFound (65535) when there is no match. An invalid
// text, an out-of-range start or an empty set/pattern gives kNotFound; these
// searches never fail and never copy: they work in place on the counted bytes.
//
// Quote-aware searches (plain == false) skip quoted sections: a ' or " opens a
// section that runs to the next occurrence of the same byte, and neither the
// quotes nor what stands between them can be found. An unclosed quote hides
// everything after it. The quote state starts fresh at `from`.
constexpr uint16_t kNotFound = 0xFFFF;

// Kinds of strFindEarliest.
namespace findKind {
constexpr uint8_t Bytes = 0;      // each byte of `candidates`
constexpr uint8_t ItemSets = 1;   // any byte of each zero-separated item
constexpr uint8_t ItemTexts = 2;  // each zero-separated item as a text
}  // namespace findKind

// Kinds of strFindLast.
namespace lastKind {
constexpr uint8_t AnyOf = 0;  // any byte of a set
constexpr uint8_t Byte = 1;   // the first byte of `what`
constexpr uint8_t Text = 2;   // `what` as a text
}  // namespace lastKind

// Position of `ch` at or after `from`.
uint16_t strFindChar(StrRef text, uint16_t from, char ch, bool plain);
// Smallest position at or after `from` of any byte of `set`.
uint16_t strFindAny(StrRef text, uint16_t from, StrRef set, bool plain);
// Position of `pattern`: its first byte is searched (quote-aware unless plain)
// where the pattern still fits, then the whole pattern compared. Not found when
// `pattern` is empty or longer than `text`.
uint16_t strFindText(StrRef text, StrRef pattern, bool plain);
// strFindText starting at `from`.
uint16_t strFindTextFrom(StrRef text, uint16_t from, StrRef pattern, bool plain);
// Smallest position among several candidates (kinds above). When `which` is
// given it receives the 1-based number of the candidate found there (the byte
// for kind 0, the item for kinds 1 and 2), 0 when none.
uint16_t strFindEarliest(StrRef text, StrRef candidates, uint8_t kind, bool plain, uint16_t* which = nullptr);
// Last position of `what` (kinds above), found by repeated forward searches so
// that quoted sections are judged from the start of the text.
uint16_t strFindLast(StrRef text, StrRef what, uint8_t kind, bool plain);
// Number of non-overlapping occurrences of `pattern` (0 for an empty pattern
// or an invalid text), in one pass over the text.
uint16_t strCount(StrRef text, StrRef pattern, bool plain);
// Byte order (unsigned, case-sensitive; a prefix is smaller): 1 when a > b,
// 0 when equal, 65535 when a < b. An invalid text orders before every valid
// one; two invalid texts are equal.
uint16_t strCompare(StrRef a, StrRef b);
