// Built-in functions on files and streams: sizes and record counts, reading, writing, parameter files.
#include "lang/builtins_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strsearch.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "files/wholefile.h"
#include "lang/builtins_text.h"
#include "lang/evaluator.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/procedures.h"
#include "lang/variables.h"

namespace {

namespace paramMode {
constexpr uint16_t TrimSides = 3;
constexpr uint16_t SemicolonLines = 4;
}  // namespace paramMode

constexpr char kEndOfFile = 26;

// Pushes a copy of `s` and gives it, or the push's code.
StrRef pushCopy(StrRef s) {
  RunCode code = tempPush(s);
  return code ? strError(code) : tempTop();
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A zero-terminated copy of `s` in `out`; false when it does not fit or holds a zero byte.
bool zeroTerminated(StrRef s, char* out, size_t capacity) {
  if (strValid(s) || s.len >= capacity || std::memchr(s.ptr, '\0', s.len)) return false;
  std::memcpy(out, s.ptr, s.len);
  out[s.len] = '\0';
  return true;
}

// Whether `path` starts with `folder` at a separator ("\" reads as "/").
bool startsWithFolder(const char* path, size_t pathLen, const char* folder, size_t folderLen) {
  while (folderLen > 1 && isSeparator(folder[folderLen - 1])) --folderLen;
  if (pathLen <= folderLen) return false;
  for (size_t i = 0; i < folderLen; ++i) {
    bool same = path[i] == folder[i] || (isSeparator(path[i]) && isSeparator(folder[i]));
    if (!same) return false;
  }
  return isSeparator(path[folderLen]) || isSeparator(folder[folderLen - 1]);
}

bool hasParentSegment(StrRef path) {
  uint16_t start = 0;
  for (uint16_t i = 0; i <= path.len; ++i) {
    if (i < path.len && !isSeparator(path.ptr[i])) continue;
    if (i - start == 2 && path.ptr[start] == '.' && path.ptr[start + 1] == '.') return true;
    start = i + 1;
  }
  return false;
}

// The lexical test, then the same test on the real folders, so that neither
// ".." nor a link inside the folder leads out of it.
bool insideFolder(StrRef folder, StrRef path) {
  if (folder.len == 0) return true;
  if (path.len == 0 || hasParentSegment(path)) return false;
  if (!startsWithFolder(path.ptr, path.len, folder.ptr, folder.len)) return false;
  char folderZ[PATH_MAX], pathZ[PATH_MAX], realFolder[PATH_MAX], realParent[PATH_MAX];
  if (!zeroTerminated(folder, folderZ, sizeof folderZ) || !zeroTerminated(path, pathZ, sizeof pathZ))
    return false;
  struct stat info;
  if (lstat(pathZ, &info) == 0 && S_ISLNK(info.st_mode)) return false;
  char* slash = std::strrchr(pathZ, '/');
  if (slash == nullptr) return false;
  if (slash == pathZ) {
    pathZ[1] = '\0';
  } else {
    *slash = '\0';
  }
  if (realpath(folderZ, realFolder) == nullptr || realpath(pathZ, realParent) == nullptr) return false;
  size_t parentLen = std::strlen(realParent), folderLen = std::strlen(realFolder);
  if (parentLen == folderLen && std::memcmp(realParent, realFolder, folderLen) == 0) return true;
  return startsWithFolder(realParent, parentLen, realFolder, folderLen);
}

// The trace line of a write: the code's text, the detail and the quoted name.
void traceWrite(RunCode code, StrRef path) {
  if (!traceOn(code, trace::Structure)) return;
  uint16_t mark = tempMark();
  StrRef line = errorText(code);
  if (strValid(line) == 0 && tempConcat(line, ":"_sr) == 0 && tempConcat(tempTop(), errorDetailText()) == 0 &&
      tempConcat(tempTop(), ":"_sr) == 0) {
    line = tempTop();
    StrRef quoted = strQuoteForgiving(path);
    if (strValid(quoted) == 0 && tempConcat(line, quoted) == 0) logWrite(tempTop());
  }
  tempRelease(mark);
}

bool startsWith(StrRef s, StrRef prefix) {
  return s.len >= prefix.len && std::memcmp(s.ptr, prefix.ptr, prefix.len) == 0;
}

bool endsWith(StrRef s, char c) { return s.len > 0 && s.ptr[s.len - 1] == c; }

// Item n of the name list, trimmed; false when the list has no more items.
bool listedName(StrRef names, uint16_t n, StrRef* out) {
  StrRef item = ArgumentText(names, n);
  if (item.len == 0 && item.ptr == names.ptr + names.len) return false;
  *out = strTrimView(item, isBlank);
  return true;
}

bool isListed(StrRef names, StrRef name) {
  StrRef listed;
  for (uint16_t n = 1; listedName(names, n, &listed); ++n)
    if (listed.len > 0 && strEquals(listed, name)) return true;
  return false;
}

// The assignment line of one listed name, pushed.
StrRef parameterLine(StrRef name, uint16_t mode) {
  uint16_t mark = tempMark();
  StrRef value = EvalText(name);
  if (RunCode code = strValid(value)) {
    if (isError(code)) return strError(code);
    value = kEmpty;  // a warning leaves the value empty
  }
  if (uint8_t sides = mode & paramMode::TrimSides) value = strTrim(value, kEmpty, sides);
  // Quoted by the name's kind, array elements too: a numeric element given a
  // quoted value would read back as the bytes of the text.
  return tempResult(mark, AssignmentText(name, value));
}

// Appends `line` to the text `acc` (a separator before all but the first
// line), which stays the one string above `accMark`.
RunCode addLine(uint16_t accMark, StrRef& acc, StrRef sep, StrRef line) {
  if (RunCode code = strValid(line)) return code;
  if (acc.len > 0) {
    RETURN_IF_ERROR(tempConcat(acc, sep));
    RETURN_IF_ERROR(tempConcat(tempTop(), line));
    line = tempTop();
  }
  acc = tempReleasePush(accMark, line);
  return strValid(acc);
}

// "FN#FLEN"(name).
RunCode filesLength(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 1));
  FETCH_TEXT(name, ArgText(call, 1, kEmpty));
  if (hookGet(hook::RecordCount)) {
    TempScope scope;
    RunCode code = hookCall(hook::RecordCount, HookCall{name, kEmpty, 0, 0});
    if (code != kHookNotMine) RETURN_IF_ERROR(code);
    if (code == 0 && tempMark() > scope.mark && tempTop().len == sizeof(NumValue)) {
      NumValue count = numFromValue(tempTop());
      if (NumToInt(count) != -1) return strValid(scope.result(tempTop()));
    }
  }
  FETCH_TEXT(path, pathExpand(name));
  return PushNum(IntToNum(fileSizeByName(path)));
}

// The read of "READ$" from a file or a stream, pushed, or the failure's code.
StrRef readSource(const AnyArgument& source, int64_t offset, int64_t count) {
  if (count < 0) count = -1;
  if (source.type == 1) {
    uint16_t mark = tempMark();
    StrRef path = pathExpand(source.value);
    if (strValid(path)) return path;
    return tempResult(mark, readWholeFile(path, offset, count));
  }
  int64_t stream = source.absent ? -1 : NumToInt(numFromValue(source.value));
  if (stream < 0 || stream >= kStreamCount) return strError(rc::BadFileNumber);
  uint16_t number = static_cast<uint16_t>(stream);
  if (count == 0) {
    static constexpr char kMarker[1] = {kEndOfFile};
    return pushCopy(streamAtEnd(number) ? strMake(kMarker, 1) : kEmpty);
  }
  if (count > 0xFFFF) return strError(rc::OutOfMemory);
  // A line longer than a text can hold comes in pieces, so a reading loop
  // still reaches the end of the stream.
  return streamReadText(number, offset, count < 0 ? kStreamLinePiece : static_cast<int32_t>(count));
}

// "READ$"(file name or stream; [offset = 0]; [count = -1]).
RunCode filesRead(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  int64_t count = -1, offset = 0;
  RETURN_IF_ERROR(ArgWhole(call, 3, -1, &count));
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &offset));
  AnyArgument source = builtinArgAny(call, 1);
  RETURN_IF_ERROR(source.code);
  if (source.type == 1 && source.value.len == 0) return tempPush(kEmpty);
  // A failed read is no error here: the record and detail are put back.
  uint16_t mark = tempMark();
  ErrorState saved = errorLast();
  RETURN_IF_ERROR(tempPush(errorDetailText()));
  StrRef savedDetail = tempTop();
  StrRef result = readSource(source, offset, count);
  if (strValid(result) == 0) return strValid(tempResult(mark, result));
  listSet(list::Language, lang9::ErrorDetail, savedDetail);
  errorRecord(0, 0);
  if (saved.code) errorRecord(saved.code, saved.area);
  tempRelease(mark);
  return tempPush(kEmpty);
}

// The write of "WRITE" to a named file; its code.
RunCode writeNamed(StrRef path, int64_t offset, StrRef text) {
  if (offset == -2) return paramFileUpdate(path, text, 0);
  if (path.len == 0) return logWrite(text);
  return writeFileChecked(path, offset == -3 ? -2 : offset, text);
}

// "WRITE"(file name or stream; offset; text).
RunCode filesWrite(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 3, 3));
  FETCH_TEXT(text, ArgText(call, 3, kEmpty));
  int64_t offset = 0;
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &offset));
  AnyArgument target = builtinArgAny(call, 1);
  RETURN_IF_ERROR(target.code);
  RunCode code;
  StrRef path = kEmpty;
  if (target.type == 1) {
    path = pathExpand(target.value);
    if (RunCode bad = strValid(path)) return bad;
    RETURN_IF_ERROR(fileWriteAllowed(path));
    code = writeNamed(path, offset, text);
  } else {
    RETURN_IF_ERROR(fileWriteAllowed(kEmpty));
    int64_t stream = NumToInt(numFromValue(target.value));
    if (stream < 0 || stream >= kStreamCount) {
      code = rc::BadFileNumber;
    } else {
      code = streamWriteAll(static_cast<uint16_t>(stream), offset, text) < 0 ? rc::FileIo : 0;
    }
  }
  traceWrite(code, path);
  return PushNum(IntToNum(code));
}

}  // namespace

RunCode fileWriteAllowed(StrRef path) {
  if (RunCode code = strValid(path)) return code;
  if (!sysBit(sysvar::Safe, safeBit::Restricted)) return 0;
  StrRef folder = listGet(list::Environment, env::AppFolders);
  if (sysBit(sysvar::Safe, safeBit::FolderWrites) && insideFolder(folder, path)) return 0;
  TempScope scope;
  return errorFail(rc::PermissionDenied, area::Streams, strConcat(strConcat(folder, ":"_sr), path));
}

RunCode paramFileUpdate(StrRef path, StrRef names, uint16_t mode) {
  if (RunCode code = strValid(path)) return code;
  if (RunCode code = strValid(names)) return code;
  StrRef sep = (mode & paramMode::SemicolonLines) ? ";"_sr : "\r\n"_sr;
  uint16_t mark = tempMark();
  StrRef old = fileReadText(path, ";"_sr);
  RunCode code = strValid(old);
  uint16_t accMark = tempMark();
  StrRef acc = kEmpty;
  if (code == 0) code = tempPush(kEmpty);
  StrRef name;
  for (uint16_t n = 1; code == 0 && listedName(names, n, &name); ++n) {
    if (name.len == 0) continue;
    code = addLine(accMark, acc, sep, parameterLine(name, mode));
  }
  uint16_t lines = code == 0 ? strItemCount(old, ';') : 0;
  for (uint16_t i = 1; code == 0 && i <= lines; ++i) {
    StrRef line = strItemSpan(old, ';', i);
    if (startsWith(line, "_$("_sr)) {
      while (!endsWith(line, ')') && i < lines) {
        StrRef more = strItemSpan(old, ';', ++i);
        line = strMake(line.ptr, static_cast<uint16_t>(more.ptr + more.len - line.ptr));
      }
    }
    if (strTrimView(line, isBlank).len == 0) continue;
    uint16_t equals = strFindChar(line, 0, '=', true);
    StrRef lineName = strTrimView(equals == kNotFound ? line : strMake(line.ptr, equals), isBlank);
    if (isListed(names, lineName)) continue;
    code = addLine(accMark, acc, sep, line);
  }
  if (code == 0) code = writeFileChecked(path, -2, acc);
  tempRelease(mark);
  if (code == 0) code = runProcedureFile(path, 0, kEmpty);
  return code;
}

void builtinsFilesInstall() {
  functionSetBuiltin(fn::FLen, filesLength);
  functionSetBuiltin(fn::Read, filesRead);
  functionSetBuiltin(fn::Write, filesWrite);
}
