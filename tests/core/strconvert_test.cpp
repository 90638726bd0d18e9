// Text conversion: integers, yes/no, the typed formatter, markers, replacing, masks.
#include "core/strconvert.h"

#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks the conversions between text and numbers, the formatter, the filling of markers and
// masks, and the replacing of text. Tables of inputs go through sref, and the results come back as
// text, where an invalid result shows as "<code N>". An error given as input has to come out with
// its own code, except in strToInt and strIsYes, which answer 0 and false. Failed calls must leave
// tempMark where it was, and tests that check this release earlier results first.
class StrConvertTest : public RuntimeTest {};

// Leading blanks and one sign are accepted, and reading stops at the first byte that is no digit:
// "-42x" gives -42. Values beyond 32 bits stop at the nearest limit instead of wrapping round.
// Words for yes count as 1.
TEST_F(StrConvertTest, ToInt) {
  struct Case {
    std::string in;
    // The lowest value is written as -2147483647 - 1 in the table because 2147483648 does not fit
    // an int before the minus is applied.
    int32_t expected;
  } cases[] = {
      {"", 0},          {"123", 123},   {"-42x", -42},           {"+7", 7},
      {" \t12", 12},    {"-", 0},       {"@", 0},                {"9", 9},
      {"abc", 0},       {"yes", 1},     {"Si", 1},               {"on", 1},
      {"99999999999", 2147483647},      {"-99999999999", -2147483647 - 1},
      {"-2147483648", -2147483647 - 1}, {std::string("\0" "5", 2), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strToInt(sref(c.in)), c.expected) << c.in;
  // An error gives 0, so a caller cannot tell it from the text "0" by the result alone.
  EXPECT_EQ(strToInt(strError(rc::FileIo)), 0);
}

// Being a nonzero number is not enough: "8" and "-3" mean yes, but "9" means no. Words must match
// as a whole, in either case, so "yes!" fails.
TEST_F(StrConvertTest, IsYes) {
  for (const char* yes : {"si", "Y", "on", "1", "YES", "s", "8", " 1", "-3"})
    EXPECT_TRUE(strIsYes(strFromText(yes))) << yes;
  for (const char* no : {"no", "0", "", "9", "yes!", "x", "OFF"}) EXPECT_FALSE(strIsYes(strFromText(no))) << no;
  EXPECT_FALSE(strIsYes(strError(rc::FileIo)));
}

// A precision switches zero padding off, so "%05.1d" with 3 gives four blanks and the digit. Each
// "*" takes an argument of its own before the value: "%*d" uses 5 as the width and then shows 42.
// Integers are handled as 64 bits, which is why -1 through "%x" gives sixteen f digits.
TEST_F(StrConvertTest, FormatConversions) {
  struct Case {
    std::string format;
    // The list does not own its elements. They live as long as the table because they are written
    // directly in its initializer.
    std::initializer_list<FormatArg> args;
    std::string expected;
  } cases[] = {
      {"%s=%d", {"a", 5}, "a=5"},
      {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
      {"%.2s|%4.1s", {"abcd", "xyz"}, "ab|   x"},
      {"%05d|%-5d|%+d|% d", {42, 42, 5, 5}, "00042|42   |+5| 5"},
      {"%x %X %#x %#X", {255, 255, 255, 0}, "ff FF 0xff 0"},
      {"%.3d|%.0d|%5.3d|%05.1d", {7, 0, -7, 3}, "007|| -007|    3"},
      {"%i %u", {-3, 3000000000u}, "-3 3000000000"},
      {"%c%c%3c", {'A', "bc", 'z'}, "Ab  z"},
      {"100%%", {}, "100%"},
      {"%ld %lld %hd %zu", {1, 2, 3, 4}, "1 2 3 4"},
      {"%*d|%-*d|%.*s", {5, 42, 3, 7, 2, "abc"}, "   42|7  |ab"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"%u %x", {-1, -1}, "18446744073709551615 ffffffffffffffff"},
      {"%s %d", {12, "34"}, "12 34"},  // each argument is shown through the conversion asked
  };
  for (const Case& c : cases) EXPECT_EQ(text(strFormat(200, sref(c.format), c.args)), c.expected) << c.format;
}

// Format texts come from language files, so whatever they hold is only text.
TEST_F(StrConvertTest, FormatIsSafeWithAnyFormatText) {
  struct Case {
    std::string format;
    std::initializer_list<FormatArg> args;
    std::string expected;
  } cases[] = {
      {"%s and %s and %d", {"one"}, "one and  and 0"},  // missing arguments
      {"%s", {"a", "b", 3}, "a"},                      // surplus arguments
      {"%n%p%f%k", {1, 2}, "%n%p%f%k"},                // unknown conversions stay as written
      {"%s", {"%d%s%n"}, "%d%s%n"},                    // a text argument is never a format
      {"50%", {}, "50%"},
      {"%-08", {}, "%-08"},
      {std::string("a\0%s", 4), {"b"}, std::string("a\0b", 3)},
  };
  // The case with a zero byte shows that the given length ends the format, not the first zero.
  for (const Case& c : cases) EXPECT_EQ(text(strFormat(200, sref(c.format), c.args)), c.expected) << c.format;
}

TEST_F(StrConvertTest, FormatOutputBeyondCapacityGives146) {
  // The capacity counts the bytes of the text alone: 4 is enough for "abcd", with no room needed
  // for a closing zero.
  EXPECT_EQ(text(strFormat(4, "%s"_sr, {"abcd"})), "abcd");
  EXPECT_EQ(errorLast().code, 0);
  // Taken after the successful call above, whose result stays on the stack.
  uint16_t mark = tempMark();
  EXPECT_EQ(text(strFormat(3, "%s"_sr, {"abcd"})), "<code 146>");
  EXPECT_EQ(tempMark(), mark);
  EXPECT_EQ(errorLast().code, rc::StringTooLong);
  EXPECT_EQ(errorLast().area, area::FormatStrings);
  EXPECT_EQ(text(strFormat(0, ""_sr, {})), "");
  tempRelease(mark);
  EXPECT_EQ(text(strFormat(65535, "%99999999d"_sr, {1})), "<code 146>");  // huge widths do not run away
  // The largest width that still fits, as opposed to the huge one before it.
  EXPECT_EQ(strFormat(65535, "%65535d"_sr, {1}).len, 65535);
  tempRelease(mark);
  EXPECT_EQ(text(strFormat(10, "%s"_sr, {strError(rc::FileIo)})), "<code 131>");
  EXPECT_EQ(text(strFormat(10, strError(rc::DiskIo), {1})), "<code 130>");
  EXPECT_EQ(tempMark(), mark);
}

// Markers are filled from 1 upwards, each over the result of the one before. With the values
// "[$2]" and "B", "[$1]" becomes "[$2]" and then "B". A marker without a value is removed, up to
// number 63.
TEST_F(StrConvertTest, Markers) {
  EXPECT_EQ(text(strFillMarker("Hola [$], [$]"_sr, "Ana"_sr)), "Hola Ana, Ana");
  struct Case {
    std::string in;
    std::string values;
    std::string expected;
  } cases[] = {
      {"[$1]-[$2]-[$5]", "A", "A--"},
      {"[$2][$1]", std::string("x\0y", 3), "yx"},
      {"[$1]", std::string("[$2]\0B", 6), "B"},  // markers are filled in turn
      {"[$10]", std::string("1\0" "2\0" "3\0" "4\0" "5\0" "6\0" "7\0" "8\0" "9\0" "ten", 21), "ten"},
      {"[$63][$64]", "", "[$64]"},  // markers past the list end at 63
      {"[$x] [$1", "", "[$x] [$1"},
      {"none", "A", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(strFillNumbered(sref(c.in), sref(c.values))), c.expected) << c.in;
}

// Without plain, text inside quotes is left alone. The search runs from left to right and goes on
// behind each match, so "aaa" with "aa" gives "ba". An empty pattern changes nothing.
TEST_F(StrConvertTest, Replace) {
  struct Case {
    std::string in, pattern, replacement;
    bool plain;
    std::string expected;
  } cases[] = {
      {"a.b.c", ".", "::", false, "a::b::c"},
      {"x 'x' x", "x", "y", false, "y 'x' y"},
      {"x 'x' x", "x", "y", true, "y 'y' y"},
      {"it's", "'", "''", false, "it''s"},  // a one-byte quote pattern is searched plainly
      {"aaa", "aa", "b", false, "ba"},
      {"a,b", ",", "", false, "ab"},
      {"abc", "", "x", false, "abc"},
      {"", "a", "x", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strReplace(sref(c.in), sref(c.pattern), sref(c.replacement), c.plain)), c.expected) << c.in;

  std::string many(40000, 'x');
  // Doubling 40000 bytes would need 80000, more than the 65535 a text can hold.
  EXPECT_EQ(text(strReplace(sref(many), "x"_sr, "yy"_sr, true)), "<code 145>");
  EXPECT_EQ(errorLast().code, rc::OutOfMemory);
  EXPECT_EQ(errorLast().area, area::StrConcat);
}

// The replacing is repeated until nothing changes. The six blanks shrink to three, then two, then
// one, where a single pass would stop at three.
TEST_F(StrConvertTest, ReplaceStable) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(strReplaceStable("a      b"_sr, "  "_sr, " "_sr, true)), "a b");
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_EQ(text(strReplaceStable("abc"_sr, "x"_sr, "y"_sr, true)), "abc");
  tempRelease(mark);
  EXPECT_EQ(text(strReplaceStable("a"_sr, "a"_sr, "aa"_sr, true)), "<code 145>");  // endless growth
  EXPECT_EQ(tempMark(), mark);
  // Slow progress is not mistaken for a loop: one step per round.
  std::string slow(1500, 'a');
  slow += 'b';
  // Each round moves the "b" one place to the left, so 1500 rounds are needed. A low limit on
  // rounds would fail here.
  StrRef done = strReplaceStable(sref(slow), "ab"_sr, "ba"_sr, true);
  ASSERT_EQ(done.len, 1501);
  EXPECT_EQ(done.ptr[0], 'b');
}

// In the mask a backslash or "?" is a place to fill, and other bytes are kept. With sameColumn a
// kept byte also uses up the data byte in its column: the "-" covers the 4 of "12345", the 5
// follows, and the last place has no data and becomes a blank.
TEST_F(StrConvertTest, MaskFill) {
  struct Case {
    std::string mask, data;
    bool sameColumn;
    std::string expected;
  } cases[] = {
      {"\\ \\-??", "12345", false, "123-45"},  // the enclosed blank becomes a fill position
      {"\\ \\-??", "12345", true, "123-5 "},
      {"\\ x\\??", "1234", false, "1 x234"},    // not only blanks: left alone
      {"\\  \\ \\", "abcdef", false, "abcdef"},
      {"\\  x", "1", false, "1  x"},            // no closing backslash
      {"##-\\\\", "ab", false, "##-ab"},
      {"\\\\\\\\", "ab", false, "ab  "},       // data exhausted
      {"", "ab", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strMaskFill(sref(c.mask), sref(c.data), c.sameColumn)), c.expected) << c.mask;
}

TEST_F(StrConvertTest, FileTypeName) {
  EXPECT_EQ(text(fileTypeName("report"_sr, 4)), "report.DAT");
  EXPECT_EQ(text(fileTypeName("a"_sr, 1)), "a.PPN");
  EXPECT_EQ(text(fileTypeName("a"_sr, 14)), "a.CFG");
  // A number without an extension still adds the dot.
  EXPECT_EQ(text(fileTypeName("a"_sr, 15)), "a.");
  EXPECT_EQ(text(fileTypeName(strError(rc::FileIo), 1)), "<code 131>");
}

// The bad text is tried in different argument positions, since a check on the first argument alone
// would miss the others.
TEST_F(StrConvertTest, InvalidInputsPassTheirCode) {
  StrRef bad = strError(rc::SyntaxError);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(strFillMarker(bad, "x"_sr)), "<code 147>");
  EXPECT_EQ(text(strFillNumbered("[$1]"_sr, bad)), "<code 147>");
  EXPECT_EQ(text(strReplace("a"_sr, bad, "x"_sr, true)), "<code 147>");
  EXPECT_EQ(text(strReplace("a"_sr, "a"_sr, bad, true)), "<code 147>");
  EXPECT_EQ(text(strReplaceStable(bad, "a"_sr, "b"_sr, true)), "<code 147>");
  EXPECT_EQ(text(strMaskFill("\\"_sr, bad, false)), "<code 147>");
  EXPECT_EQ(tempMark(), mark);
}

}  // namespace
