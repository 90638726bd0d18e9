// List items: 1-based items of a text split at a one-byte separator, and number ranges.
#include "core/stritems.h"

#include <cstring>

#include "core/bytes.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Walks the items of a list in one forward pass.
struct ItemCursor {
  // A view, not a copy: items handed out point into this text, so they last only as long as its
  // storage does.
  StrRef text;
  char sep;
  // May equal the text length: after a trailing separator one empty item is still due there.
  uint32_t start;
  // Kept apart from `start`, since `start` at the end of the text can mean either a pending empty
  // last item or nothing left.
  bool done;
};

// An invalid or empty text begins as done, so it yields no items at all instead of one empty item.
ItemCursor itemsOf(StrRef text, char sep) { return ItemCursor{text, sep, 0, text.ptr == nullptr || text.len == 0}; }

// The next item and where it starts; false when the items are exhausted.
bool nextItem(ItemCursor& cursor, StrRef* item) {
  if (cursor.done) return false;
  const StrRef& text = cursor.text;
  // Each search starts just after a separator found outside quotes, so the fresh quote state at
  // `start` is right. For "a,b," the third search starts at 4, the length, finds nothing and
  // leaves the empty last item.
  uint16_t hit = strFindChar(text, static_cast<uint16_t>(cursor.start), cursor.sep, cursor.sep == '\0');
  uint32_t end = hit == kNotFound ? text.len : hit;
  *item = StrRef{text.ptr + cursor.start, static_cast<uint16_t>(end - cursor.start)};
  // The last item is still delivered by this call; the flag only makes the next call return false.
  if (hit == kNotFound) {
    cursor.done = true;
  } else {
    cursor.start = end + 1;
  }
  return true;
}

// Lengths must match first, which keeps both comparisons inside the two items.
bool sameItem(StrRef a, StrRef b, bool fold) {
  if (a.len != b.len) return false;
  if (!fold) return a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0;
  for (uint16_t i = 0; i < a.len; ++i)
    if (lower(a.ptr[i]) != lower(b.ptr[i])) return false;
  return true;
}

// Whether one of the first `limit` items of `list` equals `item`.
bool hasItem(StrRef list, char sep, StrRef item, bool fold, uint32_t limit = 0xFFFFFFFF) {
  // Walks `list` from its start on each call, so callers that test item after item do quadratic
  // work on long lists.
  ItemCursor cursor = itemsOf(list, sep);
  StrRef other;
  for (uint32_t k = 0; k < limit && nextItem(cursor, &other); ++k)
    if (sameItem(other, item, fold)) return true;
  return false;
}

// Adds one item to a list under construction.
void addItem(StrBuild& build, uint32_t& items, char sep, StrRef item) {
  // Decided by the item count and not by the length built so far: an empty first item adds no
  // bytes but still needs a separator after it.
  if (items > 0) strBuildByte(build, sep);
  strBuildAdd(build, item);
  ++items;
}

// `mark` must have been taken before the build started, as tempResult leaves the result as one
// string at that mark.
StrRef finish(uint16_t mark, StrBuild& build) {
  StrRef result = strBuildEnd(build);
  return tempResult(mark, result);
}

}  // namespace

StrRef strItemSpan(StrRef text, char sep, uint16_t n) {
  if (RunCode code = strValid(text)) return strError(code);
  // The pointer stays non-null, because a null one would read as an error code instead of an empty
  // item.
  if (n == 0) return StrRef{text.ptr, 0};
  ItemCursor cursor = itemsOf(text, sep);
  StrRef item;
  for (uint16_t k = 1; nextItem(cursor, &item); ++k)
    if (k == n) return item;
  return StrRef{text.ptr, 0};
}

// Same item as strItemSpan, but pushed, so it no longer depends on how long `text` lives.
StrRef strItem(StrRef text, char sep, uint16_t n) {
  uint16_t mark = tempMark();
  return tempResult(mark, strItemSpan(text, sep, n));
}

uint16_t strItemCount(StrRef text, char sep) {
  if (text.ptr == nullptr || text.len == 0) return 0;
  uint32_t count = 1;
  // Counts separators outside quotes: "a,b," has hits at 1 and 3, giving 3 items, and the loop
  // ends with `at` at the length.
  for (uint32_t at = 0; at < text.len;) {
    uint16_t hit = strFindChar(text, static_cast<uint16_t>(at), sep, sep == '\0');
    if (hit == kNotFound) break;
    ++count;  // a trailing separator counts too: it adds an empty last item
    at = uint32_t{hit} + 1;
  }
  // A text of 65535 separators has 65536 items, one more than the return type holds.
  return static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

uint16_t strItemFind(StrRef list, StrRef text, char sep) {
  // An invalid `text` carries a code in its length, which sameItem would take for a number of
  // bytes.
  if (list.ptr == nullptr || text.ptr == nullptr) return 0;
  ItemCursor cursor = itemsOf(list, sep);
  StrRef item;
  for (uint32_t k = 1; nextItem(cursor, &item); ++k)
    if (sameItem(item, text, false)) return static_cast<uint16_t>(k);
  return 0;
}

StrRef strItemSet(StrRef list, char sep, int n, StrRef value) {
  if (RunCode code = strValid(list)) return strError(code);
  if (RunCode code = strValid(value)) return strError(code);
  uint16_t mark = tempMark();
  uint32_t count = strItemCount(list, sep);
  StrBuild build = strBuildStart();
  // Widened before negating, since the smallest int has no positive counterpart in 32 bits.
  int64_t target = n < 0 ? -int64_t{n} : int64_t{n};
  if (n == 0 || (n > 0 && target > count)) {
    // Append: pad with separators so that `value` becomes item `target`.
    strBuildAdd(build, list);
    // For "a,b" and n = 5 this gives 3 separators, so the result is "a,b,,,v". An empty list has
    // no item to close, so n = 3 needs only 2: ",,v".
    int64_t seps = n == 0 ? (count > 0 ? 1 : 0) : (count == 0 ? target - 1 : target - count);
    if (seps > 0xFFFF) seps = 0x10000;  // cannot fit anyway: let the build fail
    strBuildFill(build, sep, static_cast<uint32_t>(seps));
    strBuildAdd(build, value);
    return finish(mark, build);
  }
  // From here on `target` lies between 1 and `count`, so the list has at least one item and the
  // walk below reaches the target.
  if (n < 0 && target > count) return tempResult(mark, list);
  // Locate item `target`: [start, end) within the list.
  ItemCursor cursor = itemsOf(list, sep);
  StrRef item{list.ptr, 0};
  for (int64_t k = 1; k <= target && nextItem(cursor, &item); ++k) {
  }
  // Works because the item is a view into `list`; the pointer difference is its offset.
  uint32_t start = static_cast<uint32_t>(item.ptr - list.ptr);
  uint32_t end = start + item.len;
  if (n > 0) {
    // Both neighbouring separators stay: replacing item 2 of "a,b,c" joins "a,", the value and
    // ",c".
    strBuildAdd(build, StrRef{list.ptr, static_cast<uint16_t>(start)});
    strBuildAdd(build, value);
    strBuildAdd(build, StrRef{list.ptr + end, static_cast<uint16_t>(list.len - end)});
  } else if (count == 1) {
    // The only item goes: nothing is left.
  } else if (target == 1) {
    // With more than one item a separator must stand at `end`; skipping it turns "a,b,c" into
    // "b,c".
    strBuildAdd(build, StrRef{list.ptr + end + 1, static_cast<uint16_t>(list.len - end - 1)});
  } else {
    // A later item has a separator just before it, so `start` is at least 1. Deleting item 2 of
    // "a,b,c" joins "a" and ",c".
    strBuildAdd(build, StrRef{list.ptr, static_cast<uint16_t>(start - 1)});
    strBuildAdd(build, StrRef{list.ptr + end, static_cast<uint16_t>(list.len - end)});
  }
  return finish(mark, build);
}

uint16_t strItemLength(StrRef list, char sep, bool smallest) {
  ItemCursor cursor = itemsOf(list, sep);
  StrRef item;
  // Lets the first item set `best` whatever its length; otherwise the initial 0 would win each
  // search for the smallest.
  bool any = false;
  uint16_t best = 0;
  while (nextItem(cursor, &item)) {
    if (!any || (smallest ? item.len < best : item.len > best)) best = item.len;
    any = true;
  }
  return best;
}

StrRef strItemsMerge(StrRef listA, char sepA, StrRef listB, char sepB, bool fold) {
  if (RunCode code = strValid(listA)) return strError(code);
  if (RunCode code = strValid(listB)) return strError(code);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildAdd(build, listA);
  // Starting from the count of `listA` puts a separator before the first added item, unless
  // `listA` is empty.
  uint32_t items = strItemCount(listA, sepA);
  ItemCursor cursor = itemsOf(listB, sepB);
  StrRef item;
  for (uint32_t k = 0; nextItem(cursor, &item); ++k) {
    // The limit `k` covers just the items of `listB` already visited, so an item never matches
    // itself. "a,b" merged with "b,c,c" gives "a,b,c": the second "c" is found among the first
    // two. Duplicates inside `listA` remain.
    if (hasItem(listA, sepA, item, fold) || hasItem(listB, sepB, item, fold, k)) continue;
    addItem(build, items, sepA, item);
  }
  return finish(mark, build);
}

StrRef strItemsMinus(StrRef listA, char sepA, StrRef listB, char sepB, bool fold) {
  if (RunCode code = strValid(listA)) return strError(code);
  if (RunCode code = strValid(listB)) return strError(code);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  uint32_t items = 0;
  ItemCursor cursor = itemsOf(listA, sepA);
  StrRef item;
  for (uint32_t k = 0; nextItem(cursor, &item); ++k) {
    // Dropped when `listB` has it or an earlier item of `listA` equals it: "a,b,a,c" minus "b"
    // gives "a,c".
    if (hasItem(listB, sepB, item, fold) || hasItem(listA, sepA, item, fold, k)) continue;
    addItem(build, items, sepA, item);
  }
  return finish(mark, build);
}

bool strInRanges(StrRef list, int32_t value) {
  if (list.ptr == nullptr) return false;
  if (list.len == 0) return true;
  ItemCursor cursor = itemsOf(list, ',');
  StrRef item;
  while (nextItem(cursor, &item)) {
    // The range dash comes after the first number's own sign.
    uint16_t at = 0;
    while (at < item.len && isBlank(item.ptr[at])) ++at;
    // Without this a blank item would convert to 0 and accept the value 0.
    if (at == item.len) continue;  // an empty item names no number
    // Stepping over the sign keeps it from being taken for the range dash: in "-5--1" the search
    // starts at 1 and finds the dash at 2, giving -5 and -1.
    if (item.ptr[at] == '-' || item.ptr[at] == '+') ++at;
    uint16_t dash = strFindChar(item, at, '-', true);
    if (dash == kNotFound) {
      if (strToInt(item) == value) return true;
      continue;
    }
    int32_t low = strToInt(StrRef{item.ptr, dash});
    int32_t high = strToInt(StrRef{item.ptr + dash + 1, static_cast<uint16_t>(item.len - dash - 1)});
    // Both ends belong to the range; one whose low end exceeds its high end accepts nothing.
    if (value >= low && value <= high) return true;
  }
  return false;
}
