// Calendar dates: date numbers, the leap-year rule, moves and differences, clock and file dates.
#include "lang/dates.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Four consecutive years always hold exactly one leap year, so any 48
// consecutive months hold this many days.
constexpr int64_t kDaysPer4Years = 1461;

// A month outside 1..12 falls through to 31, which MoveDate relies on when it asks about a month
// number not yet carried. The rule has no century exception, so February 2100 has 29 days.
int64_t monthLength(int64_t year, int64_t month) {
  if (month == 2) return year % 4 == 0 ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

// Stops at the first byte that is no digit, so "1x" reads as 1 and "x1" as 0. Callers pass spans
// of at most four bytes, which keeps the value far from overflow.
int32_t leadingDigits(StrRef text, uint16_t from, uint16_t to) {
  int32_t value = 0;
  for (uint16_t i = from; i < to; ++i) {
    uint8_t c = text.at(i);
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct Ymd {
  int64_t year, month, day;
};

Ymd split(DateNumber date) { return Ymd{date / 10000, date / 100 % 100, date % 100}; }

// Carries the month into the year, then the day into the months, one month
// at a time after whole four-year spans have been taken off.
Ymd normalise(Ymd d) {
  // Months are counted from 0 here. Division truncates toward zero, so the negative branch adds 11
  // to round downwards: month 0 gives months -1, carry -1 and December of the year before; month
  // 14 gives carry 1 and February.
  int64_t months = d.month - 1;
  int64_t carry = months >= 0 ? months / 12 : -((11 - months) / 12);
  d.year += carry;
  d.month = months - carry * 12 + 1;
  if (d.day > kDaysPer4Years + 31) {
    // Subtracting 32 first leaves a day of at least 32, so the day stays positive and the month
    // loop below finishes the work: day 1493 becomes 32, four years later.
    int64_t spans = (d.day - 32) / kDaysPer4Years;
    d.day -= spans * kDaysPer4Years;
    d.year += spans * 4;
  } else if (d.day < -kDaysPer4Years) {
    int64_t spans = (-d.day) / kDaysPer4Years;
    d.day += spans * kDaysPer4Years;
    d.year -= spans * 4;
  }
  while (d.day > monthLength(d.year, d.month)) {
    d.day -= monthLength(d.year, d.month);
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  // Steps back before adding, because the length needed is that of the month being entered: day 0
  // of March becomes the last day of February.
  while (d.day <= 0) {
    if (--d.month < 1) {
      d.month = 12;
      --d.year;
    }
    d.day += monthLength(d.year, d.month);
  }
  return d;
}

DateNumber dateOfTm(const struct tm& t) {
  return static_cast<DateNumber>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

// Each row holds datePart values in display order; the row is picked by orderOf, where bit 1 wins
// if both bits are set.
const uint16_t kOrders[3][3] = {{1, 2, 4}, {2, 1, 4}, {4, 2, 1}};

const uint16_t* orderOf(uint16_t orderFlag) {
  if (orderFlag & 1) return kOrders[1];
  if (orderFlag & 2) return kOrders[2];
  return kOrders[0];
}

}  // namespace

// The same rule is written out in monthLength and DateDifference and is built into kDaysPer4Years;
// all of them must change together.
bool dateIsLeap(int32_t year) { return year % 4 == 0; }

int16_t DaysInMonth(int32_t year, int32_t month) { return static_cast<int16_t>(monthLength(year, month)); }

// Year 0 is accepted, so 101 is a valid date, while 0 itself fails on its month. Callers can
// therefore use 0 for "no date".
bool dateValid(DateNumber date) {
  if (date < 0) return false;
  Ymd d = split(date);
  return d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= monthLength(d.year, d.month);
}

StrRef DateToText(DateNumber date) {
  uint16_t mark = tempMark();
  if (!dateValid(date)) return tempResult(mark, kEmpty);
  char digits[8];
  int32_t rest = date;
  for (int i = 7; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  return tempResult(mark, StrRef{digits, 8});
}

int32_t DatePart(StrRef text, uint16_t mask) {
  if (strValid(text)) return 0;
  uint16_t n = text.len;
  // Month and day are located from the end and the year from the start, so the parts overlap in
  // texts shorter than eight bytes: "315" gives day 15, month 3 and year 315.
  int32_t day = leadingDigits(text, n >= 2 ? n - 2 : 0, n);
  int32_t month = leadingDigits(text, n >= 4 ? n - 4 : 0, n >= 2 ? n - 2 : 0);
  int32_t year = leadingDigits(text, 0, n < 4 ? n : 4);
  switch (mask) {
    case datePart::Day: return day;
    case datePart::Month: return month;
    case datePart::Year: return year;
    case datePart::Whole: return year * 10000 + month * 100 + day;
    default: return 0;
  }
}

DateNumber MoveDate(StrRef text, int32_t count, uint16_t unit) {
  if (count > 10000) {
    // The larger date number is the later date, since the year holds the highest digits. The
    // result is a count, not a date: "20240315" with count 20240301 in days gives 14.
    DateNumber self = DatePart(text, datePart::Whole);
    return self >= count ? DateDifference(self, count, unit) : DateDifference(count, self, unit);
  }
  Ymd d{DatePart(text, datePart::Year), DatePart(text, datePart::Month), DatePart(text, datePart::Day)};
  switch (unit) {
    case dateUnit::Days: d.day += count; break;
    case dateUnit::Months:
      d.month += count;
      // Without this cut, normalise would push the surplus days into the following month. 20240131
      // moved by one month gets day 29 and ends as 20240229.
      if (d.day > monthLength(d.year, d.month)) d.day = monthLength(d.year, d.month);
      break;
    // The day is not cut here: 20240229 moved by one year reaches February 29 of a 28-day month,
    // which normalise turns into 20250301.
    case dateUnit::Years: d.year += count; break;
    default: break;
  }
  d = normalise(d);
  if (d.year < 0 || d.year > 9999) return 0;
  return static_cast<DateNumber>(d.year * 10000 + d.month * 100 + d.day);
}

int32_t DateDifference(DateNumber later, DateNumber earlier, uint16_t unit) {
  Ymd l = split(later);
  Ymd e = split(earlier);
  // Months and years compare only those fields and ignore the smaller ones: 20231231 to 20240101
  // counts as one month and also as one year.
  if (unit == dateUnit::Months) return static_cast<int32_t>((l.year - e.year) * 12 + l.month - e.month);
  if (unit == dateUnit::Years) return static_cast<int32_t>(l.year - e.year);
  if (unit != dateUnit::Days) return 0;
  int64_t days = 0;
  // Walks `e` to a January 1 so that whole calendar years can be added next. The + 1 covers the
  // step onto the first of the next month: from 20231230 to 20240102 this adds 2, and the final
  // line adds 1, giving 3.
  while (e.year < l.year && !(e.month == 1 && e.day == 1)) {
    days += monthLength(e.year, e.month) - e.day + 1;
    e.day = 1;
    if (++e.month > 12) {
      e.month = 1;
      ++e.year;
    }
  }
  if (l.year > e.year) {
    int64_t spans = (l.year - e.year) / 4;
    days += spans * kDaysPer4Years;
    e.year += spans * 4;
  }
  // At most three years remain after the four-year spans.
  for (; e.year < l.year; ++e.year) days += e.year % 4 == 0 ? 366 : 365;
  while (e.month < l.month) {
    days += monthLength(e.year, e.month) - e.day + 1;
    e.day = 1;
    ++e.month;
  }
  days += l.day - e.day;
  return static_cast<int32_t>(days);
}

DateNumber DateOfTime(int64_t seconds) {
  if (seconds < 0) return 0;
  time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (localtime_r(&t, &parts) == nullptr) return 0;
  return dateOfTm(parts);
}

int32_t TimeOfDay(int64_t seconds) {
  if (seconds < 0) return 0;
  time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (localtime_r(&t, &parts) == nullptr) return 0;
  return (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) * 1000;
}

DateNumber Today() { return DateOfTime(static_cast<int64_t>(time(nullptr))); }

int32_t TimeOfDayNow() { return TimeOfDay(static_cast<int64_t>(time(nullptr))); }

RunCode FileTime(StrRef path, uint16_t which, uint16_t form, int32_t& value) {
  value = 0;
  if (RunCode code = strValid(path)) return code;
  if (which > fileTime::Written || form > fileTime::Date) return rc::BadInputData;
  // No file can have an empty name, a zero byte or a name past the system's limit.
  if (path.len == 0 || path.len >= PATH_MAX || std::memchr(path.ptr, 0, path.len) != nullptr)
    return rc::FileNotFound;
  uint16_t mark = tempMark();
  StrRef zero = strZ(path);
  if (RunCode code = strValid(zero)) return code;
  struct statx info;
  int failed = statx(AT_FDCWD, zero.ptr, 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &info);
  // Saved at once, because releasing the temporary text could overwrite errno before it is
  // examined.
  int error = errno;
  tempRelease(mark);
  if (failed != 0) return error == EACCES || error == EPERM ? rc::PermissionDenied : rc::FileNotFound;
  int64_t seconds = info.stx_mtime.tv_sec;
  if (which == fileTime::Accessed) seconds = info.stx_atime.tv_sec;
  // The mask tells whether the file system supplied a creation time; if not, the last-write time
  // set above stays.
  if (which == fileTime::Created && (info.stx_mask & STATX_BTIME)) seconds = info.stx_btime.tv_sec;
  value = form == fileTime::Date ? DateOfTime(seconds) : TimeOfDay(seconds);
  return 0;
}

uint16_t PartAt(uint16_t position, uint16_t orderFlag) {
  if (position < 1 || position > 3) return 0;
  return orderOf(orderFlag)[position - 1];
}

uint16_t PositionOf(uint16_t part, uint16_t orderFlag) {
  const uint16_t* order = orderOf(orderFlag);
  for (uint16_t i = 0; i < 3; ++i)
    if (order[i] == part) return i + 1;
  return 0;
}

StrRef FormatDateTime(StrRef pattern, DateNumber date, int32_t timeOfDayMs) {
  if (RunCode code = strValid(pattern)) return strError(code);
  uint16_t mark = tempMark();
  struct tm parts;
  std::memset(&parts, 0, sizeof parts);
  // Only both values being 0 means now. A date with time 0 is midnight of that day, and a negative
  // time is also taken as midnight.
  if (date == 0 && timeOfDayMs == 0) {
    time_t now = time(nullptr);
    if (localtime_r(&now, &parts) == nullptr) return strError(rc::InternalError);
  } else {
    if (date == 0) date = Today();
    if (!dateValid(date)) return strError(rc::BadInputData);
    int32_t ms = timeOfDayMs < 0 ? 0 : timeOfDayMs;
    Ymd d = split(date);
    parts.tm_year = static_cast<int>(d.year - 1900);
    parts.tm_mon = static_cast<int>(d.month - 1);
    parts.tm_mday = static_cast<int>(d.day);
    parts.tm_hour = ms / 3600000;
    parts.tm_min = ms / 60000 % 60;
    parts.tm_sec = ms / 1000 % 60;
    parts.tm_isdst = -1;
    // mktime fills in the weekday, the day of the year and daylight saving, which patterns may
    // print. It works on a copy so that a failure leaves the fields set above intact.
    struct tm normalised = parts;
    if (mktime(&normalised) != static_cast<time_t>(-1)) parts = normalised;
  }
  if (pattern.len == 0) return tempResult(mark, kEmpty);
  // A pattern that cannot take its terminating zero is far too long anyway.
  if (pattern.len == 0xFFFF) return strError(errorRecord(rc::StringTooLong, area::FormatStrings));
  StrRef zero = strZ(pattern);
  if (RunCode code = strValid(zero)) return strError(code);
  char out[kDateTimeMax + 1];
  size_t written = strftime(out, sizeof out, zero.ptr, &parts);
  // strftime returns 0 when the result does not fit, so 0 for a pattern with text in it is
  // reported as too long. Empty patterns have already returned above.
  if (written == 0 && zero.ptr[0] != 0) {
    tempRelease(mark);
    return strError(errorRecord(rc::StringTooLong, area::FormatStrings));
  }
  // Applies to whatever the pattern produced: "Mar 05" becomes "Mar  5", but 20240315 under
  // "%Y%m%d" becomes "2024 315".
  if (written >= 5 && out[4] == '0') out[4] = ' ';
  return tempResult(mark, StrRef{out, static_cast<uint16_t>(written)});
}
