// SQL values: cells of kept results, scalar queries, literals, identifiers and server texts.
#include "data/sqlvalue.h"

#include <libpq-fe.h>

#include <cstring>

#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/encoding.h"
#include "data/sqlerror.h"
#include "lang/formatting.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

// Reads whichever slot is current at the moment of the call, so callers run sqlSelectSlot first.
// Null means no slot is current or the slot keeps no result.
PGresult* currentResult() {
  uint16_t n = sqlCurrentSlot();
  return n == kNoSlot ? nullptr : sqlSlot(n).result;
}

// The formatted position is only needed while errorDetail runs, so it is released before
// returning; the caller gets just the code in the StrRef.
StrRef missingCell(uint32_t row, uint16_t column) {
  uint16_t mark = tempMark();
  errorDetail(rc::BadInputData,
              formatText("PGgetvalue row:[%i], col:[%i]"_sr, {static_cast<int64_t>(row), column}), true);
  tempRelease(mark);
  return strError(rc::BadInputData);
}

}  // namespace

StrRef sqlValue(uint32_t row, uint16_t column, uint16_t slot) {
  if (sqlSelectSlot(slot) != 0) return missingCell(row, column);
  PGresult* result = currentResult();
  // The bounds are tested while `row` is still unsigned, so the cast to int below cannot turn a
  // huge row into a negative index.
  if (result == nullptr || row >= static_cast<uint32_t>(PQntuples(result)) || column >= PQnfields(result))
    return missingCell(row, column);
  int r = static_cast<int>(row);
  uint16_t mark = tempMark();
  if (PQgetisnull(result, r, column)) return tempResult(mark, kEmpty);
  return tempResult(mark, latin1FromUtf8(PQgetvalue(result, r, column),
                                         static_cast<uint32_t>(PQgetlength(result, r, column))));
}

// Encodes `text` byte by byte while walking the cell, so nothing is pushed on the temporary stack.
// A NULL cell has length 0 in libpq and therefore equals the empty text.
bool sqlCellEquals(uint32_t row, uint16_t column, uint16_t slot, StrRef text, bool blanksAside) {
  if (strValid(text) || sqlSelectSlot(slot) != 0) return false;
  PGresult* result = currentResult();
  if (result == nullptr || row >= static_cast<uint32_t>(PQntuples(result)) || column >= PQnfields(result))
    return false;
  auto r = static_cast<int>(row);
  const char* cell = PQgetvalue(result, r, column);
  auto length = static_cast<uint32_t>(PQgetlength(result, r, column));
  // Only the local length and the by-value `text` shrink; the stored cell stays as it is.
  if (blanksAside) {
    while (length > 0 && cell[length - 1] == ' ') --length;
    while (text.len > 0 && text.ptr[text.len - 1] == ' ') --text.len;
  }
  uint32_t at = 0;
  for (uint16_t i = 0; i < text.len; ++i) {
    uint8_t c = text.at(i);
    // Latin-1 above 0x7F takes two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
    // 0xA9. For ASCII the second byte is ignored, as `n` is 1.
    char wide[2] = {static_cast<char>(c < 0x80 ? c : 0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    uint32_t n = c < 0x80 ? 1 : 2;
    if (at + n > length || std::memcmp(cell + at, wide, n) != 0) return false;
    at += n;
  }
  // Cell bytes left over mean `text` was only a prefix of it.
  return at == length;
}

uint16_t sqlColumn(StrRef name, uint16_t slot) {
  if (strValid(name) || sqlSelectSlot(slot) != 0) return 0xFFFF;
  PGresult* result = currentResult();
  if (result == nullptr) return 0xFFFF;
  for (int i = 0; i < PQnfields(result); ++i) {
    const char* field = PQfname(result, i);
    // The match is exact, case included; when columns share a name, the first one wins.
    if (field != nullptr && std::strlen(field) == name.len && std::memcmp(field, name.ptr, name.len) == 0)
      return static_cast<uint16_t>(i);
  }
  return 0xFFFF;
}

int64_t sqlScalar(StrRef query) {
  // sqlError makes the slot it fills current, so the caller's choice is saved here and put back on
  // every path.
  int16_t saved = sysInt(sysvar::SqlStk);
  uint16_t slot = sqlFreeSlot(SlotMode::Result);
  int64_t value = 0;
  if (sqlError(query, slot, nullptr) == 0) {
    uint16_t mark = tempMark();
    StrRef cell = sqlValue(0, 0, kCurrentSlot);
    // A command without rows also returns 0 from sqlError; its missing cell is invalid here and
    // leaves the value 0. The cell must be converted before tempRelease drops it.
    if (strValid(cell) == 0) value = NumToInt(TextToNum(cell));
    tempRelease(mark);
    sqlReleaseResult(kCurrentSlot);
  }
  sysIntSet(sysvar::SqlStk, saved);
  return value;
}

StrRef sqlQuoteText(StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  if (std::memchr(text.ptr, 0, text.len) != nullptr) return strError(rc::BadInputData);
  bool quotes =
      std::memchr(text.ptr, '\'', text.len) != nullptr || std::memchr(text.ptr, '"', text.len) != nullptr;
  StrBuild build = strBuildStart();
  if (!quotes) {
    // A plain literal keeps every byte as it is, backslashes included.
    strBuildByte(build, '\'');
    strBuildAdd(build, text);
    strBuildByte(build, '\'');
    return strBuildEnd(build);
  }
  // Inside E'...' a backslash starts an escape, so it's and a\b together, as it's a\b, become
  // E'it\x27s a\\b'. \x takes at most two hex digits, so a digit following the quote is not
  // swallowed.
  strBuildAdd(build, "E'"_sr);
  for (uint16_t i = 0; i < text.len; ++i) {
    char c = text.ptr[i];
    if (c == '\\') {
      strBuildAdd(build, "\\\\"_sr);
    } else if (c == '\'') {
      strBuildAdd(build, "\\x27"_sr);
    } else if (c == '"') {
      strBuildAdd(build, "\\x22"_sr);
    } else {
      strBuildByte(build, c);
    }
  }
  strBuildByte(build, '\'');
  return strBuildEnd(build);
}

StrRef sqlQuoteIdent(StrRef name) {
  if (RunCode code = strValid(name)) return strError(code);
  if (name.len == 0 || std::memchr(name.ptr, 0, name.len) != nullptr) return strError(rc::BadInputData);
  StrBuild build = strBuildStart();
  strBuildByte(build, '"');
  for (uint16_t i = 0; i < name.len; ++i) {
    // For example, a"b is written as "a""b".
    if (name.ptr[i] == '"') strBuildByte(build, '"');
    strBuildByte(build, name.ptr[i]);
  }
  strBuildByte(build, '"');
  return strBuildEnd(build);
}

StrRef sqlServerText(const char* message) {
  uint16_t mark = tempMark();
  if (message == nullptr) return tempResult(mark, kEmpty);
  size_t len = std::strlen(message);
  // Lengths are 16-bit: without the clamp a message of 65536 bytes would wrap to length 0.
  StrRef raw{message, static_cast<uint16_t>(len > 0xFFFF ? 0xFFFF : len)};
  return tempResult(mark, strFromUtf8(strTrimLines(raw)));
}
