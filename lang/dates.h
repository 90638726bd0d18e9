// Calendar dates: date numbers, the leap-year rule, moves and differences, clock and file dates.
#pragma once

#include <cstdint>

#include "core/strref.h"

// year x 10000 + month x 100 + day. Valid when the year is 0..9999, the month
// 1..12 and the day 1..the month's length. Every year divisible by 4 is a
// leap year (there is no century rule).
using DateNumber = int32_t;

// Units of MoveDate and DateDifference; parts of DatePart, PartAt, PositionOf.
namespace dateUnit {
constexpr uint16_t Days = 1;
constexpr uint16_t Months = 2;
constexpr uint16_t Years = 4;
}  // namespace dateUnit
namespace datePart {
constexpr uint16_t Day = 1;
constexpr uint16_t Month = 2;
constexpr uint16_t Year = 4;
constexpr uint16_t Whole = 15;
}  // namespace datePart

// Which time of a file FileTime reads, and in which form.
namespace fileTime {
constexpr uint16_t Created = 0;
constexpr uint16_t Accessed = 1;
constexpr uint16_t Written = 2;
constexpr uint16_t TimeOfDay = 0;
constexpr uint16_t Date = 1;
}  // namespace fileTime

constexpr uint16_t kDateTimeMax = 384;

bool dateIsLeap(int32_t year);
bool dateValid(DateNumber date);
// 28, 29, 30 or 31; a month outside 2..11 counts as a 31-day month.
int16_t DaysInMonth(int32_t year, int32_t month);

// The 8-digit text ("0" padded), pushed; the empty text for an invalid date.
// 145 when the stack is full.
StrRef DateToText(DateNumber date);

// Splits an 8-digit text by position whatever its length: day = the last two
// bytes, month = the two before them, year = the first four (missing bytes
// read as nothing). Each part is the value of its leading digits. Part 15
// gives the whole DateNumber of the three; any other mask 0, as does an
// invalid text.
int32_t DatePart(StrRef text, uint16_t mask);

// The date of the text moved by `count` days, months or years (another unit
// moves nothing), normalised into a valid calendar date; a move by months
// first cuts the day to the length of the month number reached (before any
// carry into the year). A count above 10000 is a date: the result is then
// the DateDifference of the two dates in that unit, the later first, never
// negative. 0 when the result would leave the years 0..9999.
DateNumber MoveDate(StrRef text, int32_t count, uint16_t unit);

// Whole days, months or years from `earlier` to `later` (0 for another unit).
// Dates in the wrong order or invalid dates give a finite, meaningless count.
int32_t DateDifference(DateNumber later, DateNumber earlier, uint16_t unit);

// Today's local date.
DateNumber Today();
// The local date of a calendar time in seconds; 0 for a negative time.
DateNumber DateOfTime(int64_t seconds);
// The local time of day in milliseconds (whole seconds); 0 for a negative time.
int32_t TimeOfDay(int64_t seconds);
// The current local time of day in milliseconds.
int32_t TimeOfDayNow();

// A file's date (form 1) or time of day in milliseconds (form 0), of its
// creation (0), last access (1) or last write (2), in `value`. A creation
// time that the file system does not keep reads as the last write. 164 when
// the file does not exist (or the path holds a zero byte), 163 for another
// `which` or `form`, the code of an invalid path.
RunCode FileTime(StrRef path, uint16_t which, uint16_t form, int32_t& value);

// Date-part orders by order flag: bit 1 month-day-year, else bit 2
// year-month-day, else day-month-year.
// The part (1 day, 2 month, 4 year) at position 1..3; 0 for another position.
uint16_t PartAt(uint16_t position, uint16_t orderFlag);
// The position 1..3 of a part; 0 for another part.
uint16_t PositionOf(uint16_t part, uint16_t orderFlag);

// The pattern formatted by the platform's time formatting (strftime) for the
// local date and time of day, or for now when both are 0 (today when only
// the date is 0); a "0" as fifth byte of the result becomes a blank. Pushed.
// 163 for an invalid non-zero date; 146 (recorded, area FormatStrings) when
// the result would pass 384 bytes; the code of an invalid pattern.
StrRef FormatDateTime(StrRef pattern, DateNumber date, int32_t timeOfDayMs);
