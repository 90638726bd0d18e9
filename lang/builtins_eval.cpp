// Built-in functions that evaluate texts themselves: conditional choice, repeated sums, templates, macros.
#include "lang/builtins_eval.h"

#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/brackets.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

// "FN#ACUM" takes at most this many argument texts.
constexpr uint16_t kSumArguments = 4;
// "MACRO$" flag: evaluate the expansion.
constexpr uint16_t kMacroEvaluate = 8;

// Whether another argument follows the one the scanner has just passed: text
// left, or a separator as the group's last byte (an empty last argument) that
// the scan ended on; a scan that started at the end found that one already.
bool moreArguments(const ScanState& s) {
  if (s.next < s.length) return true;
  if (s.length == 0 || s.tokenStart >= s.length) return false;
  char last = s.text.ptr[s.length - 1];
  return last == ';' || last == ',' || last == ':';
}

// "CHK#" and "CHK$": the first argument (a number) is the condition; a
// non-zero one evaluates the second argument alone, zero skips it and
// evaluates the rest, keeping the last value.
RunCode chooseValue(const FunctionCall& call, uint16_t wanted) {
  if (call.count != 1) return rc::SyntaxError;
  if (ArgType(call, 1, 0) != 0) return rc::TypeMismatch;
  NumValue condition = 0;
  RETURN_IF_ERROR(ArgNumber(call, 1, 0, &condition));
  ScanState s = *call.args;
  if (!moreArguments(s)) return rc::SyntaxError;
  uint16_t mark = tempMark();
  if (condition == 0) {
    s = SkipExpression(s);
    if (isError(s.code)) return s.code;
    if (!moreArguments(s)) return tempPush(kEmpty);
  }
  ScanState r;
  do {
    tempRelease(mark);
    r = EvalNext(s);
    if (isError(r.code)) return r.code;
    s = r;
  } while (condition == 0 && moreArguments(s) && r.code != rc::UserCanceled);
  if (r.code == rc::NullExpression) {
    // An empty argument is the empty value of either type.
    tempRelease(mark);
    return tempPush(kEmpty);
  }
  if ((r.flags & tokenClass::String) != wanted) {
    tempRelease(mark);
    RETURN_IF_ERROR(tempPush(kEmpty));
    return rc::TypeWarning;
  }
  return r.code;
}

RunCode chooseNumber(const FunctionCall& call) { return chooseValue(call, 0); }
RunCode chooseText(const FunctionCall& call) { return chooseValue(call, 1); }

// The number of argument texts of a call's group, counted up to one more
// than "FN#ACUM" takes.
uint16_t argumentTextCount(StrRef group) {
  if (group.len == 0) return 0;
  const char* end = group.ptr + group.len;
  for (uint16_t n = 1; n <= kSumArguments; ++n) {
    StrRef text = ArgumentText(group, n);
    if (text.ptr + text.len == end) return n;
  }
  return kSumArguments + 1;
}

// The text without any number of parenthesis pairs enclosing all of it.
StrRef withoutEnclosingGroups(StrRef text) {
  while (text.len >= 2 && text.ptr[0] == '(') {
    ScanState s = ScanToken(scanOver(text));
    if (!(s.flags & tokenClass::Group) || uint32_t{s.groupLength} + 2 != text.len) break;
    text = strMake(text.ptr + 1, static_cast<uint16_t>(text.len - 2));
  }
  return text;
}

NumValue wrappingAdd(NumValue a, NumValue b) {
  return static_cast<NumValue>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Evaluates `expression` and adds its value (a string read as a number) to
// `sum`. 0, 122 (cancel) or a code of 128 and above; warnings add nothing.
RunCode addValue(StrRef expression, NumValue* sum) {
  uint16_t mark = tempMark();
  RunCode result = Evaluate(expression);
  if (result == 0) *sum = wrappingAdd(*sum, numFromValue(tempTop()));
  if (result == 1) *sum = wrappingAdd(*sum, TextToNum(tempTop()));
  tempRelease(mark);
  return (isError(result) || result == rc::UserCanceled) ? result : 0;
}

// The integer value of an expression: 128 for a string, 0 for a warning.
RunCode evalWhole(StrRef text, int64_t* out) {
  *out = 0;
  uint16_t mark = tempMark();
  RunCode result = Evaluate(text);
  if (result == 0) *out = NumToInt(TopNum());
  tempRelease(mark);
  if (isError(result)) return result;
  return result == 1 ? rc::TypeMismatch : 0;
}

// (expression; variable; start; end): the integer variable runs from start
// up to end, the expression summed at each value.
RunCode countedSum(StrRef expression, StrRef variable, StrRef start, StrRef end, NumValue* sum) {
  if (variable.len == 0 || varKind(variable) != varkind::Integer) return rc::SyntaxError;
  int64_t last = 0;
  RETURN_IF_ERROR(evalWhole(end, &last));
  uint16_t mark = tempMark();
  StrRef assignment = AssignmentText(variable, start);
  RunCode code = strValid(assignment);
  if (code == 0) code = EvalStatus(assignment);
  tempRelease(mark);
  if (code) return code;
  VarRef ref = varFind(variable);
  if (ref.number == kNoVar) return rc::InternalError;
  while (sysInt(ref.number) <= last) {
    if (RunCode added = addValue(expression, sum)) return added;
    int16_t value = sysInt(ref.number);
    // The variable is 16 bits: counting on from 32767 would wrap and never end.
    if (value == INT16_MAX) break;
    if (isError(sysIntSet(ref.number, static_cast<int16_t>(value + 1)))) return rc::InternalError;
  }
  return 0;
}

// (expression; [condition]; [repeat condition]): summed while the condition,
// then the repeat condition, holds.
RunCode conditionalSum(StrRef expression, StrRef condition, StrRef repeat, NumValue* sum) {
  RunCode truth = EvalCondition(condition);
  while (truth == 1) {
    if (RunCode added = addValue(expression, sum)) return added;
    truth = EvalCondition(repeat);
  }
  return (isError(truth) || truth == rc::UserCanceled) ? truth : 0;
}

// "FN#ACUM"(...): no argument is evaluated before the call.
RunCode sumRepeated(const FunctionCall& call) {
  StrRef group = scanGroup(*call.call);
  uint16_t count = argumentTextCount(group);
  if (count < 1 || count > kSumArguments) return rc::SyntaxError;
  StrRef parts[kSumArguments] = {kEmpty, kEmpty, kEmpty, kEmpty};
  for (uint16_t n = 1; n <= count; ++n) parts[n - 1] = withoutEnclosingGroups(ArgumentText(group, n));
  NumValue sum = 0;
  RunCode code;
  if (count == kSumArguments) {
    code = countedSum(parts[0], parts[1], parts[2], parts[3], &sum);
  } else {
    StrRef repeat = parts[2].len ? parts[2] : parts[1].len ? parts[1] : "0"_sr;
    code = conditionalSum(parts[0], parts[1], repeat, &sum);
  }
  if (isError(code)) return code;
  RETURN_IF_ERROR(PushNum(sum));
  return code;
}

// "EXP$"(template; tokens...): the k-th token's text replaces each "$k_".
RunCode templateFill(const FunctionCall& call) {
  if (call.count != 1) return rc::SyntaxError;
  uint16_t mark = tempMark();
  StrRef result = ArgText(call, 1, kEmpty);
  if (RunCode code = strValid(result)) return code;
  ScanState s = *call.args;
  for (uint32_t k = 1; s.next < s.length; ++k) {
    s = ScanToken(s);
    if (isError(s.code)) break;
    // Without a "$" no marker is left to fill.
    if (strFindChar(result, 0, '$', true) == kNotFound) break;
    StrRef marker = strFormat(16, "$%u_"_sr, {k});
    StrRef next = strReplace(result, marker, scanToken(s), true);
    if (RunCode code = strValid(next)) {
      tempRelease(mark);
      return code;
    }
    result = tempReleasePush(mark, next);
    if (RunCode code = strValid(result)) return code;
  }
  return 0;
}

// "MACRO$"(text; [flags = 0]; [defaults = empty]): bracket expansion, then
// with flag 8 the expansion evaluated.
RunCode macroExpand(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  StrRef defaults = ArgText(call, 3, kEmpty);
  if (RunCode code = strValid(defaults)) return code;
  int64_t flagValue = 0;
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &flagValue));
  StrRef text = ArgText(call, 1, kEmpty);
  if (RunCode code = strValid(text)) return code;
  auto flags = static_cast<uint16_t>(flagValue);
  // A segment's warning 121 only empties it: the call still gives its text.
  RunCode warning = 0;
  StrRef expanded =
      defaults.len ? ExpandDefaults(text, defaults, &warning) : ExpandBrackets(text, flags, kEmpty, &warning);
  if (RunCode code = strValid(expanded)) return code;
  if (!(flags & kMacroEvaluate)) return 0;
  StrRef trimmed = strTrim(expanded, kEmpty, trimSide::Both);
  if (RunCode code = strValid(trimmed)) return code;
  StrRef value = EvalText(trimmed);
  if (RunCode code = strValid(value)) {
    if (isError(code)) return code;
    return tempPush(kEmpty);
  }
  return 0;
}

}  // namespace

void builtinsEvalInstall() {
  functionSetBuiltin(fn::ChkNum, chooseNumber);
  functionSetBuiltin(fn::ChkText, chooseText);
  functionSetBuiltin(fn::Acum, sumRepeated);
  functionSetBuiltin(fn::ExpText, templateFill);
  functionSetBuiltin(fn::Macro, macroExpand);
}
