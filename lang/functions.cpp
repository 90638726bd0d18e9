// Function calls: the function table, dispatch, argument lists and argument access.
#include "lang/functions.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/hooks.h"
#include "lang/variables.h"

namespace {

constexpr uint16_t kExtensions = fn::LastExtension - fn::FirstExtension + 1;
constexpr uint16_t kMaxSqlSlot = 8;
// The failing call's text put into the error detail is cut to this length.
constexpr uint16_t kDetailLength = 160;

struct Extension {
  FunctionFn fn;
  int16_t spec;
};

// Routines are code, so they live as long as the process; the extension
// entries follow the table, which is reset with the context.
FunctionFn builtins[fn::BuiltinCount + 1];
Extension extensions[kExtensions];

int16_t builtinSpec(uint16_t index) {
  switch (index) {
    case fn::Acum:
    case fn::Flds:
      return argSpec::None;
    case fn::ChkNum:
    case fn::ChkText:
    case fn::ExpText:
      return argSpec::First;
    default:
      return argSpec::All;
  }
}

// The 1-based position of `name` among the zero-separated names, 0 when absent.
uint16_t findIn(StrRef table, StrRef name, bool upperCase) {
  uint16_t index = 1;
  uint32_t start = 0;
  for (uint32_t i = 0; i <= table.len; ++i) {
    if (i < table.len && table.ptr[i] != '\0') continue;
    if (i - start == name.len) {
      bool same = true;
      for (uint16_t k = 0; k < name.len && same; ++k)
        same = table.ptr[start + k] == (upperCase ? upper(name.ptr[k]) : name.ptr[k]);
      if (same) return index;
    }
    ++index;
    start = i + 1;
  }
  return 0;
}

uint16_t itemCount(StrRef table) {
  if (table.len == 0) return 0;
  uint16_t n = 1;
  for (uint16_t i = 0; i < table.len; ++i)
    if (table.ptr[i] == '\0') ++n;
  return n;
}

// Stores a comma list as the zero-separated table.
RunCode storeTable(StrRef names) {
  if (RunCode code = strValid(names)) return code;
  uint16_t mark = tempMark();
  RunCode code = tempPush(names);
  if (code == 0) {
    char* bytes = tempTopBytes();
    for (uint16_t i = 0; i < names.len; ++i)
      if (bytes[i] == ',') bytes[i] = '\0';
    code = listSet(list::Environment, env::Functions, tempTop());
  }
  tempRelease(mark);
  return code;
}

void reportCall(RunCode code, const ScanState& call) {
  errorRecord(code, area::ExpExec);
  uint16_t from = call.tokenStart < call.length ? call.tokenStart : call.length;
  uint16_t length = call.length - from;
  if (length > kDetailLength) length = kDetailLength;
  errorDetail(code, strMake(call.text.ptr + from, length), true);
}

// The call frames of the running extension routines, as pushed on list 30.
// List 30 is open to procedures ("_$"), so a frame is believed only while
// its item is still the top one, and it is read from here, never from there.
constexpr uint16_t kMaxFrames = 256;
struct Frame {
  const ScanState* call;
  uint16_t listLength;  // length of list 30 with the frame on it
};
Frame frames[kMaxFrames];
uint16_t frameDepth = 0;

RunCode runRoutine(const FunctionCall& fc) {
  if (fc.index <= fn::BuiltinCount) {
    FunctionFn routine = builtins[fc.index];
    return routine ? routine(fc) : rc::FeatureRemoved;
  }
  const Extension& ext = extensions[fc.index - fn::FirstExtension];
  if (!ext.fn) return rc::SyntaxError;
  uint16_t frame = listCount(kCallFrameList);
  RETURN_IF_ERROR(listPush(kCallFrameList, strMake(reinterpret_cast<const char*>(fc.call), sizeof(ScanState))));
  bool tracked = frameDepth < kMaxFrames;
  if (tracked) frames[frameDepth++] = Frame{fc.call, listCount(kCallFrameList)};
  RunCode code = ext.fn(fc);
  if (tracked) --frameDepth;
  if (listCount(kCallFrameList) > frame) listDelete(kCallFrameList, frame);
  return code;
}

// The "SQLCHILD" preparation: a fresh database slot from hook 27. The values
// it changes are kept in `saved` so that every ending can restore them.
struct SqlChildState {
  bool prepared;
  int16_t sqlStk;
};

RunCode prepareSqlChild(FunctionCall& fc, SqlChildState& saved) {
  fc.savedCurRow = sysInt(sysvar::CurRow);
  fc.savedIer = sysInt(sysvar::Ier);
  saved.sqlStk = sysInt(sysvar::SqlStk);
  if (!hookGet(hook::SqlChild)) return errorRecord(rc::FeatureRemoved, area::HtmlScan);
  sysIntSet(sysvar::CurRow, 0);
  RunCode slot = hookCall(hook::SqlChild, HookCall{kEmpty, kEmpty, 0, 0});
  fc.sqlSlot = slot;
  if (slot > kMaxSqlSlot) {
    // No slot was taken: nothing to hand back, everything as it was.
    sysIntSet(sysvar::CurRow, fc.savedCurRow);
    sysIntSet(sysvar::SqlStk, saved.sqlStk);
    return rc::DataOutBound;
  }
  sysIntSet(sysvar::SqlStk, static_cast<int16_t>(slot));
  saved.prepared = true;
  return 0;
}

// A "SQLCHILD" whose routine did not run (an argument failed): the slot is
// handed back and the variables are restored, as the routine would have.
void abandonSqlChild(const FunctionCall& fc, const SqlChildState& saved) {
  sysIntSet(sysvar::CurRow, fc.savedCurRow);
  sysIntSet(sysvar::Ier, fc.savedIer);
  sysIntSet(sysvar::SqlStk, saved.sqlStk);
  // Asked with 0 the hook would take a slot instead of releasing one.
  if (fc.sqlSlot == 0) return;
  uint16_t mark = tempMark();
  hookCall(hook::SqlChild, HookCall{kEmpty, kEmpty, 0, fc.sqlSlot});
  tempRelease(mark);
}

// Argument n as a view into list 35 (valid until the list changes), with its
// type; false when it is absent or already taken.
bool peekArgument(const FunctionCall& call, uint16_t n, StrRef* value, uint16_t* type) {
  if (call.count == 0xFFFF || n == 0 || n > call.count || call.types.len < 2 * n) return false;
  uint32_t at = uint32_t{call.argBase} + n - 1;
  if (at >= listCount(list::Arguments)) return false;
  StrRef item = listGet(list::Arguments, static_cast<uint16_t>(at));
  if (item.len == 1 && item.ptr[0] == kEmptyArgument) item = kEmpty;
  *value = item;
  *type = static_cast<uint8_t>(call.types.ptr[2 * (n - 1)]);
  return true;
}

// Removes argument n and any later one still on list 35.
void dropArgument(const FunctionCall& call, uint16_t n) {
  listTrim(list::Arguments, static_cast<uint16_t>(call.argBase + n - 1));
}

}  // namespace

void functionSetBuiltin(uint16_t index, FunctionFn routine) {
  if (index >= 1 && index <= fn::BuiltinCount) builtins[index] = routine;
}

FunctionFn functionBuiltin(uint16_t index) {
  return index >= 1 && index <= fn::BuiltinCount ? builtins[index] : nullptr;
}

RunCode FunctionTable(StrRef names) { return storeTable(names); }

StrRef FunctionTable() {
  StrRef table = listGet(list::Environment, env::Functions);
  if (table.len == 0) {
    for (Extension& ext : extensions) ext = Extension{};
    storeTable(kBuiltinFunctions);
    table = listGet(list::Environment, env::Functions);
  }
  return table;
}

uint16_t FindFunction(StrRef name) {
  if (strValid(name) || name.len == 0) return 0;
  StrRef table = FunctionTable();
  if (uint16_t index = findIn(table, name, false)) return index;
  return findIn(table, name, true);
}

RunCode RegisterFunction(StrRef name, FunctionFn routine, int16_t spec) {
  if (RunCode code = strValid(name)) return code;
  if (name.len == 0 || std::memchr(name.ptr, '\0', name.len) || std::memchr(name.ptr, ',', name.len))
    return rc::BadInputData;
  StrRef table = FunctionTable();
  if (findIn(table, name, false)) return rc::UndefWarning;
  uint16_t count = itemCount(table);
  uint32_t index = uint32_t{count} + 1;
  if (index < fn::FirstExtension || index > fn::LastExtension) return rc::DataOutBound;
  uint16_t mark = tempMark();
  RunCode code = tempConcat(table, strMake("", 1));
  if (code == 0) code = tempConcat(tempTop(), name);
  if (code == 0) code = listSet(list::Environment, env::Functions, tempTop());
  tempRelease(mark);
  if (code) return code;
  if (spec > static_cast<int16_t>(kMaxArguments)) spec = kMaxArguments;
  if (spec < argSpec::All) spec = argSpec::All;
  extensions[index - fn::FirstExtension] = Extension{routine, spec};
  return 0;
}

int16_t functionSpec(uint16_t index) {
  if (index >= 1 && index <= fn::BuiltinCount) return builtinSpec(index);
  if (index >= fn::FirstExtension && index <= fn::LastExtension) {
    const Extension& ext = extensions[index - fn::FirstExtension];
    return ext.fn ? ext.spec : argSpec::All;
  }
  return argSpec::All;
}

RunCode EvalArguments(const ScanState& call, int16_t spec, ArgTypes& types, ScanState& after) {
  after = scanOver(scanGroup(call));
  types.count = 0;
  uint16_t limit = spec < 0 ? kMaxArguments : static_cast<uint16_t>(spec);
  if (limit > kMaxArguments) limit = kMaxArguments;
  static constexpr char kEmptyArg[1] = {kEmptyArgument};
  while (types.count < limit && after.next < after.length) {
    uint16_t mark = tempMark();
    ScanState r = EvalNext(after);
    if (isError(r.code)) {
      after = r;
      return r.code;
    }
    StrRef value = r.code == rc::NullExpression ? strMake(kEmptyArg, 1) : tempTop();
    RunCode code = listPush(list::Arguments, value);
    tempRelease(mark);
    after = r;
    if (code) {
      after.code = isError(code) ? code : rc::OutOfMemory;
      return after.code;
    }
    types.bytes[2 * types.count] = static_cast<char>(r.flags & tokenClass::String);
    types.bytes[2 * types.count + 1] = 0;
    ++types.count;
  }
  return types.count;
}

RunCode CallFunction(const ScanState& call) {
  uint16_t mark = tempMark();
  FunctionCall fc{};
  fc.index = call.function;
  fc.argBase = listCount(list::Arguments);
  fc.call = &call;
  ArgTypes types{};
  ScanState after = scanOver(kEmpty);
  fc.args = &after;
  RunCode code = 0;
  bool routineRan = false;
  SqlChildState sqlChild{false, 0};
  if (fc.index == 0 || fc.index > fn::LastExtension) {
    code = rc::SyntaxError;
  } else if (fc.index == fn::SqlChild) {
    code = prepareSqlChild(fc, sqlChild);
  }
  if (code == 0) {
    RunCode argCode = EvalArguments(call, functionSpec(fc.index), types, after);
    if (isError(argCode)) {
      fc.count = 0xFFFF;
      fc.types = strError(argCode);
      code = argCode;
    } else {
      fc.count = types.count;
      fc.types = strMake(types.bytes, static_cast<uint16_t>(2 * types.count));
    }
    // "ERR" runs even when an argument failed: it reports that case itself.
    if (code == 0 || fc.index == fn::Err) {
      code = runRoutine(fc);
      routineRan = true;
    }
  }
  if (sqlChild.prepared && (!routineRan || !builtins[fn::SqlChild])) abandonSqlChild(fc, sqlChild);
  if (isError(code) && (routineRan || fc.index == fn::SqlChild)) reportCall(code, call);
  if (isError(code)) {
    tempRelease(mark);
  } else if (tempMark() == mark) {
    if (RunCode pushed = tempPush(kEmpty)) code = pushed;
  } else if (tempMark() > mark + 1) {
    if (RunCode kept = strValid(tempReleasePush(mark, tempTop()))) code = kept;
  }
  RunCode trimmed = listTrim(list::Arguments, fc.argBase);
  return code ? code : trimmed;
}

RunCode ArgCount(const FunctionCall& call, uint16_t min, uint16_t max) {
  if (call.count == 0xFFFF || call.count < min || call.count > max) return rc::SyntaxError;
  return 0;
}

uint16_t ArgType(const FunctionCall& call, uint16_t n, uint16_t wanted) {
  if (call.count == 0xFFFF || n == 0 || n > call.count || call.types.len < 2 * n) return wanted;
  return static_cast<uint8_t>(call.types.ptr[2 * (n - 1)]);
}

RunCode ArgValue(const FunctionCall& call, uint16_t n, StrRef defaultValue, uint16_t wanted) {
  StrRef value;
  uint16_t type;
  if (!peekArgument(call, n, &value, &type)) {
    RETURN_IF_ERROR(tempPush(defaultValue));
    return wanted;
  }
  bool useDefault = value.len == 0 && type == 0;
  RunCode code = tempPush(useDefault ? defaultValue : value);
  dropArgument(call, n);
  if (code) return isError(code) ? code : rc::OutOfMemory;
  return useDefault ? wanted : type;
}

namespace {

// Reads numeric argument n into `value` when it is given and not empty; a
// text argument gives 128. The argument is consumed either way.
RunCode numericArgument(const FunctionCall& call, uint16_t n, bool* given, NumValue* value) {
  *given = false;
  StrRef text;
  uint16_t type;
  if (!peekArgument(call, n, &text, &type)) return 0;
  RunCode code = 0;
  if (type != 0) {
    code = rc::TypeMismatch;
  } else if (text.len > 0) {
    *given = true;
    *value = numFromValue(text);
  }
  dropArgument(call, n);
  return code;
}

}  // namespace

RunCode ArgNumber(const FunctionCall& call, uint16_t n, NumValue defaultValue, NumValue* out) {
  bool given;
  NumValue value;
  RunCode code = numericArgument(call, n, &given, &value);
  *out = given ? value : defaultValue;
  return code;
}

RunCode ArgWhole(const FunctionCall& call, uint16_t n, int64_t defaultValue, int64_t* out) {
  bool given;
  NumValue value;
  RunCode code = numericArgument(call, n, &given, &value);
  *out = given ? NumToInt(value) : defaultValue;
  return code;
}

RunCode ArgInt(const FunctionCall& call, uint16_t n, int16_t defaultValue, int16_t* out) {
  int64_t whole = 0;
  RunCode code = ArgWhole(call, n, defaultValue, &whole);
  *out = static_cast<int16_t>(whole);
  return code;
}

StrRef ArgText(const FunctionCall& call, uint16_t n, StrRef defaultValue) {
  StrRef value;
  uint16_t type;
  if (!peekArgument(call, n, &value, &type)) {
    if (RunCode code = tempPush(defaultValue)) return strError(code);
    return tempTop();
  }
  RunCode code = 0;
  if (type == 0 && value.len == 0) {
    code = tempPush(defaultValue);
  } else if (type == 0) {
    code = rc::TypeMismatch;
  } else {
    code = tempPush(value);
  }
  dropArgument(call, n);
  return code ? strError(code) : tempTop();
}

RunCode ArgAll(const FunctionCall& call, int32_t* integers, StrRef* texts, uint16_t max) {
  if (call.count == 0xFFFF || call.count > max) return rc::SyntaxError;
  for (uint16_t n = call.count; n >= 1; --n) {
    StrRef value;
    uint16_t type;
    if (!peekArgument(call, n, &value, &type)) continue;
    if (type == 0) {
      if (!integers) return rc::SyntaxError;
      if (value.len > 0) integers[n - 1] = static_cast<int32_t>(NumToInt(numFromValue(value)));
    } else {
      if (!texts) return rc::SyntaxError;
      if (RunCode code = tempPush(value)) return code;
      texts[n - 1] = tempTop();
    }
    dropArgument(call, n);
  }
  return 0;
}

bool callFrame(ScanState* out) {
  if (frameDepth == 0) return false;
  const Frame& frame = frames[frameDepth - 1];
  if (listCount(kCallFrameList) != frame.listLength) return false;
  StrRef top = listTop(kCallFrameList);
  if (top.len != sizeof(ScanState) || std::memcmp(top.ptr, frame.call, sizeof(ScanState)) != 0) return false;
  *out = *frame.call;
  return true;
}
