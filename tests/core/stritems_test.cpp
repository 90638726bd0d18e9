// List items: counting, lookup, replacement and deletion, merging, ranges.
#include "core/stritems.h"

#include <string>

#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks lists held as one text with a separator byte: counting, finding, changing, merging and
// testing against ranges. Items are numbered from 1, and 0 stands for "not found" in a search and
// for "append" in strItemSet. Separators inside quotes do not split, except in zero-separated
// lists. Functions that return text pass an error on with its code, while those that return a
// number or a bool answer 0 or false.
class StrItemsTest : public RuntimeTest {};

// The length keeps the zero bytes in the string. The last one ends the text and so adds an empty
// fourth item.
const std::string kZeroList("a\0'b\0c'\0", 8);  // zero separators split plainly

// The count is the number of separators plus one, but an empty list has no items at all. Asking
// for item 0 or one past the end gives an empty text, not an error.
TEST_F(StrItemsTest, CountAndItem) {
  struct Case {
    std::string list;
    char sep;
    uint16_t count;
    uint16_t n;
    std::string item;
  } cases[] = {
      {"", ',', 0, 1, ""},
      {"a", ',', 1, 1, "a"},
      {"a,b,", ',', 3, 3, ""},  // a trailing separator adds an empty item
      {"a,b,", ',', 3, 2, "b"},
      {",", ',', 2, 1, ""},
      {"'x,y',z", ',', 2, 1, "'x,y'"},  // no split inside quotes
      {"'x,y',z", ',', 2, 2, "z"},
      {"a,'x,y", ',', 2, 2, "'x,y"},  // an unclosed quote keeps the rest together
      {"a,b", ',', 2, 0, ""},         // item 0
      {"a,b", ',', 2, 3, ""},         // beyond the count
      {"a,b", ',', 2, 65535, ""},
      {"a b  c", ' ', 4, 3, ""},
      {kZeroList, '\0', 4, 3, "c'"},
      {kZeroList, '\0', 4, 4, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strItemCount(sref(c.list), c.sep), c.count) << c.list;
    uint16_t mark = tempMark();
    EXPECT_EQ(text(strItem(sref(c.list), c.sep, c.n)), c.item) << c.list << " item " << c.n;
    EXPECT_EQ(tempMark(), mark + 1) << "exactly the result is pushed";
    // The span form must find the same bytes as strItem, quotes included.
    EXPECT_EQ(text(strItemSpan(sref(c.list), c.sep, c.n)), c.item);
    tempRelease(mark);
  }
}

TEST_F(StrItemsTest, ItemOfALongListInOnePass) {
  std::string list;
  for (int i = 1; i <= 1000; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  EXPECT_EQ(strItemCount(sref(list), ','), 1000);
  EXPECT_EQ(text(strItem(sref(list), ',', 1000)), "1000");
  EXPECT_EQ(text(strItem(sref(list), ',', 500)), "500");
  EXPECT_EQ(strItemFind(sref(list), "999"_sr, ','), 999);
  // The most items a 16-bit text can hold.
  std::string seps(65535, ',');
  // By the usual rule 65535 separators would make 65536 items, which a 16-bit count would turn
  // into 0, so the count stops at 65535.
  EXPECT_EQ(strItemCount(sref(seps), ','), 65535);
  EXPECT_EQ(text(strItem(sref(seps), ',', 65535)), "");
}

// An empty item can be found between two separators, as in "a,,c", but not in an empty list.
// Letter case counts, and a quoted item is compared as a whole.
TEST_F(StrItemsTest, FindWholeItems) {
  struct Case {
    std::string list;
    std::string item;
    uint16_t expected;
  } cases[] = {
      {"a,b,c", "b", 2}, {"a,bb,b", "b", 3}, {"a,,c", "", 2}, {"", "", 0},
      {"A,b", "a", 0},   {"'x,y',z", "z", 2}, {"'x,y',z", "y", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strItemFind(sref(c.list), sref(c.item), ','), c.expected) << c.list;
}

// A positive n sets the item and adds the separators needed to reach it: item 3 of "a" gives
// "a,,x". A negative n with an empty value deletes the item together with one separator, while a
// positive n with an empty value leaves an empty item in place.
TEST_F(StrItemsTest, SetReplacesAppendsAndDeletes) {
  struct Case {
    std::string list;
    int n;
    std::string value;
    std::string expected;
  } cases[] = {
      {"a,b,c", -2, "", "a,c"},
      {"a,b,c", -1, "", "b,c"},   // the first item takes the separator after it
      {"a,b,c", -3, "", "a,b"},
      {"a", -1, "", ""},
      {"a,b", -3, "", "a,b"},     // beyond the count: unchanged
      {"", -1, "", ""},
      {"a", 3, "x", "a,,x"},
      {"", 2, "x", ",x"},
      {"a,b,c", 2, "X", "a,X,c"},
      {"a,b,c", 3, "", "a,b,"},
      {"a,b", 0, "c", "a,b,c"},
      {"", 0, "c", "c"},
      {"'a,b',c", 2, "z", "'a,b',z"},
      {"a,b,", -3, "", "a,b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(strItemSet(sref(c.list), ',', c.n, sref(c.value))), c.expected) << c.list << " n=" << c.n;
}

TEST_F(StrItemsTest, SetThatCannotFitGives145) {
  uint16_t mark = tempMark();
  // Item 70000 needs 69999 separators, more than a text can hold.
  EXPECT_EQ(text(strItemSet("a"_sr, ',', 70000, "x"_sr)), "<code 145>");
  EXPECT_EQ(text(strItemSet("a"_sr, ',', 2000000000, "x"_sr)), "<code 145>");
  // This number has no positive counterpart in 32 bits, so negating it to get the item would
  // overflow. It has to count as an item beyond the end, which leaves the list unchanged.
  EXPECT_EQ(text(strItemSet("a"_sr, ',', -2147483647 - 1, "x"_sr)), "a");
  tempRelease(mark);
  std::string big(65535, 'b');
  // The list is already at the full length, so there is no room for the separator and the "x".
  EXPECT_EQ(text(strItemSet(sref(big), ',', 0, "x"_sr)), "<code 145>");
  EXPECT_EQ(tempMark(), mark);
}

// The last argument chooses between the longest item with false and the shortest with true. A
// trailing separator adds an empty item, so the shortest length there is 0.
TEST_F(StrItemsTest, ItemLength) {
  EXPECT_EQ(strItemLength("a,bbb,cc"_sr, ',', false), 3);
  EXPECT_EQ(strItemLength("a,bbb,cc"_sr, ',', true), 1);
  EXPECT_EQ(strItemLength("aa,bbb,"_sr, ',', true), 0);
  EXPECT_EQ(strItemLength(""_sr, ',', false), 0);
  EXPECT_EQ(strItemLength(strError(rc::FileIo), ',', false), 0);
}

// The merged list is joined with the separator of the first list, whatever the second one uses.
// With fold, "A" and "a" are the same item and the spelling seen first stays. New items are added
// once even if the second list repeats them: "c;c;d" adds "c,d".
TEST_F(StrItemsTest, MergeAndMinus) {
  struct Case {
    std::string a;
    char sepA;
    std::string b;
    char sepB;
    bool fold;
    std::string merged;
    std::string minus;
  } cases[] = {
      {"a,b", ',', "b;c;a", ';', false, "a,b,c", ""},
      {"a,b", ',', "c;c;d", ';', false, "a,b,c,d", "a,b"},
      {"A,b", ',', "a,C,c", ',', true, "A,b,C", "b"},
      {"A,b", ',', "a,C,c", ',', false, "A,b,a,C,c", "A,b"},
      {"", ',', "x,x", ',', false, "x", ""},
      {"a,b,a,c", ',', "b", ',', false, "a,b,a,c", "a,c"},  // listA is kept as it is; the difference has no twins
      {"a,b", ',', "", ',', false, "a,b", "a,b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(strItemsMerge(sref(c.a), c.sepA, sref(c.b), c.sepB, c.fold)), c.merged) << c.a << " + " << c.b;
    EXPECT_EQ(text(strItemsMinus(sref(c.a), c.sepA, sref(c.b), c.sepB, c.fold)), c.minus) << c.a << " - " << c.b;
  }
}

// An empty list sets no limit and accepts the value. In "-5--1" the first dash is a sign, the
// second the range mark and the third a sign again, so it spans -5 to -1. An empty item does not
// count as 0, and a range written backwards holds nothing.
TEST_F(StrItemsTest, InRanges) {
  struct Case {
    std::string list;
    int32_t value;
    bool expected;
  } cases[] = {
      {"", 5, true},          {"1,3-5", 4, true},    {"1,3-5", 5, true}, {"1,3-5", 2, false},
      {"1,3-5", 1, true},     {"10", 10, true},      {"10", 1, false},   {"-5--1", -3, true},
      {"-5--1", 0, false},    {" 7 , 9", 9, true},   {"1,,3", 0, false}, {"5-3", 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(strInRanges(sref(c.list), c.value), c.expected) << c.list << " " << c.value;
  // An error must not be taken for the empty list, which would accept the value.
  EXPECT_FALSE(strInRanges(strError(rc::FileIo), 1));
}

TEST_F(StrItemsTest, InvalidListsPassTheirCode) {
  StrRef bad = strError(rc::SyntaxError);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(strItem(bad, ',', 1)), "<code 147>");
  EXPECT_EQ(text(strItemSet(bad, ',', 1, "x"_sr)), "<code 147>");
  EXPECT_EQ(text(strItemSet("a"_sr, ',', 1, bad)), "<code 147>");
  EXPECT_EQ(text(strItemsMerge("a"_sr, ',', bad, ',', false)), "<code 147>");
  EXPECT_EQ(text(strItemsMinus(bad, ',', "a"_sr, ',', false)), "<code 147>");
  // An error made with code 0 shows as 65535, so it still counts as invalid.
  EXPECT_EQ(text(strItem(strError(0), ',', 1)), "<code 65535>");
  EXPECT_EQ(strItemCount(bad, ','), 0);
  EXPECT_EQ(strItemFind(bad, "a"_sr, ','), 0);
  // None of the failed calls may leave an entry behind.
  EXPECT_EQ(tempMark(), mark);
}

}  // namespace
