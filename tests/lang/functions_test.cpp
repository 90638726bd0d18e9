// Function calls: the table, registration, dispatch, argument lists and argument access.
#include "lang/functions.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// What the last stand-in routine saw.
struct Seen {
  // 0xFFFF is not a number of arguments: the routine was called although evaluating its argument
  // failed.
  uint16_t count = 0;
  std::vector<std::string> args;  // "n:<number>" or "t:<text>"
  // Tells a call without arguments from no call at all, once a test has reset the record.
  bool ran = false;
};
// Shared by all tests and replaced as a whole by each recordAll. With nested calls it ends up
// holding the outermost one, which runs last.
Seen seen;

// The release leaves the temporary stack as it was, so recordAll can use this in the middle of a
// call without disturbing its result.
std::string number(NumValue v) {
  uint16_t mark = tempMark();
  std::string s = text(NumToText(v));
  tempRelease(mark);
  return s;
}

// Takes every argument, last first, and gives the count.
RunCode recordAll(const FunctionCall& call) {
  seen = Seen{};
  seen.ran = true;
  seen.count = call.count;
  // This has to come before the resize, which would otherwise make room for 65535 arguments.
  // ArgCount refuses the count and supplies the error to return.
  if (call.count == 0xFFFF) return ArgCount(call, 0, 16);
  seen.args.resize(call.count);
  // The test against 1 ends the loop before the unsigned counter could wrap, and a count of 0
  // skips it.
  for (uint16_t n = call.count; n >= 1; --n) {
    if (ArgType(call, n, 0) == 1) {
      seen.args[n - 1] = "t:" + text(ArgText(call, n, kEmpty));
    } else {
      NumValue v;
      // 42 is the default for an empty argument, so "n:42" in a test means that nothing was
      // written there.
      EXPECT_EQ(ArgNumber(call, n, IntToNum(42), &v), 0);
      seen.args[n - 1] = "n:" + number(v);
    }
  }
  return PushNum(IntToNum(call.count));
}

// Reads nothing: list 35 must still come back to its length.
RunCode ignoreArguments(const FunctionCall&) { return tempPush("ignored"_sr); }

// Leaves a text on the temporary stack and then fails, to show that the caller clears away what a
// failed routine pushed.
RunCode failing(const FunctionCall&) {
  tempPush("left behind"_sr);
  return rc::DataOutBound;
}

// Succeeds without a result, so the dispatcher has to supply one that fits the type of the
// function.
RunCode pushNothing(const FunctionCall&) { return 0; }

// Spec 1: only the condition is evaluated; the routine evaluates or skips the rest.
RunCode lazyChoice(const FunctionCall& call) {
  int16_t condition;
  RETURN_IF_ERROR(ArgInt(call, 1, 0, &condition));
  // A reference, so assigning to it moves the scan position that the dispatcher handed over.
  ScanState& rest = *call.args;
  if (condition) {
    // The value stays on the temporary stack as the result. The last argument is left unread, and
    // its assignment must not take place.
    ScanState r = EvalNext(rest);
    RETURN_IF_ERROR(r.code);
    return 0;
  }
  // The second argument is passed over without being evaluated, which puts the scanner at the
  // third.
  rest = SkipExpression(rest);
  ScanState r = EvalNext(rest);
  RETURN_IF_ERROR(r.code);
  return 0;
}

// Spec 0: reads its argument texts.
RunCode argumentTexts(const FunctionCall& call) {
  StrRef all = call.args->text;
  uint16_t mark = tempMark();
  // Starts as an empty text, so the first item needs no separator and the loop can treat all items
  // alike.
  StrRef joined = strMake(all.ptr, 0);
  for (uint16_t n = 1;; ++n) {
    StrRef item = ArgumentText(all, n);
    if (item.len == 0) break;
    // The first call adds the separator and leaves its result on top, and the second adds the item
    // to that. Either one failing ends the routine.
    if (tempConcat(joined, n > 1 ? "|"_sr : ""_sr) || tempConcat(tempTop(), item)) return rc::OutOfMemory;
    joined = tempTop();
  }
  // Drops the partial texts pushed since the mark and keeps only the finished one.
  return strValid(tempReleasePush(mark, joined));
}

// Takes argument 1 twice: the second time must not reach the caller's arguments.
RunCode greedy(const FunctionCall& call) {
  NumValue a, b;
  ArgNumber(call, 1, 0, &a);
  // Argument 1 is already gone from the list, so this gives the default: GREEDY(5) is 5 + 99 =
  // 104.
  ArgNumber(call, 1, IntToNum(99), &b);
  return PushNum(a + b);
}

// Holds a copy of the name, since the call frame is gone by the time the test looks at it.
std::string frameName;
RunCode readFrame(const FunctionCall&) {
  ScanState frame;
  if (!callFrame(&frame)) return rc::InternalError;
  frameName = text(scanToken(frame));
  return 0;
}

// Tests here replace built-in routines and set a hook, and both outlast a single test. The fixture
// therefore saves the routines first and puts them back, with the hook cleared, before the base
// class is torn down.
class FunctionsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(sysVarsCreate(), 0);
    for (uint16_t i = 1; i <= fn::BuiltinCount; ++i) saved[i] = functionBuiltin(i);
  }
  void TearDown() override {
    for (uint16_t i = 1; i <= fn::BuiltinCount; ++i) functionSetBuiltin(i, saved[i]);
    hookSet(hook::SqlChild, nullptr);
    RuntimeTest::TearDown();
  }
  // Indexes start at 1, so the array has one element more and element 0 stays unused.
  FunctionFn saved[fn::BuiltinCount + 1] = {};
};

// An index is the position of the name in the comma list, from 1, and 0 means not found. Part of a
// name does not match. The spec tells how many arguments are evaluated before the call: 0 none, 1
// the first, -1 all.
TEST_F(FunctionsTest, TableHoldsTheBuiltinsAndFindsNamesInUpperCase) {
  StrRef table = FunctionTable();
  EXPECT_EQ(text(table).size(), kBuiltinFunctions.len);
  EXPECT_EQ(FindFunction("_#"_sr), 1);
  EXPECT_EQ(FindFunction("FN$TRIM"_sr), 15);
  EXPECT_EQ(FindFunction("fn$trim"_sr), 15);
  EXPECT_EQ(FindFunction("INDEXOF"_sr), 30);
  EXPECT_EQ(FindFunction("FN$TRI"_sr), 0);
  EXPECT_EQ(FindFunction("TRIM"_sr), 0);
  EXPECT_EQ(functionSpec(fn::Acum), 0);
  EXPECT_EQ(functionSpec(fn::ChkText), 1);
  EXPECT_EQ(functionSpec(fn::Trim), -1);
  // Replacing the table takes a comma list.
  ASSERT_EQ(FunctionTable("A,B"_sr), 0);
  EXPECT_EQ(FindFunction("B"_sr), 2);
}

// The built-ins end at 30, and the 32 places for extensions take 31 to 62. A name already used by
// an extension or a built-in is refused, and so is an empty one.
TEST_F(FunctionsTest, RegistrationGivesIndexesFrom31AndRefusesDuplicatesAndThe33rd) {
  EXPECT_CODE(RegisterFunction("COUNT"_sr, recordAll, argSpec::All), 0);
  EXPECT_EQ(FindFunction("COUNT"_sr), 31);
  EXPECT_CODE(RegisterFunction("COUNT"_sr, recordAll, argSpec::All), rc::UndefWarning);
  EXPECT_CODE(RegisterFunction("FN$TRIM"_sr, recordAll, argSpec::All), rc::UndefWarning);
  EXPECT_CODE(RegisterFunction(""_sr, recordAll, argSpec::All), rc::BadInputData);
  // Starts at 2 because COUNT already holds the first place, so EXT32 gets index 30 + 32 = 62.
  for (int i = 2; i <= 32; ++i) {
    std::string name = "EXT" + std::to_string(i);
    ASSERT_CODE(RegisterFunction(sref(name), recordAll, argSpec::All), 0) << name;
  }
  EXPECT_EQ(FindFunction("EXT32"_sr), 62);
  EXPECT_CODE(RegisterFunction("EXT33"_sr, recordAll, argSpec::All), rc::DataOutBound);
  // A refused registration must not leave its name in the table.
  EXPECT_EQ(FindFunction("EXT33"_sr), 0);
}

// Commas and semicolons both separate arguments. F() has none, but F(;) has one empty argument,
// which takes the default. A result of 0 shows as an empty text.
TEST_F(FunctionsTest, ArgumentsArriveInOrderWithEmptyOnesTakingTheDefault) {
  ASSERT_EQ(RegisterFunction("F"_sr, recordAll, argSpec::All), 0);
  EXPECT_EQ(evalRun("F(1;;3)"), "3");
  EXPECT_EQ(seen.args, (std::vector<std::string>{"n:1", "n:42", "n:3"}));
  EXPECT_EQ(evalRun("f('a',2*3;'b'+'c')"), "3");
  EXPECT_EQ(seen.args, (std::vector<std::string>{"t:a", "n:6", "t:bc"}));
  EXPECT_EQ(evalRun("F()"), "");
  EXPECT_EQ(seen.count, 0);
  EXPECT_EQ(evalRun("F(;)"), "1");
  EXPECT_EQ(seen.args, (std::vector<std::string>{"n:42"}));
  // Nested calls keep their arguments apart.
  EXPECT_EQ(evalRun("F(1;F(2;3;4)+10;5)"), "3");
  // The inner call gives its count, 3, so the second argument is 3 + 10 = 13.
  EXPECT_EQ(seen.args, (std::vector<std::string>{"n:1", "n:13", "n:5"}));
  EXPECT_EQ(listCount(list::Arguments), 0);
}

// The extra argument is an assignment, so a variable that is still empty afterwards proves it was
// never evaluated. A spec of 2 sets the same kind of limit at two arguments.
TEST_F(FunctionsTest, SeventeenArgumentsEvaluateOnlySixteen) {
  ASSERT_EQ(RegisterFunction("F"_sr, recordAll, argSpec::All), 0);
  EXPECT_EQ(evalRun("F(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;X=1)"), "16");
  EXPECT_EQ(seen.args.back(), "n:16");
  EXPECT_EQ(evalRun("X"), "");
  ASSERT_EQ(RegisterFunction("G"_sr, recordAll, 2), 0);
  EXPECT_EQ(evalRun("G(1;2;Y=1)"), "2");
  EXPECT_EQ(evalRun("Y"), "");
}

TEST_F(FunctionsTest, ListOfArgumentsIsRestoredWhateverTheRoutineDoes) {
  ASSERT_EQ(RegisterFunction("IGNORE$"_sr, ignoreArguments, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("FAIL"_sr, failing, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("GREEDY"_sr, greedy, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("F"_sr, recordAll, argSpec::All), 0);
  // Stands for an argument of an enclosing call. It must still be there, alone, after each call
  // below.
  ASSERT_EQ(listPush(list::Arguments, "outer"_sr), 0);
  EXPECT_EQ(evalRun("IGNORE$(1;2;3)"), "ignored");
  EXPECT_EQ(listCount(list::Arguments), 1);
  uint16_t mark = tempMark();
  EXPECT_CODE(Evaluate("FAIL(1;2)"_sr), rc::DataOutBound);
  // Exactly one item remains after the failure, an empty result. The text that the routine had
  // pushed is gone.
  EXPECT_EQ(tempMark(), mark + 1);
  EXPECT_EQ(text(tempTop()), "");
  tempRelease(mark);
  EXPECT_EQ(listCount(list::Arguments), 1);
  EXPECT_EQ(text(listTop(list::Arguments)), "outer");
  EXPECT_NE(text(errorDetailText()).find("FAIL(1;2)"), std::string::npos);
  // A routine that takes more than it was given gets defaults, not the
  // arguments of the call around it.
  EXPECT_EQ(evalRun("F(7;GREEDY(5))"), "2");
  // The second value is 5 + 99: the repeated read inside GREEDY got its default and left the 7 of
  // the outer call alone.
  EXPECT_EQ(seen.args, (std::vector<std::string>{"n:7", "n:104"}));
  EXPECT_EQ(listCount(list::Arguments), 1);
}

// A name ending in $ gives a text, so adding a number to it is a type error. A routine that pushes
// nothing counts as 0 or as an empty text, according to the same suffix.
TEST_F(FunctionsTest, ResultTypeFollowsTheSuffix) {
  ASSERT_EQ(RegisterFunction("IGNORE$"_sr, ignoreArguments, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("NOTHING"_sr, pushNothing, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("NOTHING$"_sr, pushNothing, argSpec::All), 0);
  EXPECT_EQ(evalRun("IGNORE$()+'!'"), "ignored!");
  EXPECT_EQ(evalRun("IGNORE$()+1"), "#128");
  EXPECT_EQ(evalRun("NOTHING()+1"), "1");
  EXPECT_EQ(evalRun("NOTHING$()+'x'"), "x");
}

// Assignments inside the arguments show which ones were evaluated. After PICK(1;A=5;B=6) the sum
// is 5 * 10 + 0 = 50, and after PICK(0;C=5;D=6) it is 0 * 10 + 6 = 6.
TEST_F(FunctionsTest, LazyRoutinesGoOnFromTheScanner) {
  ASSERT_EQ(RegisterFunction("PICK"_sr, lazyChoice, argSpec::First), 0);
  ASSERT_EQ(RegisterFunction("TEXTS$"_sr, argumentTexts, argSpec::None), 0);
  EXPECT_EQ(evalRun("PICK(1;A=5;B=6)"), "5");
  EXPECT_EQ(evalRun("A*10+B"), "50");
  EXPECT_EQ(evalRun("PICK(0;C=5;D=6)"), "6");
  EXPECT_EQ(evalRun("C*10+D"), "6");
  // Separators inside quotes or parentheses do not split an argument, and reading the text of E=1
  // does not assign E.
  EXPECT_EQ(evalRun("TEXTS$(E=1;'a;b';(1,2))"), "E=1|'a;b'|(1,2)");
  EXPECT_EQ(evalRun("E"), "");
}

// ERR is the one built-in here that is still called after its argument fails, with 0xFFFF as the
// count. FN$TRIM is not called in that case, and the error of the argument is the result.
TEST_F(FunctionsTest, ErrRunsWhenItsArgumentFailsAndMissingBuiltinsGive148) {
  functionSetBuiltin(fn::Err, recordAll);
  seen = Seen{};
  EXPECT_EQ(evalRun("ERR('a'*2)"), "#147");
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.count, 0xFFFF);
  EXPECT_EQ(evalRun("ERR(5)"), "1");
  functionSetBuiltin(fn::Trim, nullptr);
  EXPECT_EQ(evalRun("FN$TRIM('x')"), "#148");
  functionSetBuiltin(fn::Trim, recordAll);
  seen = Seen{};
  EXPECT_EQ(evalRun("FN$TRIM('a'*2)"), "#128");
  EXPECT_FALSE(seen.ran);
}

TEST_F(FunctionsTest, AccessorsCheckTypes) {
  // Static, because a member function of a local struct cannot use the ordinary variables of the
  // test around it.
  static RunCode results[6];
  struct Probe {
    static RunCode run(const FunctionCall& call) {
      uint16_t mark = tempMark();
      int16_t i;
      // The arguments are taken last first, starting with a fourth that was not given and so gets
      // its default.
      StrRef t = ArgText(call, 4, "dflt"_sr);
      results[0] = strValid(t);
      results[1] = ArgInt(call, 3, 0, &i);  // a text
      StrRef numberAsText = ArgText(call, 2, kEmpty);
      results[2] = strValid(numberAsText);
      results[3] = ArgInt(call, 1, 0, &i);
      // Argument 1 is 2.5 and arrives as 3, so a fraction is rounded, not cut.
      results[4] = static_cast<RunCode>(i);
      // Three arguments were given, which is outside the range of 5 to 6.
      results[5] = ArgCount(call, 5, 6);
      tempRelease(mark);
      return 0;
    }
  };
  ASSERT_EQ(RegisterFunction("PROBE"_sr, Probe::run, argSpec::All), 0);
  EXPECT_EQ(evalRun("PROBE(2.5;7;'x')"), "");
  EXPECT_CODE(results[0], 0);
  EXPECT_CODE(results[1], rc::TypeMismatch);
  EXPECT_CODE(results[2], rc::TypeMismatch);
  EXPECT_CODE(results[3], 0);
  EXPECT_EQ(results[4], 3);
  EXPECT_CODE(results[5], rc::SyntaxError);

  struct All {
    static RunCode run(const FunctionCall& call) {
      // The -1 shows which places were left alone. Each argument goes to the array of its type at
      // its own position: 2.6 becomes integer 3, 'x' becomes the second text, and the third place
      // keeps -1.
      int32_t integers[4] = {-1, -1, -1, -1};
      StrRef texts[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
      RETURN_IF_ERROR(ArgAll(call, integers, texts, 4));
      std::string joined = std::to_string(integers[0]) + text(texts[1]) + std::to_string(integers[2]);
      return tempPush(sref(joined));
    }
  };
  ASSERT_EQ(RegisterFunction("ALL$"_sr, All::run, argSpec::All), 0);
  EXPECT_EQ(evalRun("ALL$(2.6;'x';)"), "3x-1");
  // Five arguments do not fit in arrays of four, so the call fails before anything is written past
  // their end.
  EXPECT_EQ(evalRun("ALL$(1;2;3;4;5)"), "#147");
}

// The frame starts at the name as it was typed, in lower case here, and is removed after the call.
// A function registered without a routine is accepted and fails only when called.
TEST_F(FunctionsTest, ExtensionRoutinesSeeTheirCallFrame) {
  ASSERT_EQ(RegisterFunction("FRAME"_sr, readFrame, argSpec::All), 0);
  ASSERT_EQ(RegisterFunction("EMPTY"_sr, nullptr, argSpec::All), 0);
  frameName.clear();
  EXPECT_EQ(evalRun("1+frame(2)"), "1");
  EXPECT_EQ(frameName, "frame");
  EXPECT_EQ(listCount(kCallFrameList), 0);
  EXPECT_EQ(evalRun("EMPTY()"), "#147");
}

// A hook that is present but answers 9, which the call turns into error 168.
RunCode slotNine(const HookCall&) { return 9; }

TEST_F(FunctionsTest, SqlChildNeedsItsHook) {
  // The routine alone is not enough: without the hook the call fails like a missing built-in.
  functionSetBuiltin(fn::SqlChild, ignoreArguments);
  EXPECT_EQ(evalRun("SQLCHILD(1)"), "#148");
  EXPECT_EQ(errorLast().area, area::HtmlScan);
  // Clears the recorded error before the second attempt.
  errorRecord(0, 0);
  hookSet(hook::SqlChild, slotNine);
  EXPECT_EQ(evalRun("SQLCHILD(1)"), "#168");
  EXPECT_EQ(sysInt(sysvar::SqlStk), 0);  // no slot was taken: the current one stays
}

}  // namespace
