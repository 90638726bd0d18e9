// Text searching: positions of bytes and texts, counts and comparison, quote-aware.
#include "core/strsearch.h"

#include <cstring>

#include "core/bytes.h"

namespace {

// First position in [from, limit) whose byte satisfies `match`, skipping
// quoted sections unless `plain`. A quoted section may close beyond `limit`.
template <typename Match>
uint16_t scan(StrRef text, uint32_t from, uint32_t limit, bool plain, Match match) {
  // `from` must not be inside a quoted section, because the scan assumes it starts outside one.
  // The caller has already ruled out an invalid text.
  const char* p = text.ptr;
  uint32_t len = text.len;
  if (limit > len) limit = len;
  for (uint32_t i = from; i < limit; ++i) {
    char c = p[i];
    // Tested before `match`, so a quote byte itself can be found only in a plain search.
    if (!plain && isQuote(c)) {
      // Searches up to the text's end, not `limit`, so a section that closes beyond the limit is
      // not mistaken for an unclosed one.
      const void* close = std::memchr(p + i + 1, c, len - i - 1);
      if (close == nullptr) return kNotFound;
      // Lands on the closing quote and the loop step moves past it. Looking for a comma in
      // "a'b,c',d" jumps from 1 to 5 and finds the one at 6.
      i = static_cast<uint32_t>(static_cast<const char*>(close) - p);
      continue;
    }
    // A text has at most 65535 bytes, so the highest position is 65534 and cannot collide with
    // kNotFound.
    if (match(c)) return static_cast<uint16_t>(i);
  }
  return kNotFound;
}

uint16_t findByte(StrRef text, uint32_t from, uint32_t limit, char ch, bool plain) {
  // The pointer is tested first because the length of an invalid text is a code, not a size.
  if (text.ptr == nullptr || from >= text.len) return kNotFound;
  if (plain) {
    if (limit > text.len) limit = text.len;
    // Keeps the unsigned `limit - from` below from wrapping to a huge length.
    if (from >= limit) return kNotFound;
    const void* hit = std::memchr(text.ptr + from, ch, limit - from);
    return hit ? static_cast<uint16_t>(static_cast<const char*>(hit) - text.ptr) : kNotFound;
  }
  return scan(text, from, limit, false, [ch](char c) { return c == ch; });
}

uint16_t findAny(StrRef text, uint32_t from, StrRef set, bool plain) {
  if (text.ptr == nullptr || set.ptr == nullptr || set.len == 0 || from >= text.len) return kNotFound;
  // A single byte needs no table, and a plain search for it can then use memchr.
  if (set.len == 1) return findByte(text, from, text.len, set.ptr[0], plain);
  // One flag per byte value, so each text byte costs one lookup however large the set is. Indexes
  // go through uint8_t, as a plain char may be negative.
  bool member[256] = {};
  for (uint16_t i = 0; i < set.len; ++i) member[set.at(i)] = true;
  return scan(text, from, text.len, plain, [&member](char c) { return member[static_cast<uint8_t>(c)]; });
}

uint16_t findText(StrRef text, uint32_t from, StrRef pattern, bool plain) {
  if (text.ptr == nullptr || pattern.ptr == nullptr || pattern.len == 0 || pattern.len > text.len)
    return kNotFound;
  // For a 5-byte text and a 2-byte pattern this is 4, so starts 0 to 3 are tried and the memcmp
  // below stays inside the text. The length test above keeps the subtraction from wrapping.
  uint32_t limit = uint32_t{text.len} - pattern.len + 1;  // last start where the pattern fits, plus one
  char first = pattern.ptr[0];
  for (uint32_t at = from; at < limit;) {
    uint16_t hit = findByte(text, at, limit, first, plain);
    if (hit == kNotFound) return kNotFound;
    // Only the first byte is judged against quotes; the rest of the pattern may contain quotes and
    // still match.
    if (std::memcmp(text.ptr + hit, pattern.ptr, pattern.len) == 0) return hit;
    // A failed candidate lies outside quotes, so restarting one byte later keeps the quote state
    // correct.
    at = uint32_t{hit} + 1;
  }
  return kNotFound;
}

}  // namespace

uint16_t strFindChar(StrRef text, uint16_t from, char ch, bool plain) {
  return findByte(text, from, text.len, ch, plain);
}

uint16_t strFindAny(StrRef text, uint16_t from, StrRef set, bool plain) { return findAny(text, from, set, plain); }

uint16_t strFindText(StrRef text, StrRef pattern, bool plain) { return findText(text, 0, pattern, plain); }

uint16_t strFindTextFrom(StrRef text, uint16_t from, StrRef pattern, bool plain) {
  return findText(text, from, pattern, plain);
}

uint16_t strFindEarliest(StrRef text, StrRef candidates, uint8_t kind, bool plain, uint16_t* which) {
  // Cleared up front so that the early return also reports no candidate.
  if (which) *which = 0;
  if (text.ptr == nullptr || candidates.ptr == nullptr) return kNotFound;
  uint16_t best = kNotFound;
  uint16_t bestWhich = 0;
  if (kind == findKind::Bytes) {
    best = findAny(text, 0, candidates, plain);
    if (best != kNotFound) {
      // Cannot be null, since the byte found came from the set. A byte listed twice reports its
      // first place.
      const void* hit = std::memchr(candidates.ptr, text.ptr[best], candidates.len);
      bestWhich = static_cast<uint16_t>(static_cast<const char*>(hit) - candidates.ptr + 1);
    }
  } else if (kind == findKind::ItemSets || kind == findKind::ItemTexts) {
    uint32_t start = 0;
    uint16_t item = 0;
    // Equality is allowed so that an empty item after a trailing zero is visited too. Empty items
    // match nothing but still take a number.
    while (start <= candidates.len) {
      const void* zero = std::memchr(candidates.ptr + start, 0, candidates.len - start);
      uint32_t end = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - candidates.ptr) : candidates.len;
      ++item;
      StrRef part{candidates.ptr + start, static_cast<uint16_t>(end - start)};
      // Becomes 0 once a hit stands at position 0, and the remaining items are then numbered
      // without being searched.
      uint32_t limit = best == kNotFound ? text.len : best;  // only an earlier hit can win
      uint16_t hit = kNotFound;
      if (limit > 0) {
        if (kind == findKind::ItemSets) {
          hit = findAny(text, 0, part, plain);
        } else {
          hit = findText(text, 0, part, plain);
        }
      }
      // Strictly smaller, so on a tie the earlier item keeps the win: in "xaby" the items "ab" and
      // "a" both start at 1, and item 1 is reported.
      if (hit != kNotFound && hit < limit) {
        best = hit;
        bestWhich = item;
      }
      if (zero == nullptr) break;
      start = end + 1;
    }
  }
  if (which) *which = bestWhich;
  return best;
}

uint16_t strFindLast(StrRef text, StrRef what, uint8_t kind, bool plain) {
  if (text.ptr == nullptr || what.ptr == nullptr || what.len == 0) return kNotFound;
  uint16_t last = kNotFound;
  uint32_t from = 0;
  while (from < text.len) {
    uint16_t hit = kNotFound;
    switch (kind) {
      case lastKind::AnyOf: hit = findAny(text, from, what, plain); break;
      case lastKind::Byte: hit = findByte(text, from, text.len, what.ptr[0], plain); break;
      case lastKind::Text: hit = findText(text, from, what, plain); break;
      default: return kNotFound;
    }
    if (hit == kNotFound) break;
    last = hit;
    // Moves on by one byte, not by the pattern's length, so overlapping matches count: the last
    // "aa" in "aaa" is at 1.
    from = uint32_t{hit} + 1;
  }
  return last;
}

uint16_t strCount(StrRef text, StrRef pattern, bool plain) {
  uint16_t count = 0;
  uint32_t from = 0;
  while (from < text.len) {
    uint16_t hit = findText(text, from, pattern, plain);
    // Also ends the loop for an empty pattern, which would otherwise advance by 0 forever, and for
    // an invalid text.
    if (hit == kNotFound) break;
    ++count;
    // Skips the whole match, so "aaaa" holds "aa" twice. The quote state starts fresh behind it.
    from = uint32_t{hit} + pattern.len;
  }
  return count;
}

uint16_t strCompare(StrRef a, StrRef b) {
  if (a.ptr == nullptr || b.ptr == nullptr) {
    if (a.ptr == nullptr && b.ptr == nullptr) return 0;
    return a.ptr == nullptr ? 0xFFFF : 1;
  }
  uint16_t shorter = a.len < b.len ? a.len : b.len;
  // The common length is compared first; memcmp judges bytes as unsigned, whatever the sign of
  // char.
  int order = shorter ? std::memcmp(a.ptr, b.ptr, shorter) : 0;
  // Equal so far means one text is a prefix of the other: "ab" against "abc" gives -1, returned as
  // 65535.
  if (order == 0) order = a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
  return order == 0 ? 0 : (order < 0 ? 0xFFFF : 1);
}
