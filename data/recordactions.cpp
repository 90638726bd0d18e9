// Record actions and file functions: the action words, field references in expressions and the file functions.
#include "data/recordactions.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/fileopen.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/records.h"
#include "data/translate.h"
#include "data/writes.h"
#include "files/streams.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

constexpr uint16_t kActionFlags[] = {0x0F01, 0x0F24, 0x0F16, 0x0000, 0x0F12, 0x0F20, 0x0040,
                                     0x0F00, 0x0D00, 0x0642, 0x0042, 0x00FF, 0x0046};
constexpr StrRef kActionAliases = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT"_sr;
// Longer than any word or long form: such a text is no action word.
constexpr uint16_t kMaxWord = 16;
constexpr uint16_t kDeleteFlags = 0x0642;

// Field types read as texts by the evaluator (class 9); the others are numeric (class 8).
constexpr StrRef kTextClassTypes = "ABCDFPS"_sr;
constexpr uint16_t kTextFieldClass = tokenClass::Brace | tokenClass::String;
constexpr uint16_t kNumericFieldClass = tokenClass::Brace;

// FILEFIND options of its own (the low bits go to findRecord).
constexpr int16_t kFindCreate = 4;
constexpr int16_t kFindByExpression = 8;
// FILEREL flags.
constexpr int16_t kRelAlways = 0x01;
constexpr int16_t kRelRange = 0x02;
constexpr int16_t kRelRangeMask = 0x12;
constexpr int16_t kLastKeyUp = 23, kLastKeyDown = 29;

bool isFile(uint16_t file) { return file >= 1 && file <= numFileCount(); }

uint16_t fileOfText(StrRef text) {
  if (text.len == 0) return 0;
  uint16_t file = fileNumber(text);
  return isFile(file) ? file : 0;
}

bool textClassType(char type) { return std::memchr(kTextClassTypes.ptr, type, kTextClassTypes.len) != nullptr; }

// A plain name of the language: a letter, then letters, digits and "_" (a
// leading "_" would name a system variable).
bool plainName(StrRef name) {
  if (name.len == 0) return false;
  for (uint16_t i = 0; i < name.len; ++i) {
    char c = name.ptr[i];
    if (!isLetter(c) && !(i > 0 && (isDigit(c) || c == '_'))) return false;
  }
  return true;
}

// A value that stands for text (a key value, a condition): a number as its
// decimal text; an empty argument is the default. Pushed.
StrRef textArgument(const FunctionCall& call, uint16_t n, StrRef defaultValue) {
  uint16_t mark = tempMark();
  RunCode type = ArgValue(call, n, defaultValue, 1);
  if (isError(type)) return strError(type);
  if (type == 1) return tempTop();
  StrRef shown = NumToText(TopNum());
  if (strValid(shown) == 0 && shown.len == 0) shown = "0"_sr;
  return tempResult(mark, shown);
}

// A status below 128 as the call's value; a code of 128 and above as its result.
RunCode statusValue(RunCode status) {
  if (isError(status)) return status;
  return PushNum(IntToNum(status));
}

// ---- Hooks

// Slot 27: 0 asks for a free result slot, a slot number hands it back.
RunCode slotHook(const HookCall& call) {
  return sqlSlotHook(static_cast<uint16_t>(call.number < 0 ? kNoSlot : call.number));
}

// Slot 28: the record count of the file a text names; -1 for any other text.
RunCode recordCountHook(const HookCall& call) {
  if (RunCode code = strValid(call.name)) return code;
  uint16_t file = fileOfText(call.name);
  int64_t count = -1;
  if (file != 0) RETURN_IF_ERROR(countRecords(file, 1, kEmpty, kEmpty, kEmpty, &count));
  return PushNum(IntToNum(count));
}

// Slot 29: the text of a field of the current (mode 1) or saved (mode 2)
// record, or the number of a file named alone.
RunCode fieldReadHook(const HookCall& call) {
  FieldInfo info;
  RunCode found = recognizeFieldRef(call.name, info);
  if (isError(found)) return found;
  if (found == 0) return kHookNotMine;
  if (info.number == 0) return strValid(WholeToText(info.file, true));
  uint8_t which = call.mode == recordHalf::Saved ? recordHalf::Saved : recordHalf::Current;
  StrRef value = fieldText(info.file, info.number, which);
  if (RunCode code = strValid(value)) return code;
  return tempPush(value);
}

// Slot 30: stores a value into a field; a numeric field gives its value back
// as a number.
RunCode fieldAssignHook(const HookCall& call) {
  FieldInfo info;
  RunCode found = recognizeFieldRef(call.name, info);
  if (isError(found)) return found;
  if (found == 0 || info.number == 0) return errorDetail(rc::SyntaxError, call.name, true);
  RETURN_IF_ERROR(setField(info.file, info.number, call.value));
  if (numericType(info.type) && call.number == 0) return PushNum(TextToNum(call.value));
  return 0;
}

// Slot 31: field references among the tokens of class 2 and 8.
RunCode tokenClassHook(const HookCall& call) {
  FieldInfo info;
  RunCode found = recognizeFieldRef(call.name, info);
  if (isError(found)) return found;
  if (found == 0) return kHookNotMine;
  if (info.number == 0) return kNumericFieldClass;
  return textClassType(info.type) ? kTextFieldClass : kNumericFieldClass;
}

// ---- The file functions

// "COUNT"([file]; [expression]; [start]; [limit]; [key = 1]).
RunCode fileCount(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 5));
  int16_t key = 1, file = 0;
  RETURN_IF_ERROR(ArgInt(call, 5, 1, &key));
  StrRef limit = textArgument(call, 4, kEmpty);
  RETURN_IF_ERROR(strValid(limit));
  StrRef start = textArgument(call, 3, kEmpty);
  RETURN_IF_ERROR(strValid(start));
  StrRef expression = ArgText(call, 2, kEmpty);
  RETURN_IF_ERROR(strValid(expression));
  RETURN_IF_ERROR(ArgInt(call, 1, 0, &file));
  int64_t count = 0;
  RETURN_IF_ERROR(countRecords(resolveFile(static_cast<uint16_t>(file)), static_cast<uint16_t>(key), start, limit,
                               expression, &count));
  return PushNum(IntToNum(count));
}

// "IER"([file]; [status = -1]).
RunCode fileStatus(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 2));
  int16_t status = -1, file = 0;
  RETURN_IF_ERROR(ArgInt(call, 2, -1, &status));
  RETURN_IF_ERROR(ArgInt(call, 1, 0, &file));
  FileAccessState* state = fileState(resolveFile(static_cast<uint16_t>(file)));
  if (state == nullptr) return rc::DataOutBound;
  if (status != -1) state->lastStatus = static_cast<uint16_t>(status);
  return PushNum(IntToNum(state->lastStatus));
}

// The search of FILEFIND with option 8: the first record, then the next one
// that satisfies the expression.
RunCode findByExpression(uint16_t file, StrRef expression) {
  RunCode status = readRecord(file, readFlag::First, kEmpty, kEmpty);
  if (status != 0) return status;
  uint16_t mark = tempMark();
  StrRef condition = exprToSql(file, expression);
  status = strValid(condition) ? strValid(condition) : readRecord(file, readFlag::Next, condition, kEmpty);
  tempRelease(mark);
  return status;
}

// "FILEFIND"(value; [file]; [key = current]; [options = 0]).
RunCode fileFind(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 4));
  int16_t options = 0, key = 0, fileArg = 0;
  RETURN_IF_ERROR(ArgInt(call, 4, 0, &options));
  RETURN_IF_ERROR(ArgInt(call, 3, 0, &key));
  RETURN_IF_ERROR(ArgInt(call, 2, 0, &fileArg));
  StrRef value = textArgument(call, 1, kEmpty);
  RETURN_IF_ERROR(strValid(value));
  uint16_t file = resolveFile(static_cast<uint16_t>(fileArg));
  RETURN_IF_ERROR(checkFileField(file, kNoField));
  uint16_t k = key != 0 ? static_cast<uint16_t>(key) : currentKey(file);
  RETURN_IF_ERROR(checkKey(file, k));
  if (options & kFindByExpression) {
    setCurrentKey(file, k);
    return statusValue(findByExpression(file, value));
  }
  uint16_t findOptions = static_cast<uint16_t>(options) & (findOpt::Preset | findOpt::AtLeast);
  RunCode status = findRecord(file, k, value, findOptions);
  if (status == readStatus::NotFound && (options & kFindCreate) && value.len > 0) {
    // A new record holding the key alone, not the fields of an earlier read.
    RETURN_IF_ERROR(clearRecord(file));
    RETURN_IF_ERROR(putKeyValue(file, k, value));
    RETURN_IF_ERROR(insertRecord(file));
    status = findRecord(file, k, value, 0);
  }
  return statusValue(status);
}

// "FILELOCATE"(action word; [file]).
RunCode fileLocate(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  int16_t fileArg = 0;
  RETURN_IF_ERROR(ArgInt(call, 2, 0, &fileArg));
  StrRef word = ArgText(call, 1, kEmpty);
  RETURN_IF_ERROR(strValid(word));
  uint16_t file = resolveFile(static_cast<uint16_t>(fileArg));
  if (file == 0) return PushNum(0);
  uint16_t flags = actionFlags(word);
  if (flags == kDeleteFlags) return statusValue(deleteRecord(file, flags & writeOpt::Reposition));
  return statusValue(readRecord(file, flags & 0xFF, kEmpty, kEmpty));
}

// "FILEREL"(file; a; b; flags; procedure line, not evaluated).
RunCode fileRelation(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 3, 4));
  int16_t flags = 0, b = 0, a = 0, file = 0;
  RETURN_IF_ERROR(ArgInt(call, 4, 0, &flags));
  RETURN_IF_ERROR(ArgInt(call, 3, 0, &b));
  RETURN_IF_ERROR(ArgInt(call, 2, 0, &a));
  RETURN_IF_ERROR(ArgInt(call, 1, 0, &file));
  flags |= kRelAlways;
  int16_t lastKey = sysInt(sysvar::LastKey);
  if ((flags & kRelRangeMask) == kRelRange && lastKey != kLastKeyDown && lastKey != kLastKeyUp) flags &= ~kRelRange;
  StrRef procedure = kEmpty;
  if (call.count == 4 && call.args && call.args->next < call.args->length)
    procedure = StrRef{call.args->text.ptr + call.args->next,
                       static_cast<uint16_t>(call.args->length - call.args->next)};
  uint16_t mark = tempMark();
  // The line is run while the caller's text may move: a copy of its own.
  RunCode code = tempPush(procedure);
  if (code == 0)
    code = relationalUpdate(static_cast<uint16_t>(file), static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                            static_cast<uint16_t>(flags), tempTop());
  tempRelease(mark);
  return statusValue(code);
}

// "FILESEL"(name or stream; [flags = 1]).
RunCode fileSelect(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  RunCode result = 0;
  if (call.count == 2) {
    int16_t flags = 1;
    RETURN_IF_ERROR(ArgInt(call, 2, 1, &flags));
    StrRef name = ArgText(call, 1, kEmpty);
    RETURN_IF_ERROR(strValid(name));
    result = streamOpen(name, static_cast<uint16_t>(flags));
  } else if (ArgType(call, 1, 1) == 1) {
    StrRef text = ArgText(call, 1, kEmpty);
    RETURN_IF_ERROR(strValid(text));
    result = openFilesStatement(text);
  } else {
    int16_t stream = 0;
    RETURN_IF_ERROR(ArgInt(call, 1, 0, &stream));
    result = streamClose(static_cast<uint16_t>(stream));
  }
  if (result > rc::Completed + 1) return result;
  return PushNum(IntToNum(result));
}

// "KEY$"([file]; [key = current]; [which = 1]; [segments = 0]).
RunCode fileKey(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 0, 4));
  int16_t segments = 0, which = 1, key = 0, fileArg = 0;
  RETURN_IF_ERROR(ArgInt(call, 4, 0, &segments));
  RETURN_IF_ERROR(ArgInt(call, 3, 1, &which));
  RETURN_IF_ERROR(ArgInt(call, 2, 0, &key));
  RETURN_IF_ERROR(ArgInt(call, 1, 0, &fileArg));
  uint16_t file = resolveFile(static_cast<uint16_t>(fileArg));
  if (file == 0) return tempPush(kEmpty);
  uint16_t k = key != 0 ? static_cast<uint16_t>(key) : currentKey(file);
  if (k == 0) return 0;
  RETURN_IF_ERROR(checkKey(file, k));
  StrRef record = recordText(file, which == recordHalf::Saved ? recordHalf::Saved : recordHalf::Current);
  RETURN_IF_ERROR(strValid(record));
  uint16_t mark = tempMark();
  StrRef value = keyValue(file, k, record);
  if (RunCode code = strValid(value)) return code;
  uint16_t width = keyWidth(file, k, static_cast<uint16_t>(segments));
  if (value.len <= width) return 0;
  return strValid(tempResult(mark, StrRef{value.ptr, width}));
}

struct Registration {
  StrRef name;
  FunctionFn fn;
  int16_t spec;
};
constexpr Registration kFunctions[] = {
    {"COUNT"_sr, fileCount, argSpec::All},         {"IER"_sr, fileStatus, argSpec::All},
    {"FILEFIND"_sr, fileFind, argSpec::All},       {"FILELOCATE"_sr, fileLocate, argSpec::All},
    {"FILEREL"_sr, fileRelation, 4},               {"FILESEL"_sr, fileSelect, argSpec::All},
    {"KEY$"_sr, fileKey, argSpec::All},
};

// Gives each file with a plain name the variable of its lower-case name.
RunCode fileVariables() {
  for (uint16_t file = 1; file <= numFileCount(); ++file) {
    uint16_t mark = tempMark();
    StrRef name = strCase(fileName(file), caseMode::Lower);
    RunCode code = strValid(name);
    if (code == 0 && plainName(name)) {
      StrRef line = AssignmentText(name, WholeToText(file, true));
      code = strValid(line);
      if (code == 0) code = Evaluate(line);
    }
    tempRelease(mark);
    if (isError(code)) return code;
  }
  return 0;
}

}  // namespace

uint16_t actionNumber(StrRef word) {
  if (strValid(word) || word.len == 0 || word.len > kMaxWord) return 0;
  char bytes[kMaxWord];
  for (uint16_t i = 0; i < word.len; ++i) bytes[i] = upper(word.ptr[i]);
  StrRef upper{bytes, word.len};
  if (uint16_t n = strItemFind(kActionWords, upper, ',')) return n;
  for (uint16_t i = 1; i <= strItemCount(kActionAliases, ':'); ++i) {
    StrRef alias = strItemSpan(kActionAliases, ':', i);
    if (strEquals(strItemSpan(alias, '=', 1), upper)) return strItemFind(kActionWords, strItemSpan(alias, '=', 2), ',');
  }
  return 0;
}

uint16_t actionFlagsOf(uint16_t n) {
  return n >= 1 && n <= sizeof kActionFlags / sizeof kActionFlags[0] ? kActionFlags[n - 1] : kOtherActionFlags;
}

uint16_t actionFlags(StrRef word) { return actionFlagsOf(actionNumber(word)); }

RunCode recognizeFieldRef(StrRef token, FieldInfo& out) {
  out = FieldInfo{0, 0, 0, 0, 0, kEmpty, 0};
  if (strValid(token) || token.len == 0) return 0;
  uint16_t cls = ClassifyToken(token);
  if (cls == tokenClass::Brace) {
    if (token.len >= 2 && token.ptr[0] == '{' && token.ptr[token.len - 1] == '}') {
      StrRef inner{token.ptr + 1, static_cast<uint16_t>(token.len - 2)};
      uint16_t file = fileOfText(inner);
      if (file == 0) return rc::FileOutBound;
      out.file = static_cast<uint8_t>(file);
      return 1;
    }
    if (RunCode code = parseFieldRef(token, out)) return code;
    return 1;
  }
  if (cls != tokenClass::Variable) return 0;
  const void* found = nullptr;
  for (uint16_t i = token.len; i > 1 && !found; --i)
    if (token.ptr[i - 1] == '.') found = token.ptr + i - 1;
  if (!found) return 0;
  const char* stop = static_cast<const char*>(found);
  StrRef filePart{stop + 1, static_cast<uint16_t>(token.end() - stop - 1)};
  if (fileOfText(filePart) == 0) return 0;
  if (RunCode code = parseFieldRef(token, out)) return code;
  return 1;
}

RunCode recordActionsInstall() {
  if (hookGet(hook::SqlChild)) return 0;
  hookSet(hook::SqlChild, slotHook);
  hookSet(hook::RecordCount, recordCountHook);
  hookSet(hook::BraceRead, fieldReadHook);
  hookSet(hook::BraceAssign, fieldAssignHook);
  hookSet(hook::TokenClass, tokenClassHook);
  for (const Registration& r : kFunctions) {
    RunCode code = RegisterFunction(r.name, r.fn, r.spec);
    // A name registered by an earlier attempt stays as it is.
    if (code != 0 && code != rc::UndefWarning) {
      hookSet(hook::SqlChild, nullptr);  // so that a later call tries again
      return code;
    }
  }
  return fileVariables();
}
