// The expression evaluator: the case table, entry points, scanning helpers, hooks and hostile texts.
#include "lang/evaluator.h"

#include <cstring>
#include <random>
#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "lang/evaluator_cases.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

// Runs expression texts through the evaluator and checks the value, the error code and the
// temporary stack afterwards. Evaluation leaves one value on that stack, also after a failure, so
// many tests take a mark first and release to it later. Variables, system settings and hooks
// persist between evaluations, which is why tests that change them rebuild the context or clear
// the hooks. Beyond the case table, the tests cover the scanning helpers, assignment texts and
// field references, and finally very long, deeply nested and random input.
class EvaluatorTest : public RuntimeTest {
 protected:
  // The base class has to prepare the run-time first, as the system variables are created inside
  // it.
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(sysVarsCreate(), 0);
  }
  // The hooks are taken out so that the field functions of one test do not answer for names used
  // in the next.
  void TearDown() override {
    hookSet(hook::TokenClass, nullptr);
    hookSet(hook::BraceRead, nullptr);
    hookSet(hook::BraceAssign, nullptr);
    RuntimeTest::TearDown();
  }
};

TEST_F(EvaluatorTest, CaseTable) {
  for (const EvalCase& c : kEvalCases) {
    // Cases assign variables, size arrays and change settings such as _PRECIS. A new context for
    // each keeps T(2) or a precision of 0 from changing the results further down the table.
    contextRelease();
    ASSERT_EQ(contextPrepare(), 0);
    ASSERT_EQ(sysVarsCreate(), 0);
    EXPECT_EQ(evalRun(c.expression), c.expected) << "expression: " << c.expression;
  }
}

TEST_F(EvaluatorTest, EvaluateLeavesOneValueAndRecordsTheFailingExpression) {
  uint16_t mark = tempMark();
  // The return code tells the kind of the result: 1 for a text, 0 for a number, otherwise an error
  // code. Two expressions were evaluated, but only the value of the last stays on the stack.
  EXPECT_CODE(Evaluate("A=1;'x'"_sr), 1);
  EXPECT_EQ(tempMark(), mark + 1);
  EXPECT_EQ(text(tempTop()), "x");
  tempRelease(mark);
  EXPECT_CODE(Evaluate("2*3"_sr), 0);
  EXPECT_EQ(NumToInt(TopNum()), 6);
  tempRelease(mark);

  EXPECT_CODE(Evaluate("A=1;B$=2;C=3"_sr), rc::TypeMismatch);
  // A failure leaves an empty text in place of the value, so a caller can release one entry
  // without looking at the code first.
  EXPECT_EQ(tempMark(), mark + 1);
  EXPECT_EQ(text(tempTop()), "");
  tempRelease(mark);
  EXPECT_EQ(errorLast().code, rc::TypeMismatch);
  EXPECT_EQ(errorLast().area, area::ExpExec);
  // The detail starts at the expression that failed and runs to the end of the list; A=1 is not
  // part of it.
  EXPECT_NE(text(errorDetailText()).find("B$=2;C=3"), std::string::npos) << text(errorDetailText());
  // The expressions before the failing one were evaluated; those after it not.
  EXPECT_EQ(EvalInteger("A"_sr), 1);
  EXPECT_EQ(EvalInteger("C"_sr), 0);
}

// An empty condition is true, and a text on its own is false. The condition looks at the unrounded
// value, so -0.4 is true although its integer is 0. For 3+ the condition returns the error code
// 147, which callers must not take for true, and the integer is -32768.
TEST_F(EvaluatorTest, ConditionIntegerTextAndStatus) {
  struct {
    const char* expression;
    RunCode condition;
    int16_t integer;
  } cases[] = {
      {"", 1, 0},       {"0", 0, 0},         {"2.5", 1, 3},  {"-0.4", 1, 0},
      {"'x'", 0, 0},    {"3+", 147, -32768}, {"1>2", 0, 0},  {"'a'<'b'", 1, 1},
  };
  for (const auto& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_CODE(EvalCondition(strFromText(c.expression)), c.condition) << c.expression;
    EXPECT_EQ(EvalInteger(strFromText(c.expression)), c.integer) << c.expression;
    EXPECT_EQ(tempMark(), mark);
  }
  EXPECT_CODE(EvalStatus("3+"_sr), 147);
  // The status tells only whether evaluation succeeded. The value 4 is dropped, but the assignment
  // stays in effect.
  EXPECT_CODE(EvalStatus("A=4"_sr), 0);
  EXPECT_EQ(EvalInteger("A"_sr), 4);
  EXPECT_EQ(text(EvalText("1.50"_sr)), "1.5");
  EXPECT_EQ(text(EvalText("0"_sr)), "");
}

TEST_F(EvaluatorTest, PreparationRemovesSpacesAndRewritesShorthands) {
  struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"A = 'a b' + \" c \"", "A='a b'+\" c \""},
      {"_ACCEPT$(3)", "FN$TRIM(FN$PARM(_$(.envvar;.dialog);3);'FIT')"},
      {"X=_ACCEPT#( 2 )+1", "X=FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);2);'FIT'))+1"},
      {"'_ACCEPT$(1)'", "'_ACCEPT$(1)'"},
      {"_ACCEPT$(_ACCEPT$(1))",
       "FN$TRIM(FN$PARM(_$(.envvar;.dialog);FN$TRIM(FN$PARM(_$(.envvar;.dialog);1);'FIT'));'FIT')"},
  };
  // Spaces are removed only outside quotes. The text form of _ACCEPT turns into a trimmed
  // parameter read, and the # form wraps that in a conversion to a number. Quoted text is left
  // alone, while a shorthand inside another's parentheses is rewritten as well.
  for (const auto& c : cases) {
    uint16_t mark = tempMark();
    EXPECT_EQ(text(PrepareExpression(strFromText(c.input))), c.output);
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  EXPECT_CODE(strValid(PrepareExpression("(1+2"_sr)), rc::LoopFailure);
  // The parenthesis in quotes must not be counted. If it were, it would balance the open one after
  // the plus and the error would be missed.
  EXPECT_CODE(strValid(PrepareExpression("')'+(1"_sr)), rc::LoopFailure);
  EXPECT_EQ(text(PrepareExpression("')'+1"_sr)), "')'+1");
}

TEST_F(EvaluatorTest, ScannerClassesOperatorsAndGroups) {
  // The classes add up from bits: 1 for text, 2 for a variable, 4 for the # suffix and 8 for a
  // brace field. A$ is therefore 3 and N# is 6. Quotes win over a suffix inside them, and in A$#
  // the first suffix decides.
  EXPECT_EQ(ClassifyToken("'a$'"_sr), 1);
  EXPECT_EQ(ClassifyToken("A$#"_sr), 3);
  EXPECT_EQ(ClassifyToken("N#"_sr), 6);
  EXPECT_EQ(ClassifyToken("{f}"_sr), 8);
  EXPECT_EQ(ClassifyToken("_AUX"_sr), 2);
  EXPECT_EQ(ClassifyToken("12"_sr), 0);
  EXPECT_EQ(ClassifyToken(".top"_sr), 0);

  uint16_t mark = tempMark();
  ScanState s = ScanFirst("T(1;(2));'x'<>B"_sr);
  EXPECT_EQ(text(scanToken(s)), "T");
  EXPECT_EQ(s.flags, tokenClass::Variable | tokenClass::Element);
  // The group is the text between the outer parentheses, including the inner pair and its
  // semicolon. The semicolon after it ends the expression, so no operator is reported.
  EXPECT_EQ(text(scanGroup(s)), "1;(2)");
  EXPECT_EQ(s.op, 0);
  s = ScanToken(s);
  EXPECT_EQ(text(scanToken(s)), "'x'");
  EXPECT_EQ(s.op, numop::NotEqual);
  EXPECT_EQ(s.precedence, 2);
  s = ScanToken(s);
  EXPECT_EQ(text(scanToken(s)), "B");
  // The scan is finished when the next position equals the length; there is no separate end mark.
  EXPECT_EQ(s.next, s.length);

  // Characters between a group's ")" and the next delimiter are skipped.
  s = ScanFirst("(1)xyz+2"_sr);
  EXPECT_EQ(s.flags, tokenClass::Group);
  EXPECT_EQ(s.op, numop::Add);
  EXPECT_EQ(evalRun("(1)xyz+2"), "3");
  tempRelease(mark);

  EXPECT_EQ(text(TokenText("FN$TRIM(x)"_sr, 0)), "FN$TRIM");
  EXPECT_EQ(text(TokenText("a+b"_sr, 2)), "b");
  // Arguments are counted from 1 and may be separated by either a comma or a semicolon. Separators
  // inside parentheses or quotes do not split, so this list has three arguments, and asking for a
  // fourth gives an empty text.
  StrRef list = "1;(2;3),'a;b'"_sr;
  EXPECT_EQ(text(ArgumentText(list, 1)), "1");
  EXPECT_EQ(text(ArgumentText(list, 2)), "(2;3)");
  EXPECT_EQ(text(ArgumentText(list, 3)), "'a;b'");
  EXPECT_EQ(text(ArgumentText(list, 4)), "");

  ScanState skip = SkipExpression(scanOver("A=1+2;B"_sr));
  // The position lands just behind the semicolon, on the B at index 6, ready for the next
  // expression to be scanned.
  EXPECT_EQ(skip.next, 6);
  EXPECT_EQ(EvalInteger("A"_sr), 0);  // nothing was evaluated
}

TEST_F(EvaluatorTest, AssignmentTextQuotesStringValues) {
  // A value containing a single quote is wrapped in double quotes. One containing both kinds
  // cannot be written as a constant and is refused, as is an empty name.
  EXPECT_EQ(text(AssignmentText("A$"_sr, "it's"_sr)), "A$=\"it's\"");
  EXPECT_EQ(text(AssignmentText("A$"_sr, ""_sr)), "A$=''");
  // An empty value for a numeric name becomes 0, since nothing after the equals sign would not
  // evaluate.
  EXPECT_EQ(text(AssignmentText("N#"_sr, ""_sr)), "N#=0");
  EXPECT_EQ(text(AssignmentText("customers"_sr, "3"_sr)), "customers=3");
  EXPECT_CODE(strValid(AssignmentText("A$"_sr, "'\""_sr)), rc::BadInputData);
  EXPECT_CODE(strValid(AssignmentText(""_sr, "1"_sr)), rc::BadInputData);
  // What it builds evaluates back to the value.
  uint16_t mark = tempMark();
  StrRef line = AssignmentText("Q$"_sr, "a'b\"c"_sr);
  EXPECT_CODE(strValid(line), rc::BadInputData);
  line = AssignmentText("Q$"_sr, "a 'b'"_sr);
  EXPECT_CODE(EvalStatus(line), 0);
  tempRelease(mark);
  EXPECT_EQ(text(EvalText("Q$"_sr)), "a 'b'");
}

TEST_F(EvaluatorTest, PushValueOfKind) {
  uint16_t mark = tempMark();
  EXPECT_CODE(PushValueOfKind(6, "1.25"_sr), 0);
  // Numbers are held as whole hundredths here, so 1.25 is 125 and 7 is 700.
  EXPECT_EQ(TopNum(), 125);
  EXPECT_CODE(PushValueOfKind(2, "7"_sr), 0);
  EXPECT_EQ(TopNum(), 700);
  EXPECT_CODE(PushValueOfKind(3, "t"_sr), 0);
  EXPECT_EQ(text(tempTop()), "t");
  // A kind that is neither text, variable nor number gives the syntax error code 147.
  EXPECT_CODE(PushValueOfKind(16, "t"_sr), 147);
  tempRelease(mark);
}

// A stand-in for the data-entry module: NAME.FILE tokens are fields, the
// string field S.F and the numeric field N.F.
RunCode fieldClass(const HookCall& call) {
  // The name comes as a pointer and a length, so the copy is made with the length and does not
  // count on a closing zero byte.
  std::string token(call.name.ptr, call.name.len);
  // 9 is the field bit 8 plus the text bit 1, and a numeric field has the 8 alone. A larger value
  // such as 161 is an error code that ends the evaluation.
  if (token == "S.F") return 9;
  if (token == "N.F" || token == "{n}") return 8;
  if (token == "BAD.F") return 161;
  return kHookNotMine;
}
// Keeps the last assignment as name=value, so the test can see what reached the hook as well as
// what the expression returned.
std::string lastAssigned;
// A read hook delivers its value by pushing it as text, for numeric fields too; the evaluator
// converts 12.5 itself. The code of the push is the result of the hook.
RunCode fieldRead(const HookCall& call) {
  std::string token(call.name.ptr, call.name.len);
  return tempPush(token == "S.F" ? " text "_sr : "12.5"_sr);
}
RunCode fieldAssign(const HookCall& call) {
  lastAssigned = std::string(call.name.ptr, call.name.len) + "=" + std::string(call.value.ptr, call.value.len);
  return 0;
}

TEST_F(EvaluatorTest, FieldReferencesThroughHooks) {
  hookSet(hook::TokenClass, fieldClass);
  hookSet(hook::BraceRead, fieldRead);
  hookSet(hook::BraceAssign, fieldAssign);
  // The blanks around the field's text survive, because only spaces in the expression itself are
  // removed.
  EXPECT_EQ(evalRun("S.F+'!'"), " text !");
  EXPECT_EQ(evalRun("N.F*2"), "25");
  EXPECT_EQ(evalRun("{n}+1"), "13.5");
  EXPECT_EQ(evalRun("BAD.F"), "#161");
  EXPECT_EQ(evalRun("OTHER.X=4;OTHER.X"), "4");  // not a field: an ordinary variable
  // A numeric field takes a text on the right of an operator.
  EXPECT_EQ(evalRun("N.F+'1'"), "13.5");
  EXPECT_EQ(evalRun("N.F=2.5"), "2.5");
  EXPECT_EQ(lastAssigned, "N.F=2.5");
  EXPECT_EQ(evalRun("S.F='x'"), "x");
  EXPECT_EQ(lastAssigned, "S.F=x");
}

TEST_F(EvaluatorTest, LongTextsAndDeepNestingFailCleanly) {
  // The longest text a counted string holds: 1+1+...+1.
  std::string sum = "1";
  while (sum.size() + 2 <= 65535) sum += "+1";
  ASSERT_EQ(sum.size(), 65535u);
  // 65535 characters are 32768 ones joined by 32767 plus signs. The sum also shows that results
  // may go beyond the 16-bit range of plain integer variables.
  EXPECT_EQ(evalRun(sum), "32768");

  // Nesting is limited by a depth count, not by the machine stack: 150 levels work, and 300 or
  // more end with code 129.
  for (int levels : {150, 300, 5000}) {
    std::string nested = std::string(levels, '(') + "1" + std::string(levels, ')');
    EXPECT_EQ(evalRun(nested), levels <= 150 ? "1" : "#129") << levels;
  }
  for (int levels : {20, 300, 5000}) {
    std::string reads;
    for (int i = 0; i < levels; ++i) reads += "T(";
    reads += "1" + std::string(levels, ')');
    std::string result = evalRun(reads);
    if (levels <= 20) {
      EXPECT_EQ(result, "");
    } else {
      // Each level of element reads also uses the temporary stack, so either limit may be reached
      // first: 129 for depth or 145 for the stack.
      EXPECT_TRUE(result == "#129" || result == "#145") << levels << " " << result;
    }
  }
  // A chain of assignments nests one level per "=".
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "A=";
  std::string result = evalRun(chain + "1");
  EXPECT_TRUE(result == "#129" || result == "#145") << result;
  EXPECT_EQ(evalRun("A=B=C=D=E=F=G=H=9;A+H"), "18");
  // A concatenation that outgrows the stack.
  std::string grow = "A$='" + std::string(30000, 'x') + "';A$+A$+A$+A$+A$";
  EXPECT_EQ(evalRun(grow), "#145");
  // An unclosed quote runs to the end.
  EXPECT_EQ(evalRun("'abc"), "'ABC");
  EXPECT_EQ(evalRun("'abc)"), "'ABC)");
}

TEST_F(EvaluatorTest, PrecisionOutsideItsRangeDoesNotCrash) {
  for (const char* setting : {"_PRECIS=(-3)", "_PRECIS=5", "_PRECIS=19", "_PRECIS=30000"}) {
    // The precision would otherwise carry over from one setting to the next. The negative one is
    // in parentheses because a sign directly after the equals sign is a syntax error.
    contextRelease();
    ASSERT_EQ(contextPrepare(), 0);
    ASSERT_EQ(sysVarsCreate(), 0);
    EXPECT_CODE(EvalStatus(strFromText(setting)), 0);
    // Only the stack discipline is checked: the values are meaningless there.
    for (const char* e : {"7/3*2.5!1", "1.5%3", "T(2.5);T(2.5)=1.25;T(2.5)", "'a'<'b'", "A=3.75;A", ".5"})
      evalRun(e);
  }
}

TEST_F(EvaluatorTest, RandomTextsNeverCrash) {
  // Hostile input: every mix of the characters the scanner reacts to.
  static constexpr char kAlphabet[] = "()'\";,:=<>+-*/!%\xf7&|@${}#._ AZaz09Tx";
  // The fixed seed repeats the same texts in every run, so a failing expression can be produced
  // again.
  std::mt19937 random(20240531);
  for (int round = 0; round < 4000; ++round) {
    std::string expression;
    int length = static_cast<int>(random() % 24);
    // One is taken off the size to leave out the closing zero byte of the literal.
    for (int i = 0; i < length; ++i) expression += kAlphabet[random() % (sizeof kAlphabet - 1)];
    uint16_t mark = tempMark();
    Evaluate(sref(expression));
    // Whether the text evaluates or fails, exactly one value must be on the stack.
    EXPECT_EQ(tempMark(), mark + 1) << expression;
    tempRelease(mark);
    // Between rebuilds, assignments from earlier rounds stay in force, so later texts also meet
    // changed variables and settings. The release above comes first, so no mark is held across a
    // rebuild.
    if (round % 500 == 0) {
      contextRelease();
      ASSERT_EQ(contextPrepare(), 0);
      ASSERT_EQ(sysVarsCreate(), 0);
    }
  }
}

}  // namespace
