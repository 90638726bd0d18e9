// The error record: the first error of 128 or above, its area and detail.
#include "core/errors.h"

#include "core/context.h"
#include "core/lists.h"
#include "core/tempstack.h"

RunCode errorRecord(RunCode code, uint32_t errorArea) {
  ExecContext& ctx = currentContext();
  // A zero code with a nonzero area clears nothing: it falls through and gives 0 with the record
  // kept.
  if (code == 0 && errorArea == 0) {
    ctx.lastError = 0;
    ctx.lastArea = 0;
    return 0;
  }
  // The first error stays until a (0, 0) call; a lower code such as 124 passes through unrecorded.
  if (ctx.lastError != 0 || code < rc::FirstError) return code;
  ctx.lastError = code;
  if (ctx.lastArea == 0) ctx.lastArea = errorArea;
  return code;
}

RunCode errorRaise(bool condition, uint32_t errorArea, RunCode code, RunCode result) {
  if (!condition) return 0;
  errorRecord(code, errorArea);
  return result;
}

StrRef errorRaiseStr(bool condition, uint32_t errorArea, RunCode code, StrRef s) {
  if (!condition) return s;
  errorRecord(code, errorArea);
  return strError(code);
}

ErrorState errorLast() {
  ExecContext& ctx = currentContext();
  return ErrorState{ctx.lastError, ctx.lastArea};
}

RunCode errorFail(RunCode code, uint32_t errorArea, StrRef detail, bool append) {
  errorRecord(code, errorArea);
  return errorDetail(code, detail, append);
}

StrRef errorDetailText() { return listGet(list::Language, lang9::ErrorDetail); }

RunCode errorDetail(RunCode code, StrRef text, bool append) {
  if (strValid(text)) return code;
  StrRef detail = errorDetailText();
  if (detail.len > 0 && detail.ptr[detail.len - 1] == '\0') return code;
  // The 2 counts the CR LF, and the 32-bit sum cannot wrap: 1000 + 21 + 2 is joined, while 1000 +
  // 22 + 2 reaches 1024 and falls through, so the new text replaces the old.
  if (append && detail.len > 0 && uint32_t{detail.len} + text.len + 2 < 1024) {
    uint16_t mark = tempMark();
    // The joined text lives on the temporary stack, so it is stored before the release; a failed
    // join keeps the old detail.
    if (tempConcat(detail, "\r\n"_sr) == 0 && tempConcat(tempTop(), text) == 0)
      listSet(list::Language, lang9::ErrorDetail, tempTop());
    tempRelease(mark);
    return code;
  }
  listSet(list::Language, lang9::ErrorDetail, text);
  return code;
}
