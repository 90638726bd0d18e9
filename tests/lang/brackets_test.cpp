// Bracket expansion: segments, flags, named values, escapes, quoting, unbalanced and oversized texts.
#include "lang/brackets.h"

#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Checks bracket expansion by running short texts through ExpandBrackets, ExpandSegment and
// ExpandDefaults and comparing the resulting text, warning and temporary stack. SetUp stores the
// variables that the segments refer to, so a case can bring in quotes, brackets or padding as data
// and not as part of the input. Most cases go through expand(), which also checks the stack
// balance and copies the result before releasing it. Failures show up as texts of the form "<code
// n>", so one expected string serves for results and errors alike.
class BracketsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Every name a table case uses; the values are texts unless noted.
    set("X$", "1+");           // completes an outer expression
    set("E$", "");             // empty
    set("Q$", "it's");         // holds a single quote
    set("D$", "say \"hi\"");   // holds a double quote
    set("B$", "it's \"both\"");
    set("P$", "x[");           // an opening bracket as data
    set("S$", "  padded  ");
    set("Y$", "[1+2]");        // brackets as data, or to rescan
    set("Z$", "[Z$]");         // brings itself back
    // W$ holds 32 copies of its own segment, 128 bytes. Replacing every copy once gives 32 * 128 =
    // 4096 bytes, and once more 131072, past the 65535 limit, hence code 145. Z$ stays the same
    // size for ever, so it has to be stopped by a different check, code 129.
    std::string many;
    for (int i = 0; i < 32; ++i) many += "[W$]";
    set("W$", many.c_str());   // grows without end
  }
  static void set(const char* name, const char* value) {
    uint16_t mark = tempMark();
    ASSERT_CODE(varSet(strFromText(name), strFromText(value)), 0);
    tempRelease(mark);
  }
};

struct Expanded {
  std::string text;
  RunCode warning;
  bool stackOk;
};

// Calls ExpandBrackets and turns the outcome into plain values. The text is copied into a
// std::string before tempRelease, because the StrRef may point into the stack entry being
// released.
Expanded expand(StrRef input, uint16_t flags, StrRef defaults = kEmpty) {
  uint16_t mark = tempMark();
  // 99 is a value no case expects, so a call that leaves the warning unwritten fails the
  // comparison with 0.
  RunCode warning = 99;
  StrRef s = ExpandBrackets(input, flags, defaults, &warning);
  // A null pointer marks an error result, which must leave the stack as it was; a success, even an
  // empty text, must leave exactly one entry.
  bool stackOk = s.ptr == nullptr ? tempMark() == mark : tempMark() == mark + 1;
  Expanded e{text(s), warning, stackOk};
  tempRelease(mark);
  return e;
}

// The Quote rows show how the quote is picked: it's gets double quotes, say "hi" gets single ones,
// and a value holding both kinds cannot be wrapped and gives code 163. In "[[1]" the closing
// bracket pairs with the nearest opening one, so the outer "[" stays as text.
TEST_F(BracketsTest, ExpansionTable) {
  struct Case {
    const char* text;
    uint16_t flags;
    const char* defaults;
    const char* expected;
    RunCode warning;
  } cases[] = {
      {"Total [2*3]", 0, "", "Total 6", 0},
      {"[1-1]", 0, "", "0", 0},
      {"[1-1]", expandFlag::ZeroEmpty, "", "", 0},
      {"[2*[X$]3]", 0, "", "5", 0},                 // inner first, then 2*1+3
      {"[A[B]]", 0, "", "0", 0},                    // B is 0, then the integer A0 is 0
      {"[50%]", 0, "", "50%", 0},                   // not evaluated
      {"[50%]", expandFlag::Named, "", "", 0},      // unanswered lookup
      {"Hi [NAME]", expandFlag::Named, "NAME=Ann", "Hi ANN", 0},
      {"Hi [NAME]", expandFlag::Named, "NAME='Ann'", "Hi Ann", 0},
      {"Hi [NAME]", expandFlag::Named, "OTHER=1", "Hi 0", 0},  // falls back to evaluation
      {"\\{x\\}", expandFlag::Escapes, "", "[x]", 0},
      {"\\{{x\\}}", expandFlag::Escapes, "", "{{x}}", 0},
      {"'\\{' \\{", expandFlag::Escapes, "", "'\\{' [", 0},
      {"'\\{' \\{", expandFlag::Escapes | expandFlag::InQuotes, "", "'[' [", 0},
      {"a[E$]b", expandFlag::EmptyWarns, "", "ab", 121},
      {"a[E$]b[2]", expandFlag::EmptyWarns, "", "ab2", 121},
      {"[Q$]", expandFlag::Quote, "", "\"it's\"", 0},
      {"[D$]", expandFlag::Quote | expandFlag::DoubleQuote, "", "'say \"hi\"'", 0},
      {"[1]", expandFlag::Quote | expandFlag::DoubleQuote, "", "\"1\"", 0},
      {"[B$]", expandFlag::Quote, "", "<code 163>", 0},
      {"[S$]", 0, "", "padded", 0},
      {"[S$]", expandFlag::NoTrim, "", "  padded  ", 0},
      {"'[1+1]' [1+1]", 0, "", "'[1+1]' 2", 0},
      {"'[1+1]' [1+1]", expandFlag::InQuotes, "", "'2' 2", 0},
      {"[Q$] [1+1]", 0, "", "it's 2", 0},           // a value's quote hides nothing
      {"[P$]1+1]", 0, "", "x[1+1]", 0},             // a value's bracket opens nothing
      {"[Y$]", 0, "", "[1+2]", 0},
      {"[Y$]", expandFlag::Rescan, "", "3", 0},
      {"a]b[c", 0, "", "a]b[c", 0},
      {"[1+1", 0, "", "[1+1", 0},
      {"[[1]", 0, "", "[1", 0},
      {"x]]][2]", 0, "", "x]]]2", 0},
      {"'unclosed [1]", 0, "", "'unclosed [1]", 0},
      {"[1+]", 0, "", "<code 147>", 0},
      {"['a'+1]", 0, "", "<code 128>", 0},
      {"[Z$]", expandFlag::Rescan, "", "<code 129>", 0},
      {"[W$]", expandFlag::Rescan, "", "<code 145>", 0},
  };
  for (const Case& c : cases) {
    Expanded e = expand(strFromText(c.text), c.flags, strFromText(c.defaults));
    EXPECT_EQ(e.text, c.expected) << c.text << " flags " << c.flags;
    // The warning is compared only for successful expansions; for an error the code in the text is
    // the whole result.
    if (e.text.rfind("<code", 0) != 0) {
      EXPECT_EQ(e.warning, c.warning) << c.text;
    }
    EXPECT_TRUE(e.stackOk) << c.text;
  }
}

TEST_F(BracketsTest, EmptyWarningNamesTheSegment) {
  // Empties the detail text first, so that finding E$ afterwards points to this expansion.
  errorDetail(0, ""_sr, false);
  EXPECT_EQ(expand("a[E$]b"_sr, expandFlag::EmptyWarns).warning, 121);
  EXPECT_NE(text(errorDetailText()).find("E$"), std::string::npos);
  EXPECT_LT(errorLast().code, rc::FirstError);  // 121 is not an error
}

TEST_F(BracketsTest, NamedValuesFromCommandLineAndEnvironment) {
  uint16_t mark = tempMark();
  ASSERT_CODE(listSet(list::Environment, 1, "prog.exe /MYOPT=abc /QUOTED='Mixed Case'"_sr), 0);
  // The blanks around the value tell the default trimming from NoTrim below.
  ASSERT_EQ(setenv("HOSTSYNC_BRACKETS_VAR", " Env Value ", 1), 0);
  EXPECT_EQ(expand("[MYOPT]"_sr, expandFlag::Named).text, "ABC");
  EXPECT_EQ(expand("[QUOTED]"_sr, expandFlag::Named).text, "Mixed Case");
  EXPECT_EQ(expand("[MYOPT]"_sr, expandFlag::Named, "MYOPT=list"_sr).text, "LIST");  // the defaults win
  EXPECT_EQ(expand("[HOSTSYNC_BRACKETS_VAR]"_sr, expandFlag::Named).text, "Env Value");
  EXPECT_EQ(expand("[HOSTSYNC_BRACKETS_VAR]"_sr, expandFlag::Named | expandFlag::NoTrim).text, " Env Value ");
  EXPECT_EQ(expand("[A=B]"_sr, expandFlag::Named).text, "0");  // not a name: evaluated
  // The environment belongs to the whole process, so the name is removed before other tests run.
  unsetenv("HOSTSYNC_BRACKETS_VAR");
  // ExpandDefaults: names, inside quotes too, and a zero stays empty.
  RunCode warning = 99;
  EXPECT_EQ(text(ExpandDefaults("'[NAME]' [1-1]"_sr, "NAME=x"_sr, &warning)), "'X' ");
  EXPECT_EQ(warning, 0);
  tempRelease(mark);
}

TEST_F(BracketsTest, SegmentsAlone) {
  uint16_t mark = tempMark();
  EXPECT_EQ(text(ExpandSegment("2*3"_sr, 0, kEmpty)), "6");
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  // An empty segment evaluates to 0 and not to an empty text. With ZeroEmpty that 0 becomes empty,
  // and EmptyWarns then makes ExpandSegment return 121 as its result, with nothing pushed, whereas
  // ExpandBrackets keeps the text and reports 121 through the warning.
  EXPECT_EQ(text(ExpandSegment(""_sr, 0, kEmpty)), "0");
  tempRelease(mark);
  EXPECT_EQ(text(ExpandSegment(""_sr, expandFlag::EmptyWarns | expandFlag::ZeroEmpty, kEmpty)), "<code 121>");
  EXPECT_EQ(tempMark(), mark);
}

TEST_F(BracketsTest, BadInputsCarryTheirCodes) {
  // An error passed in as the text or as the defaults comes back with its own code, 131, instead
  // of being expanded.
  const StrRef bad = strError(rc::FileIo);
  EXPECT_EQ(expand(bad, 0).text, "<code 131>");
  EXPECT_EQ(expand("[1]"_sr, 0, bad).text, "<code 131>");
  uint16_t mark = tempMark();
  EXPECT_EQ(text(ExpandSegment(bad, 0, kEmpty)), "<code 131>");
  EXPECT_EQ(text(ExpandDefaults(bad, kEmpty)), "<code 131>");
  EXPECT_EQ(tempMark(), mark);
}

TEST_F(BracketsTest, LongTexts) {
  struct Case {
    std::string text;
    uint16_t flags;
    std::string expected;
  };
  // 21845 pairs of three bytes fill the 65535 bytes exactly, and each shrinks to a single "0".
  std::string pairs;
  std::string zeros;
  while (pairs.size() + 3 <= 65535) pairs += "[0]", zeros += "0";
  // With 2000 levels and 1024 brackets kept, 976 stay unexpanded on each side of the 1.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "[";
  deep += "1";
  for (int i = 0; i < 2000; ++i) deep += "]";
  Case cases[] = {
      {std::string(65535, '['), 0, std::string(65535, '[')},
      {std::string(65535, ']'), 0, std::string(65535, ']')},
      {std::string(65535, '\''), 0, std::string(65535, '\'')},
      {"'" + std::string(65534, '['), 0, "'" + std::string(65534, '[')},
      {std::string(65535, '\\'), expandFlag::Escapes, std::string(65535, '\\')},
      {pairs, 0, zeros},
      {pairs, expandFlag::ZeroEmpty | expandFlag::Rescan, ""},
      // Nesting deeper than the kept brackets: the innermost pairs expand, the
      // outermost "[" stay as they stand.
      {deep, 0, std::string(2000 - 1024, '[') + "1" + std::string(2000 - 1024, ']')},
  };
  for (const Case& c : cases) {
    Expanded e = expand(sref(c.text), c.flags);
    // EXPECT_TRUE with shortened texts keeps a failure from printing strings of up to 65535 bytes.
    EXPECT_TRUE(e.text == c.expected) << c.text.substr(0, 20) << "... gives " << e.text.substr(0, 40);
    EXPECT_TRUE(e.stackOk);
  }
  // A value that makes the text pass 65535 bytes.
  std::string grow = std::string(65530, 'x') + "[S$]";
  // The input is 65534 bytes and fits, but the trimmed value "padded" makes 65530 + 6 = 65536, one
  // byte too many.
  EXPECT_EQ(expand(sref(grow), 0).text, "<code 145>");
}

}  // namespace
