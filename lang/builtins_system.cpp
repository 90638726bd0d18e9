// Built-in functions on the run-time: environment, string lists, error record, clock, procedures, SQL slots.
#include "lang/builtins_system.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/cmdline.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/params.h"
#include "core/paths.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "lang/builtins_text.h"
#include "lang/dates.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/procedures.h"
#include "lang/variables.h"

namespace {

// Lists from this number up are stacks for "_$"; the lower ones are indexed.
constexpr int64_t kFirstStackList = 30;
// The same list is the default of "_$", so it may already hold a program's own items when "EXEC$"
// looks for a result there.
constexpr uint16_t kExecResultList = 30;

namespace timeFlag {
constexpr int16_t Seconds = 0x08;
constexpr int16_t Wait = 0x40;
constexpr int16_t FileTime = 0x80;
// Leaves out 0x08 and 0x80, which only choose how a text argument is read and would otherwise
// reach timeToText as display options.
constexpr int16_t TextOptions = 0x77;
}  // namespace timeFlag

// The longest single sleep of a wait, so the clock is looked at often.
constexpr int64_t kWaitStepMs = 20;

// FN$TRIM's "FIT": blanks trimmed at both ends, then one pair of enclosing
// quotes removed; upper case when nothing at all was removed. Pushed.
StrRef fitText(StrRef value) {
  uint16_t mark = tempMark();
  StrRef trimmed = strTrim(value, kEmpty, trimSide::Both);
  StrRef inner = strValid(trimmed) ? trimmed : strUnquote(trimmed);
  // Equal lengths are taken to mean that neither step removed anything: abc becomes ABC, while
  // "abc" in quotes or with blanks around it keeps its case.
  if (strValid(inner) == 0 && inner.len == value.len) inner = strCase(value, caseMode::Upper);
  return tempResult(mark, inner);
}

// Reads the first byte unchecked, so the name must not be empty. HOME_DIR passes; home_dir fails
// because 'h' lies above 'Z', and PATH fails for want of an underscore.
bool isEnvironmentName(StrRef name) {
  return static_cast<uint8_t>(name.ptr[0]) <= 'Z' && std::memchr(name.ptr, '_', name.len) != nullptr;
}

// The process environment variable `name`, pushed (empty when unset).
RunCode pushEnvironment(StrRef name) {
  // getenv would stop at a zero byte and look up a shorter name, and no environment name can
  // contain "=".
  if (std::memchr(name.ptr, '\0', name.len) || std::memchr(name.ptr, '=', name.len)) return tempPush(kEmpty);
  uint16_t mark = tempMark();
  StrRef z = strZ(name);
  if (RunCode code = strValid(z)) return code;
  const char* value = std::getenv(z.ptr);
  // Only the zero-terminated name is dropped here; the value lies in the process environment, not
  // on the temporary stack, so it can still be read below.
  tempRelease(mark);
  if (value == nullptr) return tempPush(kEmpty);
  size_t length = std::strlen(value);
  if (length > 0xFFFF) return rc::StringTooLong;
  return tempPush(strMake(value, static_cast<uint16_t>(length)));
}

// "ENVRON$"(name; [item = 0]; [list = 0]).
RunCode systemEnviron(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  int64_t listNo = 0, item = 0;
  RETURN_IF_ERROR(ArgWhole(call, 3, 0, &listNo));
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &item));
  FETCH_TEXT(name, ArgText(call, 1, kEmpty));
  if (name.len == 0) return rc::BadInputData;
  if (call.count == 1) {
    if (isEnvironmentName(name)) return pushEnvironment(name);
    return strValid(cmdSetting(name));
  }
  // Out-of-range numbers read as a missing entry, not as an error, and the test keeps the 16-bit
  // casts below from wrapping to another list or item.
  if (listNo < 0 || listNo > 0xFFFF || item < 0 || item > 0xFFFF) return tempPush(kEmpty);
  StrRef entries = listGet(static_cast<uint16_t>(listNo), static_cast<uint16_t>(item));
  // The entries lie in the list buffer: take a copy before anything moves it.
  RETURN_IF_ERROR(tempPush(entries));
  StrRef value = paramValue(tempTop(), name, 0);
  if (RunCode code = strValid(value)) return code;
  return strValid(fitText(value));
}

// "_$"([list = 30]; [item = 0]; [value]).
RunCode systemListItem(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 3));
  int64_t listNo = kFirstStackList, item = 0;
  StrRef value = kEmpty;
  if (call.count == 3) {
    value = ArgText(call, 3, kEmpty);
    if (RunCode code = strValid(value)) return code;
  }
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &item));
  RETURN_IF_ERROR(ArgWhole(call, 1, kFirstStackList, &listNo));
  if (listNo < 0 || listNo >= currentContext().lists.listCount) return rc::StrOutBound;
  uint16_t list = static_cast<uint16_t>(listNo);
  bool stack = listNo >= kFirstStackList;
  // A negative item is a request to pop, which has a meaning on stacks only.
  if (!stack && item < 0) return rc::SyntaxError;
  if (call.count == 3) {
    RunCode stored;
    if (stack) {
      // On a stack the item number plays no part in storing, but it still decides what follows: 0
      // gives back the value just pushed, -1 pops it again.
      stored = listPush(list, value);
    } else if (item > 0xFFFF) {
      stored = rc::StrOutBound;
    } else {
      stored = listSet(list, static_cast<uint16_t>(item), value);
    }
    RETURN_IF_ERROR(stored);
  }
  if (item >= 0) {
    if (stack) return tempPush(listTop(list));
    // Reading past 65535 gives the empty text, whereas storing there fails above.
    return tempPush(item > 0xFFFF ? kEmpty : listGet(list, static_cast<uint16_t>(item)));
  }
  // Item -2 on a stack of three leaves one entry. Asking for more pops than there are entries just
  // empties the list.
  for (int64_t n = -item; n > 0 && listCount(list) > 0; --n) RETURN_IF_ERROR(listPop(list));
  return tempPush(kEmpty);
}

// "ERR"([expression text or code]).
RunCode systemError(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 1));
  if (call.count == 0) return PushNum(IntToNum(errorLast().code));
  if (ArgType(call, 1, 0) == 1) {
    FETCH_TEXT(expression, ArgText(call, 1, kEmpty));
    if (expression.len > 0) {
      // The mark lies above the expression text, so the release drops only what the evaluation
      // pushed; its value is discarded and its code becomes the result.
      uint16_t mark = tempMark();
      RunCode result = Evaluate(expression);
      tempRelease(mark);
      return PushNum(IntToNum(result));
    }
  }
  // An empty text also arrives here, with the number still 0, and so clears the record.
  NumValue number = 0;
  if (ArgType(call, 1, 0) == 0) RETURN_IF_ERROR(ArgNumber(call, 1, 0, &number));
  // Written directly: a frozen detail is emptied too.
  listSet(list::Language, lang9::ErrorDetail, kEmpty);
  errorRecord(0, 0);
  int64_t code = NumToInt(number);
  // Codes outside this range only clear the record, yet the number given is still returned as the
  // value.
  if (code >= rc::FirstError && code <= 0xFFFF) errorRecord(static_cast<RunCode>(code), 0);
  return PushNum(number);
}

// Saturates where a plain cast would wrap: 3000000000 becomes 2147483647 instead of a negative
// time.
int32_t clampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Polls the process clock until `ms` milliseconds have passed.
void waitMilliseconds(int32_t ms) {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set, so the wait keeps its length. Zero
  // or negative times return on the first pass.
  steady_clock::time_point start = steady_clock::now();
  for (;;) {
    int64_t elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    if (elapsed >= ms) return;
    int64_t left = ms - elapsed;
    std::this_thread::sleep_for(milliseconds(left < kWaitStepMs ? left : kWaitStepMs));
  }
}

// "TIME$"([time]; [flags = 0]).
RunCode systemTime(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 2));
  int16_t flags = 0;
  RETURN_IF_ERROR(ArgInt(call, 2, 0, &flags));
  AnyArgument time = builtinArgAny(call, 1);
  RETURN_IF_ERROR(time.code);
  int32_t ms;
  if (time.absent) {
    ms = textToTime(kEmpty);
  } else if (time.type == 0) {
    ms = clampToInt32(NumToInt(numFromValue(time.value)));
  } else if (flags & timeFlag::FileTime) {
    RETURN_IF_ERROR(FileTime(time.value, fileTime::Written, fileTime::TimeOfDay, ms));
  } else if (flags & timeFlag::Seconds) {
    // The text is read as seconds and rescaled to three decimals, which makes the raw number
    // milliseconds: "1.5" gives 1500.
    ms = clampToInt32(ShiftDecimals(TextToNum(time.value), numPrecision(), 3));
  } else {
    ms = textToTime(time.value);
  }
  if (flags & timeFlag::Wait) {
    // The empty result is pushed first, so a failing push returns at once instead of after the
    // whole wait.
    RETURN_IF_ERROR(tempPush(kEmpty));
    waitMilliseconds(ms);
    return 0;
  }
  return strValid(timeToText(ms, static_cast<uint16_t>(flags & timeFlag::TextOptions)));
}

// "EXEC$"(name; [argument text]).
RunCode systemExec(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  FETCH_TEXT(arguments, ArgText(call, 2, kEmpty));
  FETCH_TEXT(name, ArgText(call, 1, kEmpty));
  uint16_t mark = tempMark();
  StrRef extension = pathPart(name, pathBits::Ext);
  if (RunCode code = strValid(extension)) return code;
  // A name with an extension runs as a procedure file only without argument text; with arguments
  // it goes to the external runner like any other name.
  bool procedure = extension.len > 0 && arguments.len == 0;
  tempRelease(mark);
  if (procedure) {
    RETURN_IF_ERROR(tempPush(kEmpty));
    // Taken above the empty result, so releasing to it drops whatever the procedure left behind
    // and keeps that result as the value.
    uint16_t valueMark = tempMark();
    RunCode code = runProcedureFile(name, 0, kEmpty);
    tempRelease(valueMark);
    // Codes that are not errors are reported as success.
    return isError(code) ? code : 0;
  }
  if (!hookGet(hook::ExternalRunner)) return errorDetail(rc::FeatureRemoved, "EXEC$"_sr, false);
  uint16_t before = listCount(kExecResultList);
  RunCode code = hookCall(hook::ExternalRunner, HookCall{name, arguments, 0, 0});
  tempRelease(mark);
  RETURN_IF_ERROR(code);
  // Only an item the runner added is its result; older items belong to others.
  if (listCount(kExecResultList) <= before) return tempPush(kEmpty);
  // Pushed before the pop, since the entry lies in the list's storage. If the runner added several
  // items, only the top one is taken and removed.
  RETURN_IF_ERROR(tempPush(listTop(kExecResultList)));
  return listPop(kExecResultList);
}

// "SQLCHILD"(expressions...): the arguments ran in the slot the dispatcher
// took from hook 27; this hands the slot back.
RunCode systemSqlChild(const FunctionCall& call) {
  if (!hookGet(hook::SqlChild)) return rc::FeatureRemoved;
  // The saved row, error and slot variables are put back before the hook is called, so they are
  // restored even when it fails.
  sysIntSet(sysvar::CurRow, call.savedCurRow);
  sysIntSet(sysvar::Ier, call.savedIer);
  // Slot 3 sets 2; a slot of 0 stays at 0 instead of going negative.
  sysIntSet(sysvar::SqlStk, static_cast<int16_t>(call.sqlSlot > 0 ? call.sqlSlot - 1 : 0));
  uint16_t mark = tempMark();
  RunCode answer = hookCall(hook::SqlChild, HookCall{kEmpty, kEmpty, 0, call.sqlSlot});
  tempRelease(mark);
  RETURN_IF_ERROR(answer);
  return PushNum(IntToNum(answer));
}

}  // namespace

// The routines are local to this namespace and reachable only through the function table, so a new
// one needs its own entry here.
void builtinsSystemInstall() {
  functionSetBuiltin(fn::Environ, systemEnviron);
  functionSetBuiltin(fn::ListItem, systemListItem);
  functionSetBuiltin(fn::Err, systemError);
  functionSetBuiltin(fn::Time, systemTime);
  functionSetBuiltin(fn::Exec, systemExec);
  functionSetBuiltin(fn::SqlChild, systemSqlChild);
}
