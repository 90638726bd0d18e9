// Bracket expansion of texts: the expressions between square brackets replaced by their values.
#include "lang/brackets.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/params.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"

namespace {

StrRef slice(StrRef text, uint32_t from, uint32_t to) {
  return StrRef{text.ptr + from, static_cast<uint16_t>(to - from)};
}

// The open brackets that may still pair, the newest last. Nesting deeper
// than kKept drops the oldest ones, which then stay as they stand.
struct OpenBrackets {
  static constexpr uint16_t kKept = 1024;
  uint16_t at[kKept];
  uint16_t first = 0;
  uint16_t count = 0;

  void push(uint16_t position) {
    if (count == kKept) {
      first = static_cast<uint16_t>((first + 1) % kKept);
      --count;
    }
    at[(first + count) % kKept] = position;
    ++count;
  }

  // The newest open bracket, removed; -1 when there is none.
  int32_t pop() {
    if (count == 0) return -1;
    --count;
    return at[(first + count) % kKept];
  }
};

// "\{" and "\}" become "[" and "]"; before a doubled brace only the
// backslash goes. In place (the text only shrinks) on `current`, the first
// string above `mark`.
StrRef replaceEscapes(StrRef current, bool plain, uint16_t mark) {
  char* bytes = const_cast<char*>(current.ptr);  // our own copy on the stack
  char quote = 0;
  uint32_t read = 0;
  uint32_t write = 0;
  while (read < current.len) {
    char c = bytes[read];
    if (!plain && quote) {
      if (c == quote) quote = 0;
    } else if (!plain && isQuote(c)) {
      quote = c;
    } else if (c == '\\' && read + 1 < current.len && (bytes[read + 1] == '{' || bytes[read + 1] == '}')) {
      char brace = bytes[read + 1];
      if (read + 2 < current.len && bytes[read + 2] == brace) {
        bytes[write++] = brace;
        bytes[write++] = brace;
        read += 3;
      } else {
        bytes[write++] = brace == '{' ? '[' : ']';
        read += 2;
      }
      continue;
    }
    bytes[write++] = c;
    ++read;
  }
  tempRelease(mark);
  if (RunCode code = tempReserve(static_cast<uint16_t>(write), kNoFill)) return strError(code);
  return tempTop();
}

// Replaces bytes [from, to) of `current`, the first string above `mark`,
// by `value` (pushed above it, or not on the stack at all) in place, and
// leaves the new text as the one string above the mark. 145 (stack at the
// mark) when it would pass 65535 bytes or the stack.
StrRef replacePair(StrRef current, uint32_t from, uint32_t to, StrRef value, uint16_t mark) {
  uint32_t removed = to - from;
  uint32_t newLen = current.len - removed + value.len;
  uint32_t tailLen = current.len - to;
  char* base = const_cast<char*>(current.ptr);  // our own copy on the stack
  if (newLen > 0xFFFF) {
    tempRelease(mark);
    return strError(rc::OutOfMemory);
  }
  if (value.len <= removed) {
    std::memmove(base + from, value.ptr, value.len);
    std::memmove(base + from + value.len, base + to, tailLen);
  } else {
    // The tail moves over the value's own bytes: keep them in the free area
    // above everything first.
    if (tempFree() < value.len) {
      tempRelease(mark);
      return strError(rc::OutOfMemory);
    }
    char* keep = tempScratchBytes();
    std::memcpy(keep, value.ptr, value.len);
    std::memmove(base + from + value.len, base + to, tailLen);
    std::memcpy(base + from, keep, value.len);
  }
  tempRelease(mark);
  // Reserving without fill takes the same bytes back as the new text.
  if (RunCode code = tempReserve(static_cast<uint16_t>(newLen), kNoFill)) return strError(code);
  return tempTop();
}

// The environment variable named by the segment, pushed; empty when unset.
StrRef environmentValue(StrRef name) {
  uint16_t mark = tempMark();
  if (name.len == 0 || std::memchr(name.ptr, '\0', name.len) || std::memchr(name.ptr, '=', name.len))
    return tempResult(mark, kEmpty);
  StrRef zero = strZ(name);
  if (RunCode code = strValid(zero)) return strError(code);
  const char* value = std::getenv(zero.ptr);
  return tempResult(mark, value ? strFromText(value) : kEmpty);
}

}  // namespace

StrRef ExpandSegment(StrRef segment, uint16_t flags, StrRef defaults) {
  if (RunCode code = strValid(segment)) return strError(code);
  if (RunCode code = strValid(defaults)) return strError(code);
  TempScope scope;
  StrRef value = kEmpty;
  bool looked = false;
  if ((flags & expandFlag::Named) && segment.len > 0) {
    looked = true;
    value = paramValue(defaults, segment, paramFlag::Unquote | paramFlag::Clean);
    if (strValid(value) == 0 && value.len == 0) value = cmdSetting(segment);
    if (strValid(value) == 0 && value.len == 0) value = environmentValue(segment);
    if (RunCode code = strValid(value)) return strError(code);
  }
  if (!looked || value.len == 0) {
    if (segment.len > 0 && segment.ptr[segment.len - 1] == '%') {
      value = looked ? kEmpty : segment;
    } else {
      RunCode type = Evaluate(segment);
      if (type == 0) {
        value = NumToText(TopNum());
        if (strValid(value) == 0 && value.len == 0 && !(flags & expandFlag::ZeroEmpty)) value = "0"_sr;
      } else if (type == 1) {
        value = tempTop();
      } else {
        return strError(type);
      }
      if (RunCode code = strValid(value)) return strError(code);
    }
  }
  if (!(flags & expandFlag::NoTrim)) value = strTrimView(value, isSpaceChar);
  if ((flags & expandFlag::EmptyWarns) && value.len == 0) {
    errorDetail(121, segment, true);
    return strError(121);
  }
  if (flags & expandFlag::Quote) value = strQuote(value, (flags & expandFlag::DoubleQuote) ? '"' : '\'');
  return scope.result(value);
}

StrRef ExpandBrackets(StrRef text, uint16_t flags, StrRef defaults, RunCode* warning) {
  if (warning) *warning = 0;
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(defaults)) return strError(code);
  uint16_t mark = tempMark();
  const bool plain = flags & expandFlag::InQuotes;
  const bool rescan = flags & expandFlag::Rescan;
  // The text is worked on in place as the one string above the mark, so a
  // long text needs its own size on the stack once, not twice.
  if (RunCode code = tempPush(text)) return strError(code);
  StrRef current = tempTop();
  OpenBrackets open;
  RunCode remembered = 0;
  uint32_t rescans = 0;
  uint32_t rescanBudget = kExpandExtraRescans;
  if (rescan)
    for (uint16_t k = 0; k < text.len; ++k) rescanBudget += text.ptr[k] == ']';
  char quote = 0;
  uint32_t i = 0;
  while (i < current.len) {
    char c = current.ptr[i];
    if (!plain && quote) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (!plain && isQuote(c)) {
      quote = c;
      ++i;
      continue;
    }
    if (c == '[') open.push(static_cast<uint16_t>(i));
    if (c != ']') {
      ++i;
      continue;
    }
    int32_t start = open.pop();
    if (start < 0) {
      ++i;
      continue;
    }
    if (rescan && ++rescans > rescanBudget) {
      tempRelease(mark);
      return strError(errorRecord(rc::LoopFailure, area::ExpExec));
    }
    StrRef value = ExpandSegment(slice(current, static_cast<uint32_t>(start) + 1, i), flags, defaults);
    if (RunCode code = strValid(value)) {
      if (code != 121) {
        tempRelease(mark);
        return strError(code);
      }
      remembered = 121;
      value = kEmpty;
    }
    current = replacePair(current, static_cast<uint32_t>(start), i + 1, value, mark);
    if (RunCode code = strValid(current)) return strError(code);
    // The bracket that opened the pair stood outside quotes. An inserted value
    // is data: its quotes and brackets do not count, unless it is rescanned.
    i = static_cast<uint32_t>(start) + (rescan ? 0 : value.len);
    quote = 0;
  }
  if (flags & expandFlag::Escapes) {
    current = replaceEscapes(current, plain, mark);
    if (RunCode code = strValid(current)) return strError(code);
  }
  if (warning) *warning = remembered;
  return tempResult(mark, current);
}

StrRef ExpandDefaults(StrRef text, StrRef defaults, RunCode* warning) {
  return ExpandBrackets(text, kExpandDefaultFlags, defaults, warning);
}
