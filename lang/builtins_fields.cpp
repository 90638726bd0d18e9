// The "FN$FLDS" built-in function: the value of a variable, field or array element named by a token.
#include "lang/builtins_fields.h"

#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/procedures.h"
#include "lang/variables.h"

namespace {

// The mode argument after the token: 1 when absent; 128 for a text.
RunCode modeArgument(ScanState s, int32_t* mode) {
  *mode = hookmode::Read;
  if (s.op != 0) s = SkipExpression(s);
  if (isError(s.code)) return s.code;
  if (s.next >= s.length) return 0;
  uint16_t mark = tempMark();
  s.op = 0;
  ScanState r = EvalNext(s);
  if (isError(r.code)) return r.code;
  RunCode code = 0;
  if (r.flags & tokenClass::String) {
    code = rc::TypeMismatch;
  } else if (r.code != rc::NullExpression) {
    *mode = static_cast<int32_t>(NumToInt(TopNum()));
  }
  tempRelease(mark);
  return code;
}

// A hook's answer as the value: the text it pushed above `mark`; 147 when
// it pushed nothing, an empty text or said "not mine".
RunCode hookAnswer(RunCode code, uint16_t mark) {
  if (code == 0 && tempMark() > mark && tempTop().len > 0) return strValid(tempReleasePush(mark, tempTop()));
  tempRelease(mark);
  if (code == kHookNotMine || !isError(code)) return rc::SyntaxError;
  return code;
}

// Replaces a numeric value on top by its text.
RunCode numericAsText(uint16_t mark) {
  return strValid(tempReleasePush(mark, NumToText(TopNum())));
}

// "FN$FLDS"(name (not evaluated); [mode = 1]).
RunCode fieldsValue(const FunctionCall& call) {
  ScanState token = ScanToken(*call.args);
  if (isError(token.code)) return token.code;
  int32_t mode;
  RETURN_IF_ERROR(modeArgument(token, &mode));
  StrRef name = scanToken(token);
  uint16_t mark = tempMark();
  if ((token.flags & tokenClass::Brace) && hookGet(hook::BraceRead)) {
    RunCode code = hookCall(hook::BraceRead, HookCall{name, kEmpty, mode, token.flags});
    if (code != kHookNotMine) return hookAnswer(code, mark);
  }
  if (token.flags & tokenClass::Element) {
    RETURN_IF_ERROR(systemArrayRead(token));
    return (ClassifyToken(name) & tokenClass::String) ? 0 : numericAsText(mark);
  }
  bool variable = name.len > 0 && !(token.flags & (tokenClass::Call | tokenClass::Group)) &&
                  varFind(name).number != kNoVar;
  if (!variable) {
    if (!hookGet(hook::SystemVariables) || name.len == 0) return rc::SyntaxError;
    return hookAnswer(hookCall(hook::SystemVariables, HookCall{name, kEmpty, mode, 0}), mark);
  }
  RETURN_IF_ERROR(varGet(name));
  return varKind(name) == varkind::String ? 0 : numericAsText(mark);
}

}  // namespace

void builtinsFieldsInstall() { functionSetBuiltin(fn::Flds, fieldsValue); }
