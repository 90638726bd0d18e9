// List items: 1-based items of a text split at a one-byte separator, and number ranges.
#pragma once

#include <cstdint>

#include "core/strref.h"

// A list is a text with a one-byte separator. An empty text has 0 items;
// otherwise the separators plus one (a trailing separator adds an empty last
// item). Item 0 and items beyond the count are empty texts. Splitting at a
// non-zero separator is quote-aware: a separator inside '...' or "..." does
// not split, and an unclosed quote keeps the rest of the text in one item.
// A zero separator splits plainly.
//
// Operations that produce a text leave it as one new string on the temporary
// stack (mark / tempResult convention); an invalid input passes its code on,
// and a result that does not fit on the stack gives 145 (stack unchanged).
// Results are assembled in the stack's free area, so no input may lie in
// storage released before the call.

// Item `n`, pushed.
StrRef strItem(StrRef text, char sep, uint16_t n);
// Item `n` as a view into `text` (nothing pushed; valid while `text` is).
// Carries the code of an invalid `text`.
StrRef strItemSpan(StrRef text, char sep, uint16_t n);
// Number of items (0 for an invalid text).
uint16_t strItemCount(StrRef text, char sep);
// 1-based number of the first item equal to `text` (whole item, byte for
// byte), 0 when none or when either input is invalid.
uint16_t strItemFind(StrRef list, StrRef text, char sep);
// The list with one item changed, pushed:
//   n = 0 appends `value` as a new last item;
//   n > 0 replaces item n, adding separators first when n is beyond the count;
//   n < 0 deletes item -n with one separator (the one before it, or after it
//   for the first item); a deletion beyond the count changes nothing.
StrRef strItemSet(StrRef list, char sep, int n, StrRef value);
// The largest item length, or the smallest with `smallest` (0 for no items).
uint16_t strItemLength(StrRef list, char sep, bool smallest);
// `listA` as it stands, followed by each item of `listB` that `listA` lacks
// (each added once), joined with `sepA`, pushed. `fold` compares the letters
// A-Z in lower case.
StrRef strItemsMerge(StrRef listA, char sepA, StrRef listB, char sepB, bool fold);
// The items of `listA` that `listB` lacks, no item twice, joined with `sepA`,
// pushed.
StrRef strItemsMinus(StrRef listA, char sepA, StrRef listB, char sepB, bool fold);
// Whether `value` lies in a comma list of numbers and ranges ("3,10-20,-5--1");
// the items are tested from the last to the first. An empty list accepts every
// value; an invalid one accepts none.
bool strInRanges(StrRef list, int32_t value);
