// Calendar dates: moves, differences, validity, clock and file dates, time formatting.
#include "lang/dates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks calendar functions that work on dates packed into one number, year times 10000 plus month
// times 100 plus day, so 15 February 2024 is 20240215. Most tests run a table of inputs through
// one function and print the failing input beside the result. The result 0, or an empty text,
// stands for a date that does not exist. Moving, measuring and validating share one calendar in
// which every fourth year is a leap year. The clock and file tests work out their expected values
// from the system's own local time and file status.
class DatesTest : public RuntimeTest {};

// Every fourth year has 29 days in February, so 2100 and 1900 count as leap years too. A month
// outside 1 to 12 gives 31 days, whatever the year, and MoveDate relies on that when it cuts a day
// to its month.
TEST_F(DatesTest, LeapYearsHaveNoCenturyRule) {
  struct Case {
    int32_t year, month;
    int16_t days;
  } cases[] = {{2024, 2, 29}, {2100, 2, 29}, {1900, 2, 29}, {2023, 2, 28}, {2024, 4, 30}, {2024, 11, 30},
               {2024, 12, 31}, {2024, 1, 31}, {2024, 0, 31},  {2024, 13, 31}, {2024, -3, 31}};
  for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// Month moves cut the day to the target month, while year moves let it run over. 20241231 plus 2
// months becomes month 14, which allows day 31. Month 14 is then February 2025 with 28 days, and
// the 3 days left over give 20250303. With a count of 0 the same carrying turns 20241345 into
// January 2025, day 45, and so into 20250214.
TEST_F(DatesTest, MoveDateNormalisesEveryUnit) {
  struct Case {
    const char* date;
    int32_t count;
    uint16_t unit;
    DateNumber expected;
  } cases[] = {
      {"20240131", 1, dateUnit::Months, 20240229},   // day cut to the month
      {"20240229", 1, dateUnit::Years, 20250301},    // 29 February carries into March
      {"20240101", -1, dateUnit::Days, 20231231},
      {"20240101", 13, dateUnit::Months, 20250201},
      {"20241231", 2, dateUnit::Months, 20250303},   // month 14 counts 31 days, then carries
      {"20240301", -1, dateUnit::Days, 20240229},
      {"20240115", -13, dateUnit::Months, 20221215},
      {"20240115", -1461, dateUnit::Days, 20200115},  // four years are always 1461 days
      {"20240115", 3653, dateUnit::Days, 20340115},
      {"20240115", -24, dateUnit::Months, 20220115},
      {"20240115", 5, 3, 20240115},                   // unknown unit moves nothing
      {"20241345", 0, dateUnit::Days, 20250214},      // invalid input is normalised too
      {"99991231", 1, dateUnit::Days, 0},             // leaves the calendar
      {"00010101", -1, dateUnit::Years, 101},         // year 0 is a valid year
      {"00000101", -1, dateUnit::Days, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MoveDate(strFromText(c.date), c.count, c.unit), c.expected) << c.date << " " << c.count;
}

TEST_F(DatesTest, MoveDateByADateGivesTheDistance) {
  // A count above 10000 is a date: the distance, later date first, never negative.
  EXPECT_EQ(MoveDate("20240115"_sr, 20240101, dateUnit::Days), 14);
  // The same two dates in the other order still give 14, so the sign of the distance is lost here.
  // DateDifference keeps it.
  EXPECT_EQ(MoveDate("20240101"_sr, 20240115, dateUnit::Days), 14);
  EXPECT_EQ(MoveDate("20240101"_sr, 20250301, dateUnit::Months), 14);
  // The boundary case: 10000 is still added as days. 27 years with 7 leap days take 9862 of them,
  // and the remaining 138 lead from 1 January to 19 May 2051.
  EXPECT_EQ(MoveDate("20240101"_sr, 10000, dateUnit::Days), 20510519);  // 10000 itself is a count
}

// Counts near the 32-bit limit must be answered without stepping through them one unit at a time.
// All three moves leave the calendar and give 0.
TEST_F(DatesTest, HugeCountsFinishQuickly) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MoveDate("20240101"_sr, -2147483647, dateUnit::Days), 0);
  EXPECT_EQ(MoveDate("20240101"_sr, -2147483647, dateUnit::Months), 0);
  EXPECT_EQ(MoveDate("20240101"_sr, -2147483647, dateUnit::Years), 0);
  // Years 0 to 9999 hold 10000 times 365 days plus 2500 leap days, as year 0 is itself a leap
  // year. One is taken off because the distance runs from the first day to the last: 3652499.
  EXPECT_EQ(DateDifference(99991231, 101, dateUnit::Days), 10000 * 365 + 2500 - 1);
  // The limit covers all four calls together, so a loop over days in just one of them is enough to
  // fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// The result is signed, later minus earlier. Months and years are counted from those fields alone
// and the day is ignored: 31 January to 1 February is 1 month, while 1 January to 31 December of
// one year is 0 years. An unknown unit such as 8 gives 0.
TEST_F(DatesTest, DateDifferenceTable) {
  struct Case {
    DateNumber later, earlier;
    uint16_t unit;
    int32_t expected;
  } cases[] = {
      {20240301, 20240115, dateUnit::Days, 46},  {20250101, 20240101, dateUnit::Days, 366},
      {20240101, 20230101, dateUnit::Days, 365}, {20240131, 20240201, dateUnit::Months, -1},
      {20240201, 20240131, dateUnit::Months, 1}, {20241231, 20240101, dateUnit::Years, 0},
      {20240115, 20240115, dateUnit::Days, 0},   {20340115, 20240115, dateUnit::Days, 3653},
      {20240315, 20191120, dateUnit::Days, 1577}, {20240101, 20231231, dateUnit::Days, 1},
      {20240301, 20240228, dateUnit::Days, 2},   {20240115, 20240101, 8, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateDifference(c.later, c.earlier, c.unit), c.expected) << c.later << " - " << c.earlier;
  // A move by n days and the difference back agree.
  for (int32_t n : {1, 27, 59, 365, 366, 1000, 4000})
    EXPECT_EQ(DateDifference(MoveDate("20231117"_sr, n, dateUnit::Days), 20231117, dateUnit::Days), n);
}

TEST_F(DatesTest, ValidityAndText) {
  struct Case {
    DateNumber date;
    const char* text;
  } cases[] = {{20240229, "20240229"}, {20230229, ""},         {101, "00000101"}, {99991231, "99991231"},
               {20241301, ""},         {20240100, ""},         {0, ""},           {-20240101, ""},
               {100000101, ""},        {20240431, ""}};
  // The text is padded to eight digits, so 101 becomes 00000101, the first day of year 0. A ninth
  // digit, a negative number, month 13, day 0 and 31 April are all refused with an empty text.
  for (const Case& c : cases) {
    EXPECT_EQ(pushed([&] { return DateToText(c.date); }), c.text) << c.date;
    // The expected validity is read from the text column, which ties the two functions together: a
    // date is valid exactly when it has a text.
    EXPECT_EQ(dateValid(c.date), *c.text != 0) << c.date;
  }
}

// The parts are cut out of the text by character position and are not checked as a date. The first
// four characters make the year, so 240215 gives 2402, and the last two make the day. A part that
// is not a number gives 0.
TEST_F(DatesTest, DatePartSplitsByPosition) {
  EXPECT_EQ(DatePart("20240215"_sr, datePart::Day), 15);
  EXPECT_EQ(DatePart("20240215"_sr, datePart::Month), 2);
  EXPECT_EQ(DatePart("20240215"_sr, datePart::Year), 2024);
  EXPECT_EQ(DatePart("20240215"_sr, datePart::Whole), 20240215);
  EXPECT_EQ(DatePart("20240215"_sr, 3), 0);
  // Other lengths are split by the same positions.
  EXPECT_EQ(DatePart("240215"_sr, datePart::Year), 2402);
  EXPECT_EQ(DatePart("240215"_sr, datePart::Day), 15);
  EXPECT_EQ(DatePart("7"_sr, datePart::Day), 7);
  EXPECT_EQ(DatePart(""_sr, datePart::Whole), 0);
  EXPECT_EQ(DatePart("2024xx15"_sr, datePart::Month), 0);
  // A reference that carries an error code in place of a text counts as no date. Both calls answer
  // 0 and the code is not passed on.
  EXPECT_EQ(DatePart(strError(rc::OutOfMemory), datePart::Whole), 0);
  EXPECT_EQ(MoveDate(strError(rc::OutOfMemory), 1, dateUnit::Days), 0);
}

TEST_F(DatesTest, PartOrders) {
  // Flag 0 day-month-year, 1 (and 3) month-day-year, 2 year-month-day.
  const uint16_t expected[4][3] = {{1, 2, 4}, {2, 1, 4}, {4, 2, 1}, {2, 1, 4}};
  // Day, month and year have the values 1, 2 and 4. The loop checks that PositionOf undoes PartAt
  // for each order, so with flag 2 position 1 holds part 4, and part 4 leads back to position 1.
  for (uint16_t flag = 0; flag < 4; ++flag)
    for (uint16_t position = 1; position <= 3; ++position) {
      uint16_t part = PartAt(position, flag);
      EXPECT_EQ(part, expected[flag][position - 1]);
      EXPECT_EQ(PositionOf(part, flag), position);
    }
  // Positions run from 1 to 3. Anything outside them, or a part that is none of the three values,
  // gives 0.
  EXPECT_EQ(PartAt(0, 0), 0);
  EXPECT_EQ(PartAt(4, 0), 0);
  EXPECT_EQ(PositionOf(8, 0), 0);
}

TEST_F(DatesTest, ClockDatesAreLocal) {
  time_t now = time(nullptr);
  struct tm parts;
  localtime_r(&now, &parts);
  DateNumber today = Today();
  EXPECT_TRUE(dateValid(today));
  EXPECT_EQ(today / 10000, parts.tm_year + 1900);
  // A negative time is treated as no time, so both conversions give 0 rather than a day in 1969.
  EXPECT_EQ(DateOfTime(-1), 0);
  EXPECT_EQ(TimeOfDay(-1), 0);
  // The time of day is in milliseconds since local midnight but has whole seconds only: 13:05:09
  // is 47109000.
  int32_t ms = TimeOfDay(now);
  EXPECT_EQ(ms % 1000, 0);
  EXPECT_EQ(ms / 1000, parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec);
}

TEST_F(DatesTest, FileTimes) {
  char path[] = "/tmp/dates_testXXXXXX";
  // mkstemp fills in the X characters and creates the file. Only its path is needed, so the
  // descriptor is closed at once.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat info;
  ASSERT_EQ(stat(path, &info), 0);
  int32_t value = -1;
  ASSERT_CODE(FileTime(strFromText(path), fileTime::Written, fileTime::Date, value), 0);
  EXPECT_EQ(value, DateOfTime(info.st_mtime));
  ASSERT_CODE(FileTime(strFromText(path), fileTime::Written, fileTime::TimeOfDay, value), 0);
  EXPECT_EQ(value, TimeOfDay(info.st_mtime));
  // Creation and access times are only checked for being real dates, since stat's modification
  // time says nothing about them.
  ASSERT_CODE(FileTime(strFromText(path), fileTime::Created, fileTime::Date, value), 0);
  EXPECT_TRUE(dateValid(value));
  ASSERT_CODE(FileTime(strFromText(path), fileTime::Accessed, fileTime::Date, value), 0);
  EXPECT_TRUE(dateValid(value));
  EXPECT_CODE(FileTime(strFromText(path), 3, fileTime::Date, value), rc::BadInputData);
  EXPECT_CODE(FileTime(strFromText(path), fileTime::Written, 2, value), rc::BadInputData);
  unlink(path);
  EXPECT_CODE(FileTime(strFromText(path), fileTime::Written, fileTime::Date, value), rc::FileNotFound);
  // A failed call sets the output to 0, so a caller never goes on with the value of an earlier
  // call.
  EXPECT_EQ(value, 0);
  EXPECT_CODE(FileTime(""_sr, 0, 0, value), rc::FileNotFound);
  // The length of 7 takes in the zero byte. Read as a plain C string the path would end at /tmp,
  // which exists, so the expected error shows that the whole counted text is respected.
  EXPECT_CODE(FileTime(StrRef{"/tmp\0/x", 7}, 0, 0, value), rc::FileNotFound);
  EXPECT_CODE(FileTime(strError(rc::OutOfMemory), 0, 0, value), rc::OutOfMemory);
  // The longest possible path must fail as not found and leave nothing behind on the temporary
  // stack.
  uint16_t mark = tempMark();
  std::string longPath(65535, 'a');
  EXPECT_CODE(FileTime(sref(longPath), 0, 0, value), rc::FileNotFound);
  EXPECT_EQ(tempMark(), mark);
}

TEST_F(DatesTest, FormatDateTime) {
  struct Case {
    const char* pattern;
    DateNumber date;
    int32_t ms;
    const char* expected;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S", 20240215, 13 * 3600000 + 5 * 60000 + 9000, "2024-02-15 13:05:09"},
      {"%b %d %H:%M", 20240205, 0, "Feb  5 00:00"},  // fifth byte "0" becomes a blank
      {"%b %d", 20240215, 0, "Feb 15"},
      {"%A", 20240215, 0, "Thursday"},                // the weekday is worked out
      {"", 20240215, 0, ""},
      {"%d.%m", 20240215, 25 * 3600000, "16.02"},     // hours past a day carry over
  };
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return FormatDateTime(strFromText(c.pattern), c.date, c.ms); }), c.expected)
        << c.pattern;
  // With date 0 and time 0 the current moment is formatted. Date 0 with a time other than 0 means
  // that time today.
  std::string now = pushed([] { return FormatDateTime("%Y%m%d"_sr, 0, 0); });
  std::string today = pushed([] { return DateToText(Today()); });
  EXPECT_EQ(now, today);
  EXPECT_EQ(pushed([] { return FormatDateTime("%Y%m%d"_sr, 0, 1000); }), today);  // date 0 is today
  // An impossible date is not carried over as MoveDate would do. It comes back as an error
  // reference, which the helper shows as its code.
  EXPECT_EQ(pushed([] { return FormatDateTime("%Y"_sr, 20230229, 0); }), "<code 163>");
  EXPECT_EQ(pushed([] { return FormatDateTime(strError(rc::FileIo), 0, 0); }), "<code 131>");
  // Each %Y grows from two characters to four, so the output is longer than the pattern. A result
  // that does not fit is refused as a whole, not cut, and StringTooLong is also recorded as the
  // last error.
  std::string wide(200, 'x');
  wide += "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y";
  EXPECT_EQ(pushed([&] { return FormatDateTime(sref(wide), 20240215, 0); }), "<code 146>");
  EXPECT_CODE(errorLast().code, rc::StringTooLong);
  std::string huge(65535, '%');
  EXPECT_EQ(pushed([&] { return FormatDateTime(sref(huge), 20240215, 0); }), "<code 146>");
}

}  // namespace
