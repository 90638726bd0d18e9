// Field collection: the FormResult of a closed form (values list, condition) and batch input.
#include "ui/fieldcollect.h"

#include "core/errors.h"
#include "core/lists.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "ui/fieldkeys.h"
#include "ui/formtext.h"

namespace {

// Builds what a closed form hands back to its caller, or takes it from a batch stream without a
// form. FormCollect walks the field items in order, and for each one collectField reads the value
// from the window, assigns it to a variable and extends the values and condition texts. Both texts
// live on the temp stack, so the stack is cut back to these two after each field and again at the
// end. The form is released only after its values have been read, and list 9 is filled last, on
// success.
constexpr uint16_t kConditionItem = 1;
constexpr uint16_t kLastValuesItem = 7;

StrRef trimRight(StrRef s) { return strTrim(s, kEmpty, trimSide::Right); }

// Assigns a field's value to a variable by the variable's kind.
RunCode assignValue(StrRef name, StrRef value) {
  uint16_t mark = tempMark();
  uint16_t kind = varKind(name);
  // A string kind takes the text as it is; for other kinds varPushTyped converts it first and the
  // result is taken from the top of the temp stack, so nothing may be pushed between the two
  // calls.
  RunCode code = kind == varkind::String ? 0 : varPushTyped(kind, value);
  if (code == 0) code = varSet(name, kind == varkind::String ? value : tempTop());
  tempRelease(mark);
  return code;
}

// One field item: its value joins `values` and, with an operator, the
// condition. Both are replaced by longer copies pushed above the caller's.
RunCode collectField(const ScreenWin& win, uint16_t field, StrRef item, uint16_t flags, StrRef& values,
                     StrRef& condition) {
  StrRef stripped = FormStripRowCol(item, nullptr);
  if (RunCode c = strValid(stripped)) return c;
  StrRef target = FormPart(stripped, 3);
  // The third part takes precedence as the target; the first part stands in when the third is
  // empty.
  if (target.len == 0) target = FormPart(stripped, 1);
  target = strTrim(target, kEmpty, trimSide::Both);
  if (RunCode c = strValid(target)) return c;
  if (target.len == 0) return errorDetail(rc::BadInputData, item, false);
  ScanState s = ScanFirst(target);
  if (isError(s.code)) return s.code;
  bool textTarget = (s.flags & tokenClass::String) != 0;
  bool hasOperator = s.op != 0;

  StrRef value = FieldValue(win, field);
  StrRef variable = strTrim(FormPart(stripped, 5), kEmpty, trimSide::Both);
  if (RunCode c = strValid(variable)) return c;
  // A plain variable as target receives the value itself. With an operator the target is a search
  // term, so it only shapes the condition and the variable stays unchanged.
  if (variable.len == 0 && (s.flags & tokenClass::Variable) && !hasOperator) variable = scanToken(s);
  if (variable.len > 0 && !(flags & collectflag::NoAssign)) {
    StrRef assigned = flags & collectflag::TrimRight ? trimRight(value) : value;
    RunCode code = strValid(assigned);
    if (code == 0) code = assignValue(variable, assigned);
    if (isError(code)) return code;
  }

  if (textTarget) value = trimRight(value);
  StrRef quoted = FormQuoteValue(value);
  values = strJoin(values, ',', quoted);
  if (RunCode c = strValid(values)) return c;
  StrRef blankless = trimRight(value);
  if (RunCode c = strValid(blankless)) return c;
  if (hasOperator && blankless.len > 0) {
    // With a text target NAME$= and the value Ann the part is 'Ann' and the term NAME$='Ann'. For
    // other targets the value goes in unquoted, so AGE> with 30 gives AGE>30.
    StrRef part = textTarget ? quoted : strTrim(value, kEmpty, trimSide::Left);
    StrRef condition2 = strJoin(condition, "&&"_sr, strConcat(target, part));
    if (RunCode c = strValid(condition2)) return c;
    condition = condition2;
  }
  return 0;
}

// Leaves exactly the two result texts above `mark` (empty ones after a failure).
void keepResult(uint16_t mark, FormResult& result) {
  // The caller counts on two pushed texts whatever happened, so a failure here replaces both with
  // empty ones in the same order.
  if (strValid(result.values) || strValid(result.condition) ||
      tempKeep(mark, {&result.values, &result.condition})) {
    tempRelease(mark);
    tempPush(kEmpty);
    result.values = tempTop();
    tempPush(kEmpty);
    result.condition = tempTop();
  }
}

}  // namespace

StrRef FormQuoteValue(StrRef value) { return strQuoteExact(value); }

FormResult FormCollect(uint16_t keyCode, StrRef formText, uint16_t flags) {
  uint16_t mark = tempMark();
  // Emptied before anything can fail, so a canceled or failed form leaves no condition from an
  // earlier one.
  listSet(list::Language, kConditionItem, kEmpty);
  FormResult result{keyCode, kEmpty, kEmpty, KeyConfirms(keyCode) ? RunCode{0} : rc::UserCanceled};
  ScreenWin* win = ScreenWinCurrent();
  if (result.code == 0 && win != nullptr) {
    StrRef form = FormApplySemicolons(formText);
    result.code = strValid(form);
    if (result.code == 0) {
      FormTextParts parts = FormSplit(form);
      uint16_t fieldsMark = tempMark();
      for (uint16_t i = 1, n = FormFieldCount(parts.fields); i <= n && result.code == 0; ++i) {
        result.code = collectField(*win, i, FormFieldItem(parts.fields, i), flags, result.values, result.condition);
        // Drops this field's working texts but keeps the two results, so the temp stack does not
        // grow with the number of fields.
        if (result.code == 0 && tempKeep(fieldsMark, {&result.values, &result.condition}))
          result.code = rc::OutOfMemory;
      }
    }
  }
  if (win != nullptr) FormRelease();
  // The result code was already settled from the original key above, so clearing the key here does
  // not alter whether the form counts as confirmed.
  if (result.lastKey == keycode::CtrlEnd) {
    sysIntSet(sysvar::LastKey, 0);
    result.lastKey = 0;
  }
  if (result.code != 0) {
    result.values = kEmpty;
    result.condition = kEmpty;
  }
  keepResult(mark, result);
  if (result.code == 0) {
    listSet(list::Language, kLastValuesItem, result.values);
    listSet(list::Language, kConditionItem, result.condition);
  }
  return result;
}

bool FormBatchInput(FormResult& result) {
  int16_t stream = sysInt(sysvar::InHnd);
  if (stream <= 0 || streamAtEnd(static_cast<uint16_t>(stream))) return false;
  uint16_t mark = tempMark();
  StrRef line = streamReadText(static_cast<uint16_t>(stream), kStreamHere, kStreamLine);
  // An empty line has been read from the stream by now, so it is used up even though the answer is
  // false.
  if (strValid(line) || line.len == 0) {
    tempRelease(mark);
    return false;
  }
  if (tempPush(kEmpty)) {
    tempRelease(mark);
    return false;
  }
  result = FormResult{0, line, tempTop(), 0};
  return true;
}
