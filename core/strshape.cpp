// Text shaping: substrings, trimming, quoting, case, joining and byte mapping.
#include "core/strshape.h"

#include <cassert>
#include <cstring>

#include "core/bytes.h"
#include "core/strsearch.h"
#include "core/tempstack.h"

namespace {

// Pushes a view of an input (or an error) as the one result.
StrRef pushView(StrRef view) { return tempResult(tempMark(), view); }

// Callers keep from <= to <= text.len, so the difference fits the 16-bit length. The result still
// points into the text's own bytes; nothing is copied here.
StrRef sliceOf(StrRef text, uint32_t from, uint32_t to) {
  return StrRef{text.ptr + from, static_cast<uint16_t>(to - from)};
}

// Marks the bytes to drop in a 256-entry table, so each test is one lookup however long the set
// is. The right scan stops at `from`: a text made only of dropped bytes, trimmed on both sides,
// ends with from == to and gives an empty view.
StrRef trimSetView(StrRef text, StrRef set, uint8_t sides) {
  bool member[256] = {};
  if (set.len == 0) {
    member[static_cast<uint8_t>(' ')] = true;
    member[static_cast<uint8_t>('\t')] = true;
  }
  for (uint16_t i = 0; i < set.len; ++i) member[set.at(i)] = true;
  uint32_t from = 0;
  uint32_t to = text.len;
  if (sides & trimSide::Left)
    while (from < to && member[text.at(static_cast<uint16_t>(from))]) ++from;
  if (sides & trimSide::Right)
    while (to > from && member[text.at(static_cast<uint16_t>(to - 1))]) --to;
  return sliceOf(text, from, to);
}

// The length test keeps a lone quote from counting as both its own opening and closing one, which
// would give a slice from 1 to 0. The bytes in between are not examined.
bool isQuotedWhole(StrRef text) {
  return text.len >= 2 && isQuote(text.ptr[0]) && text.ptr[text.len - 1] == text.ptr[0];
}

StrRef unquoteView(StrRef text) { return isQuotedWhole(text) ? sliceOf(text, 1, text.len - 1u) : text; }

// Writes the converted bytes straight into the free area behind what is already built, so no
// converted string has to be pushed first. Callers have checked `text` before.
void addCased(StrBuild& build, StrRef text, uint8_t mode) {
  if (mode == caseMode::Auto) {
    // Auto picks the mode from the first byte, so an empty text has to leave before that byte is
    // read.
    if (text.len == 0) return;
    mode = text.at(0) > 90 ? caseMode::Upper : caseMode::Lower;
  }
  if (build.code != 0) return;
  if (build.len + text.len > build.room) {
    strBuildAdd(build, text);  // records the failure
    return;
  }
  char* out = build.bytes + build.len;
  bool titled = false;
  for (uint16_t i = 0; i < text.len; ++i) {
    char c = text.ptr[i];
    switch (mode) {
      case caseMode::Upper: c = upper(c); break;
      case caseMode::Lower: c = lower(c); break;
      case caseMode::Title:
        // Any byte from 65 up uses up the single capital, not just a letter: "12abC" becomes
        // "12Abc", but "[abc" stays as it is because '[' is 91.
        if (!titled && text.at(i) >= 65) {
          c = upper(c);
          titled = true;
        } else {
          c = lower(c);
        }
        break;
      default: break;
    }
    out[i] = c;
  }
  build.len += text.len;
}

}  // namespace

// Reads the free area without claiming it: the write position moves only in strBuildEnd. The room
// is capped at 65535 because a StrRef holds its length in 16 bits.
StrBuild strBuildStart() {
  uint32_t room = tempFree();
  return StrBuild{tempScratchBytes(), 0, room < 0xFFFF ? room : 0xFFFF, 0};
}

void strBuildAdd(StrBuild& build, StrRef s) {
  // The first failure sticks. Later adds return here, so callers can chain adds without checking
  // and still get the first code from strBuildEnd.
  if (build.code != 0) return;
  if (RunCode code = strValid(s)) {
    build.code = code;
    return;
  }
  if (build.len + s.len > build.room) {
    build.code = rc::OutOfMemory;
    return;
  }
  if (s.len) std::memmove(build.bytes + build.len, s.ptr, s.len);
  build.len += s.len;
}

void strBuildByte(StrBuild& build, char c) {
  if (build.code != 0) return;
  if (build.len + 1 > build.room) {
    build.code = rc::OutOfMemory;
    return;
  }
  build.bytes[build.len++] = c;
}

void strBuildFill(StrBuild& build, char c, uint32_t count) {
  if (build.code != 0) return;
  // Compares with the remaining room instead of adding, since `count` is a full 32-bit value and
  // len + count could wrap. The subtraction cannot, as len never exceeds room.
  if (count > build.room - build.len) {
    build.code = rc::OutOfMemory;
    return;
  }
  std::memset(build.bytes + build.len, c, count);
  build.len += count;
}

// Turns the assembled bytes into a pushed string by claiming exactly the area they stand in. That
// works only while the write position is still where strBuildStart found it, which the assert
// checks.
StrRef strBuildEnd(StrBuild& build) {
  if (build.code != 0) return strError(build.code);
  assert(build.bytes == tempScratchBytes() && "something was pushed while a result was being built");
  // The bytes already stand where the reservation goes, so nothing is moved.
  if (RunCode code = tempReserve(static_cast<uint16_t>(build.len), 255)) return strError(code);
  return tempTop();
}

char strPartner(char open) {
  static const char pairs[] = "[](){}<>";
  // Steps by two, so only opening brackets are matched. A closing one such as ')' is its own
  // partner.
  for (int i = 0; i < 8; i += 2)
    if (pairs[i] == open) return pairs[i + 1];
  return open;
}

StrRef strSub(StrRef text, int pos, uint16_t count) {
  if (RunCode code = strValid(text)) return strError(code);
  // Widened to 64 bits so that adding the length and comparing with it are free of sign trouble.
  // For "abcdef", pos -2 gives start 4 and the view "ef"; pos -9 is clamped to 0 and gives the
  // whole text.
  int64_t start = pos;
  uint32_t end = text.len;
  if (start < 0) {
    start += text.len;
    if (start < 0) start = 0;
  } else if (start >= text.len) {
    // This chain leaves `end` at the text's length for a negative pos, which is why count has no
    // effect there. With pos 1 and count 3, "abcdef" ends at 4 and gives "bcd".
    return pushView(StrRef{text.ptr, 0});
  } else if (count != 0xFFFF && uint32_t(start) + count < end) {
    end = static_cast<uint32_t>(start) + count;
  }
  return pushView(sliceOf(text, static_cast<uint32_t>(start), end));
}

StrRef strTrim(StrRef text, StrRef set, uint8_t sides) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(set)) return strError(code);
  return pushView(trimSetView(text, set, sides));
}

StrRef strTrimLines(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  return pushView(trimSetView(text, "\r\n"_sr, trimSide::Right));
}

StrRef strTrimView(StrRef text, bool (*drop)(char)) {
  if (strValid(text)) return text;
  uint16_t from = 0, to = text.len;
  while (from < to && drop(text.ptr[from])) ++from;
  while (to > from && drop(text.ptr[to - 1])) --to;
  return StrRef{text.ptr + from, static_cast<uint16_t>(to - from)};
}

StrRef strUnquote(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  return pushView(unquoteView(text));
}

StrRef strClean(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  // Trimming comes first so that quotes surrounded by blanks are still seen as the outer bytes.
  // Blanks inside the quotes stay, and quoted text keeps its case.
  StrRef trimmed = trimSetView(text, kEmpty, trimSide::Both);
  if (isQuotedWhole(trimmed)) return pushView(unquoteView(trimmed));
  StrBuild build = strBuildStart();
  addCased(build, trimmed, caseMode::Upper);
  return strBuildEnd(build);
}

StrRef strCase(StrRef text, uint8_t mode) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  addCased(build, text, mode);
  return strBuildEnd(build);
}

// Needs no check of its own: strBuildAdd records the code of an invalid part, and strBuildEnd
// passes it on. If both are invalid, the code of `a` wins.
StrRef strConcat(StrRef a, StrRef b) {
  StrBuild build = strBuildStart();
  strBuildAdd(build, a);
  strBuildAdd(build, b);
  return strBuildEnd(build);
}

StrRef strJoin(StrRef a, StrRef sep, StrRef b) {
  // Checked up front because the separator may never be added, and an invalid one would then go
  // unnoticed.
  if (RunCode code = strValid(sep)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, a);
  if (a.len > 0 && b.len > 0 && a.ptr && b.ptr) strBuildAdd(build, sep);
  strBuildAdd(build, b);
  return strBuildEnd(build);
}

// The view points at this call's own parameter. That holds because the result is a copy on the
// temporary stack, made before the parameter ends.
StrRef strJoin(StrRef a, char sep, StrRef b) { return strJoin(a, StrRef{&sep, 1}, b); }

StrRef strPair(StrRef name, StrRef value) {
  if (RunCode code = strValid(name)) return strError(code);
  if (RunCode code = strValid(value)) return strError(code);
  // Tested after validity, so an invalid part passes on its own code instead of BadInputData.
  if (name.len == 0 || value.len == 0) return strError(rc::BadInputData);
  StrBuild build = strBuildStart();
  strBuildAdd(build, name);
  strBuildByte(build, '=');
  strBuildAdd(build, value);
  return strBuildEnd(build);
}

StrRef strWrap(StrRef text, char open) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildByte(build, open);
  strBuildAdd(build, text);
  strBuildByte(build, strPartner(open));
  return strBuildEnd(build);
}

StrRef strRepeat(StrRef text, uint16_t n) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  // Refuses an oversized result before copying anything. The product cannot wrap: 65535 * 65535 is
  // still below 2^32.
  if (uint32_t{text.len} * n > build.room) return strError(rc::OutOfMemory);
  for (uint16_t i = 0; i < n; ++i) strBuildAdd(build, text);
  return strBuildEnd(build);
}

StrRef strOverwrite(StrRef text, int pos, StrRef part) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(part)) return strError(code);
  int64_t start = pos;
  if (start < 0) {
    start += text.len;
    if (start < 0) start = 0;
  }
  StrBuild build = strBuildStart();
  strBuildAdd(build, text);
  // The text is copied first and then overwritten in place, so the length stays the same. Writing
  // "XYZ" at 4 into "abcdef" has room for 2 bytes and gives "abcdXY"; a start at or past the end
  // changes nothing.
  if (build.code == 0 && start < text.len) {
    uint32_t room = text.len - static_cast<uint32_t>(start);
    uint32_t n = part.len < room ? part.len : room;
    std::memmove(build.bytes + start, part.ptr, n);
  }
  return strBuildEnd(build);
}

StrRef strKeep(StrRef text, StrRef set, bool remove) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(set)) return strError(code);
  // Unlike in trimming, an empty set has no default: it keeps nothing, or everything with
  // `remove`.
  bool member[256] = {};
  for (uint16_t i = 0; i < set.len; ++i) member[set.at(i)] = true;
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < text.len; ++i)
    if (member[text.at(i)] != remove) strBuildByte(build, text.ptr[i]);
  return strBuildEnd(build);
}

StrRef strTranslate(StrRef text, StrRef from, StrRef to) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(from)) return strError(code);
  if (RunCode code = strValid(to)) return strError(code);
  if (from.len == 0) return pushView(text);
  // Integer division gives the group sizes. "aabb" to "xy" has fromSize 2, and toSize 0 raised to
  // 1, so "aa" becomes x. An empty `to` gets fromSize 1 here, which also avoids dividing by zero.
  // Bytes of `from` left over after the last full group are ignored.
  uint32_t fromSize = to.len ? from.len / to.len : 1;
  uint32_t toSize = to.len / from.len;
  if (fromSize == 0) fromSize = 1;
  if (toSize == 0) toSize = 1;
  uint32_t groups = from.len / fromSize;
  StrBuild build = strBuildStart();
  for (uint32_t i = 0; i < text.len;) {
    uint32_t g = 0;
    // The first matching group wins, so a group repeated in `from` has no effect the second time.
    // Replaced text is not scanned again, because `i` moves only through the input.
    for (; g < groups; ++g) {
      const char* group = from.ptr + g * fromSize;
      if (i + fromSize <= text.len && std::memcmp(text.ptr + i, group, fromSize) == 0) break;
    }
    if (g == groups) {
      strBuildByte(build, text.ptr[i++]);
      continue;
    }
    uint32_t at = g * toSize;
    // A group whose partner would start beyond `to` adds nothing. With "abc" to "xy", c is group
    // 2, at is 2, and c disappears.
    uint32_t n = at >= to.len ? 0 : (to.len - at < toSize ? to.len - at : toSize);
    strBuildAdd(build, StrRef{to.ptr + at, static_cast<uint16_t>(n)});
    i += fromSize;
  }
  return strBuildEnd(build);
}

StrRef strSqueeze(StrRef text, char ch, bool plain) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  for (uint32_t i = 0; i < text.len;) {
    char c = text.ptr[i];
    // Quotes are tested before `ch`, so unless `plain` is set a quote passed as `ch` is treated as
    // a section start and not squeezed.
    if (!plain && isQuote(c)) {
      // A quoted section is copied as it stands (an unclosed one runs to the end).
      const void* close = std::memchr(text.ptr + i + 1, c, text.len - i - 1);
      uint32_t end = close ? static_cast<uint32_t>(static_cast<const char*>(close) - text.ptr) + 1 : text.len;
      strBuildAdd(build, sliceOf(text, i, end));
      i = end;
      continue;
    }
    strBuildByte(build, c);
    ++i;
    if (c == ch)
      while (i < text.len && text.ptr[i] == ch) ++i;
  }
  return strBuildEnd(build);
}

StrRef strBracketed(StrRef text, char open, bool plain) {
  if (RunCode code = strValid(text)) return strError(code);
  StrRef none{text.ptr, 0};
  uint16_t start = strFindChar(text, 0, open, plain);
  if (start == kNotFound) return pushView(none);
  char partner = strPartner(open);
  // Without a distinct partner nesting cannot be told apart, so the next occurrence closes. The
  // bound check keeps the search from starting past the end.
  if (partner == open) {
    uint16_t end = start + 1u < text.len ? strFindChar(text, static_cast<uint16_t>(start + 1), open, plain) : kNotFound;
    return pushView(end == kNotFound ? none : sliceOf(text, start + 1u, end));
  }
  // Counts levels from the first bracket on: in "(a(b)c)" depth goes 1, 2, 1, 0 and the view is
  // "a(b)c". Quoted sections are skipped unless `plain`, and an unclosed quote ends the search
  // with an empty result.
  uint32_t depth = 1;
  for (uint32_t i = start + 1u; i < text.len; ++i) {
    char c = text.ptr[i];
    if (!plain && isQuote(c)) {
      const void* close = std::memchr(text.ptr + i + 1, c, text.len - i - 1);
      if (close == nullptr) break;
      i = static_cast<uint32_t>(static_cast<const char*>(close) - text.ptr);
      continue;
    }
    if (c == open) {
      ++depth;
    } else if (c == partner && --depth == 0) {
      return pushView(sliceOf(text, start + 1u, i));
    }
  }
  return pushView(none);
}

StrRef strQuote(StrRef text, char quote) {
  if (RunCode code = strValid(text)) return strError(code);
  if (strFindChar(text, 0, quote, true) != kNotFound) {
    // Any character other than " falls back to ", and " falls back to '. The text is searched
    // again because the substitute may occur in it too.
    quote = quote == '"' ? '\'' : '"';
    if (strFindChar(text, 0, quote, true) != kNotFound) return strError(rc::BadInputData);
  }
  StrBuild build = strBuildStart();
  strBuildByte(build, quote);
  strBuildAdd(build, text);
  strBuildByte(build, quote);
  return strBuildEnd(build);
}

StrRef strQuoteForgiving(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildByte(build, '"');
  // One byte replaces one byte, so the result is exactly two longer than the text, and 65533 bytes
  // is the longest text that can fit.
  for (uint16_t i = 0; i < text.len; ++i) strBuildByte(build, text.ptr[i] == '"' ? '\'' : text.ptr[i]);
  strBuildByte(build, '"');
  return strBuildEnd(build);
}

StrRef strQuoteExact(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  uint16_t i = 0;
  // Runs at least once, so an empty text gives a pair of quotes. Each run moves on by at least one
  // byte of a non-empty rest, because its quote differs from the first quote found there.
  do {
    if (i > 0) strBuildByte(build, '+');
    // Each run takes the quote that does not come first in the rest.
    uint16_t firstQuote = strFindAny(text, i, "'\""_sr, true);
    char quote = firstQuote != kNotFound && text.ptr[firstQuote] == '\'' ? '"' : '\'';
    strBuildByte(build, quote);
    while (i < text.len && text.ptr[i] != quote) strBuildByte(build, text.ptr[i++]);
    strBuildByte(build, quote);
  } while (i < text.len);
  return strBuildEnd(build);
}

StrRef strUnquoteExact(StrRef literal) {
  if (RunCode code = strValid(literal)) return strError(code);
  auto blank = [&](uint16_t at) { return at < literal.len && isBlank(literal.ptr[at]); };
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  uint16_t i = 0;
  for (;;) {
    while (blank(i)) ++i;
    // Reached at the start and after each "+", so an empty literal or a trailing "+" fails here
    // instead of passing as an empty run.
    if (i >= literal.len || (literal.ptr[i] != '\'' && literal.ptr[i] != '"')) break;
    char quote = literal.ptr[i++];
    uint16_t close = strFindChar(literal, i, quote, true);
    if (close == kNotFound) break;
    strBuildAdd(build, StrRef{literal.ptr + i, static_cast<uint16_t>(close - i)});
    i = static_cast<uint16_t>(close + 1);
    while (blank(i)) ++i;
    if (i == literal.len) return strBuildEnd(build);
    if (literal.ptr[i++] != '+') break;
  }
  // Failure path. Ending the build exposes any code it recorded, which takes precedence over
  // BadInputData; the release then drops the partial text if it was pushed.
  StrRef built = strBuildEnd(build);
  tempRelease(mark);
  return strError(strValid(built) ? strValid(built) : rc::BadInputData);
}

StrRef strFromUtf8(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  for (uint32_t i = 0; i < text.len; ++i) {
    uint8_t c = text.at(static_cast<uint16_t>(i));
    if ((c == 194 || c == 195) && i + 1 < text.len) {
      uint8_t next = text.at(static_cast<uint16_t>(i + 1));
      if (next >= 128 && next <= 191) {
        // The pair 195, 169 becomes 233, and 194, 169 becomes 169. The extra ++i skips the
        // continuation byte; a lead byte at the very end, or without one after it, is copied
        // alone.
        strBuildByte(build, static_cast<char>(c == 195 ? next + 64 : next));
        ++i;
        continue;
      }
    }
    strBuildByte(build, static_cast<char>(c));
  }
  return strBuildEnd(build);
}

StrRef strZ(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, text);
  // The zero counts against the length limit, so the text itself can have at most 65534 bytes.
  strBuildByte(build, '\0');
  return strBuildEnd(build);
}
