// Edit masks: number masks by field type, numbers written through masks, and screen number input.
#include <cstring>

#include "core/blocks.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/formatting.h"

namespace {

bool isDigitPosition(char c) { return c == '#' || c == '0'; }

// Where the digit positions of a mask lie. `point` is the first decimal
// separator between the first and the last digit position, or -1.
struct MaskBody {
  int32_t first = -1;
  int32_t last = -1;
  int32_t point = -1;
  uint32_t intPositions = 0;
  uint32_t decPositions = 0;
  uint32_t thousands = 0;
};

MaskBody scanBody(const char* mask, uint32_t len, char decimalSep, char thousandsSep) {
  MaskBody b;
  for (uint32_t i = 0; i < len; ++i)
    if (isDigitPosition(mask[i])) {
      if (b.first < 0) b.first = static_cast<int32_t>(i);
      b.last = static_cast<int32_t>(i);
    }
  if (b.first < 0) return b;
  for (int32_t i = b.first; i <= b.last; ++i) {
    char c = mask[i];
    if (c == decimalSep && b.point < 0) b.point = i;
    else if (c == thousandsSep) ++b.thousands;
    else if (isDigitPosition(c)) ++(b.point < 0 ? b.intPositions : b.decPositions);
  }
  return b;
}

// The digits of a number in the stored notation: integer digits without
// leading zeros (an exponent's zeros appended when there is no point), then
// at most `maxDecimals` decimals (rounding half away from zero looks at the
// first dropped digit only). Other bytes inside the number are skipped.
struct NumberDigits {
  bool negative = false;
  StrRef mantissa{"", 0};
  uint16_t point = kNotFound;
  uint32_t intCount = 0;  // significant integer digits, exponent zeros included
  uint32_t zeros = 0;     // exponent zeros among them
  uint32_t decCount = 0;
};

NumberDigits readNumber(StrRef value, uint32_t maxDecimals) {
  NumberDigits n;
  uint32_t from = 0;
  uint32_t to = value.len;
  while (from < to && value.ptr[from] == ' ') ++from;
  while (to > from && !isDigit(value.ptr[to - 1])) --to;
  if (from < to && value.ptr[from] == '-') {
    n.negative = true;
    ++from;
  }
  StrRef v{value.ptr + from, static_cast<uint16_t>(to - from)};
  uint32_t exponent = 0;
  uint16_t d = strFindChar(v, 0, 'D', true);
  if (d != kNotFound) {
    for (uint32_t i = d + 1u; i < v.len && isDigit(v.ptr[i]); ++i)
      exponent = exponent > 0xFFFFF ? exponent : exponent * 10 + static_cast<uint32_t>(v.ptr[i] - '0');
    v.len = d;
  }
  n.mantissa = v;
  n.point = strFindChar(v, 0, '.', true);
  bool significant = false;
  for (uint32_t i = 0; i < v.len; ++i) {
    char c = v.ptr[i];
    if (!isDigit(c)) continue;
    if (n.point != kNotFound && i > n.point) {
      if (n.decCount < maxDecimals) ++n.decCount;
    } else if (significant || c != '0') {
      significant = true;
      ++n.intCount;
    }
  }
  if (n.point == kNotFound && n.intCount > 0) n.zeros = exponent;
  n.intCount += n.zeros;
  return n;
}

// Writes the digits into `buf`: a carry byte "0", the integer digits, the
// decimals, then "0" up to `decRoom` decimals.
void writeDigits(const NumberDigits& n, char* buf, uint32_t decRoom) {
  uint32_t at = 0;
  buf[at++] = '0';
  bool significant = false;
  StrRef v = n.mantissa;
  for (uint32_t i = 0; i < v.len && (n.point == kNotFound || i < n.point); ++i) {
    char c = v.ptr[i];
    if (!isDigit(c) || (!significant && c == '0')) continue;
    significant = true;
    buf[at++] = c;
  }
  std::memset(buf + at, '0', n.zeros);
  at += n.zeros;
  uint32_t decimals = 0;
  if (n.point != kNotFound) {
    for (uint32_t i = n.point + 1u; i < v.len && decimals < n.decCount; ++i) {
      if (!isDigit(v.ptr[i])) continue;
      buf[at++] = v.ptr[i];
      ++decimals;
    }
  }
  for (uint32_t d = n.decCount; d < decRoom; ++d) buf[at++] = '0';
}

// How long the integer part is once rounded to `decimals`, and whether the
// rounded value is zero.
struct Rounded {
  uint32_t intLen;
  bool zero;
};

Rounded roundedShape(const NumberDigits& n, const char* buf, uint32_t decimals) {
  uint32_t kept = n.intCount + (decimals < n.decCount ? decimals : n.decCount);
  bool up = n.decCount > decimals && buf[1 + n.intCount + decimals] >= '5';
  bool allNines = true;
  bool allZeros = true;
  for (uint32_t i = 1; i <= kept; ++i) {
    if (buf[i] != '9') allNines = false;
    if (buf[i] != '0') allZeros = false;
  }
  if (n.decCount < decimals) allNines = false;
  return Rounded{n.intCount + (up && allNines ? 1u : 0u), allZeros && !up};
}

// Makes room for more integer digits: thousands positions become digit
// positions first, then the decimal point moves right one position at a
// time (a point with no decimal position left becomes a digit position).
// False when nothing can be given up.
bool widenIntegerPart(char* mask, const MaskBody& b, char decimalSep, char thousandsSep) {
  if (b.thousands > 0) {
    for (int32_t i = b.first; i <= b.last; ++i)
      if (mask[i] == thousandsSep) mask[i] = '#';
    return true;
  }
  if (b.point < 0) return false;
  int32_t p = b.point;  // never the last digit position, so p + 1 is in the body
  mask[p] = mask[p + 1];
  bool decimalsLeft = false;
  for (int32_t i = p + 2; i <= b.last; ++i)
    if (isDigitPosition(mask[i])) decimalsLeft = true;
  mask[p + 1] = decimalsLeft ? decimalSep : '#';
  return true;
}

}  // namespace

StrRef numberMask(char type, uint16_t width, bool storing) {
  bool digitType = type >= '1' && type <= '9';
  char fill = (digitType || type == 'N') ? '#' : '\\';
  if (RunCode code = tempReserve(width, static_cast<uint8_t>(fill))) return strError(code);
  int d = type - '0';
  if (digitType && d + 1 < width) tempTopBytes()[width - d - 1] = storing ? '.' : ',';
  return tempTop();
}

StrRef applyMask(StrRef mask, StrRef value, bool storing) {
  if (RunCode code = strValid(mask)) return strError(code);
  if (RunCode code = strValid(value)) return strError(code);
  TempScope scope;
  const char decimalSep = storing ? '.' : ',';
  const char thousandsSep = storing ? ',' : '.';
  if (RunCode code = tempPush(mask)) return strError(code);
  char* work = tempTopBytes();
  MaskBody body = scanBody(work, mask.len, decimalSep, thousandsSep);
  if (body.first < 0) return scope.result(mask);

  NumberDigits number = readNumber(value, body.decPositions + 1);
  if (number.intCount > mask.len) return strError(rc::DataOutBound);
  uint32_t decRoom = body.decPositions + 1;
  uint32_t bufLen = 1 + number.intCount + decRoom;
  if (bufLen > 0xFFFF) return strError(rc::OutOfMemory);
  if (RunCode code = tempReserve(static_cast<uint16_t>(bufLen), kNoFill)) return strError(code);
  char* buf = tempTopBytes();
  writeDigits(number, buf, decRoom);

  // Fit the integer part (and the sign) into the mask.
  Rounded shape{};
  for (;;) {
    body = scanBody(work, mask.len, decimalSep, thousandsSep);
    shape = roundedShape(number, buf, body.decPositions);
    uint32_t need = shape.intLen + (number.negative && !shape.zero ? 1u : 0u);
    if (need <= body.intPositions) break;
    if (!widenIntegerPart(work, body, decimalSep, thousandsSep)) return strError(rc::DataOutBound);
  }
  bool negative = number.negative && !shape.zero;

  // Round the digits to the mask's decimals.
  uint32_t decimals = body.decPositions;
  uint32_t end = 1 + number.intCount + decimals;  // one past the last kept digit
  if (number.decCount > decimals && buf[end] >= '5') {
    uint32_t i = end;
    while (i-- > 0) {
      if (buf[i] == '9') {
        buf[i] = '0';
        continue;
      }
      ++buf[i];
      break;
    }
  }
  uint32_t start = buf[0] != '0' ? 0 : 1;
  uint32_t intLeft = end - decimals - start;
  uint32_t digitAt = end;  // digits are taken from the right
  bool needZero = intLeft == 0 && body.point >= 0 &&
                  body.intPositions >= (negative ? 2u : 1u);
  bool signLeft = negative;

  for (int32_t j = body.last; j >= body.first; --j) {
    char c = work[j];
    bool inDecimals = body.point >= 0 && j > body.point;
    if (inDecimals) {
      if (isDigitPosition(c)) work[j] = buf[--digitAt];
      continue;
    }
    if (j == body.point) continue;
    if (isDigitPosition(c)) {
      if (intLeft > 0) {
        work[j] = buf[--digitAt];
        --intLeft;
      } else if (needZero) {
        work[j] = '0';
        needZero = false;
      } else if (signLeft) {
        work[j] = '-';
        signLeft = false;
      } else {
        work[j] = c == '#' ? ' ' : '0';
      }
    } else if (c == thousandsSep) {
      if (intLeft > 0) continue;
      if (signLeft && !needZero) {
        work[j] = '-';
        signLeft = false;
      } else if (j > body.first && work[j - 1] == '#') {
        work[j] = ' ';
      }
    }
  }
  if (signLeft) return strError(rc::DataOutBound);
  return scope.result(StrRef{work, mask.len});
}

StrRef formatWithMask(StrRef mask, StrRef value, uint16_t mode) {
  if (RunCode code = strValid(mask)) return strError(code);
  if (RunCode code = strValid(value)) return strError(code);
  uint16_t first = strFindAny(mask, 0, "\\?#0"_sr, true);
  if (first == kNotFound) return tempResult(tempMark(), mask);
  if (mode & maskMode::Storing) return applyMask(mask, value, true);
  char c = mask.ptr[first];
  bool numeric = c == '#' || c == '0';
  for (uint16_t i = 0; numeric && i < value.len; ++i)
    if (std::memchr(".-0123456789,D ", value.ptr[i], 15) == nullptr) numeric = false;
  if (numeric) return applyMask(mask, value, false);
  if (strFindAny(mask, 0, "\\?"_sr, true) != kNotFound)
    return strMaskFill(mask, value, (mode & maskMode::SameColumn) != 0);
  return tempResult(tempMark(), mask);
}

namespace {

// The bytes of typed number input that count (at most 20 of a number, after
// leading blanks); gives their count, `end` the position after the last.
uint16_t takeNumber(StrRef text, char (&taken)[20], uint16_t& end) {
  uint16_t count = 0;
  uint16_t i = 0;
  while (i < text.len && text.ptr[i] == ' ') ++i;
  for (; i < text.len && count < 20; ++i) {
    char c = text.ptr[i];
    if (std::memchr(".-0123456789,D ", c, 15) == nullptr) break;
    if (c == '-' && count > 0) break;
    taken[count++] = c;
  }
  end = i;
  return count;
}

}  // namespace

bool numberInputDrops(StrRef text) {
  if (strValid(text)) return false;
  char taken[20];
  uint16_t end = 0;
  takeNumber(text, taken, end);
  for (uint16_t i = end; i < text.len; ++i)
    if (text.ptr[i] != ' ') return true;
  return false;
}

StrRef numberInput(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  char taken[20];
  uint16_t end = 0;
  uint16_t count = takeNumber(text, taken, end);
  char decimal = std::memchr(taken, ',', count) != nullptr ? ',' : '.';
  char out[20];
  uint16_t n = 0;
  bool pointDone = false;
  for (uint16_t k = 0; k < count; ++k) {
    char c = taken[k];
    if (c == decimal) {
      if (!pointDone) out[n++] = '.';
      pointDone = true;
    } else if (c != '.' && c != ',' && c != ' ') {
      out[n++] = c;
    }
  }
  return tempResult(tempMark(), StrRef{out, n});
}
