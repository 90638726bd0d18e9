// Built-in functions on numbers and dates: reading numbers, masks, date display and the "_#" array.
#include "lang/builtins_number.h"

#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "lang/builtins_text.h"
#include "lang/dates.h"
#include "lang/functions.h"
#include "lang/numbers.h"
#include "lang/procedures.h"
#include "lang/variables.h"

namespace {

constexpr StrRef kHashArray = "_#("_sr;
// Operands up to this are counts; above it they are dates.
constexpr int32_t kLargestCount = 10000;
// A text date given to "FN$DATE" with this style bit is a file name.
constexpr uint16_t kFileDateStyle = 0x80;

RunCode pushed(StrRef result) { return strValid(result); }

// The date unit of a kind letter, 0 for another letter.
uint16_t dateUnitOf(char kind) {
  switch (kind) {
    case 'D': return dateUnit::Days;
    case 'M': return dateUnit::Months;
    case 'Y': return dateUnit::Years;
    default: return 0;
  }
}

// "FN#VALN"(text; [kind = "N"]; [operand]).
RunCode numberRead(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  AnyArgument operand = builtinArgAny(call, 3);
  RETURN_IF_ERROR(operand.code);
  FETCH_TEXT(kind, ArgText(call, 2, "N"_sr));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  char letter = kind.len ? kind.ptr[0] : 'N';
  bool hasOperand = !operand.absent && operand.value.len > 0;
  // A number is taken as a 16-bit integer, so a date operand is a text.
  int32_t count = 0;
  if (hasOperand) {
    count = operand.type == 0 ? static_cast<int16_t>(NumToInt(numFromValue(operand.value)))
                              : strToInt(operand.value);
  }
  if (letter == 'N') {
    FETCH_TEXT(input, numberInput(text));
    return PushNum(TextToNum(input));
  }
  if (letter == 'T') return PushNum(ShiftDecimals(textToTime(text), 3, numPrecision()));
  if (letter == 'V') {
    if (hasOperand && count > kLargestCount) return builtinPushWhole(0);
    return builtinPushWhole(DatePart(text, datePart::Whole));
  }
  uint16_t unit = dateUnitOf(letter);
  if (unit == 0) return rc::SyntaxError;
  if (!hasOperand) return builtinPushWhole(DatePart(text, unit));  // the part masks equal the units
  return builtinPushWhole(MoveDate(text, count, unit));
}

// "FN$MASK"(mask; value; [mode]), or a single number as its text.
RunCode numberMaskFormat(const FunctionCall& call) {
  if (call.count == 1 && ArgType(call, 1, 1) == 0) {
    NumValue v = 0;
    RETURN_IF_ERROR(ArgNumber(call, 1, 0, &v));
    return pushed(NumToText(v));
  }
  RETURN_IF_ERROR(ArgCount(call, 2, 3));
  AnyArgument mode = builtinArgAny(call, 3);
  RETURN_IF_ERROR(mode.code);
  if (mode.type != 0) return rc::TypeMismatch;
  FETCH_TEXT(value, builtinArgAnyText(call, 2));
  FETCH_TEXT(mask, ArgText(call, 1, kEmpty));
  if (mask.len == 0 && mode.absent) return tempPush(value);
  auto modeBits = static_cast<uint16_t>(NumToInt(numFromValue(mode.value)));
  return pushed(formatWithMask(mask, value, modeBits));
}

// "FN$DATE"([date]; [style = 0]).
RunCode numberDateDisplay(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 2));
  int64_t styleValue = 0;
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &styleValue));
  auto style = static_cast<uint16_t>(styleValue);
  bool isText = ArgType(call, 1, 1) == 1;
  FETCH_TEXT(date, builtinArgAnyText(call, 1));
  if (isText && (style & kFileDateStyle)) {
    int32_t written = 0;
    RETURN_IF_ERROR(FileTime(date, fileTime::Written, fileTime::Date, written));
    date = DateToText(written);
  } else if (isText && strFindAny(date, 0, "-./"_sr, true) != kNotFound) {
    // A text that does not parse in the current order stays as written, so
    // it shows as an invalid date instead of the empty date, today.
    StrRef parsed = parseDate(date);
    if (strValid(parsed) || parsed.len > 0) date = parsed;
  }
  if (RunCode code = strValid(date)) return code;
  return pushed(dateDisplay(date, static_cast<uint16_t>(style & ~kFileDateStyle)));
}

// "_#"([index, name, "CLS" or "DIM"]; [integer]; [integer]).
RunCode numberHashArray(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 3));
  int64_t third = 0, second = 0;
  RETURN_IF_ERROR(ArgWhole(call, 3, 0, &third));
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &second));
  AnyArgument first = builtinArgAny(call, 1);
  RETURN_IF_ERROR(first.code);
  bool clear = false;
  int64_t index = 0;
  if (first.type == 1) {
    if (strEquals(first.value, "CLS"_sr)) {
      clear = true;
    } else if (!strEquals(first.value, "DIM"_sr)) {
      index = int64_t{strItemFind(strVarGet(1), first.value, ',')} - 1;
    }
  } else {
    index = NumToInt(numFromValue(first.value));
  }
  bool exists = arrayHasStorage(arrayNumber(kHashArray));
  if (clear) {
    if (!exists) return builtinPushWhole(0);
    if (third < 0 || third > 0xFFFE) return rc::DataOutBound;
    if (second < 0) return builtinPushWhole(0);
    uint16_t count = (second == 0 || second > 0xFFFF) ? 0xFFFF : static_cast<uint16_t>(second);
    RETURN_IF_ERROR(arrayFill(kHashArray, kEmpty, static_cast<uint16_t>(third), count));
    return builtinPushWhole(0);
  }
  if (index == -1 || !exists) return builtinPushWhole(0);
  int64_t position = index + second;
  if (position < 0 || position > 0xFFFE) return rc::DataOutBound;
  return arrayReadAt(kHashArray, static_cast<uint16_t>(position));
}

}  // namespace

void builtinsNumberInstall() {
  functionSetBuiltin(fn::ValN, numberRead);
  functionSetBuiltin(fn::Mask, numberMaskFormat);
  functionSetBuiltin(fn::Date, numberDateDisplay);
  functionSetBuiltin(fn::ArrayHash, numberHashArray);
}
