// Parameter lookup: the value after "name:" or "name=" in command lines, parameter blocks and name lists.
#include "core/params.h"

#include <cstring>

#include "core/bytes.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Looks a name up by scanning the text for an accepted start, then for the end of what follows,
// and works on views into the text until the result is pushed. Both scans share one delimiter
// table built from the flags, so the same bytes that may precede a name also end a value, unless
// the flags switch to zero bytes or exempt "/". The two public functions add second tries with the
// name recased, releasing the first result before they push anything else.
struct ByteSet {
  bool member[256];
  bool has(char c) const { return member[static_cast<uint8_t>(c)]; }
};

// BlankOnly wins over the colon flags, and those win over Dash, which only adds to the default
// set.
ByteSet delimitersFor(uint16_t flags) {
  ByteSet set{};
  const char* bytes = ": &/";
  if (flags & paramFlag::BlankOnly) {
    bytes = " ";
  } else if (flags & (paramFlag::ColonOnly | paramFlag::ColonOnly2)) {
    bytes = ":";
  } else if (flags & paramFlag::Dash) {
    set.member[static_cast<uint8_t>('-')] = true;
  }
  for (const char* p = bytes; *p; ++p) set.member[static_cast<uint8_t>(*p)] = true;
  return set;
}

// Start of the value after an accepted "name" + `op`, or kNotFound.
uint16_t findValueStart(StrRef text, StrRef name, char op, uint16_t flags, const ByteSet& delimiters) {
  bool zeroSep = flags & paramFlag::ZeroSep;
  for (uint32_t at = 0; at < text.len;) {
    uint16_t hit = strFindTextFrom(text, static_cast<uint16_t>(at), name, zeroSep);
    if (hit == kNotFound) return kNotFound;
    uint32_t after = uint32_t{hit} + name.len;
    // Testing for position 0 first keeps the look at the preceding byte inside the text.
    bool atBoundary = hit == 0 || (zeroSep ? text.ptr[hit - 1] == '\0' : delimiters.has(text.ptr[hit - 1]));
    if (atBoundary && after < text.len && text.ptr[after] == op) return static_cast<uint16_t>(after + 1);
    // Moves on by one byte, not by the name's length, so an overlapping match is still tried.
    at = uint32_t{hit} + 1;
  }
  return kNotFound;
}

// End of the value that starts at `start` (the text's length when nothing ends it).
uint32_t findValueEnd(StrRef text, uint32_t start, uint16_t flags, ByteSet delimiters) {
  const char* p = text.ptr;
  uint32_t len = text.len;
  if (flags & paramFlag::ZeroSep) {
    const void* zero = std::memchr(p + start, 0, len - start);
    return zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - p) : len;
  }
  // Changes only this function's copy of the table: a "/" may still stand before a name. With
  // "FILE:/tmp/a" the value would otherwise be empty.
  if (flags & paramFlag::PathValue) delimiters.member[static_cast<uint8_t>('/')] = false;
  if ((flags & paramFlag::QuoteEnd) && start < len && isQuote(p[start])) {
    char quote = p[start];
    // An inner quote is passed over unless a delimiter follows: in "X:'it's' Y" the value is
    // "'it's'".
    for (uint32_t i = start + 1; i + 1 < len; ++i)
      if (p[i] == quote && delimiters.has(p[i + 1])) return i + 1;
    return len;
  }
  for (uint32_t i = start; i < len; ++i) {
    char c = p[i];
    if (isQuote(c)) {
      const void* close = std::memchr(p + i + 1, c, len - i - 1);
      // An unclosed quote takes the rest of the text.
      if (close == nullptr) return len;
      i = static_cast<uint32_t>(static_cast<const char*>(close) - p);
      continue;
    }
    if (delimiters.has(c)) return i;
  }
  return len;
}

// The name with its letters in lower or upper case, pushed.
StrRef recased(StrRef name, bool toUpper) { return strCase(name, toUpper ? caseMode::Upper : caseMode::Lower); }

}  // namespace

StrRef paramValue(StrRef text, StrRef name, uint16_t flags) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(name)) return strError(code);
  uint16_t mark = tempMark();
  ByteSet delimiters = delimitersFor(flags);
  uint16_t start = kNotFound;
  if (name.len > 0) {
    // The whole text is searched for ":" before "=" is tried, so "A=1 A:2" gives "2" for A.
    start = findValueStart(text, name, ':', flags, delimiters);
    if (start == kNotFound) start = findValueStart(text, name, '=', flags, delimiters);
  }
  StrRef result = strError(rc::OutOfData);
  if (start != kNotFound) {
    uint32_t end = findValueEnd(text, start, flags, delimiters);
    StrRef value{text.ptr + start, static_cast<uint16_t>(end - start)};
    bool unquote = flags & paramFlag::Unquote;
    if (unquote && (flags & paramFlag::Clean)) {
      result = strClean(value);
    } else if (unquote) {
      result = strUnquote(value);
    } else {
      result = tempResult(mark, value);
    }
  } else if (!(flags & paramFlag::MissingCode)) {
    result = tempResult(mark, StrRef{text.ptr, 0});
  }
  // Code 127 counts as empty here, while other codes, such as a full stack, are passed on without
  // a retry.
  bool empty = result.ptr ? result.len == 0 : strValid(result) == rc::OutOfData;
  if ((flags & paramFlag::LowerRetry) && empty && name.len > 0) {
    tempRelease(mark);
    StrRef lowerName = recased(name, false);
    if (RunCode code = strValid(lowerName)) return strError(code);
    // Clearing LowerRetry limits the recursion to one level.
    result = paramValue(text, lowerName, static_cast<uint16_t>(flags & ~paramFlag::LowerRetry));
  }
  return tempResult(mark, result);
}

StrRef paramValueAnyCase(StrRef text, StrRef name) {
  constexpr uint16_t kClean = paramFlag::Unquote | paramFlag::Clean;
  uint16_t mark = tempMark();
  StrRef value = paramValue(text, name, kClean);
  if (value.ptr == nullptr || value.len > 0 || name.len == 0) return value;
  tempRelease(mark);
  // 90 is 'Z': "path" is retried as "PATH", "Path" as "path".
  bool startsLower = name.at(0) > 90;
  StrRef otherName = recased(name, startsLower);
  if (RunCode code = strValid(otherName)) return strError(code);
  return tempResult(mark, paramValue(text, otherName, startsLower ? kClean : paramFlag::Unquote));
}
