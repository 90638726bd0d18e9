// Dates and times in their input and display forms: typed dates, date styles, two-digit years, times of day.
#include <cstring>

#include "core/bytes.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "lang/dates.h"
#include "lang/variables.h"

namespace {

// The value of the leading digits, held below 100000 so nothing overflows.
int32_t leadingValue(StrRef text) {
  int32_t value = 0;
  for (uint16_t i = 0; i < text.len && isDigit(text.ptr[i]); ++i) {
    value = value * 10 + (text.ptr[i] - '0');
    // A longer digit run comes back as exactly 100000, which composeDate rejects as a year, month
    // or day.
    if (value >= 100000) return 100000;
  }
  return value;
}

// Decimal digits of the magnitude, "0" padded to at least `minDigits`.
uint16_t writeNumber(char* out, int64_t value, uint16_t minDigits) {
  char digits[20];
  uint16_t n = 0;
  uint64_t rest = static_cast<uint64_t>(value < 0 ? -value : value);
  // The digits come out lowest first and are reversed at the end. The do loop runs at least once,
  // so zero still gives one digit: value 7 with minDigits 2 becomes "07".
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (n < minDigits) digits[n++] = '0';
  for (uint16_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// Packs the parts as yyyymmdd: 2024, 3, 7 gives "20240307". A part that is zero, negative or too
// wide gives an empty text. The limits only keep each part inside its digits, so month 13 passes
// here and the calendar check is left to isStoredDate.
StrRef composeDate(int32_t year, int32_t month, int32_t day) {
  if (year <= 0 || month <= 0 || day <= 0 || year > 9999 || month > 99 || day > 99)
    return tempResult(tempMark(), kEmpty);
  char digits[8];
  int32_t rest = year * 10000 + month * 100 + day;
  for (int i = 7; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  return tempResult(tempMark(), StrRef{digits, 8});
}

StrRef blanks(uint16_t n) {
  if (RunCode code = tempReserve(n, ' ')) return strError(code);
  return tempTop();
}

// The digit check comes first so that DatePart and dateValid are reached only with eight digits.
bool isStoredDate(StrRef s) {
  if (s.len != 8) return false;
  for (uint16_t i = 0; i < 8; ++i)
    if (!isDigit(s.ptr[i])) return false;
  return dateValid(DatePart(s, datePart::Whole));
}

// The value of one part of "hh:mm:ss", capped at 1000000.
int64_t partValue(StrRef text, uint16_t from, uint16_t to) {
  int64_t value = 0;
  for (uint16_t i = from; i < to; ++i) {
    if (!isDigit(text.ptr[i])) continue;
    // A digit is appended only while the value is below 1000000, so the result stays under
    // 10000000 and hours * 3600000 fits easily in 64 bits.
    if (value < 1000000) value = value * 10 + (text.ptr[i] - '0');
  }
  return value;
}

}  // namespace

// Bits 8 and 9 of the language setting hold the order, a value from 0 to 3: a setting of 0x0200
// gives 2.
uint16_t dateOrder() { return static_cast<uint16_t>((static_cast<uint16_t>(sysInt(sysvar::Lang)) >> 8) & 3); }

// BkYear is the pivot and BYear the century's base. With base 2000 and pivot 50, year 49 becomes
// 2049 and year 50 becomes 1950.
int32_t widenYear(int32_t year) {
  int32_t base = sysInt(sysvar::BYear);
  return year < sysInt(sysvar::BkYear) ? base + year : base + year - 100;
}

// The parts come in a fixed sequence and PartAt picks which one goes at each position for the
// current date order. Error codes are passed on before the build starts, so no half-built text is
// left behind.
StrRef joinDateParts(StrRef year, StrRef month, StrRef day, StrRef separator) {
  if (RunCode code = strValid(year)) return strError(code);
  if (RunCode code = strValid(month)) return strError(code);
  if (RunCode code = strValid(day)) return strError(code);
  if (RunCode code = strValid(separator)) return strError(code);
  StrRef sep = separator.len > 0 ? separator : "-"_sr;
  uint16_t order = dateOrder();
  StrBuild build = strBuildStart();
  for (uint16_t position = 1; position <= 3; ++position) {
    if (position > 1) strBuildAdd(build, sep);
    uint16_t part = PartAt(position, order);
    strBuildAdd(build, part == datePart::Day ? day : part == datePart::Month ? month : year);
  }
  return strBuildEnd(build);
}

// Turns typed text into yyyymmdd, but does not promise a real date: text without separators may
// come back unchanged and a day such as 31 in February passes. inputDateValid adds that check.
StrRef parseDate(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  StrRef t = strTrimView(text, isSpaceChar);
  uint16_t sep = strFindAny(t, 0, "-./"_sr, true);
  if (sep == kNotFound) {
    // Six characters are always read as day, month, year, whatever dateOrder says: "070324" is day
    // 7, month 3, year 24 before widening. Non-digits make a part 0, and composeDate then answers
    // with an empty text.
    if (t.len == 6) {
      int32_t day = leadingValue(StrRef{t.ptr, 2});
      int32_t month = leadingValue(StrRef{t.ptr + 2, 2});
      int32_t year = widenYear(leadingValue(StrRef{t.ptr + 4, 2}));
      return composeDate(year, month, day);
    }
    // Any other length is handed back trimmed, which lets an eight-digit stored date through as it
    // is.
    if (t.len > 0) return tempResult(tempMark(), t);
    if (sysBit(sysvar::AuxStat, auxBit::KeepEmptyDates)) return blanks(8);
    return DateToText(Today());
  }
  // Parts that were not typed stay empty, count as 0 and so make the date empty. Text after a
  // third separator is ignored.
  StrRef parts[3] = {kEmpty, kEmpty, kEmpty};
  uint16_t from = 0;
  for (int k = 0; k < 3 && from <= t.len; ++k) {
    uint16_t at = strFindAny(t, from, "-./"_sr, true);
    uint16_t to = at == kNotFound ? t.len : at;
    parts[k] = strTrimView(StrRef{t.ptr + from, static_cast<uint16_t>(to - from)}, isSpaceChar);
    if (at == kNotFound) break;
    from = static_cast<uint16_t>(at + 1);
  }
  uint16_t order = dateOrder();
  StrRef yearText = parts[PositionOf(datePart::Year, order) - 1];
  int32_t year = leadingValue(yearText);
  // Only a year typed with exactly two characters is widened; "024" stays the year 24.
  if (yearText.len == 2) year = widenYear(year);
  return composeDate(year, leadingValue(parts[PositionOf(datePart::Month, order) - 1]),
                     leadingValue(parts[PositionOf(datePart::Day, order) - 1]));
}

bool inputDateValid(StrRef input) {
  if (strValid(input)) return false;
  // Blank input counts as valid and must be caught here, because parseDate would replace it with
  // blanks or today's date.
  if (strTrimView(input, isSpaceChar).len == 0) return true;
  uint16_t mark = tempMark();
  StrRef parsed = parseDate(input);
  bool valid = strValid(parsed) == 0 && isStoredDate(strTrimView(parsed, isSpaceChar));
  tempRelease(mark);
  return valid;
}

StrRef dateDisplay(StrRef stored, uint16_t style) {
  if (RunCode code = strValid(stored)) return strError(code);
  uint16_t mark = tempMark();
  StrRef s = strTrimView(stored, isSpaceChar);
  if (s.len == 0) {
    s = DateToText(Today());
    if (RunCode code = strValid(s)) return strError(code);
  }
  // The blanks match the width of the joined date, 10 for a four-digit year and 8 otherwise, so a
  // column keeps its layout.
  if (!isStoredDate(s)) return tempResult(mark, blanks(style == dateStyle::LongYear ? 10 : 8));
  int32_t year = DatePart(s, datePart::Year);
  int32_t month = DatePart(s, datePart::Month);
  int32_t day = DatePart(s, datePart::Day);
  // These are views into the stored text, so they keep its leading zeros; they must be used before
  // that text is released.
  StrRef yearText{s.ptr, 4};
  StrRef monthText{s.ptr + 4, 2};
  StrRef dayText{s.ptr + 6, 2};
  switch (style) {
    case dateStyle::ShortYear:
      return tempResult(mark, joinDateParts(StrRef{s.ptr + 2, 2}, monthText, dayText, kEmpty));
    case dateStyle::LongYear: return tempResult(mark, joinDateParts(yearText, monthText, dayText, kEmpty));
    case dateStyle::Short:
    case dateStyle::Long: {
      bool isLong = style == dateStyle::Long;
      StrRef pattern = languageItem(isLong ? langItem::LongDate : langItem::ShortDate);
      if (strValid(pattern)) return tempResult(mark, pattern);
      // The values are numbered day, month name, year. For 7 March 2024 the long fallback gives
      // "March 7, 2024" and the short one "Mar 2024", without the day.
      if (pattern.len == 0) pattern = isLong ? "[$2] [$1], [$3]"_sr : "[$2] [$3]"_sr;
      StrRef months = languageItem(langItem::Months);
      if (strValid(months)) return tempResult(mark, months);
      StrRef name = strItemSpan(months, ',', static_cast<uint16_t>(month));
      if (!isLong && name.len > 3) name.len = 3;
      char values[64];
      uint16_t n = writeNumber(values, day, 1);
      values[n++] = '\0';
      // The cap keeps the values inside the buffer: at most 2 day digits, 48 name bytes, 4 year
      // digits and two separating zero bytes, 56 of 64.
      uint16_t nameLen = name.len < 48 ? name.len : 48;
      std::memcpy(values + n, name.ptr, nameLen);
      n = static_cast<uint16_t>(n + nameLen);
      values[n++] = '\0';
      n = static_cast<uint16_t>(n + writeNumber(values + n, year, 4));
      return tempResult(mark, strFillNumbered(pattern, StrRef{values, n}));
    }
    default: return tempResult(mark, s);
  }
}

StrRef timeToText(int32_t milliseconds, uint16_t options) {
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t ms = milliseconds;
  bool negative = ms < 0;
  if (negative) ms = -ms;
  bool separators = options & timeOpt::Separators;
  bool millis = options & timeOpt::Millis;
  // Milliseconds imply seconds. With separators and milliseconds, 3723004 gives "01:02:03.004".
  // Units left out are cut off, not rounded, and hours do not wrap at 24.
  bool seconds = millis || (options & timeOpt::Seconds);
  char out[32];
  uint16_t n = 0;
  if (negative) out[n++] = '-';
  n = static_cast<uint16_t>(n + writeNumber(out + n, ms / 3600000, 2));
  if (separators) out[n++] = ':';
  n = static_cast<uint16_t>(n + writeNumber(out + n, ms / 60000 % 60, 2));
  if (seconds) {
    if (separators) out[n++] = ':';
    n = static_cast<uint16_t>(n + writeNumber(out + n, ms / 1000 % 60, 2));
  }
  if (millis) {
    if (separators) out[n++] = '.';
    n = static_cast<uint16_t>(n + writeNumber(out + n, ms % 1000, 3));
  }
  return tempResult(tempMark(), StrRef{out, n});
}

int32_t textToTime(StrRef text) {
  // An error gives 0, which a caller cannot tell from midnight; blank text gives the current time
  // instead.
  if (strValid(text)) return 0;
  StrRef t = strTrimView(text, isSpaceChar);
  if (t.len == 0) return TimeOfDayNow();
  bool negative = t.ptr[0] == '-';
  uint16_t from = negative ? 1 : 0;
  uint16_t dot = strFindChar(t, from, '.', true);
  uint16_t end = dot == kNotFound ? t.len : dot;
  int64_t hours = 0, minutes = 0, seconds = 0;
  uint16_t colon = strFindChar(StrRef{t.ptr, end}, from, ':', true);
  // With a colon the parts are read from the left and have no upper limit of 59: "1:90" is 9000000
  // ms, two and a half hours. Anything from a third colon up to the dot is ignored.
  if (colon != kNotFound) {
    hours = partValue(t, from, colon);
    uint16_t second = strFindChar(StrRef{t.ptr, end}, static_cast<uint16_t>(colon + 1), ':', true);
    uint16_t minutesEnd = second == kNotFound ? end : second;
    minutes = partValue(t, static_cast<uint16_t>(colon + 1), minutesEnd);
    if (second != kNotFound) {
      uint16_t third = strFindChar(StrRef{t.ptr, end}, static_cast<uint16_t>(second + 1), ':', true);
      seconds = partValue(t, static_cast<uint16_t>(second + 1), third == kNotFound ? end : third);
    }
  } else {
    // Digit forms read from the right: [h]h, [h]hmm, [h]hmmss; further digits
    // belong to the hours (whose value is capped).
    char digits[16];
    uint16_t count = 0;
    for (uint16_t i = from; i < end; ++i)
      if (isDigit(t.ptr[i]) && count < sizeof digits) digits[count++] = t.ptr[i];
    StrRef d{digits, count};
    if (count <= 2) {
      hours = partValue(d, 0, count);
    } else if (count <= 4) {
      hours = partValue(d, 0, static_cast<uint16_t>(count - 2));
      minutes = partValue(d, static_cast<uint16_t>(count - 2), count);
    } else {
      // "93015" splits into 9, 30 and 15.
      hours = partValue(d, 0, static_cast<uint16_t>(count - 4));
      minutes = partValue(d, static_cast<uint16_t>(count - 4), static_cast<uint16_t>(count - 2));
      seconds = partValue(d, static_cast<uint16_t>(count - 2), count);
    }
  }
  int64_t fraction = 0;
  if (dot != kNotFound) {
    // The first decimal is worth 100 ms, so ".5" is 500 and ".0456" is 45; the scale reaches 0
    // after three digits and ends the loop.
    int64_t scale = 100;
    for (uint16_t i = static_cast<uint16_t>(dot + 1); i < t.len && isDigit(t.ptr[i]) && scale > 0; ++i) {
      fraction += (t.ptr[i] - '0') * scale;
      scale /= 10;
    }
  }
  int64_t total = hours * 3600000 + minutes * 60000 + seconds * 1000 + fraction;
  // Clamping the magnitude before the sign is applied keeps both directions within 32 bits; the
  // lowest result is -INT32_MAX.
  if (total > INT32_MAX) total = INT32_MAX;
  return static_cast<int32_t>(negative ? -total : total);
}
