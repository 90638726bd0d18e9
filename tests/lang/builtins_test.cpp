// Built-in functions on texts and numbers, and the lazy ones, evaluated through expressions.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/builtins_eval.h"
#include "lang/builtins_number.h"
#include "lang/builtins_text.h"
#include "lang/dates.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

using namespace std::string_literals;

namespace {

// Evaluates expression lists with the text, number and lazy functions installed, and compares
// value and type in one short text. The tests pass tables to runTable, which sends each row
// through run; that also checks that the evaluation left the stacks balanced. Rows of a table
// share one runtime, so variables and array elements set in one row are still there in the next,
// and some rows rely on it. Across the tables, code 128 stands for an argument of the wrong type,
// 147 for a wrong number of arguments or a malformed expression, and 145 for a result that is too
// long.
class BuiltinsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_CODE(sysVarsCreate(), 0);
    // The table of functions has to be copied before the install calls change it, so that TearDown
    // can put back what was there.
    for (uint16_t i = 1; i <= fn::BuiltinCount; ++i) saved[i] = functionBuiltin(i);
    builtinsTextInstall();
    builtinsNumberInstall();
    builtinsEvalInstall();
  }
  void TearDown() override {
    // Puts the earlier functions back before the base teardown, so that the ones installed here do
    // not reach later tests.
    for (uint16_t i = 1; i <= fn::BuiltinCount; ++i) functionSetBuiltin(i, saved[i]);
    RuntimeTest::TearDown();
  }
  // Function numbers start at 1, so the array has one element more and index 0 stays unused.
  FunctionFn saved[fn::BuiltinCount + 1] = {};
};

// The value of an expression list: "#" and the number's text, "$" and the
// string, or "!" and the code. Checks that one value is left on the stack
// and that the argument list is back at its length.
std::string run(const std::string& expression) {
  // Both levels are taken before the evaluation and compared after it. Failing expressions go
  // through the same checks, so an error too must leave exactly one value and no arguments behind.
  uint16_t mark = tempMark();
  uint16_t arguments = listCount(list::Arguments);
  RunCode result = Evaluate(sref(expression));
  EXPECT_EQ(tempMark(), mark + 1) << expression;
  EXPECT_EQ(listCount(list::Arguments), arguments) << expression;
  std::string shown;
  // Evaluate returns the kind of the value, 0 for a number and 1 for a string, or else an error
  // code. Number 0 has an empty text and therefore shows as a bare "#".
  if (result == 0) {
    shown = "#" + text(NumToText(TopNum()));
  } else if (result == 1) {
    shown = "$" + text(tempTop());
  } else {
    shown = "!" + std::to_string(result);
  }
  // Comes last, because the value is read from the stack while shown is built.
  tempRelease(mark);
  return shown;
}

// expected is a std::string and not a char pointer, because some results contain zero bytes that
// would end a C string early.
struct Case {
  const char* expression;
  std::string expected;
};

// Rows run in the order written, and nothing is reset between them. Moving or removing a row that
// assigns something can change the rows after it.
void runTable(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.expression), c.expected) << c.expression;
}

// Positions count from 1, negative ones from the end, and 0 means the last character. A start
// before the text is moved to its first character and the length counts from there, so -5 with
// length 2 gives AB from ABC. A length of -1 takes the rest.
TEST_F(BuiltinsTest, LengthAndPieces) {
  runTable({
      {"FN#SLEN('abc')", "#3"},
      {"FN#SLEN('')", "#"},
      {"FN#SLEN(5)", "!128"},
      {"FN#SLEN()", "!147"},
      {"FN#SLEN('a';'b')", "!147"},
      {"FN$MIDS('ABCDEF';2;3)", "$BCD"},
      {"FN$MIDS('ABCDEF';-2)", "$EF"},
      {"FN$MIDS('ABCDEF';-2;1)", "$E"},
      {"FN$MIDS('ABC';5)", "$"},
      {"FN$MIDS('ABCDEF';0)", "$F"},
      {"FN$MIDS('ABCDEF';0;3)", "$F"},
      {"FN$MIDS('ABC';-5)", "$ABC"},
      {"FN$MIDS('ABC';-5;2)", "$AB"},
      {"FN$MIDS('ABC';-1;-1)", "$C"},
      {"FN$MIDS('ABC';2;0)", "$"},
      {"FN$MIDS('ABC';1;100000)", "$ABC"},
      // Positions are not cut to 16 bits: 65537 is not 1.
      {"FN$MIDS('ABC';65537)", "$"},
      {"FN$MIDS('ABC';2;65537)", "$BC"},
      {"FN$MIDS('';1)", "$"},
      {"FN$MIDS('';0)", "$"},
      {"FN$MIDS('ABC')", "!147"},
      {"FN$MIDS('ABC';1;2;3)", "!147"},
      {"FN$MIDS(5;1)", "!128"},
      {"FN$MIDS('ABC';'1')", "!128"},
  });
}

// Results are zero-based, with -1 for not found, so a match at the start shows as a bare "#". Text
// in quotes is skipped unless the third argument is set, and the fourth asks for the last match:
// in ABXABX the X is at 2, or at 5 from the end.
TEST_F(BuiltinsTest, IndexOf) {
  runTable({
      {"INDEXOF('ABXABX';'X')", "#2"},
      {"INDEXOF('ABXABX';'X';0;1)", "#5"},
      {"INDEXOF('abx';'B')", "#-1"},
      {"INDEXOF(\"a'x'\";'x')", "#-1"},
      {"INDEXOF(\"a'x'\";'x';1)", "#2"},
      {"INDEXOF('ABCABC';'BC')", "#1"},
      {"INDEXOF('ABCABC';'BC';0;1)", "#4"},
      {"INDEXOF(\"x'ab'ab\";'ab')", "#5"},
      {"INDEXOF(\"x'ab'ab\";'ab';1)", "#2"},
      {"INDEXOF(\"ab'ab'\";'ab';0;1)", "#"},
      {"INDEXOF('abc';'')", "#-1"},
      {"INDEXOF('';'a')", "#-1"},
      {"INDEXOF('abc';'abcd')", "#-1"},
      {"INDEXOF('abc')", "!147"},
      {"INDEXOF('a';'b';0;0;0)", "!147"},
      {"INDEXOF(1;'1')", "!128"},
      {"INDEXOF('abc';'c';'x')", "!128"},
  });
}

// FN$PARM picks an item counted from 1, or from the end if negative; without a position it takes
// the last, and 0 gives the first. The third argument is the character code of the separator, 59
// for a semicolon. Separators inside quotes do not split.
TEST_F(BuiltinsTest, ListItems) {
  // FN#PARM counts the items or finds one. A list as third argument is read in parallel, so Y, the
  // second of X,Y,Z, gives 20 from 10,20,30, and an unknown item gives the first, 10. A third
  // argument of 1 matches numbers against ranges, where -2 lies within -5--1; with 2, the second
  // argument is a separator code and the items are counted.
  runTable({
      {"FN$PARM('X,Y,Z';2)", "$Y"},
      {"FN$PARM('X,Y,Z')", "$Z"},
      {"FN$PARM('X;Y';1;59)", "$X"},
      {"FN$PARM('X,Y,Z';0)", "$X"},
      {"FN$PARM('X,Y,Z';-3)", "$X"},
      {"FN$PARM('X,Y,Z';-4)", "$"},
      {"FN$PARM('X,Y,Z';4)", "$"},
      {"FN$PARM('X,Y,Z';65537)", "$"},
      {"FN$PARM(\"'a,b',c\";1)", "$'a,b'"},
      {"FN$PARM('a,b,';3)", "$"},
      {"FN$PARM('';1)", "$"},
      {"FN$PARM($$('a,x';'b');2;0)", "$b"},
      {"FN$PARM('X';1;300)", "!163"},
      {"FN$PARM('X';1;-1)", "!163"},
      {"FN$PARM(5)", "!128"},
      {"FN$PARM()", "!147"},
      {"FN#PARM('X,Y,Z')", "#3"},
      {"FN#PARM('')", "#"},
      {"FN#PARM(\"'a,b',c\")", "#2"},
      {"FN#PARM('X,Y,Z';'Y')", "#2"},
      {"FN#PARM('X,Y,Z';'Q')", "#"},
      {"FN#PARM('1,2,3';2)", "#2"},
      {"FN#PARM('X,Y,Z';'Y';'10,20,30')", "#20"},
      {"FN#PARM('X,Y,Z';'Q';'10,20,30')", "#10"},
      {"FN#PARM('X,Y';'Y';'1.5,2.25')", "#2.25"},
      {"FN#PARM('X,Y,Z';'Y';)", "#2"},
      {"FN#PARM('1-5,9';9;1)", "#2"},
      {"FN#PARM('1-5,9';3;1)", "#1"},
      {"FN#PARM('1-5,9';7;1)", "#"},
      {"FN#PARM('1-5,9';'4';1)", "#1"},
      {"FN#PARM('-5--1,3';-2;1)", "#1"},
      {"FN#PARM(',x,4';0;1)", "#"},
      {"FN#PARM('a;b;c';59;2)", "#3"},
      {"FN#PARM('a;b';300;2)", "!163"},
      {"FN#PARM('a';'b';2)", "!128"},
      {"FN#PARM('a';1;2;3)", "!147"},
      {"FN#PARM()", "!147"},
      {"FN#PARM(5)", "!128"},
  });
}

// The mode names must be in capitals. FIT changes to upper case only when it removed nothing: abc
// becomes ABC, but a trailing blank or a pair of quotes keeps the letters as they are. CHOP takes
// all the line ends off the end of the text.
TEST_F(BuiltinsTest, Trim) {
  runTable({
      {"FN$TRIM(' x ';'BOTHTRIM')", "$x"},
      {"FN$TRIM(' x ')", "$x"},
      {"FN$TRIM(' x ';'')", "$x"},
      {"FN$TRIM(' x ';'LEFTTRIM')", "$x "},
      {"FN$TRIM(' x ';'RIGHTRIM')", "$ x"},
      {"FN$TRIM(FN$CHRS(9)+'a'+FN$CHRS(9))", "$a"},
      {"FN$TRIM('abc';'FIT')", "$ABC"},
      {"FN$TRIM('abc ';'FIT')", "$abc"},
      {"FN$TRIM(\"'abc'\";'FIT')", "$abc"},
      {"FN$TRIM(\" 'Mi App' \";'FIT')", "$Mi App"},
      {"FN$TRIM('ab'+$$('\\r\\n\\n');'CHOP')", "$ab"},
      {"FN$TRIM(12.5)", "$12.5"},
      {"FN$TRIM('x';'bothtrim')", "!147"},
      {"FN$TRIM('x';'NONE')", "!147"},
      {"FN$TRIM('x';1)", "!128"},
      {"FN$TRIM()", "!147"},
  });
}

// The second argument is a mode name or the text to search for; with a replacement after it, ucase
// is plain search text. FILTER keeps the listed characters, but with a fourth argument it swaps
// them by position, a for x and b for y, and keeps the rest. Replacing skips quoted parts unless
// the fourth argument is a nonzero number, and without a replacement the matches are removed.
TEST_F(BuiltinsTest, Change) {
  runTable({
      {"FN$CHNG('aXbX';'X';'-')", "$a-b-"},
      {"FN$CHNG('hello world';'TCASE')", "$Hello world"},
      {"FN$CHNG('12 abc';'TCASE')", "$12 Abc"},
      {"FN$CHNG('a1b2';'FILTER';'0123456789')", "$12"},
      {"FN$CHNG('abc';'FILTER';'ab';'xy')", "$xyc"},
      {"FN$CHNG('abc';'FILTER';'ab';)", "$ab"},
      {"FN$CHNG('Hello';'UCASE')", "$HELLO"},
      {"FN$CHNG('Hello';'LCASE')", "$hello"},
      {"FN$CHNG('a   b  c';'CLEAN')", "$a b c"},
      {"FN$CHNG(\"a  'x  y'  b\";'CLEAN')", "$a 'x  y' b"},
      {"FN$CHNG(\"a'X'X\";'X';'-')", "$a'X'-"},
      {"FN$CHNG(\"a'X'X\";'X';'-';1)", "$a'-'-"},
      {"FN$CHNG(\"a'X'X\";'X';'-';0)", "$a'X'-"},
      {"FN$CHNG(\"a'X'X\";'X';'-';'t')", "$a'X'-"},
      {"FN$CHNG(\"a'b'\";\"'\";'\"')", "$a\"b\""},
      {"FN$CHNG('abc';'b')", "$ac"},
      {"FN$CHNG('abc';'';'x')", "$abc"},
      {"FN$CHNG('ucase';'ucase';'X')", "$X"},
      {"FN$CHNG('abc';'FILTER';'ab';5)", "!128"},
      {"FN$CHNG('abc';'b';5)", "!128"},
      {"FN$CHNG(1;'UCASE')", "!128"},
      {"FN$CHNG('abc')", "!147"},
      {"FN$CHNG('a';'b';'c';'d';'e')", "!147"},
  });
}

// ENVELOP$ closes (, [, { and < with their partners and repeats other characters, so 41 gives )x).
// $$ puts a zero byte between its arguments, which is why an empty one in the middle leaves two in
// a row, and it keeps unknown escapes such as \q unchanged. Backslashes are doubled for C++; the
// expression sees half of them.
TEST_F(BuiltinsTest, CharactersEnvelopesAndEscapes) {
  runTable({
      {"FN$CHRS(65;3)", "$AAA"},
      {"FN$CHRS(65)", "$A"},
      {"FN$CHRS(233)", "$\xe9"},
      {"FN$CHRS('ab';2)", "$abab"},
      {"FN$CHRS('x';0)", "$"},
      {"FN$CHRS('x';-1)", "$"},
      {"FN$CHRS('';70000)", "$"},
      {"FN$CHRS(256)", "!163"},
      {"FN$CHRS(-1)", "!163"},
      {"FN$CHRS('x';65536)", "!145"},
      {"FN$CHRS('ab';40000)", "!145"},
      {"FN$CHRS('x';'2')", "!128"},
      {"FN$CHRS()", "!147"},
      {"ENVELOP$('x';40)", "$(x)"},
      {"ENVELOP$('x')", "$'x'"},
      {"ENVELOP$('x';91)", "$[x]"},
      {"ENVELOP$('x';123)", "${x}"},
      {"ENVELOP$('x';60)", "$<x>"},
      {"ENVELOP$('x';41)", "$)x)"},
      {"ENVELOP$(\"a'b\")", "$'a'b'"},
      {"ENVELOP$('x';256)", "!163"},
      {"ENVELOP$(5)", "!128"},
      {"ENVELOP$('a';1;2)", "!147"},
      {"$$('a\\tb')", "$a\tb"},
      {"$$('\\a\\b\\f\\n\\r\\t\\?')", "$\a\b\f\n\r\t?"},
      {"$$(\"\\'\"+'\\\"')", "$'\""},
      {"$$('a';'b')", "$a\0b"s},
      {"$$('a';;'b')", "$a\0\0b"s},
      {"$$('\\q')", "$\\q"},
      {"$$('a\\')", "$a\\"},
      {"$$('\\\\n')", "$\\\n"},
      {"$$(5)", "!147"},
      {"$$('a';5)", "!147"},
      {"$$()", "!147"},
      // Last: counts whose product with the length passes 64 bits need
      // _PRECIS 0, which the following cases would not expect.
      {"_PRECIS=0;FN$CHRS('abc';4000000000000000000)", "!145"},
      {"FN$CHRS(65;9000000000000000000)", "!145"},
  });
}

TEST_F(BuiltinsTest, EscapesTakeAtMostSixteenArguments) {
  // Left open on purpose: each use below adds the two closing brackets. Sixteen letters and the
  // fifteen zero bytes between them make the 31.
  std::string sixteen = "FN#SLEN($$('a'";
  for (int i = 0; i < 15; ++i) sixteen += ";'a'";
  EXPECT_EQ(run(sixteen + "))"), "#31");
  EXPECT_EQ(run(sixteen + ";'a'))"), "#31");  // the 17th is never evaluated
}

// Sizes sit near the limit of 65535 bytes. 65000 commas separate 65001 items, and 32768 times two
// letters is 65536, one byte too many.
TEST_F(BuiltinsTest, LongTexts) {
  runTable({
      {"FN#SLEN(FN$CHRS(65;65000))", "#65000"},
      {"FN$MIDS(FN$CHRS(65;64999)+'B';-1)", "$B"},
      {"FN#SLEN(FN$MIDS(FN$CHRS(65;65000);2))", "#64999"},
      {"INDEXOF(FN$CHRS(65;64999)+'B';'B')", "#64999"},
      {"INDEXOF(FN$CHRS(65;64999)+'B';'B';0;1)", "#64999"},
      {"INDEXOF(FN$CHRS(65;65000);'B';0;1)", "#-1"},
      {"FN#PARM(FN$CHRS(44;65000))", "#65001"},
      {"FN$PARM(FN$CHRS(44;65000)+'x';-1)", "$x"},
      {"FN$TRIM(FN$CHRS(32;65000))", "$"},
      {"FN#SLEN(FN$CHNG(FN$CHRS(97;65000);'UCASE'))", "#65000"},
      // Results that would pass 65535 bytes fail cleanly.
      {"FN$CHNG(FN$CHRS(65;65000);'A';'BB')", "!145"},
      {"FN$CHRS('ab';32768)", "!145"},
      {"$$(FN$CHRS(65;40000);FN$CHRS(65;40000))", "!145"},
  });
  // Each $1_ becomes 300 letters. One of them would still fit, at 65300 bytes, but the second
  // brings the result to 65600.
  std::string token(300, 'x');
  EXPECT_EQ(run("EXP$(FN$CHRS(65;65000)+'$1_$1_';" + token + ")"), "!145");
  // The longest text is a result like any other.
  std::string longest = run("FN$CHRS(65;65535)");
  // The leading $ is the string mark added by run, not part of the value.
  EXPECT_EQ(longest, "$" + std::string(65535, 'A'));
}

// A text of 65535 bytes is a valid value, so it must pass as an argument.
TEST_F(BuiltinsTest, ArgumentsOfTheLongestText) {
  // The argument itself passes, but ENVELOP$ would add two quotes and reach 65537 bytes, so only
  // the result fails.
  runTable({
      {"FN#SLEN(FN$CHRS(65;65535))", "#65535"},
      {"FN$MIDS(FN$CHRS(65;65535);-1)", "$A"},
      {"INDEXOF(FN$CHRS(65;65535);'A';0;1)", "#65534"},
      {"FN#PARM(FN$CHRS(44;65534))", "#65535"},
      {"ENVELOP$(FN$CHRS(65;65535))", "!145"},
  });
}

// An empty mask lets the value through as it is, and a lone number comes back as its text, with 0
// as an empty one. The mask is written with ?\? because two question marks before a quote form a
// trigraph in older C++ standards.
TEST_F(BuiltinsTest, MasksAndNumberTexts) {
  runTable({
      {"FN$MASK(12.5)", "$12.5"},
      {"FN$MASK(0)", "$"},
      {"FN$MASK('';'abc')", "$abc"},
      {"FN$MASK('';12.5)", "$12.5"},
      {"FN$MASK('\\ \\-?\?';'12345')", "$123-45"},
      {"FN$MASK('abc';'x')", "$abc"},
      {"FN$MASK('abc')", "!147"},
      {"FN$MASK()", "!147"},
      {"FN$MASK('#';1;'x')", "!128"},
      {"FN$MASK(1;2;3;4)", "!147"},
  });
}

// Format 1 gives a two-digit year and 2 a four-digit one; without a format the result is year,
// month and day without separators. An invalid date such as month 13 gives blanks in the width of
// the format, 8 or 10, and no error. Adding 128 makes the text a file path.
TEST_F(BuiltinsTest, Dates) {
  runTable({
      {"FN$DATE(20240115)", "$20240115"},
      {"FN$DATE('20240115';1)", "$15-01-24"},
      {"FN$DATE('20240115';2)", "$15-01-2024"},
      {"FN$DATE('15/01/2024')", "$20240115"},
      {"FN$DATE('15.01.24';2)", "$15-01-2024"},
      {"FN$DATE('20231301')", "$        "},
      // Not a date in day-month-year order: invalid, never today.
      {"FN$DATE('2024-12-31';0)", "$        "},
      {"FN$DATE('2024-12-31';2)", "$          "},
      {"FN$DATE('--')", "$        "},
      {"FN$DATE('/no/such/file';128)", "!164"},
      {"FN$DATE('20240115';'x')", "!128"},
      {"FN$DATE(1;2;3)", "!147"},
  });
  // The expected text is built on the same temporary stack, so it is copied out and released
  // before run takes its own mark.
  uint16_t mark = tempMark();
  std::string today = text(DateToText(Today()));
  tempRelease(mark);
  EXPECT_EQ(run("FN$DATE()"), "$" + today);
}

TEST_F(BuiltinsTest, DateOfAFile) {
  char path[] = "/tmp/builtins_dateXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is needed; the function under test finds the file by its path.
  close(fd);
  // tm_year counts from 1900 and tm_mon from 0, so 5 is June. With tm_isdst at -1, mktime works
  // out summer time itself, and noon keeps an hour's shift from changing the day.
  std::tm local{};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  utimbuf times{std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(utime(path, &times), 0);
  EXPECT_EQ(run("FN$DATE('"s + path + "';128)"), "$20210615");
  // 130 is the file flag 128 plus format 2.
  EXPECT_EQ(run("FN$DATE('"s + path + "';130)"), "$15-06-2021");
  unlink(path);
}

// The letter chooses the reading. For D and M, the third argument decides the result: without it
// the day or month number, with a number the shifted date, with a date text the distance without a
// sign. A month added to 31 January 2024 stops at 29 February, and 31 January to 1 February counts
// as one month, because calendar months are compared.
TEST_F(BuiltinsTest, ReadingNumbersAndDates) {
  runTable({
      {"FN#VALN('1.234,56')", "#1234.56"},
      {"FN#VALN('12,5')", "#12.5"},
      {"FN#VALN(' 7')", "#7"},
      {"FN#VALN('')", "#"},
      {"FN#VALN('20240115';'')", "#20240115"},
      {"FN#VALN('01:30';'T')", "#5400"},
      {"FN#VALN('00:00:01.5';'T')", "#1.5"},
      {"FN#VALN('20240115';'D')", "#15"},
      {"FN#VALN('20240115';'M')", "#1"},
      {"FN#VALN('20240115';'Y')", "#2024"},
      {"FN#VALN('20240131';'M';1)", "#20240229"},
      {"FN#VALN('20240101';'D';-1)", "#20231231"},
      {"FN#VALN('20240101';'D';0)", "#20240101"},
      {"FN#VALN('20240115';'D';'20240101')", "#14"},
      {"FN#VALN('20240101';'D';'20240115')", "#14"},
      {"FN#VALN('20240131';'M';'20240201')", "#1"},
      {"FN#VALN('20240115';'V')", "#20240115"},
      {"FN#VALN('20240115';'V';5)", "#20240115"},
      {"FN#VALN('20240115';'V';'20240101')", "#"},
      {"FN#VALN('x';'Q')", "!147"},
      {"FN#VALN('x';'n')", "!147"},
      {"FN#VALN(5)", "!128"},
      {"FN#VALN('5';1)", "!128"},
      {"FN#VALN()", "!147"},
      {"FN#VALN('1';'N';1;2)", "!147"},
  });
}

// The rows build on each other: the 7 stored in element 3 is read again later, until CLS removes
// it and the sum is 5 instead of 12. Names come from _ACUMX$ and count from 0, so C in A,B,C is
// element 2. An unknown name reads as 0, while indexes such as -5 and 300 fail.
TEST_F(BuiltinsTest, HashArray) {
  runTable({
      {"_#()", "#"},
      {"_#(3)", "#"},
      {"_#('CLS')", "#"},
      {"_#(3)=7;_#(3)", "#7"},
      {"_#(1;2)", "#7"},
      {"_#(0)=4;_#('DIM')", "#4"},
      {"_#('DIM';3)", "#7"},
      {"_#(2)=5;_#('CLS';1;3);_#(2)+_#(3)", "#5"},
      {"_#('CLS');_#(2)+_#(0)", "#"},
      {"_ACUMX$='A,B,C';_#(2)=6;_#('C')", "#6"},
      {"_#('Z')", "#"},
      {"_#(-1)", "#"},
      {"_#(-5)", "!168"},
      {"_#(300)", "!168"},
      {"_#(1;2;3;4)", "!147"},
  });
}

// Arguments are pairs of condition and value, with an optional last value for when no condition
// holds. An error in an argument that is not chosen has no effect: 'a'+1 fails only where its
// value or condition is needed.
TEST_F(BuiltinsTest, ConditionalChoice) {
  runTable({
      {"CHK#(1;2;3)", "#2"},
      {"CHK#(0;2;3)", "#3"},
      {"CHK#(0;2)", "#"},
      {"CHK#(0;1;2;3)", "#3"},
      {"CHK$(0;'a')", "$"},
      {"CHK$(1;'a';'b')", "$a"},
      {"CHK$(0;'a';'b')", "$b"},
      {"CHK$(1;)", "$"},
      {"CHK#(1;)", "#"},
      {"CHK$(0;'a';)", "$"},
      {"CHK#(;1;2)", "#2"},
      {"CHK#(1;'a')", "!125"},
      {"CHK$(1;5)", "$"},
      {"A$=CHK$(1;5)", "!128"},
      {"CHK#('a';1)", "!128"},
      {"CHK#(1)", "!147"},
      {"CHK#()", "!147"},
      {"CHK#(1;'a'+1)", "!128"},
      {"CHK#(0;'a'+1;2)", "#2"},
      {"CHK#(1;2;'a'+1)", "#2"},
      {"CHK#(2>1;FN#SLEN('abc');0)", "#3"},
  });
}

// Assignments to X inside the arguments reveal which of them ran, since X is read afterwards.
TEST_F(BuiltinsTest, ConditionalChoiceEvaluatesOnlyTheChosenArgument) {
  EXPECT_EQ(run("X=0;A=CHK#(1;2;X=5);X"), "#");
  EXPECT_EQ(run("X=0;A=CHK#(0;X=5;3);X"), "#");
  EXPECT_EQ(run("X=0;A=CHK#(0;2;X=5);X"), "#5");
  // The first condition is 0, so the third argument runs as the next condition and sets X to 1. As
  // that is true, the fourth runs as its value and makes X 2, while the 2 in between is passed
  // over.
  EXPECT_EQ(run("X=0;A=CHK#(0;2;X=X+1;X=X+1);X"), "#2");
}

TEST_F(BuiltinsTest, RepeatedSums) {
  runTable({
      {"FN#ACUM(I;I;1;4)", "#10"},
      {"I", "#5"},
      {"FN#ACUM(((I));I;1;3)", "#6"},
      {"FN#ACUM(I;I;3;1)", "#"},
      {"FN#ACUM(2)", "#2"},
      {"FN#ACUM('1.5')", "#1.5"},
      {"FN#ACUM(5;0)", "#"},
      {"FN#ACUM(5;)", "#5"},
      {"I=0;FN#ACUM((I=I+1);I<5)", "#15"},
      {"I=0;FN#ACUM((I=I+1);1;I<3)", "#6"},
      // The 16-bit loop variable stops at its largest value instead of wrapping.
      {"FN#ACUM(1;I;32766;32767)", "#2"},
      {"FN#ACUM(I;A$;1;3)", "!147"},
      {"FN#ACUM(I;B#;1;3)", "!147"},
      {"FN#ACUM(I;I;1;'x')", "!128"},
      {"FN#ACUM('a'+1)", "!128"},
      {"FN#ACUM(1;'a'+1)", "!128"},
      {"FN#ACUM()", "!147"},
      {"FN#ACUM(1;2;3;4;5)", "!147"},
  });
}

// EXP$ inserts its arguments as written, without evaluating them: quotes stay, and A+B counts as
// two arguments, A and B. $10_ is a placeholder of its own and not $1_ followed by a 0, and one
// without an argument stays in the text.
TEST_F(BuiltinsTest, TemplatesAndMacros) {
  // MACRO$ evaluates what stands in brackets. With 8 the resulting text is evaluated too, so 2*[3]
  // gives 6, and 16 shows a zero as nothing. The third argument supplies names, and a value
  // without quotes is changed to upper case.
  runTable({
      {"EXP$('$1_+$2_';A;B)", "$A+B"},
      {"EXP$('$2_$1_$2_';x;y)", "$yxy"},
      {"EXP$('$1_,$2_';A+B)", "$A,B"},
      {"EXP$('[$1_]';'a b')", "$['a b']"},
      {"EXP$('$1_')", "$$1_"},
      {"EXP$('$1_$10_';a;b;c;d;e;f;g;h;i;j)", "$aj"},
      {"EXP$(5;A)", "!128"},
      {"EXP$()", "!147"},
      {"MACRO$('Total [2*3]')", "$Total 6"},
      {"MACRO$('[1-1]')", "$0"},
      {"MACRO$('[1-1]';16)", "$"},
      {"MACRO$('Hi [NAME]';0;'NAME=Ann')", "$Hi ANN"},
      {"MACRO$('Hi [NAME]';0;\"NAME='Ann'\")", "$Hi Ann"},
      {"MACRO$('2*[3]';8)", "$6"},
      {"MACRO$(' [1]+1 ';8)", "$2"},
      {"MACRO$('[X$]';512)", "$"},
      {"MACRO$('x')", "$x"},
      {"MACRO$('[1+]')", "!147"},
      {"MACRO$(5)", "!128"},
      {"MACRO$()", "!147"},
  });
}

// Only function names ignore case; mode names given as texts do not, as the rejected 'bothtrim'
// shows.
TEST_F(BuiltinsTest, NamesFoundInAnyCase) {
  runTable({
      {"fn$mids('abc';2)", "$bc"},
      {"indexof('abc';'c')", "#2"},
  });
}

}  // namespace
