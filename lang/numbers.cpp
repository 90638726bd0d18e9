// Fixed-point numbers: signed 64-bit counts of 10^-_PRECIS, their texts and operators.
#include "lang/numbers.h"

#include <cstring>

#include "core/bytes.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/variables.h"

namespace {

// Wrapping arithmetic: overflow is part of the number model, never UB.
int64_t mulWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t addWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t subWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

uint64_t magnitude(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }
int64_t withSign(uint64_t m, bool negative) { return static_cast<int64_t>(negative ? 0 - m : m); }

// Digits of `m` into `out` (at least 20 bytes), most significant first;
// zero writes nothing.
int writeDigits(uint64_t m, char* out) {
  char reversed[20];
  int n = 0;
  while (m) {
    reversed[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// Rounds a magnitude half away from zero at 10^e and drops those places.
int64_t roundAway(int64_t value, int32_t e) {
  if (e <= 0) return value;
  if (e > 19) return 0;  // 10^e exceeds every 64-bit magnitude twice over
  uint64_t m = numPow10(e);
  uint64_t mag = magnitude(value);
  uint64_t q = mag / m;
  if (mag % m >= m / 2) ++q;
  return withSign(q, value < 0);
}

// Standard decimal reading: blanks, an optional sign, digits up to the first
// other byte; out-of-range values saturate at the 64-bit limits.
int64_t parseSaturating(const char* p, uint32_t len, bool* overflow = nullptr) {
  uint32_t i = 0;
  while (i < len && isSpace(p[i])) ++i;
  bool negative = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t m = 0;
  bool saturated = false;
  for (; i < len && isDigit(p[i]); ++i) {
    unsigned digit = static_cast<unsigned>(p[i] - '0');
    if (saturated || m > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    m = m * 10 + digit;
  }
  if (saturated) m = limit;
  if (overflow) *overflow = saturated;
  return withSign(m, negative);
}

// Pushes the decimal text of `v` with `decimals` places as NumToText writes
// it: zeros inserted after the sign up to the places, trailing zeros of the
// places dropped, the point before what remains of them.
StrRef pushFixed(int64_t v, int32_t decimals) {
  char digits[20];
  uint32_t n = static_cast<uint32_t>(writeDigits(magnitude(v), digits));
  bool negative = v < 0;
  uint32_t places = decimals > 0 ? static_cast<uint32_t>(decimals) : 0;
  uint32_t padded = n > places ? n : places;
  uint32_t trailing = 0;
  if (n == 0) {
    trailing = padded;
  } else {
    while (trailing < n && digits[n - 1 - trailing] == '0') ++trailing;
  }
  uint32_t strip = trailing < places ? trailing : places;
  places -= strip;
  uint32_t kept = padded - strip;
  uint32_t total = (negative ? 1 : 0) + kept + (places > 0 ? 1 : 0);
  if (total > 0xFFFF) return strError(rc::OutOfMemory);
  if (RunCode code = tempReserve(static_cast<uint16_t>(total), kNoFill)) return strError(code);
  char* out = tempTopBytes();
  if (negative) *out++ = '-';
  uint32_t zeros = padded - n;
  for (uint32_t i = 0; i < kept; ++i) {
    if (places > 0 && i == kept - places) *out++ = '.';
    *out++ = i < zeros ? '0' : digits[i - zeros];
  }
  return tempTop();
}

int digitValue(uint8_t c) {
  if (isDigit(c)) return c - '0';
  if (isSmall(c)) return c - 'a' + 10;
  if (isCapital(c)) return c - 'A' + 10;
  return 0x7FFF;
}

// Hex digits of a 16-bit group without leading zeros ("0" for zero).
int groupHex(unsigned group, char* out) {
  static const char hex[] = "0123456789abcdef";
  char reversed[4];
  int n = 0;
  do {
    reversed[n++] = hex[group & 15];
    group >>= 4;
  } while (group);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// int(x) of the operators: x / F truncated toward zero (0 for a wrapped F of 0).
int64_t integerPart(int64_t x, uint16_t f) { return f == 0 ? 0 : x / int64_t{f}; }

}  // namespace

int16_t numPrecision() { return sysInt(sysvar::Precis); }

uint16_t ScaleFactor() {
  int16_t p = numPrecision();
  uint16_t f = 1;
  // 10^16 is a multiple of 2^16: from there on the factor stays 0.
  for (int i = 0; i < p && i < 16; ++i) f = static_cast<uint16_t>(f * 10);
  return f;
}

uint64_t numPow10(int32_t e) {
  if (e < 0) return 1;
  if (e >= 64) return 0;  // 10^64 is a multiple of 2^64
  uint64_t p = 1;
  for (int32_t i = 0; i < e; ++i) p *= 10;
  return p;
}

RunCode PushNum(NumValue v) {
  char bytes[8];
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return tempPush(StrRef{bytes, 8});
}

NumValue numFromValue(StrRef value) {
  if (strValid(value) || value.len == 0) return 0;
  if (value.len != 8) return -1;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | value.at(static_cast<uint16_t>(i));
  return static_cast<int64_t>(u);
}

NumValue TopNum() { return numFromValue(tempTop()); }

StrRef NumToText(NumValue v) { return pushFixed(v, numPrecision()); }

StrRef WholeToText(int64_t v, bool zeroAsDigit) {
  if (v == 0 && zeroAsDigit) {
    if (RunCode code = tempPush("0"_sr)) return strError(code);
    return tempTop();
  }
  return pushFixed(v, 0);
}

NumValue TextToNum(StrRef text) {
  if (strValid(text)) return 0;
  text = strTrimView(text, isBlank);
  const char* p = text.ptr;
  uint32_t len = text.len;

  // "D" and what follows become that many zeros. Only the first 64 bytes of
  // the result can reach the 20-character work area, so only they are made.
  constexpr uint32_t kView = 64;
  char view[kView];
  uint32_t prefix = len;
  uint64_t zeros = 0;
  if (const void* d = len ? std::memchr(p, 'D', len) : nullptr) {
    prefix = static_cast<uint32_t>(static_cast<const char*>(d) - p);
    int64_t exponent = parseSaturating(p + prefix + 1, len - prefix - 1);
    zeros = exponent > 0 ? static_cast<uint64_t>(exponent) : 0;
  }
  uint32_t viewLen = prefix < kView ? prefix : kView;
  std::memcpy(view, p, viewLen);
  while (viewLen < kView && zeros) {
    view[viewLen++] = '0';
    --zeros;
  }

  // Integer part, exactly P decimals (padded), then the extra decimals E.
  char area[20];
  uint32_t used = 0;
  const void* dot = viewLen ? std::memchr(view, '.', viewLen) : nullptr;
  uint32_t point = dot ? static_cast<uint32_t>(static_cast<const char*>(dot) - view) : viewLen;
  for (uint32_t i = 0; i < point && used < sizeof area; ++i) area[used++] = view[i];
  uint32_t next = point < viewLen ? point + 1 : viewLen;
  int32_t precision = numPrecision();
  for (int32_t k = 0; k < precision && used < sizeof area; ++k)
    area[used++] = next < viewLen ? view[next++] : '0';
  int32_t extra = 0;
  while (next < viewLen && used < sizeof area) {
    area[used++] = view[next++];
    ++extra;
  }
  // Extra decimals only decide the rounding, and one of them decides it as
  // well as all: drop those that push the digits out of the 64-bit range
  // rather than saturate (0.9999999999999999999 is 1, not 0.92).
  bool overflow = false;
  int64_t digits = parseSaturating(area, used, &overflow);
  while (overflow && extra > 0) {
    --used;
    --extra;
    digits = parseSaturating(area, used, &overflow);
  }
  return roundAway(digits, extra);
}

int64_t NumToInt(NumValue v) { return RoundDiv(v, static_cast<int64_t>(numPow10(numPrecision()))); }

NumValue IntToNum(int64_t i) { return mulWrap(i, static_cast<int64_t>(numPow10(numPrecision()))); }

int64_t RoundDiv(int64_t dividend, int64_t divisor) {
  if (divisor == 0) return 0;
  uint64_t a = magnitude(dividend);
  uint64_t b = magnitude(divisor);
  uint64_t q = a / b;
  uint64_t half = b / 2;
  if (half > 0 && a % b >= half) ++q;
  return withSign(q, (dividend < 0) != (divisor < 0));
}

int64_t RoundToDecimals(int64_t value, int32_t from, int32_t to) {
  if (to >= from) return value;
  int64_t k = int64_t{from} - to;
  if (k > 18) return 0;  // the rounding unit exceeds every representable value
  uint64_t m = numPow10(static_cast<int32_t>(k));
  uint64_t mag = magnitude(value);
  uint64_t q = mag / m;
  if (mag % m >= m / 2) ++q;
  return withSign(q * m, value < 0);
}

int64_t ShiftDecimals(int64_t value, int32_t has, int32_t wanted) {
  int64_t e = int64_t{wanted} - has;
  if (e == 0) return value;
  if (e > 0) return mulWrap(value, static_cast<int64_t>(numPow10(e > 64 ? 64 : static_cast<int32_t>(e))));
  if (-e > 18) return 0;
  return value / static_cast<int64_t>(numPow10(static_cast<int32_t>(-e)));
}

int64_t RadixTextToInt(StrRef text, int radix) {
  if (strValid(text)) return 0;
  uint64_t sum = 0;
  uint64_t place = 1;
  for (uint32_t i = text.len; i-- > 0;) {
    uint8_t c = text.at(static_cast<uint16_t>(i));
    if (c == '-') return static_cast<int64_t>(0 - sum);
    int digit = digitValue(c);
    if (digit >= radix) break;
    sum += static_cast<uint64_t>(digit) * place;
    place *= static_cast<uint64_t>(radix);
  }
  return static_cast<int64_t>(sum);
}

StrRef ShortToText(int16_t v) { return ShortToPaddedText(v, 0, ' '); }

StrRef ShortToPaddedText(int16_t v, uint16_t width, char fill) {
  char digits[20];
  int n = writeDigits(magnitude(v), digits);
  if (n == 0) digits[n++] = '0';
  uint16_t len = static_cast<uint16_t>(n + (v < 0 ? 1 : 0));
  uint16_t total = width > len ? width : len;
  // Reserved unfilled: a fill byte of 255 is a fill like any other here.
  if (RunCode code = tempReserve(total, kNoFill)) return strError(code);
  char* out = tempTopBytes();
  std::memset(out, fill, total - len);
  out += total - len;
  if (v < 0) *out++ = '-';
  std::memcpy(out, digits, static_cast<size_t>(n));
  return tempTop();
}

StrRef ValueToHexText(int64_t v) {
  // Built from the right end of the buffer, one 16-bit group at a time.
  char buf[32];
  uint32_t start = sizeof buf;
  uint64_t rest = static_cast<uint64_t>(v);
  char group[4];
  int n = groupHex(static_cast<unsigned>(rest & 0xFFFF), group);
  start -= static_cast<uint32_t>(n);
  std::memcpy(buf + start, group, static_cast<size_t>(n));
  while ((rest >>= 16) != 0) {
    while ((sizeof buf - start) % 4 != 0) buf[--start] = '0';
    n = groupHex(static_cast<unsigned>(rest & 0xFFFF), group);
    start -= static_cast<uint32_t>(n);
    std::memcpy(buf + start, group, static_cast<size_t>(n));
  }
  if (RunCode code = tempPush(StrRef{buf + start, static_cast<uint16_t>(sizeof buf - start)}))
    return strError(code);
  return tempTop();
}

NumValue numApply(int op, NumValue a, NumValue v) {
  const uint16_t f = ScaleFactor();
  const int64_t factor = f;
  const int64_t yes = factor;  // truth is 1, counted in units of 10^-P
  switch (op) {
    case numop::Mul:
      return RoundDiv(mulWrap(a, v), factor);
    case numop::Div:
      return RoundDiv(mulWrap(factor, a), v);
    case numop::Round: {
      auto decimals = static_cast<int16_t>(integerPart(v, f));
      return RoundToDecimals(a, numPrecision(), decimals);
    }
    case numop::Percent:
      return RoundDiv(RoundDiv(mulWrap(a, v), 100), factor);
    case numop::LessPercent:
      return subWrap(a, RoundDiv(RoundDiv(mulWrap(a, v), 100), factor));
    case numop::Add:
      return addWrap(a, v);
    case numop::Sub:
      return subWrap(a, v);
    case numop::Greater:
      return a > v ? yes : 0;
    case numop::Less:
      return a < v ? yes : 0;
    case numop::Equal:
      return a == v ? yes : 0;
    case numop::GreaterEq:
      return a >= v ? yes : 0;
    case numop::LessEq:
      return a <= v ? yes : 0;
    case numop::NotEqual:
      return a != v ? yes : 0;
    case numop::BitAnd:
      return mulWrap(integerPart(a, f) & integerPart(v, f), factor);
    case numop::BitOrTight:
    case numop::BitOr: {
      int64_t s = integerPart(a, f);
      int64_t t = integerPart(v, f);
      return (s & t) == 0 ? mulWrap(s | t, factor) : 0;
    }
    case numop::And:
      return a != 0 && v != 0 ? yes : 0;
    case numop::Or:
      return a != 0 || v != 0 ? yes : 0;
    case numop::Xor: {
      int64_t u = integerPart(a, f);
      int64_t w = integerPart(v, f);
      return (u != 0 || w != 0) && (u & w) == 0 ? yes : 0;
    }
    default:
      return v;
  }
}
