// Text searching: quote-aware positions, earliest and last matches, counts, comparison.
#include "core/strsearch.h"

#include <string>

#include "support/test_support.h"

namespace {

// Runs the search, count and compare functions over tables of cases, each row giving the text, the
// settings and the expected 16-bit result. Positions count from 0 at the start of the text, and
// kNotFound marks a miss. A flag on the searches decides whether bytes inside quotes can match.
// The later tests take the same functions to the longest text, to inputs that carry an error code
// instead of text, and to their effect on the temporary stack.
class StrSearchTest : public RuntimeTest {};

// These two name the searches' bool argument. With true a quote is an ordinary byte; with false
// everything from a quote to its partner is hidden.
constexpr bool kPlain = true;
constexpr bool kQuoted = false;

TEST_F(StrSearchTest, FindCharSkipsQuotedSections) {
  struct Case {
    std::string text;
    // The scan begins at `from`, but the result still counts from the start of the text: "abcabc"
    // from 1 finds 'a' at 3, not at 2. A start at or past the end is a miss.
    uint16_t from;
    char ch;
    bool plain;
    uint16_t expected;
  } cases[] = {
      {"a'b'c", 0, 'b', kQuoted, kNotFound},  // inside quotes
      {"a'b'c", 0, 'b', kPlain, 2},
      {"a'b'c", 0, 'c', kQuoted, 4},
      {"a\"b'\"b", 0, 'b', kQuoted, 5},      // a ' inside "..." does not open a section
      {"ab'cd", 0, 'c', kQuoted, kNotFound},  // unclosed quote hides the rest
      {"ab'cd", 0, 'a', kQuoted, 0},
      {"a'b'c", 0, '\'', kQuoted, kNotFound},  // the quotes themselves cannot be found
      {"a'b'c", 0, '\'', kPlain, 1},
      {"abcabc", 1, 'a', kQuoted, 3},
      {"abc", 3, 'a', kQuoted, kNotFound},  // start at the end
      {"abc", 60000, 'a', kPlain, kNotFound},
      {"", 0, 'a', kQuoted, kNotFound},
      {std::string("a\0b", 3), 0, 'b', kQuoted, 2},  // zero bytes are ordinary bytes
      {std::string("a\0b", 3), 0, '\0', kQuoted, 1},
      {"x'a'b", 2, 'b', kQuoted, kNotFound},  // the quote state starts fresh at `from`
  };
  for (const Case& c : cases)
    EXPECT_EQ(strFindChar(sref(c.text), c.from, c.ch, c.plain), c.expected) << c.text << " from " << c.from;
}

// The set is a list of single bytes whose order has no effect: ";," names the semicolon first, yet
// the comma at 5 wins because it stands earlier in the text.
TEST_F(StrSearchTest, FindAnyTakesTheSmallestPosition) {
  struct Case {
    std::string text;
    uint16_t from;
    std::string set;
    bool plain;
    uint16_t expected;
  } cases[] = {
      {"hello, world; x", 0, ";,", kQuoted, 5},
      {"hello, world; x", 6, ";,", kQuoted, 12},
      {"'a,b';c", 0, ",;", kQuoted, 5},
      {"'a,b';c", 0, ",;", kPlain, 2},
      {"abc", 0, "", kQuoted, kNotFound},
      {"abc", 0, "xyz", kQuoted, kNotFound},
      {"a\xe9z", 0, "\xe9", kQuoted, 1},  // bytes above 127
  };
  for (const Case& c : cases)
    EXPECT_EQ(strFindAny(sref(c.text), c.from, sref(c.set), c.plain), c.expected) << c.text;
}

// The whole pattern must fit before the end of the text, so "ab'" misses in "xxab". An empty
// pattern is a miss even in an empty text.
TEST_F(StrSearchTest, FindTextWherePatternFits) {
  struct Case {
    std::string text;
    std::string pattern;
    bool plain;
    uint16_t expected;
  } cases[] = {
      {"hello world", "world", kQuoted, 6},
      {"aab", "ab", kQuoted, 1},  // a mismatch goes on one byte further
      {"abc", "abc", kQuoted, 0},
      {"ab", "abc", kQuoted, kNotFound},  // longer than the text
      {"abc", "", kQuoted, kNotFound},
      {"", "", kPlain, kNotFound},
      {"say 'world' world", "world", kQuoted, 12},
      {"say 'world' world", "world", kPlain, 5},
      {"x 'unclosed world", "world", kQuoted, kNotFound},
      {"abcab", "ab", kQuoted, 0},
      {"xxab", "ab'", kQuoted, kNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strFindText(sref(c.text), sref(c.pattern), c.plain), c.expected) << c.text << " / " << c.pattern;
  // Starting at 1 passes over the match at 0 and returns 3, measured from the start of the text.
  // From 4 only "bc" is left, too short for a match.
  EXPECT_EQ(strFindTextFrom("abcabc"_sr, 1, "abc"_sr, kPlain), 3);
  EXPECT_EQ(strFindTextFrom("abcabc"_sr, 4, "abc"_sr, kPlain), kNotFound);
}

TEST_F(StrSearchTest, FindEarliestByKind) {
  struct Case {
    std::string text;
    std::string candidates;
    uint8_t kind;
    uint16_t expected;
    // This is the candidate's number counted from 1, with 0 for a miss. In "hello" the 'l' at 2 is
    // the second byte of "ol", so 2 is expected.
    uint16_t which;
  } cases[] = {
      {"hello", "ol", findKind::Bytes, 2, 2},
      {"hello", "xy", findKind::Bytes, kNotFound, 0},
      {"a+b*c", std::string("*\0+", 3), findKind::ItemSets, 1, 2},
      {"a+b*c", std::string("*/\0-", 4), findKind::ItemSets, 3, 1},
      {"x = a AND b OR c", std::string("OR\0AND", 6), findKind::ItemTexts, 6, 2},
      {"x 'OR' AND", std::string("OR\0AND", 6), findKind::ItemTexts, 7, 2},
      {"nothing", std::string("OR\0AND", 6), findKind::ItemTexts, kNotFound, 0},
      {"abc", "abc", 9, kNotFound, 0},  // unknown kind
  };
  for (const Case& c : cases) {
    // No row expects 99, so the rows expecting 0 also prove that a miss writes to `which`.
    uint16_t which = 99;
    EXPECT_EQ(strFindEarliest(sref(c.text), sref(c.candidates), c.kind, kQuoted, &which), c.expected) << c.text;
    EXPECT_EQ(which, c.which) << c.text;
  }
}

// The result is the start of the last match, which may overlap an earlier one: "aa" in "aaa" gives
// 1. Counting below treats overlaps differently.
TEST_F(StrSearchTest, FindLastByKind) {
  struct Case {
    std::string text;
    std::string what;
    uint8_t kind;
    bool plain;
    uint16_t expected;
  } cases[] = {
      {"a,b;c", ",;", lastKind::AnyOf, kQuoted, 3},
      {"a.b.c", ".", lastKind::Byte, kQuoted, 3},
      {"a.'b.c'", ".", lastKind::Byte, kQuoted, 1},
      {"a.'b.c'", ".", lastKind::Byte, kPlain, 4},
      {"abcabc", "bc", lastKind::Text, kQuoted, 4},
      {"aaa", "aa", lastKind::Text, kQuoted, 1},
      {"abc", "x", lastKind::Byte, kQuoted, kNotFound},
      {"abc", "", lastKind::Text, kQuoted, kNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strFindLast(sref(c.text), sref(c.what), c.kind, c.plain), c.expected) << c.text;
}

// After a match the count goes on behind it: "aaaa" holds "aa" at 0 and 2, while "aaa" has one
// byte left over and gives 1.
TEST_F(StrSearchTest, CountIsNonOverlapping) {
  struct Case {
    std::string text;
    std::string pattern;
    bool plain;
    uint16_t expected;
  } cases[] = {
      {"aaaa", "aa", kQuoted, 2},
      {"aaa", "aa", kQuoted, 1},
      {"x 'x' x", "x", kQuoted, 2},
      {"x 'x' x", "x", kPlain, 3},
      {"abc", "", kQuoted, 0},
      {"", "a", kQuoted, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strCount(sref(c.text), sref(c.pattern), c.plain), c.expected) << c.text;
}

TEST_F(StrSearchTest, LongestTextsAreSearchedToTheLastByte) {
  // A 16-bit length holds at most 65535, so the last byte is at 65534 and the pair "az" begins at
  // 65533.
  std::string big(65535, 'a');
  big[65534] = 'z';
  EXPECT_EQ(strFindChar(sref(big), 0, 'z', kQuoted), 65534);
  EXPECT_EQ(strFindChar(sref(big), 65534, 'z', kPlain), 65534);
  EXPECT_EQ(strFindText(sref(big), "az"_sr, kQuoted), 65533);
  EXPECT_EQ(strFindLast(sref(big), "a"_sr, lastKind::Byte, kPlain), 65533);
  EXPECT_EQ(strCount(sref(big), "a"_sr, kPlain), 65534);
  // A match across the old 32764-byte window edge is counted once.
  std::string edge(40000, '.');
  // X lands on 32763 and Y on 32764, so the pair has one byte on each side of the edge.
  edge.replace(32763, 2, "XY");
  EXPECT_EQ(strCount(sref(edge), "XY"_sr, kPlain), 1);
}

TEST_F(StrSearchTest, InvalidTextsAreNotFound) {
  // The invalid string is passed both as the text and as the thing searched for, since either must
  // end in a plain miss, or 0 for the count.
  StrRef bad = strError(rc::FileIo);
  EXPECT_EQ(strFindChar(bad, 0, 'a', kPlain), kNotFound);
  EXPECT_EQ(strFindAny(bad, 0, "a"_sr, kPlain), kNotFound);
  EXPECT_EQ(strFindAny("a"_sr, 0, bad, kPlain), kNotFound);
  EXPECT_EQ(strFindText(bad, "a"_sr, kPlain), kNotFound);
  EXPECT_EQ(strFindText("a"_sr, bad, kPlain), kNotFound);
  EXPECT_EQ(strFindEarliest(bad, "a"_sr, findKind::Bytes, kPlain), kNotFound);
  EXPECT_EQ(strFindLast(bad, "a"_sr, lastKind::Byte, kPlain), kNotFound);
  EXPECT_EQ(strCount(bad, "a"_sr, kPlain), 0);
}

TEST_F(StrSearchTest, CompareOrdersUnsignedBytes) {
  struct Case {
    StrRef a;
    StrRef b;
    // The result is unsigned, so "smaller" is 65535, the 16-bit form of -1. An invalid string
    // sorts below a valid one, and two invalid ones are equal even when their codes differ.
    uint16_t expected;
  } cases[] = {
      {"abc"_sr, "abd"_sr, 65535},
      {"abd"_sr, "abc"_sr, 1},
      {"ab"_sr, "abc"_sr, 65535},  // a prefix is smaller
      {"abc"_sr, "ab"_sr, 1},
      {""_sr, ""_sr, 0},
      {"abc"_sr, "abc"_sr, 0},
      {"a"_sr, "B"_sr, 1},       // case-sensitive
      {"\xe9"_sr, "z"_sr, 1},    // unsigned: 233 > 122
      {StrRef{"a\0b", 3}, StrRef{"a\0c", 3}, 65535},
      {strError(rc::FileIo), "a"_sr, 65535},
      {"a"_sr, strError(rc::FileIo), 1},
      {strError(rc::FileIo), strError(rc::SyntaxError), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strCompare(c.a, c.b), c.expected) << text(c.a) << " vs " << text(c.b);
}

TEST_F(StrSearchTest, SearchesPushNothing) {
  // Searches return numbers, not strings, so they must leave the number of slots in use as it was.
  uint16_t mark = tempMark();
  strFindText("some text here"_sr, "here"_sr, kQuoted);
  strCount("a a a"_sr, "a"_sr, kQuoted);
  strFindEarliest("abc"_sr, StrRef{"x\0c", 3}, findKind::ItemTexts, kQuoted);
  EXPECT_EQ(tempMark(), mark);
}

}  // namespace
