// The "FN$FLDS" built-in function: values named by an unevaluated token.
#include "lang/builtins_fields.h"

#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/builtins_text.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "support/test_support.h"

namespace {

class FieldsBuiltinTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    builtinsTextInstall();
    builtinsFieldsInstall();
  }
};

// What the last stand-in hook was asked.
std::string askedName;
int32_t askedMode = 0;

RunCode variableHook(const HookCall& call) {
  askedName = text(call.name);
  askedMode = call.mode;
  if (askedName == "NOPE") return tempPush("from hook"_sr);
  if (askedName == "EMPTY") return tempPush(kEmpty);
  if (askedName == "BROKEN") return rc::SqlError;
  return kHookNotMine;
}

RunCode braceHook(const HookCall& call) {
  askedName = text(call.name);
  askedMode = call.mode;
  return tempPush("Ana"_sr);
}

struct Case {
  const char* expression;
  const char* expected;
};

TEST_F(FieldsBuiltinTest, VariablesAndArrayElements) {
  const Case cases[] = {
      {"A$='abc';FN$FLDS(A$)", "abc"},
      {"A$='abc';FN$FLDS(A$;2)", "abc"},
      {"N#=1.5;FN$FLDS(N#)", "1.5"},  // numbers come back as text
      {"I=3;FN$FLDS(I)", "3"},
      {"FN$FLDS(_PRECIS)", "2"},
      {"B=1;FN$FLDS(B=9);B", "1"},   // the argument is never evaluated
      {"B=1;FN$FLDS(B+FN$MIDS())", "1"},
      {"T(3);T(1)=7;FN$FLDS(T(1))", "7"},
      {"FN$FLDS(NOPE)", "#147"},      // no variable and no hook
      {"FN$FLDS()", "#147"},
      {"FN$FLDS('A$')", "#147"},
      {"FN$FLDS(name{cust})", "#147"},  // a brace reference without the data layer
      {"A$='abc';FN$FLDS(A$;'x')", "#128"},
      {"A$='abc';FN$FLDS(A$;1+)", "#147"},
  };
  for (const Case& c : cases) EXPECT_EQ(evalRun(c.expression), c.expected) << c.expression;
}

TEST_F(FieldsBuiltinTest, HooksAnswerForNamesAndFields) {
  hookSet(hook::SystemVariables, variableHook);
  EXPECT_EQ(evalRun("FN$FLDS(NOPE;4)"), "from hook");
  EXPECT_EQ(askedName, "NOPE");
  EXPECT_EQ(askedMode, 4);
  EXPECT_EQ(evalRun("FN$FLDS(EMPTY)"), "#147");
  EXPECT_EQ(evalRun("FN$FLDS(OTHER)"), "#147");
  EXPECT_EQ(evalRun("FN$FLDS(BROKEN)"), "#162");
  EXPECT_EQ(evalRun("A$='mine';FN$FLDS(A$)"), "mine");  // a variable is not the hook's

  hookSet(hook::BraceRead, braceHook);
  EXPECT_EQ(evalRun("FN$FLDS(name{cust};2)"), "Ana");
  EXPECT_EQ(askedName, "name{cust}");
  EXPECT_EQ(askedMode, 2);
}

}  // namespace
