// Parameter lookup: names at boundaries, value ends, quoting and the flag combinations.
#include "core/params.h"

#include <string>

#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks how a named value is found in a parameter text, with tables of cases run through
// paramValue and paramValueAnyCase. The results are compared as text, and where tempMark is read
// too, a returned value must cost one entry on the temporary stack and an error code none.
// Releasing to a saved mark brings the stack back to the depth it had before the call.
class ParamsTest : public RuntimeTest {};

using namespace paramFlag;

// The flags decide where a value ends. In "/P:/usr/bin /Q:1" the first slash of the path ends the
// value of P at once, giving "", while PathValue lets it run to the blank.
TEST_F(ParamsTest, ValueAfterName) {
  struct Case {
    std::string text;
    std::string name;
    uint16_t flags;
    std::string expected;
  } cases[] = {
      {"/APNAME:ventas /X=1", "APNAME", Unquote | Clean, "VENTAS"},
      {"/APNAME:'Ventas 2'", "APNAME", Unquote | Clean, "Ventas 2"},
      {"/XAPNAME:v", "APNAME", Unquote | Clean, ""},  // not at a boundary
      {"/X=1 /APNAME:v", "X", 0, "1"},
      {"/A=1 /A:2", "A", 0, "2"},  // "name:" is looked for first
      {"A:1", "A", 0, "1"},
      {"/A:", "A", 0, ""},
      {"/A:x&B:y", "B", 0, "y"},
      {"/AB:1 /A:2", "A", 0, "2"},
      {"/A:x-y", "A", 0, "x-y"},
      {"/A:x-y", "A", Dash, "x"},
      {"/A:x-y -C:1", "C", Dash, "1"},
      {"/P:/usr/bin /Q:1", "P", PathValue, "/usr/bin"},
      {"/P:/usr/bin /Q:1", "P", 0, ""},
      {"A:x:y/z B:w", "A", BlankOnly, "x:y/z"},
      {"q:B:z w", "B", ColonOnly, "z w"},
      {"q:B:z w", "B", ColonOnly2, "z w"},
      {"/X:'/A:1' /A:2", "A", 0, "2"},   // names inside quotes are not found
      {"/X:'abc /A:1", "A", 0, ""},      // an unclosed quote hides the rest
      {"/A:'x'y z' /B:1", "A", 0, "'x'y"},
      {"/A:'x'y z' /B:1", "A", QuoteEnd, "'x'y z'"},
      {"/A:'x y", "A", QuoteEnd, "'x y"},
      {"/A:'Hi there'", "A", Unquote, "Hi there"},
      {"/A:'Hi there'", "A", 0, "'Hi there'"},
      {"/A:hi", "A", Clean, "hi"},
      {"/A:hi", "", 0, ""},
      {"/apname:v", "APNAME", LowerRetry, "v"},
      {"/APNAME: /apname:w", "APNAME", LowerRetry, "w"},
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(paramValue(sref(c.text), sref(c.name), c.flags)), c.expected) << c.text << " / " << c.name;
    // Holds for names that are not found as well: without MissingCode the answer is an empty text,
    // which still takes an entry.
    EXPECT_EQ(tempMark(), mark + 1) << c.text;
    tempRelease(mark);
  }
}

TEST_F(ParamsTest, ZeroSeparatedLists) {
  // The length is given because the text holds zero bytes; without it the string would end after
  // "A=1".
  std::string list("A=1\0XB=5\0B=2 3\0C='q\0D=4", 23);
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {{"A", "1"}, {"B", "2 3"}, {"C", "'q"}, {"D", "4"}, {"X", ""}};
  // The open quote in C does not hide D here, unlike in the blank-separated texts above. X is not
  // found, since "XB" only starts with it.
  for (const Case& c : cases)
    EXPECT_EQ(text(paramValue(sref(list), sref(c.name), ZeroSep)), c.expected) << c.name;
}

TEST_F(ParamsTest, MissingNameCode) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(paramValue("/B:1"_sr, "A"_sr, MissingCode)), "<code 127>");
  EXPECT_EQ(tempMark(), mark);
  // With LowerRetry the code appears only after "a" has been looked for too.
  EXPECT_EQ(text(paramValue("/B:1"_sr, "A"_sr, MissingCode | LowerRetry)), "<code 127>");
  EXPECT_EQ(tempMark(), mark);
  EXPECT_EQ(text(paramValue("/a:1"_sr, "A"_sr, MissingCode | LowerRetry)), "1");
  tempRelease(mark);
  EXPECT_EQ(text(paramValue("/A:"_sr, "A"_sr, MissingCode)), "");  // present but empty
}

TEST_F(ParamsTest, AnyCase) {
  struct Case {
    std::string text;
    std::string name;
    std::string expected;
  } cases[] = {
      {"/APNAME:x", "APNAME", "X"},
      {"/apname:x", "APNAME", "x"},  // retried in lower case, unquoted only
      {"/APNAME:x", "apname", "X"},  // retried in upper case, cleaned
      {"/other:x", "apname", ""},
      {"", "A", ""},
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(paramValueAnyCase(sref(c.text), sref(c.name))), c.expected) << c.text << " / " << c.name;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
}

TEST_F(ParamsTest, BadInputs) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(paramValue(strError(rc::FileIo), "A"_sr, 0)), "<code 131>");
  EXPECT_EQ(text(paramValue("/A:1"_sr, strError(rc::FileIo), 0)), "<code 131>");
  EXPECT_EQ(text(paramValueAnyCase(strError(rc::DiskIo), "A"_sr)), "<code 130>");
  EXPECT_EQ(tempMark(), mark);
  // The longest text: the value runs to its very end.
  std::string big = "/A:" + std::string(65532, 'v');
  // The 3 bytes of "/A:" and 65532 of value make 65535, the largest length 16 bits can hold.
  EXPECT_EQ(paramValue(sref(big), "A"_sr, 0).len, 65532);
  tempRelease(mark);
  std::string tail(65535, ' ');
  // Puts the name in the last two bytes, so a look at the byte after it would leave the text.
  tail.replace(65533, 2, "/A");
  EXPECT_EQ(text(paramValue(sref(tail), "A"_sr, 0)), "");  // the name without ":" at the very end
}

}  // namespace
