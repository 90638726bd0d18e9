// Text conversion: integers and yes/no, formatted output, markers, replacing and masks.
#include "core/strconvert.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Whether the upper case of `text` is one of the yes words.
bool isYesWord(StrRef text) {
  // Kept in upper case because only the byte from the text is raised before the comparison.
  static const char* const words[] = {"YES", "SI", "Y", "S", "ON"};
  for (const char* word : words) {
    size_t n = std::strlen(word);
    // Equal lengths make the match exact ("YE" and "YES " both fail) and keep the loop below
    // inside the text.
    if (n != text.len) continue;
    size_t i = 0;
    while (i < n && upper(text.ptr[i]) == word[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// ---- formatting ----

struct FormatSpec {
  bool left = false;
  // Has no effect on integers together with `left` or a precision; see zeroPad in addInteger.
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  uint32_t width = 0;
  // 0 differs from none: "%.0s" gives no text, and "%.0d" prints no digit for the value 0.
  int32_t precision = -1;  // -1: none
};

constexpr uint32_t kMaxWidth = 0x10000;  // anything wider cannot fit a result

// Reads a decimal count at `i`, held at kMaxWidth.
uint32_t readCount(StrRef format, uint32_t& i) {
  uint32_t value = 0;
  while (i < format.len && isDigit(format.ptr[i])) {
    value = value * 10 + static_cast<uint32_t>(format.ptr[i] - '0');
    // Clamping after each digit keeps the next step within 32 bits, at most 65536 * 10 + 9,
    // however long the digit run is.
    if (value > kMaxWidth) value = kMaxWidth;
    ++i;
  }
  return value;
}

// A missing argument counts as 0. Text goes through strToInt, so "YES" formatted with %d prints 1
// and large numbers in text are held to the 32-bit range.
int64_t argNumber(const FormatArg* arg) {
  if (arg == nullptr) return 0;
  return arg->isText ? strToInt(arg->text) : arg->number;
}

// Pads `body` (already split into prefix and digits) to the width.
void addPadded(StrBuild& build, const FormatSpec& spec, StrRef prefix, StrRef body, bool zeroPad) {
  // Summed in 32 bits, since two 16-bit lengths could wrap; the comparison below then keeps the
  // unsigned subtraction from going under zero.
  uint32_t used = uint32_t{prefix.len} + body.len;
  uint32_t pad = spec.width > used ? spec.width - used : 0;
  if (!spec.left && !zeroPad) strBuildFill(build, ' ', pad);
  strBuildAdd(build, prefix);
  if (!spec.left && zeroPad) strBuildFill(build, '0', pad);
  strBuildAdd(build, body);
  if (spec.left) strBuildFill(build, ' ', pad);
}

// Writes sign or "0x", zeros and digits in that order. Only d and i are signed: -1 under %x is
// taken as a 64-bit pattern and prints sixteen "f".
void addInteger(StrBuild& build, const FormatSpec& spec, char conversion, int64_t value) {
  bool isSigned = conversion == 'd' || conversion == 'i';
  uint64_t magnitude;
  char sign = 0;
  if (isSigned && value < 0) {
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive value
    // does not fit the signed type.
    magnitude = ~static_cast<uint64_t>(value) + 1;
    sign = '-';
  } else {
    magnitude = static_cast<uint64_t>(value);
    if (isSigned && spec.plus) sign = '+';
    else if (isSigned && spec.space) sign = ' ';
  }
  char digits[32];
  uint32_t n = 0;
  bool hex = conversion == 'x' || conversion == 'X';
  const char* alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[32];
  // Digits come out lowest first and are turned round below. A value of 0 yields none here; its
  // "0" comes from leadingZeros, as minDigits is 1 without a precision.
  for (uint64_t rest = magnitude; rest != 0; rest /= hex ? 16 : 10) reversed[n++] = alphabet[rest % (hex ? 16 : 10)];
  for (uint32_t k = 0; k < n; ++k) digits[k] = reversed[n - 1 - k];
  // Precision is the minimum number of digits; no precision means at least one.
  uint32_t minDigits = spec.precision < 0 ? 1 : static_cast<uint32_t>(spec.precision);
  char prefix[3];
  uint16_t prefixLen = 0;
  if (sign) prefix[prefixLen++] = sign;
  // Zero gets no "0x". Hex has no sign and the signed conversions no "0x", so the prefix holds at
  // most two bytes.
  if (hex && spec.alternate && magnitude != 0) {
    prefix[prefixLen++] = '0';
    prefix[prefixLen++] = conversion;
  }
  uint32_t leadingZeros = minDigits > n ? minDigits - n : 0;
  uint32_t used = prefixLen + leadingZeros + n;
  uint32_t pad = spec.width > used ? spec.width - used : 0;
  // A precision or left alignment switches zero padding off. "%05d" of -42 has used = 3 and pad =
  // 2 and gives "-0042"; "%05.3d" of 7 gives two blanks and "007".
  bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
  if (!spec.left && !zeroPad) strBuildFill(build, ' ', pad);
  strBuildAdd(build, StrRef{prefix, prefixLen});
  if (zeroPad) strBuildFill(build, '0', pad);
  strBuildFill(build, '0', leadingZeros);
  strBuildAdd(build, StrRef{digits, static_cast<uint16_t>(n)});
  if (spec.left) strBuildFill(build, ' ', pad);
}

// A number given to %s is printed in decimal. The precision is dropped for it, because addInteger
// would read it as a minimum digit count and not as a cut.
void addText(StrBuild& build, const FormatSpec& spec, const FormatArg* arg) {
  if (arg != nullptr && !arg->isText) {
    FormatSpec decimal = spec;
    decimal.precision = -1;
    addInteger(build, decimal, 'd', arg->number);
    return;
  }
  StrRef text = arg ? arg->text : kEmpty;
  // Only the local view is shortened, and it is cut by bytes; the caller's text stays whole.
  if (spec.precision >= 0 && static_cast<uint32_t>(spec.precision) < text.len)
    text.len = static_cast<uint16_t>(spec.precision);
  addPadded(build, spec, kEmpty, text, false);
}

}  // namespace

// Reads blanks, one sign and digits, ignoring what follows: "12abc" gives 12. Null or empty text
// gives 0.
int32_t strToInt(StrRef text) {
  if (text.ptr == nullptr || text.len == 0) return 0;
  // Letters lie above 64, so such a text is 1 for a yes word and 0 otherwise. With a leading
  // blank, " YES" takes the digit route and gives 0.
  if (text.at(0) > 64) return isYesWord(text) ? 1 : 0;
  uint16_t i = 0;
  while (i < text.len && isBlank(text.ptr[i])) ++i;
  bool negative = false;
  if (i < text.len && (text.ptr[i] == '-' || text.ptr[i] == '+')) negative = text.ptr[i++] == '-';
  int64_t value = 0;
  for (; i < text.len && isDigit(text.ptr[i]); ++i) {
    value = value * 10 + (text.ptr[i] - '0');
    // Holds the value at 2147483648, one above INT32_MAX, so that it cannot overflow and a
    // negative text can still reach INT32_MIN. "-3000000000" gives -2147483648, while "3000000000"
    // is lowered to 2147483647 below.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Null and empty texts are no, through the 0 of strToInt; a non-zero number such as "-1" is yes.
bool strIsYes(StrRef text) {
  if (text.ptr != nullptr && text.len > 0 && text.at(0) > 56) return isYesWord(text);
  return strToInt(text) != 0;
}

StrRef strFormat(uint16_t capacity, StrRef format, std::initializer_list<FormatArg> args) {
  return strFormat(capacity, format, args.begin(), static_cast<uint16_t>(args.size()));
}

// Arguments are taken from left to right, a "*" width or precision before the value it belongs to.
// Missing ones act as 0 or empty text, surplus ones are ignored, but an invalid text among them
// still fails the whole call.
StrRef strFormat(uint16_t capacity, StrRef format, const FormatArg* args, uint16_t count) {
  if (RunCode code = strValid(format)) return strError(code);
  for (uint16_t k = 0; k < count; ++k)
    if (args[k].isText)
      if (RunCode code = strValid(args[k].text)) return strError(code);
  StrBuild build = strBuildStart();
  // Remembers which limit applies, so that running out of room can be reported at the end as a too
  // long string or as a full stack.
  bool capped = capacity <= build.room;
  if (capped) build.room = capacity;
  uint16_t next = 0;
  auto nextArg = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
  for (uint32_t i = 0; i < format.len && build.code == 0;) {
    char c = format.ptr[i];
    if (c != '%') {
      strBuildByte(build, c);
      ++i;
      continue;
    }
    // Kept so that an unknown or cut-off conversion can be copied as written.
    uint32_t start = i++;
    FormatSpec spec;
    for (; i < format.len; ++i) {
      char f = format.ptr[i];
      if (f == '-') spec.left = true;
      else if (f == '0') spec.zero = true;
      else if (f == '+') spec.plus = true;
      else if (f == ' ') spec.space = true;
      else if (f == '#') spec.alternate = true;
      else break;
    }
    if (i < format.len && format.ptr[i] == '*') {
      ++i;
      int64_t w = argNumber(nextArg());
      // A negative "*" width means left alignment: -6 with "ab" gives "ab" and four blanks.
      if (w < 0) {
        spec.left = true;
        w = -w;
      }
      spec.width = static_cast<uint32_t>(w > kMaxWidth ? kMaxWidth : w);
    } else {
      spec.width = readCount(format, i);
    }
    if (i < format.len && format.ptr[i] == '.') {
      ++i;
      if (i < format.len && format.ptr[i] == '*') {
        ++i;
        int64_t p = argNumber(nextArg());
        // A negative "*" precision counts as none, not as 0.
        spec.precision = p < 0 ? -1 : static_cast<int32_t>(p > kMaxWidth ? kMaxWidth : p);
      } else {
        spec.precision = static_cast<int32_t>(readCount(format, i));
      }
    }
    while (i < format.len && std::strchr("hljztLq", format.ptr[i]) != nullptr && format.ptr[i] != '\0') ++i;
    if (i >= format.len) {  // a conversion cut off by the end stays as written
      strBuildAdd(build, StrRef{format.ptr + start, static_cast<uint16_t>(format.len - start)});
      break;
    }
    char conversion = format.ptr[i++];
    switch (conversion) {
      case '%': strBuildByte(build, '%'); break;
      case 's': addText(build, spec, nextArg()); break;
      // A number gives its low byte, zero included, and a text its first byte; an empty or missing
      // argument leaves just the padding.
      case 'c': {
        const FormatArg* arg = nextArg();
        char byte = 0;
        uint16_t n = 0;
        if (arg != nullptr && !arg->isText) {
          byte = static_cast<char>(arg->number);
          n = 1;
        } else if (arg != nullptr && arg->text.len > 0) {
          byte = arg->text.ptr[0];
          n = 1;
        }
        addPadded(build, spec, kEmpty, StrRef{&byte, n}, false);
        break;
      }
      // Length letters were skipped above and do not narrow the value, so %hd prints the same as
      // %d.
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': addInteger(build, spec, conversion, argNumber(nextArg())); break;
      // The value argument is not consumed here: after an unsupported "%f", the next conversion
      // takes the argument meant for it.
      default: strBuildAdd(build, StrRef{format.ptr + start, static_cast<uint16_t>(i - start)}); break;
    }
  }
  if (build.code == rc::OutOfMemory && capped) {
    errorRecord(rc::StringTooLong, area::FormatStrings);
    return strError(rc::StringTooLong);
  }
  return strBuildEnd(build);
}

// One pass from left to right; inserted text is not searched again. "aaa" with "aa" made "b"
// matches at 0, goes on at 2 and gives "ba".
StrRef strReplace(StrRef text, StrRef pattern, StrRef replacement, bool plain) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(pattern)) return strError(code);
  if (RunCode code = strValid(replacement)) return strError(code);
  bool plainSearch = plain || (pattern.len == 1 && isQuote(pattern.ptr[0]));
  StrBuild build = strBuildStart();
  uint32_t at = 0;
  while (pattern.len > 0 && at < text.len) {
    uint16_t hit = strFindTextFrom(text, static_cast<uint16_t>(at), pattern, plainSearch);
    if (hit == kNotFound) break;
    strBuildAdd(build, StrRef{text.ptr + at, static_cast<uint16_t>(hit - at)});
    strBuildAdd(build, replacement);
    at = uint32_t{hit} + pattern.len;
  }
  // Adds the rest after the last match, which is the whole text when nothing matched or the
  // pattern is empty.
  strBuildAdd(build, StrRef{text.ptr + at, static_cast<uint16_t>(text.len - at)});
  StrRef result = strBuildEnd(build);
  if (RunCode code = strValid(result)) errorRecord(code, area::StrConcat);
  return result;
}

// Repeats strReplace until a round changes nothing. Four blanks with two made one become two, then
// one, and the third round finds no change and ends the loop.
StrRef strReplaceStable(StrRef text, StrRef pattern, StrRef replacement, bool plain) {
  constexpr int kMaxRounds = 65535;
  if (RunCode code = strValid(text)) return strError(code);
  uint16_t mark = tempMark();
  StrRef current = text;
  for (int round = 0; round < kMaxRounds; ++round) {
    StrRef next = strReplace(current, pattern, replacement, plain);
    if (RunCode code = strValid(next)) {
      tempRelease(mark);
      return strError(code);
    }
    if (strEquals(next, current)) return tempResult(mark, next);
    // Drops the previous round's text and keeps the newest, so stack use does not add up over the
    // rounds.
    current = tempReleasePush(mark, next);
    if (RunCode code = strValid(current)) return strError(code);
  }
  tempRelease(mark);
  errorRecord(rc::LoopFailure, area::StrConcat);
  return strError(rc::LoopFailure);
}

// Every "[$]" gets the same value, and a "[$]" inside the value stays, as strReplace makes a
// single pass.
StrRef strFillMarker(StrRef text, StrRef value) { return strReplace(text, "[$]"_sr, value, true); }

// Fills [$1], [$2] and so on from the zero-separated values in ascending order. A value that
// itself holds a higher marker is therefore filled in a later round; one holding a lower marker
// keeps it.
StrRef strFillNumbered(StrRef text, StrRef values) {
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(values)) return strError(code);
  uint16_t mark = tempMark();
  uint32_t count = strItemCount(values, '\0');
  StrRef current = text;
  for (uint32_t k = 1; k <= 0xFFFF; ++k) {
    // Numbers up to 63 are tried even beyond the last value, as long as some "[$" remains; from 64
    // on, only numbers that have a value are.
    if (k > count && (k >= 64 || strFindText(current, "[$"_sr, true) == kNotFound)) break;
    char marker[12];
    uint16_t n = 0;
    marker[n++] = '[';
    marker[n++] = '$';
    char digits[6];
    uint16_t d = 0;
    for (uint32_t rest = k; rest; rest /= 10) digits[d++] = static_cast<char>('0' + rest % 10);
    while (d) marker[n++] = digits[--d];
    // The closing bracket keeps [$1] from matching the start of [$12]. With five digits at most,
    // the marker needs 8 bytes.
    marker[n++] = ']';
    StrRef markerText{marker, n};
    if (strFindText(current, markerText, true) == kNotFound) continue;
    StrRef item = strItemSpan(values, '\0', static_cast<uint16_t>(k));
    StrRef next = strReplace(current, markerText, item, true);
    if (RunCode code = strValid(next)) {
      tempRelease(mark);
      return strError(code);
    }
    current = tempReleasePush(mark, next);
    if (RunCode code = strValid(current)) return strError(code);
  }
  return tempResult(mark, current);
}

// Edits a pushed copy of the mask in place, so the result always has the mask's length and surplus
// data is dropped.
StrRef strMaskFill(StrRef mask, StrRef data, bool sameColumn) {
  if (RunCode code = strValid(mask)) return strError(code);
  if (RunCode code = strValid(data)) return strError(code);
  if (RunCode code = tempPush(mask)) return strError(code);
  char* bytes = tempTopBytes();
  uint32_t len = mask.len;
  // Blanks enclosed by backslashes become fill positions too.
  for (uint32_t i = 0; i + 1 < len;) {
    uint32_t open = i;
    while (open + 1 < len && !(bytes[open] == '\\' && bytes[open + 1] == ' ')) ++open;
    if (open + 1 >= len) break;
    const void* hit = std::memchr(bytes + open + 1, '\\', len - open - 1);
    if (hit == nullptr) break;
    uint32_t close = static_cast<uint32_t>(static_cast<const char*>(hit) - bytes);
    uint32_t k = open + 1;
    while (k < close && bytes[k] == ' ') ++k;
    // Only an unbroken run of blanks is converted: a backslash, two blanks and a backslash become
    // four positions, which "AB" fills as "AB" and two blanks.
    if (k == close) {
      std::memset(bytes + open + 1, '\\', close - open - 1);
      // Continues at the closing backslash, since it may also open the next run.
      i = close;
    } else {
      // Other text lies between, so these blanks stay and the search moves on one byte, which also
      // guarantees progress.
      i = open + 1;
    }
  }
  uint32_t next = 0;
  for (uint32_t i = 0; i < len; ++i) {
    // Without sameColumn a "?" takes the next unused data byte, like a backslash. For mask "\-?"
    // and data "ABC" that gives "A-B"; with sameColumn the "?" reads column 2 and gives "A-C".
    if (bytes[i] == '\\' || (bytes[i] == '?' && !sameColumn)) {
      bytes[i] = next < data.len ? data.ptr[next] : ' ';
      ++next;
    } else if (bytes[i] == '?') {
      // Leaves `next` alone, so a byte taken by column can also be used by a backslash.
      bytes[i] = i < data.len ? data.ptr[i] : ' ';
    }
  }
  return tempTop();
}

// `kind` counts from 1, so 1 gives "PPN", and 4 and 5 both give "DAT". Unlike pathAddExt, the dot
// is written even when the name is empty.
StrRef fileTypeName(StrRef name, uint16_t kind) {
  if (RunCode code = strValid(name)) return strError(code);
  StrRef kinds = "PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG"_sr;
  StrBuild build = strBuildStart();
  strBuildAdd(build, name);
  strBuildByte(build, '.');
  strBuildAdd(build, strItemSpan(kinds, ',', kind));
  return strBuildEnd(build);
}
