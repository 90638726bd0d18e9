// Value formatting: masks, stored, input and display forms, dates, times, logical values, links, formatter.
#include "lang/formatting.h"

#include <ctime>
#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "lang/dates.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Each test runs a formatting routine inside a lambda through pushed and compares the text it
// gives, or its error shown as "<code n>". The two helpers cover what the routines read from
// outside their arguments: the date order held in a system variable, and the current day that a
// blank date can stand for.
class FormattingTest : public RuntimeTest {
 protected:
  // The order sits in the high byte of the language variable, hence the shift. 0 reads and shows
  // day, month, year; 1 month, day, year; 2 year, month, day. The low byte becomes 0.
  static void order(uint16_t flag) {
    ASSERT_CODE(sysIntSet(sysvar::Lang, static_cast<int16_t>(flag << 8)), 0);
  }
  // The text is copied into a std::string before the release, because everything pushed after the
  // mark is given up there.
  static std::string today(uint16_t style) {
    uint16_t mark = tempMark();
    StrRef date = DateToText(Today());
    std::string s = text(dateDisplay(date, style));
    tempRelease(mark);
    return s;
  }
};

// A string reference that carries an error code in place of text. Passed as an argument it shows
// that a routine hands the code on, seen as "<code 131>", and does not format it.
const StrRef kBad = strError(rc::FileIo);

// Arguments are taken from left to right, one for each known placeholder. The cases after the
// plain ones fix the number widths, mixed argument types, unknown or unfinished brackets, missing
// arguments and the length limit.
TEST_F(FormattingTest, BracketFormatter) {
  EXPECT_EQ(pushed([] {
              return formatText("sqlError: [%x] ([$]). [$]"_sr, {162, "detail"_sr, "SELECT 1"_sr});
            }),
            "sqlError: 162 (detail). SELECT 1");
  EXPECT_EQ(pushed([] { return formatText("PGgetvalue row:[%x], col:[%x]"_sr, {0, 3}); }),
            "PGgetvalue row:0, col:3");
  // Each placeholder cuts its number to its own width: 300 as a byte is 300 - 256 = 44, -1 as an
  // unsigned 16-bit value is 65535, and [%n] keeps all 64 bits. The four results then run together
  // without separators.
  EXPECT_EQ(pushed([] { return formatText("[%c][%x][%i][%n]"_sr, {300, -1, -5, int64_t{-9000000000}}); }),
            "4465535-5-9000000000");
  EXPECT_EQ(pushed([] { return formatText("[%p]-[%s]"_sr, {"zero", 42}); }), "zero-42");
  // Unknown placeholders stay and take no argument; a lone "[" stays.
  EXPECT_EQ(pushed([] { return formatText("[%q] [x] [$] [[$] [end"_sr, {"A"_sr, "B"_sr}); }),
            "[%q] [x] A [[$] [end");
  // Missing arguments write nothing or 0; a text given to a number counts as its integer.
  EXPECT_EQ(pushed([] { return formatText("<[$]><[%i]>"_sr, {}); }), "<><0>");
  EXPECT_EQ(pushed([] { return formatText("[%i]"_sr, {"12abc"_sr}); }), "12");
  // One bad argument makes the whole result that error, and so does a bad format in the next
  // check.
  EXPECT_EQ(pushed([] { return formatText("[$]"_sr, {kBad}); }), "<code 131>");
  EXPECT_EQ(pushed([] { return formatText(kBad, {}); }), "<code 131>");
  // 65535 is the longest text a result can hold. A format of that length passes unchanged, but one
  // more character in front of an argument of that length gives code 145, not a cut text.
  std::string big(65535, 'x');
  EXPECT_EQ(pushed([&] { return formatText(sref(big), {}); }).size(), 65535u);
  EXPECT_EQ(pushed([&] { return formatText("a[$]"_sr, {sref(big)}); }), "<code 145>");
}

// A digit as type gives the number of decimals, and the width counts the separator too: type 2 in
// width 8 leaves 8 - 2 - 1 = 5 whole positions. If no whole digit would fit, as with type 2 in
// width 3, the decimals are dropped. Storing selects the point, display the comma. Text types get
// one backslash for each position.
TEST_F(FormattingTest, NumberMasks) {
  struct Case {
    char type;
    uint16_t width;
    bool storing;
    const char* mask;
  } cases[] = {{'2', 8, true, "#####.##"}, {'2', 8, false, "#####,##"}, {'1', 3, true, "#.#"},
               {'2', 3, true, "###"},      {'9', 5, false, "#####"},    {'N', 4, true, "####"},
               {'A', 3, true, "\\\\\\"},   {'L', 1, false, "\\"},       {'2', 0, true, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return numberMask(c.type, c.width, c.storing); }), c.mask) << c.type << c.width;
}

TEST_F(FormattingTest, ApplyMask) {
  struct Case {
    const char* mask;
    const char* value;
    bool storing;
    const char* expected;
  } cases[] = {
      {"#####.##", "1234.5", true, " 1234.50"},
      {"#####,##", "1234.5", false, " 1234,50"},
      {"#.###,##", "1234.5", false, "1.234,50"},
      {"#.###,##", "12.5", false, "   12,50"},
      {"#.###,##", "12345.6", false, "12345,60"},   // thousands positions become digits first
      {"#,###.##", "123456.7", true, "123456.7"},   // then a decimal position is given up
      {"###.##", "12345", true, " 12345"},
      {"##.#", "9.96", true, "10.0"},
      {"#.#", "9.96", true, " 10"},                 // the point itself becomes a digit position
      {"###.##", "1.005", true, "  1.01"},          // half away from zero
      {"###.##", "-1.005", true, " -1.01"},
      {"###.##", "1.004", true, "  1.00"},
      {"###.##", "-.5", true, " -0.50"},
      {"#.##", "-.5", true, "-.50"},                // the sign before the cosmetic zero
      {"###.##", "", true, "  0.00"},
      {"###.##", "-0.001", true, "  0.00"},         // no negative zero
      {"#####", "12D2", true, " 1200"},
      {"####.##", "1.5D2", true, "   1.50"},
      {"#####", "1,234", true, " 1234"},
      {"###.##", " 12.5xyz ", true, " 12.50"},
      {"00000", "42", true, "00042"},
      {"$ ###,## EUR", "5", false, "$   5,00 EUR"},
      {"#,###", "123", true, "  123"},
      {"no digits", "12", true, "no digits"},
      {"###", "1234", true, "<code 168>"},
      {"###", "-123", true, "<code 168>"},          // a lost sign would be a wrong number
      {"##.##", "-99.996", true, " -100"},
  };
  // The mask and the value are built inside the lambda, so they live on the temporary stack only
  // while pushed runs.
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return applyMask(strFromText(c.mask), strFromText(c.value), c.storing); }),
              c.expected)
        << c.mask << " <- " << c.value;
  EXPECT_EQ(pushed([] { return applyMask(kBad, "1"_sr, true); }), "<code 131>");
  EXPECT_EQ(pushed([] { return applyMask("##"_sr, kBad, true); }), "<code 131>");
  // The longest possible number in a three-position mask fails in the same way as "1234" does.
  std::string digits(65535, '7');
  EXPECT_EQ(pushed([&] { return applyMask("###"_sr, sref(digits), true); }), "<code 168>");
  std::string wide(40000, '#');
  std::string some(20000, '7');
  // Half of the 40000 positions stay blank on the left. The comparison is made inside EXPECT_TRUE
  // so that a failure does not print both long strings.
  std::string filled = pushed([&] { return applyMask(sref(wide), sref(some), true); });
  EXPECT_TRUE(filled == std::string(20000, ' ') + some);
  // Mask and value match position for position here, yet at full length the answer is the length
  // error 145, not the overflow code 168.
  std::string full(65535, '#');
  EXPECT_EQ(pushed([&] { return applyMask(sref(full), sref(digits), true); }), "<code 145>");
  // A huge exponent must end as an overflow, not as an attempt to write out its zeros.
  EXPECT_EQ(pushed([&] { return applyMask("###"_sr, "1D999999999"_sr, true); }), "<code 168>");
  // Rounding 0.999... to two decimals carries through to the whole part and gives 1.00, however
  // many digits follow.
  std::string decimals = "0." + std::string(65000, '9');
  EXPECT_EQ(pushed([&] { return applyMask("###.##"_sr, sref(decimals), true); }), "  1.00");
}

// A value that reads as a number fills the number positions, and the unused blanks in front are
// removed. Other values fill the text positions, where a backslash, a blank and "?" each take one
// character: "12345" becomes "123-45". With SameColumn a character is used only if its own column
// is a placeholder, so "(" and ")" swallow the "a" and "d" of "abcd". The split literal keeps the
// compiler from reading a trigraph.
TEST_F(FormattingTest, FormatWithMaskChoosesTheKind) {
  struct Case {
    const char* mask;
    const char* value;
    uint16_t mode;
    const char* expected;
  } cases[] = {
      {"plain text", "12", maskMode::Display, "plain text"},
      {"###,##", " 1234.5", maskMode::Display, "1234,5"},
      {"###.##", "1234.5", maskMode::Storing, "1234.5"},
      {"\\ \\-??", "12345", maskMode::Display, "123-45"},
      {"(?" "?)", "abcd", maskMode::SameColumn, "(bc)"},
      {"##-\\\\", "ab", maskMode::Display, "##-ab"},  // not a number: the text placeholders fill
      {"###", "abc", maskMode::Display, "###"},        // neither: unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return formatWithMask(strFromText(c.mask), strFromText(c.value), c.mode); }),
              c.expected)
        << c.mask;
  EXPECT_EQ(pushed([] { return formatWithMask("#"_sr, kBad, 0); }), "<code 131>");
}

// A comma marks the decimals and makes earlier points mere grouping, so "1.234,56" gives 1234.56.
// Without a comma the first point counts and later ones are dropped. Blanks are skipped, a letter
// or a second minus ends the number, and the result stops at 20 characters.
TEST_F(FormattingTest, NumberInput) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {{"1.234,56", "1234.56"}, {"  12.5", "12.5"},  {"1.2.3", "1.23"}, {"-5-3", "-5"},
               {"12a34", "12"},         {"1 234,5", "1234.5"}, {"1,2,3", "1.23"}, {"", ""},
               {"12D3", "12D3"},        {"123456789012345678901234", "12345678901234567890"}};
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return numberInput(strFromText(c.input)); }), c.expected) << c.input;
  EXPECT_EQ(pushed([] { return numberInput(kBad); }), "<code 131>");
}

// Numbers are right-aligned and give up decimals by rounding before they fail: 1234.567 in width 6
// becomes 1234.6, while 1234567 gives code 168. Text is left-aligned and simply cut. A date in
// width 6 loses its century, and types V, R and Q store only blanks, whatever the value.
TEST_F(FormattingTest, StoreValue) {
  struct Case {
    char type;
    const char* value;
    uint16_t width;
    const char* expected;
  } cases[] = {
      {'2', "1234.5", 8, " 1234.50"}, {'2', "1234567", 8, " 1234567"},
      {'N', "12.5", 6, "  12.5"},     {'N', " 7 ", 3, "  7"},            {'N', "1234.567", 6, "1234.6"},
      {'N', "1234567", 6, "<code 168>"},                                  {'N', "99999.99", 6, "100000"},
      {'A', "abc", 5, "abc  "},       {'A', "abcdef", 3, "abc"},          {'T', "x", 2, "x "},
      {'D', "20240201", 6, "240201"}, {'D', "20240201", 8, "20240201"},  {'F', "", 8, "        "},
      {'V', "x", 3, "   "},          {'R', "a;b", 3, "   "},             {'Q', "x", 2, "  "},
      {'L', "1", 1, "1"},             {'O', "", 1, " "},                  {'A', "abc", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return storeValue(c.type, strFromText(c.value), c.width); }), c.expected)
        << c.type << " " << c.value;
  EXPECT_EQ(pushed([] { return storeValue('2', kBad, 4); }), "<code 131>");
  // Padding on its own must hand an error on too, and not treat it as text to fill up.
  EXPECT_EQ(pushed([] { return padValue('A', kBad, 4); }), "<code 131>");
}

// The rules for typing are looser than those for storing: "abc" as a number gives 0.00, and an
// unknown logical word gives a blank. Type B drops letters but keeps blanks, while type C turns
// blanks into zeros. A time is stored in milliseconds, so 01:30 is 90 * 60 * 1000 = 5400000. A
// type R value is kept whole even beyond its width.
TEST_F(FormattingTest, InputToStored) {
  // An empty date of type D is stored as the current day, so this expected value has to be
  // computed. Type F stays blank.
  std::string today8 = pushed([] { return DateToText(Today()); });
  struct Case {
    char type;
    const char* input;
    uint16_t width;
    // A std::string, since one row takes its text from today8 and the others from literals.
    std::string expected;
  } cases[] = {
      {'2', "1.234,5", 8, " 1234.50"}, {'2', "abc", 8, "    0.00"},   {'N', "12,5", 6, "  12.5"},
      {'B', "1a2 3", 6, "12 3  "},     {'C', "1 2", 4, "102 "},       {'D', "01/02/24", 8, "20240201"},
      {'D', "01/02/24", 6, "240201"},  {'F', "   ", 8, "        "},   {'D', "", 8, today8},
      {'L', "si", 1, " "},             {'L', "YES", 1, "1"},          {'L', "n", 1, "0"},
      {'L', "maybe", 1, " "},          {'O', "V", 1, "1"},            {'O', "X", 1, " "},
      {'T', "01:30", 10, "5400000   "}, {'R', "a;b\\c", 3, "a;b\\c"}, {'A', "abc", 2, "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return inputToStored(c.type, strFromText(c.input), c.width); }), c.expected)
        << c.type << " " << c.input;
  EXPECT_EQ(pushed([] { return inputToStored('N', kBad, 4); }), "<code 131>");
}

// For dates the width selects the form: 8 gives a two-digit year, 10 a four-digit one, and 6 only
// blanks. A date that does not exist, such as 20230229, also gives blanks of the full width. Type
// O shows V for "1" and X for the other values here. A time is cut to its width, so width 3 leaves
// "01:".
TEST_F(FormattingTest, StoredToDisplay) {
  struct Case {
    char type;
    const char* stored;
    uint16_t width;
    const char* expected;
  } cases[] = {
      {'2', " 1234.50", 8, " 1234,50"}, {'2', "-1234.5", 8, "-1234,50"}, {'N', "  12", 4, "  12"},
      {'D', "20240201", 8, "01-02-24"}, {'D', "20240201", 10, "01-02-2024"},
      {'F', "        ", 8, "        "}, {'D', "20240201", 6, "      "},  {'D', "20230229", 8, "        "},
      {'D', "2024020", 10, "          "},
      {'L', "1", 5, "YES  "},           {'L', "0", 16, "NO"},          {'L', " ", 3, "   "},
      {'L', "S", 1, "YES"},             {'O', "1", 1, "V"},            {'O', "", 1, "X"},
      {'O', "0", 1, "X"},               {'T', "5400000", 5, "01:30"},  {'T', "5400000", 3, "01:"},
      {'T', "   ", 5, ""},              {'A', "ab", 4, "ab  "},        {'A', "abcdef", 4, "abcd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pushed([&] { return storedToDisplay(c.type, strFromText(c.stored), c.width); }), c.expected)
        << c.type << " " << c.stored;
  // A blank date of type D shows the current day until bit 64 of AuxStat is set, so this check has
  // to come before the bit is changed. Afterwards the blanks stay blank.
  EXPECT_EQ(pushed([] { return storedToDisplay('D', "        "_sr, 8); }), today(dateStyle::ShortYear));
  ASSERT_TRUE(sysBitSet(sysvar::AuxStat, 64, true));
  EXPECT_EQ(pushed([] { return storedToDisplay('D', "        "_sr, 8); }), "        ");
  EXPECT_EQ(pushed([] { return storedToDisplay('T', kBad, 5); }), "<code 131>");
}

TEST_F(FormattingTest, StoredValuesComeBackThroughTheScreen) {
  // What the screen shows, typed back, stores the same value.
  struct Case {
    char type;
    const char* stored;
    // The two widths differ for a date shown with a four-digit year: ten characters on the screen,
    // eight in storage.
    uint16_t displayWidth, storedWidth;
  } cases[] = {{'2', " 1234.50", 8, 8}, {'3', "  -0.125", 8, 8}, {'D', "20240229", 8, 8},
               {'D', "19991231", 10, 8}, {'L', "1", 1, 1},        {'L', "0", 1, 1},
               {'O', "1", 1, 1},         {'A', "text ", 5, 5}};
  // Showing and reading must use the same order, or day and month would change places. The leap
  // day 20240229 is shown as 29-02-24, 02-29-24 and 24-02-29 in turn, and has to come back each
  // time.
  for (uint16_t flag : {0, 1, 2}) {
    order(flag);
    for (const Case& c : cases) {
      // The shown text is held in a std::string because it is needed again as input after pushed
      // has finished.
      std::string shown =
          pushed([&] { return storedToDisplay(c.type, strFromText(c.stored), c.displayWidth); });
      EXPECT_EQ(pushed([&] { return inputToStored(c.type, sref(shown), c.storedWidth); }), c.stored)
          << c.type << " " << c.stored << " shown as " << shown << " in order " << flag;
    }
  }
}

// The order applies only to parts with separators: 01/02/24 is 1 February in order 0 and 2 January
// in order 1, but 010224 is read as day, month, year in all three. A part that is missing or zero,
// or a year that is too long, gives an empty text. Eight digits pass through unchanged. Ranges are
// not checked here, so 32/13/24 becomes 20241332.
TEST_F(FormattingTest, ParseDateByLanguageOrder) {
  struct Case {
    uint16_t order;
    const char* input;
    const char* expected;
  } cases[] = {
      {0, "010224", "20240201"},     {1, "010224", "20240201"},   {2, "010224", "20240201"},
      {0, "01/02/24", "20240201"},   {1, "01/02/24", "20240102"}, {2, "24/02/01", "20240201"},
      {0, "1.2.2024", "20240201"},   {0, " 1 - 2 - 2024 ", "20240201"},
      {0, "01/01/79", "20790101"},   {0, "01/01/80", "19800101"}, {0, "01/01/124", "01240101"},
      {0, "0/1/24", ""},             {0, "1-2", ""},              {0, "1/1/123456", ""},
      {0, "32/13/24", "20241332"},   // the display validates
      {0, "20240201", "20240201"},   {0, "abc", "abc"},           {0, "ab0224", ""},
  };
  for (const Case& c : cases) {
    order(c.order);
    EXPECT_EQ(pushed([&] { return parseDate(strFromText(c.input)); }), c.expected)
        << c.input << " in order " << c.order;
  }
  order(0);
  // Two-digit years below BkYear fall in the century of BYear, the others in the century before.
  // With 1900 and 50, year 49 becomes 1949 and year 50 becomes 1850. This is the same split that
  // puts 79 in 2079 and 80 in 1980 above.
  ASSERT_CODE(sysIntSet(sysvar::BYear, 1900), 0);
  ASSERT_CODE(sysIntSet(sysvar::BkYear, 50), 0);
  EXPECT_EQ(pushed([] { return parseDate("1/1/49"_sr); }), "19490101");
  EXPECT_EQ(pushed([] { return parseDate("1/1/50"_sr); }), "18500101");
  EXPECT_EQ(pushed([] { return parseDate(""_sr); }), today(dateStyle::Stored));
  // The bit that stops blank dates from showing as the current day also governs reading. The check
  // before it needs the bit clear.
  ASSERT_TRUE(sysBitSet(sysvar::AuxStat, 64, true));
  EXPECT_EQ(pushed([] { return parseDate(""_sr); }), "        ");
  EXPECT_EQ(pushed([] { return parseDate(kBad); }), "<code 131>");
  // Digits without a separator come back as they are even at full length, but one slash makes the
  // text a date with a missing part, and the result is empty.
  std::string big(65535, '1');
  EXPECT_EQ(pushed([&] { return parseDate(sref(big)); }), big);
  big[3] = '/';
  EXPECT_EQ(pushed([&] { return parseDate(sref(big)); }), "");
}

// Style 0 is the stored form, 1 has a two-digit year and 2 a four-digit one, and an unknown style
// such as 9 gives the stored form. A date that is not valid gives blanks as wide as the style
// would have been: 8 for styles 0 and 1, 10 for style 2.
TEST_F(FormattingTest, DateDisplayStyles) {
  struct Case {
    uint16_t order;
    uint16_t style;
    const char* stored;
    const char* expected;
  } cases[] = {
      {0, 0, "20240205", "20240205"},   {0, 1, "20240205", "05-02-24"},  {1, 1, "20240205", "02-05-24"},
      {2, 2, "20240205", "2024-02-05"}, {0, 2, "20240205", "05-02-2024"}, {0, 9, "20240205", "20240205"},
      {0, 1, "20240230", "        "},   {0, 2, "2024025", "          "}, {0, 0, "2024-2-5", "        "},
  };
  for (const Case& c : cases) {
    order(c.order);
    EXPECT_EQ(pushed([&] { return dateDisplay(strFromText(c.stored), c.style); }), c.expected)
        << c.stored << " style " << c.style;
  }
  order(0);
  // The long and short styles need month names, which are empty until the language items are
  // loaded.
  ASSERT_CODE(languageItemsLoad(), 0);
  EXPECT_EQ(pushed([] { return dateDisplay("20240205"_sr, dateStyle::Long); }), "5 de Febrero de 2024");
  EXPECT_EQ(pushed([] { return dateDisplay("20241205"_sr, dateStyle::Short); }), "Dic 2024");
  // The parts go in as year, month, day and come out in the order of the language, here day first.
  EXPECT_EQ(pushed([] { return joinDateParts("2024"_sr, "02"_sr, "05"_sr, "/"_sr); }), "05/02/2024");
  EXPECT_EQ(pushed([] { return dateDisplay(kBad, 1); }), "<code 131>");
}

// The options are bits: 1 adds the separators, 2 the seconds, 4 the milliseconds, and 4 alone
// brings the seconds with it. Hours do not wrap at 24, so 360000000 ms is 100:00.
TEST_F(FormattingTest, Times) {
  // 1 hour 30 minutes, 7 seconds and 89 milliseconds, so that every field has its own value and
  // the leading zeros show.
  const int32_t t = 5400000 + 7000 + 89;
  struct Case {
    // INT32_MIN is among the cases because its positive value does not fit in 32 bits; its digits
    // must still come out right after the sign.
    int32_t ms;
    uint16_t options;
    const char* expected;
  } cases[] = {{t, 0, "0130"},        {t, 1, "01:30"},          {t, 3, "01:30:07"}, {t, 7, "01:30:07.089"},
               {t, 2, "013007"},      {t, 4, "013007089"},      {0, 1, "00:00"},    {360000000, 1, "100:00"},
               {-t, 1, "-01:30"},     {INT32_MIN, 7, "-596:31:23.648"}};
  for (const Case& c : cases) EXPECT_EQ(pushed([&] { return timeToText(c.ms, c.options); }), c.expected);

  // Digits without colons are split by their number: "9" is hours, " 930 " is 9:30. A fraction is
  // read as decimals of a second and cut after three, so .5 is 500 ms and .0891 is 89 ms. Values
  // too large stop at INT32_MAX, and text without digits gives 0.
  struct Parse {
    const char* text;
    int32_t ms;
  } parses[] = {{"01:30", 5400000}, {"1:30:07.5", 5407500}, {"1:30:07.0891", 5407089}, {"0130", 5400000},
                {"013007", 5407000}, {"-01:30", -5400000}, {"9", 32400000},            {" 930 ", 34200000},
                {"99999999999:99", INT32_MAX},            {"x", 0}};
  for (const Parse& p : parses) EXPECT_EQ(textToTime(strFromText(p.text)), p.ms) << p.text;
  // An empty text means the current time. The clock is read first, so the parsed time may be a
  // little later, and two seconds are allowed for that.
  int32_t now = TimeOfDayNow();
  int32_t parsed = textToTime(""_sr);
  EXPECT_LE(parsed - now, 2000);
  // The result is a plain number with no room for an error code, so a bad text counts as 0.
  EXPECT_EQ(textToTime(kBad), 0);
  std::string digits(65535, '9');
  EXPECT_EQ(textToTime(sref(digits)), INT32_MAX);
}

// The answers are 0 for unknown, 1 for no and 2 for yes. Case and surrounding blanks do not
// matter.
TEST_F(FormattingTest, LogicalValuesAndLanguageItems) {
  struct Case {
    const char* text;
    uint16_t value;
  } builtin[] = {{"N", 1}, {"y", 2}, {"no", 1}, {" YES ", 2}, {"x", 0}, {"", 0}, {"si", 0},
                 // The messages' own letters (a form asking "(S/N)"), and digits.
                 {"S", 2}, {"s", 2}, {"1", 2}, {"0", 1}, {"2", 0}};
  for (const Case& c : builtin) EXPECT_EQ(parseLogical(strFromText(c.text)), c.value) << c.text;
  EXPECT_EQ(pushed([] { return languageItem(langItem::Letters); }), "NY");
  // The leading comma leaves position 0 empty, so NO stands at 1 and YES at 2, matching the values
  // parseLogical gives.
  EXPECT_EQ(pushed([] { return languageItem(langItem::Words); }), ",NO,YES");
  EXPECT_EQ(pushed([] { return languageItem(langItem::Months); }), "");
  // Item numbers outside the table give an empty text, at both ends of the range.
  EXPECT_EQ(pushed([] { return languageItem(0); }), "");
  EXPECT_EQ(pushed([] { return languageItem(65535); }), "");
  // Loading changes what counts as a word, so the built-in checks have to come first: "si" goes
  // from 0 to 2 and "yes" from 2 to 0, while the letter Y still means yes.
  ASSERT_CODE(languageItemsLoad(), 0);
  Case spanish[] = {{"S", 2}, {"si", 2}, {"N", 1}, {"Y", 2}, {"1", 2}, {"yes", 0}};
  for (const Case& c : spanish) EXPECT_EQ(parseLogical(strFromText(c.text)), c.value) << c.text;
  EXPECT_EQ(pushed([] { return storedToDisplay('L', "1"_sr, 16); }), "SI");
  EXPECT_EQ(pushed([] { return languageItem(langItem::ShortDate); }), "");  // not in the language: built-in
  EXPECT_EQ(parseLogical(kBad), 0);
}

// The stored value is a label and a target parted by a semicolon. Backslashes in the target become
// slashes, and the width of 30 does not cut the markup, since a cut would leave its braces open.
TEST_F(FormattingTest, LinkDisplay) {
  EXPECT_EQ(pushed([] { return storedToDisplay('R', "Manual;C:\\docs\\man.pdf"_sr, 30); }),
            "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"C:/docs/man.pdf\" }}{\\fldrslt{Manual}}}}");
  // Stored bytes cannot close the field or start control words.
  EXPECT_EQ(pushed([] { return linkDisplay("a}{\\b;x\"}y"_sr); }),
            "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"x%22\\}y\" }}{\\fldrslt{a\\}\\{\\\\b}}}}");
  // Without a semicolon the whole value is the label and the target stays empty.
  EXPECT_EQ(pushed([] { return linkDisplay("plain"_sr); }),
            "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"\" }}{\\fldrslt{plain}}}}");
  // Each brace takes two characters once escaped, so 65535 of them need 131070 and exceed the
  // limit.
  std::string big(65535, '}');
  EXPECT_EQ(pushed([&] { return linkDisplay(sref(big)); }), "<code 145>");
  EXPECT_EQ(pushed([] { return linkDisplay(kBad); }), "<code 131>");
}

}  // namespace
