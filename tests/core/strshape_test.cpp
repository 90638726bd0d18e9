// Text shaping: substrings, trimming, quoting, case, mapping and the stack discipline.
#include "core/strshape.h"

#include <functional>
#include <string>

#include "core/bytes.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Calls the functions that build a new text from old ones and compares what comes back. The helper
// `text` shows an invalid result as its code in angle brackets, so one comparison covers both
// success and refusal. Results are put on the temporary stack, so tests that count slots take a
// mark first and release to it afterwards. The last tests check that rule itself: one string more
// after a success, none after a refusal, and code 145 when bytes or slots run out.
class StrShapeTest : public RuntimeTest {};

TEST_F(StrShapeTest, Sub) {
  struct Case {
    // A negative position means that many bytes from the end and ignores the count: -2 with count
    // 1 still gives "ef", and -10 gives the whole text. From 0 up, the count is cut at the end of
    // the text, and a position at or past the end gives an empty text.
    int pos;
    uint16_t count;
    std::string expected;
  } cases[] = {
      {0, 3, "abc"},  {2, 2, "cd"},       {2, 65535, "cdef"}, {4, 100, "ef"},  {6, 1, ""},
      {100, 1, ""},   {-2, 65535, "ef"},  {-2, 1, "ef"},      {-10, 2, "abcdef"}, {0, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strSub("abcdef"_sr, c.pos, c.count)), c.expected) << c.pos << "," << c.count;
}

TEST_F(StrShapeTest, TrimUnquoteClean) {
  // An empty set stands for space and tab; a set that is given replaces them, as "xy" does below.
  EXPECT_EQ(text(strTrim(" \t a b \t"_sr, ""_sr, trimSide::Both)), "a b");
  EXPECT_EQ(text(strTrim("  ab  "_sr, ""_sr, trimSide::Left)), "ab  ");
  EXPECT_EQ(text(strTrim("  ab  "_sr, ""_sr, trimSide::Right)), "  ab");
  EXPECT_EQ(text(strTrim("xxabyx"_sr, "xy"_sr, trimSide::Both)), "ab");
  EXPECT_EQ(text(strTrim("   "_sr, ""_sr, trimSide::Both)), "");
  // Carriage returns and line feeds come off the end in any order and number, while those inside
  // the text stay.
  EXPECT_EQ(text(strTrimLines("line\r\n\n\r"_sr)), "line");
  EXPECT_EQ(text(strTrimLines("a\r\nb"_sr)), "a\r\nb");
  EXPECT_EQ(text(strTrimView(" \t a b \t"_sr, isBlank)), "a b");
  // isSpaceChar accepts the space but not the tab, so trimming stops at the tabs that isBlank
  // would remove.
  EXPECT_EQ(text(strTrimView(" \ta\t "_sr, isSpaceChar)), "\ta\t");
  EXPECT_EQ(text(strTrimView(" \t "_sr, isBlank)), "");
  EXPECT_CODE(strValid(strTrimView(strError(rc::OutOfMemory), isBlank)), rc::OutOfMemory);

  struct Case {
    std::string in;
    std::string unquoted;
    // strClean trims before it looks for quotes, which is why " 'Mi App' " loses them here but not
    // in strUnquote. Text taken out of quotes keeps its case; other text goes to upper case.
    std::string cleaned;
  } cases[] = {
      {"'Mi App'", "Mi App", "Mi App"},
      {" 'Mi App' ", " 'Mi App' ", "Mi App"},
      {"mi app", "mi app", "MI APP"},
      {"\"x\"", "x", "x"},
      {"'x\"", "'x\"", "'X\""},  // different quotes
      {"'", "'", "'"},           // one byte is not a quoted text
      {"''", "", ""},
      {"caf\xe9", "caf\xe9", "CAF\xe9"},  // only A-Z and a-z change
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(strUnquote(sref(c.in))), c.unquoted) << c.in;
    EXPECT_EQ(text(strClean(sref(c.in))), c.cleaned) << c.in;
  }
}

TEST_F(StrShapeTest, CaseModes) {
  struct Case {
    std::string in;
    // Title raises the first byte from 65 up and lowers the rest, so "12 mAIN" becomes "12 Main".
    // Auto looks at the first byte only: 'h' (104) lies above 'Z' (90) and gives upper case, 'H'
    // gives lower. An unknown mode such as 7 changes nothing.
    uint8_t mode;
    std::string expected;
  } cases[] = {
      {"Hello World", caseMode::Upper, "HELLO WORLD"},
      {"Hello World", caseMode::Lower, "hello world"},
      {"hELLO wORLD", caseMode::Title, "Hello world"},
      {"12 mAIN", caseMode::Title, "12 Main"},
      {"[abc", caseMode::Title, "[abc"},          // '[' is the first byte from 65 up
      {"hello", caseMode::Auto, "HELLO"},         // first byte above 'Z': upper
      {"Hello", caseMode::Auto, "hello"},
      {"", caseMode::Auto, ""},
      {"\xe0\xc0z", caseMode::Upper, "\xe0\xc0Z"},
      {"AbC", 7, "AbC"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(strCase(sref(c.in), c.mode)), c.expected) << c.in;
}

TEST_F(StrShapeTest, JoiningAndWrapping) {
  EXPECT_EQ(text(strConcat("ab"_sr, "cd"_sr)), "abcd");
  EXPECT_EQ(text(strJoin("a"_sr, ", "_sr, "b"_sr)), "a, b");
  // The separator goes only between two non-empty sides, so a list can be built up from an empty
  // text without a leading comma.
  EXPECT_EQ(text(strJoin(""_sr, ',', "b"_sr)), "b");
  EXPECT_EQ(text(strJoin("a"_sr, ',', ""_sr)), "a");
  EXPECT_EQ(text(strPair("NAME"_sr, "v"_sr)), "NAME=v");
  // Both the name and the value must be non-empty, or the pair is refused.
  EXPECT_EQ(text(strPair("NAME"_sr, ""_sr)), "<code 163>");
  EXPECT_EQ(text(strPair(""_sr, "v"_sr)), "<code 163>");
  // The closing byte follows from the opening one; a byte without a separate partner, such as '*',
  // closes itself.
  EXPECT_EQ(text(strWrap("x"_sr, '(')), "(x)");
  EXPECT_EQ(text(strWrap("x"_sr, '<')), "<x>");
  EXPECT_EQ(text(strWrap("x"_sr, '*')), "*x*");
  EXPECT_EQ(text(strRepeat("ab"_sr, 3)), "ababab");
  EXPECT_EQ(text(strRepeat("ab"_sr, 0)), "");
  // The added zero byte counts in the length, so the expected string needs its explicit 3.
  EXPECT_EQ(text(strZ("ab"_sr)), std::string("ab\0", 3));
}

TEST_F(StrShapeTest, OverwriteKeepTranslateSqueeze) {
  EXPECT_EQ(text(strOverwrite("abcdef"_sr, 2, "XY"_sr)), "abXYef");
  EXPECT_EQ(text(strOverwrite("abcdef"_sr, 4, "XYZ"_sr)), "abcdXY");  // clipped
  // Overwriting keeps the length. Here -2 counts from the end and means position 4, where only two
  // of the three bytes fit; -9 below reaches past the start and becomes 0.
  EXPECT_EQ(text(strOverwrite("abcdef"_sr, -2, "XYZ"_sr)), "abcdXY");
  EXPECT_EQ(text(strOverwrite("abc"_sr, -9, "X"_sr)), "Xbc");
  EXPECT_EQ(text(strOverwrite("abc"_sr, 3, "X"_sr)), "abc");
  // With false only the listed bytes stay; with true they are the ones removed.
  EXPECT_EQ(text(strKeep("a1b2c3"_sr, "0123456789"_sr, false)), "123");
  EXPECT_EQ(text(strKeep("a1b2c3"_sr, "0123456789"_sr, true)), "abc");

  // The lengths of `from` and `to` set the group size. With 3 and 6 bytes each source byte becomes
  // two, so 'a' gives "xx"; with 6 and 3 each pair becomes one, so "aa" gives 'x'. With 3 and 2
  // there is no whole group, and bytes are matched one to one.
  struct Case {
    std::string in, from, to, expected;
  } cases[] = {
      {"abcabc", "abc", "xyz", "xyzxyz"},  // byte to byte
      {"abc", "abc", "xxyyzz", "xxyyzz"},  // groups of two in `to`
      {"aabbcc", "aabbcc", "xyz", "xyz"},  // groups of two in `from`
      {"hello", "lo", "L", "helL"},        // one group of two: only the pair "lo" maps
      {"abcd", "abc", "xy", "xyd"},        // "c" has no partner: removed
      {"abc", "", "xyz", "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strTranslate(sref(c.in), sref(c.from), sref(c.to))), c.expected) << c.in;

  EXPECT_EQ(text(strSqueeze("a  b   c"_sr, ' ', false)), "a b c");
  // The flag works like the plain flag of the searches: false protects what is in quotes, true
  // treats quotes as ordinary bytes.
  EXPECT_EQ(text(strSqueeze("a  '  'b"_sr, ' ', false)), "a '  'b");  // quoted runs stay
  EXPECT_EQ(text(strSqueeze("a  '  'b"_sr, ' ', true)), "a ' 'b");
  EXPECT_EQ(text(strSqueeze("x  'open  "_sr, ' ', false)), "x 'open  ");  // unclosed: the rest stays
}

// Nested openers are counted: in "f(a(b)c)d" the first ')' only closes the inner pair and the
// second ends the section. An opener that is its own partner cannot nest, so its second occurrence
// ends it.
TEST_F(StrShapeTest, Bracketed) {
  struct Case {
    std::string in;
    char open;
    bool plain;
    std::string expected;
  } cases[] = {
      {"f(a(b)c)d", '(', false, "a(b)c"},
      {"f(a)(b)", '(', false, "a"},
      {"x[1]", '[', false, "1"},
      {"f(a(b", '(', false, ""},    // never closed
      {"none", '(', false, ""},
      {"a|b|c", '|', false, "b"},   // own partner: between the first two
      {"a|b", '|', false, ""},
      {"f(')')x)", '(', false, "')'"},  // the quoted ")" does not close
      {"f(')')x)", '(', true, "'"},
      {"'(a)' (b)", '(', false, "b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strBracketed(sref(c.in), c.open, c.plain)), c.expected) << c.in;
}

TEST_F(StrShapeTest, QuoteAndUtf8) {
  EXPECT_EQ(text(strQuote("abc"_sr, '\'')), "'abc'");
  // When the wanted quote occurs in the text the other kind is used; a text holding both is
  // refused. The forgiving form instead turns inner double quotes into single ones.
  EXPECT_EQ(text(strQuote("it's"_sr, '\'')), "\"it's\"");
  EXPECT_EQ(text(strQuote("say \"hi\""_sr, '"')), "'say \"hi\"'");
  EXPECT_EQ(text(strQuote("it's \"x\""_sr, '\'')), "<code 163>");
  EXPECT_EQ(text(strQuoteForgiving("it's \"x\""_sr)), "\"it's 'x'\"");
  // The bytes C3 B1 become the single byte F1. The literals are split before 'a' because it is a
  // hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(text(strFromUtf8("Espa\xc3\xb1" "a \xc2\xbf"_sr)), "Espa\xf1" "a \xbf");
  // A Latin-1 text that merely holds those bytes is left alone.
  EXPECT_EQ(text(strFromUtf8("\xc3" "A\xc2"_sr)), "\xc3" "A\xc2");
}

// Exact literals give every text back, whatever quotes it holds; texts that
// are no such literal are refused.
TEST_F(StrShapeTest, ExactQuotingRoundTrips) {
  struct Case {
    const char* value;
    // A piece runs until the text holds the quote that encloses it, then a new piece starts in the
    // other quote. So p'w"d gives p'w in double quotes, a plus sign, and "d in single quotes.
    const char* literal;
  } cases[] = {{"", "''"},
               {"a,b c", "'a,b c'"},
               {"it's", "\"it's\""},
               {"p'w\"d", "\"p'w\"+'\"d'"},
               {"\"'\"'", "'\"'+\"'\"+'\"'+\"'\""},
               {"+'+\"", "\"+'+\"+'\"'"}};
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    StrRef literal = strQuoteExact(strFromText(c.value));
    EXPECT_EQ(text(literal), c.literal) << c.value;
    EXPECT_EQ(text(strUnquoteExact(literal)), c.value) << c.literal;
    // The literal and the text read back from it each leave one string, and the literal must stay
    // until it has been read.
    EXPECT_EQ(tempMark(), mark + 2);
    tempRelease(mark);
  }
  EXPECT_EQ(text(strUnquoteExact(" 'a' + \"b\"\t"_sr)), "ab");
  // Pieces must be complete and joined by exactly one plus sign between them, so a missing plus, a
  // leading or trailing one, or no piece at all is refused.
  for (const char* bad : {"", "abc", "'a", "'a'b'", "'a'+", "'a' 'b'", "+'a'"}) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(strUnquoteExact(strFromText(bad))), "<code 163>") << bad;
    EXPECT_EQ(tempMark(), mark);
  }
}

// Every shaping operation passes an invalid input's code on and pushes nothing.
TEST_F(StrShapeTest, InvalidInputsPassTheirCode) {
  StrRef bad = strError(rc::DiskIo);
  // The wrappers let calls with different arguments run in one loop. Where a function takes
  // several texts, the invalid one is not always the first.
  std::function<StrRef()> calls[] = {
      [&] { return strSub(bad, 0, 1); },           [&] { return strTrim(bad, ""_sr, 3); },
      [&] { return strTrim("a"_sr, bad, 3); },     [&] { return strTrimLines(bad); },
      [&] { return strUnquote(bad); },             [&] { return strClean(bad); },
      [&] { return strCase(bad, 1); },             [&] { return strConcat("a"_sr, bad); },
      [&] { return strConcat(bad, "a"_sr); },      [&] { return strJoin("a"_sr, ',', bad); },
      [&] { return strPair(bad, "v"_sr); },        [&] { return strWrap(bad, '('); },
      [&] { return strRepeat(bad, 2); },           [&] { return strOverwrite("a"_sr, 0, bad); },
      [&] { return strKeep(bad, "a"_sr, false); }, [&] { return strTranslate("a"_sr, "a"_sr, bad); },
      [&] { return strSqueeze(bad, ' ', false); }, [&] { return strBracketed(bad, '(', false); },
      [&] { return strQuote(bad, '\''); },         [&] { return strQuoteForgiving(bad); },
      [&] { return strFromUtf8(bad); },            [&] { return strZ(bad); },
      [&] { return strQuoteExact(bad); },          [&] { return strUnquoteExact(bad); },
  };
  uint16_t mark = tempMark();
  int i = 0;
  for (auto& call : calls) {
    EXPECT_EQ(text(call()), "<code 130>") << "call " << i++;
    EXPECT_EQ(tempMark(), mark);
  }
}

TEST_F(StrShapeTest, ResultsLeaveOneStringAboveTheMark) {
  uint16_t mark = tempMark();
  ASSERT_CODE(tempPush("below"_sr), 0);
  uint16_t inner = tempMark();
  StrRef below = tempTop();
  // An argument may itself lie on the stack: "below" stays in its slot and the result goes into a
  // new one above it.
  StrRef result = strConcat(below, "!"_sr);
  EXPECT_EQ(text(result), "below!");
  EXPECT_EQ(tempMark(), inner + 1);
  EXPECT_EQ(tempTop().ptr, result.ptr);
  result = strClean(" 'q' "_sr);
  EXPECT_EQ(tempMark(), inner + 2);
  tempRelease(mark);
}

TEST_F(StrShapeTest, ResultsThatDoNotFitGive145) {
  uint16_t mark = tempMark();
  std::string big(65535, 'x');
  EXPECT_EQ(text(strConcat(sref(big), "y"_sr)), "<code 145>");  // beyond 16 bits
  EXPECT_EQ(text(strZ(sref(big))), "<code 145>");
  // This would need 80000 bytes, more than a 16-bit length can express, while the 65535 below is
  // just within it.
  EXPECT_EQ(text(strRepeat("ab"_sr, 40000)), "<code 145>");
  EXPECT_EQ(strRepeat("x"_sr, 65535).len, 65535);
  tempRelease(mark);
  // With 65535 bytes on the stack, 65532 bytes are left for one result.
  ASSERT_CODE(tempPush(sref(big)), 0);
  uint16_t inner = tempMark();
  // Storage is used in steps of four, so 65533 bytes would take 65536, while 65532 take exactly
  // that many.
  EXPECT_EQ(text(strRepeat("x"_sr, 65533)), "<code 145>");
  EXPECT_EQ(tempMark(), inner);
  EXPECT_EQ(strRepeat("x"_sr, 65532).len, 65532);
  // Emptying the stack first leaves the slot count as the only limit: 127 one-byte strings take
  // just 508 bytes.
  tempRelease(mark);
  // No free slot.
  for (int i = 0; i < 127; ++i) ASSERT_CODE(tempPush("s"_sr), 0);
  EXPECT_EQ(text(strSub("abc"_sr, 0, 1)), "<code 145>");
  EXPECT_EQ(text(strCase("abc"_sr, 1)), "<code 145>");
  tempRelease(mark);
}

}  // namespace
