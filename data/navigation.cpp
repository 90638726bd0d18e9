// Keyed navigation: first, last, next, previous, reload and find along a key, and the duplicate walk.
#include "data/navigation.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "data/readahead.h"
#include "data/records.h"
#include "data/selects.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/variables.h"

namespace {

constexpr uint16_t kNoRow = 0xFFFF;

bool isPrevious(uint16_t flags) { return (flags & readFlag::Previous) == readFlag::Previous; }

// SELECT * FROM "table" [WHERE condition] [ORDER BY order][ LIMIT rows];
// (no limit for 0 rows).
StrRef selectText(uint16_t file, StrRef condition, StrRef order, uint16_t rows) {
  char tail[24];
  int len = rows > 0 ? std::snprintf(tail, sizeof tail, " LIMIT %u;", static_cast<unsigned>(rows))
                     : std::snprintf(tail, sizeof tail, ";");
  return selectStatement(file, {kEmpty, "*"_sr, condition, order, StrRef{tail, static_cast<uint16_t>(len)}});
}

// The file a read works on, checked: its number, or a code of 128 and above.
RunCode readableFile(uint16_t file, uint16_t& number) {
  number = resolveFile(file);
  if (RunCode code = checkFileField(number, kNoField)) return errorRecord(code, area::DataFileCtrl);
  if (recordBuffer(number) == nullptr) return errorRecord(rc::FileNotInit, area::DataFileCtrl);
  return 0;
}

// The query of findRecord; the empty text when there is nothing to ask.
StrRef findText(uint16_t file, uint16_t key, StrRef keyValue, uint16_t options) {
  uint16_t mark = tempMark();
  bool atLeast = options & findOpt::AtLeast;
  StrRef condition = keyCondition(keyValue, file, key, atLeast ? cmpMode::GreaterEqual : cmpMode::Equal);
  if (strValid(condition) == 0 && condition.len == 0 && !atLeast) return tempResult(mark, kEmpty);
  return tempResult(mark, selectText(file, condition, orderByKey(file, key, false, kEmpty), 1));
}

// Loads the walk's current row into both halves.
RunCode loadWalkRow(uint16_t file) {
  FileAccessState* state = fileState(file);
  return loadRow(file, rowOpt::IntoCurrent | rowOpt::IntoSaved, state->walkRow, state->walkSlot);
}

// After a row was loaded from a keyed query: when its key value occurs more
// than once, the walk starts and its row is loaded instead.
RunCode walkIfDuplicated(uint16_t file, uint16_t flags) {
  uint16_t mark = tempMark();
  uint16_t key = currentKey(file);
  StrRef loaded = currentKeyValue(file, key);
  RunCode code = strValid(loaded);
  if (code == 0 && hasDuplicates(file, key, loaded)) {
    code = sqlMultiRead(file, loaded, flags) == 0 ? 0 : rc::InternalError;
    if (code == 0) {
      FileAccessState* state = fileState(file);
      if (state->walkRow == kNoRow) {
        // A reload takes the first of the rows and keeps no walk.
        code = loadRow(file, rowOpt::IntoCurrent | rowOpt::IntoSaved, 0, state->walkSlot);
        endDuplicateWalk(file);
      } else {
        code = loadWalkRow(file);
      }
    } else {
      errorRecord(code, area::DataFile);
    }
  }
  tempRelease(mark);
  return code;
}

// The navigation query asking for up to `rows` rows.
StrRef navigationText(uint16_t file, uint16_t flags, StrRef keyValue, StrRef extra, StrRef limit,
                      uint16_t rows) {
  for (StrRef s : {keyValue, extra, limit})
    if (RunCode code = strValid(s)) return strError(code);
  uint16_t mark = tempMark();
  uint16_t key = currentKey(file);
  if (key == 0 || key == 0xFFFF) return tempResult(mark, kEmpty);
  StrRef condition = kEmpty;
  bool descending = false;
  if (flags & readFlag::Last) {
    descending = !(flags & readFlag::Backward);
  } else if (flags & readFlag::Next) {
    descending = isPrevious(flags);
    condition =
        rangeCondition(file, key, keyValue, limit, extra, descending ? cmpMode::Less : cmpMode::Greater);
  } else if (keyValue.len > 0) {
    condition = keyCondition(keyValue, file, key,
                             (flags & readFlag::AtLeast) ? cmpMode::GreaterEqual : cmpMode::Equal);
  }
  return tempResult(mark, selectText(file, condition, orderByKey(file, key, descending, kEmpty), rows));
}

// Whether a value of the key stands for one row at most: a unique index over
// NOT NULL fields, none of them a date that a shorter value widens to a range.
bool keyNamesOneRow(uint16_t file, uint16_t key) {
  if (!keyUniqueNotNull(file, key)) return false;
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(file, key, fields);
  for (uint16_t i = 0; i < count; ++i) {
    char type = fieldInfo(file, fields[i]).type;
    if (type == 'D' || type == 'F') return false;
  }
  return true;
}

// The keyed query of a read and the loading of its row. A walk along a key
// that names one row, without extra condition or limit, asks for a batch of
// rows in a spare slot and keeps it for the reads that follow (_SQLSTK then
// names the slot a one-row query would have taken); any other read asks for
// one row.
RunCode keyedRead(uint16_t n, uint16_t flags, StrRef extra, StrRef limit) {
  uint16_t key = currentKey(n);
  bool descending = isPrevious(flags) || (flags & readFlag::First) == readFlag::Last;
  bool ahead = (flags & (readFlag::Next | readFlag::Last)) && extra.len == 0 && limit.len == 0 &&
               keyNamesOneRow(n, key);
  // The slot a one-row query would land in becomes current, as it would.
  auto rowSlot = static_cast<int16_t>(sqlConnectionSlot());
  if (ahead && readAheadServe(n, key, descending)) {
    sysIntSet(sysvar::SqlStk, rowSlot);
    return 0;
  }
  uint16_t spare = ahead ? sqlFreeSlot(SlotMode::Result) : kNoSlot;
  uint16_t rows = spare == kNoSlot ? 1 : readAheadSize(n, key, descending);
  uint16_t mark = tempMark();
  StrRef query = navigationText(n, flags, currentKeyValue(n, key), extra, limit, rows);
  RunCode status = strValid(query);
  if (status == 0) status = spare == kNoSlot ? sqlRun(query) : sqlError(query, spare, nullptr);
  if (status == readStatus::NotFound && isPrevious(flags)) status = readStatus::Other;
  if (status == 0) status = loadRow(n, rowOpt::IntoCurrent | rowOpt::IntoSaved, 0, kCurrentSlot);
  if (spare != kNoSlot) {
    if (status == 0) {
      readAheadKeep(n, key, descending, spare);
    } else {
      sqlReleaseResult(spare);
    }
    sysIntSet(sysvar::SqlStk, rowSlot);
  }
  tempRelease(mark);
  return status;
}

}  // namespace

StrRef navigationQuery(uint16_t file, uint16_t flags, StrRef keyValue, StrRef extra, StrRef limit) {
  return navigationText(file, flags, keyValue, extra, limit, 1);
}

RunCode readRecord(uint16_t file, uint16_t flags, StrRef extra, StrRef limit) {
  if (RunCode code = strValid(extra)) return code;
  if (RunCode code = strValid(limit)) return code;
  uint16_t n = 0;
  RETURN_IF_ERROR(readableFile(file, n));
  FileAccessState* state = fileState(n);
  flags &= 0xFF;
  if (flags & readFlag::New) {
    clearRecord(n);
    return state->lastStatus = readStatus::Cleared;
  }
  if (isPrevious(flags) && state->lastStatus == readStatus::NotFound) flags = readFlag::Last;
  if (state->walkRow != kNoRow && (flags & readFlag::Last)) endDuplicateWalk(n);

  RunCode status = readStatus::Other;
  if (state->walkRow != kNoRow && stepDuplicates(n, flags) == 0) status = loadWalkRow(n);
  if (status == readStatus::Other) {
    uint16_t key = currentKey(n);
    if (checkKey(n, key)) {
      status = errorRecord(rc::DataOutBound, area::DataFileCtrl);
    } else {
      status = keyedRead(n, flags, extra, limit);
      // The walk starts at the end the read came from: the last of the rows
      // for a previous or last read, the first otherwise, so that stepping on
      // visits every one of them.
      bool fromEnd = isPrevious(flags) || (flags & readFlag::First) == readFlag::Last;
      if (status == 0) status = walkIfDuplicated(n, fromEnd ? readFlag::Previous : readFlag::Next);
    }
  }
  if (status != 0) clearRecord(n);
  state->lastStatus = status;
  return status;
}

RunCode findRecord(uint16_t file, uint16_t key, StrRef keyValue, uint16_t options) {
  if (RunCode code = strValid(keyValue)) return code;
  uint16_t n = 0;
  RETURN_IF_ERROR(readableFile(file, n));
  endDuplicateWalk(n);
  key = setCurrentKey(n, key);
  if (checkKey(n, key)) return errorRecord(rc::DataOutBound, area::DataFileCtrl);
  uint16_t mark = tempMark();
  // The value may lie in the record that the read replaces.
  RunCode status = tempPush(keyValue);
  keyValue = tempTop();
  StrRef query = status ? strError(status) : findText(n, key, keyValue, options);
  if (RunCode code = strValid(query)) {
    status = code;
  } else if (query.len == 0) {
    status = readStatus::NotFound;
  } else {
    status = sqlRun(query);
    if (status == 0) status = loadRow(n, rowOpt::IntoCurrent | rowOpt::IntoSaved, 0, kCurrentSlot);
    if (status == 0) {
      StrRef loaded = currentKeyValue(n, key);
      if (strValid(loaded) || loaded.len < keyValue.len ||
          std::memcmp(loaded.ptr, keyValue.ptr, keyValue.len) != 0)
        status = readStatus::Other;
    }
  }
  if (status == readStatus::NotFound && (options & findOpt::Preset)) {
    clearRecord(n);
    presetKey(n, keyValue, 1);
  }
  if (status == readStatus::Read || status == readStatus::Other) {
    RunCode walk = walkIfDuplicated(n, readFlag::Next);
    if (walk) status = walk;
  }
  if (isError(status)) clearRecord(n);
  tempRelease(mark);
  fileState(n)->lastStatus = status;
  return status;
}

RunCode selectByKey(StrRef table, uint16_t key, StrRef keyValue, uint16_t options) {
  if (RunCode code = strValid(table) ? strValid(table) : strValid(keyValue)) return code;
  uint16_t n = fileNumber(table);
  if (table.len == 0 || n == 0 || n > numFileCount()) return rc::BadInputData;
  if (key == kKeepKey) key = currentKey(n);
  if (checkKey(n, key)) return rc::DataOutBound;
  uint16_t mark = tempMark();
  StrRef query = findText(n, key, keyValue, options);
  RunCode code = strValid(query);
  if (code == 0) code = query.len == 0 ? readStatus::NotFound : sqlRun(query);
  tempRelease(mark);
  return code;
}

RunCode selectNext(StrRef table, StrRef keyValue, uint16_t flags) {
  if (RunCode code = strValid(table) ? strValid(table) : strValid(keyValue)) return code;
  uint16_t n = fileNumber(table);
  if (table.len == 0 || n == 0 || n > numFileCount()) return rc::BadInputData;
  if (checkKey(n, currentKey(n))) return rc::DataOutBound;
  uint16_t mark = tempMark();
  StrRef query = navigationQuery(n, flags & 0xFF, keyValue, kEmpty, kEmpty);
  RunCode code = strValid(query);
  if (code == 0) code = sqlRun(query);
  if (code == readStatus::NotFound && isPrevious(flags)) code = readStatus::Other;
  tempRelease(mark);
  return code;
}

bool hasDuplicates(uint16_t file, uint16_t key, StrRef keyValue) {
  FileAccessState* state = fileState(file);
  if (state == nullptr || state->walkRow != kNoRow || strValid(keyValue) || keyValue.len == 0) return false;
  if (keyNamesOneRow(file, key)) return false;
  uint16_t mark = tempMark();
  StrRef query = countQuery(fileName(file), key, keyValue, keyValue, kEmpty);
  bool many = strValid(query) == 0 && sqlScalar(query) > 1;
  tempRelease(mark);
  return many;
}

RunCode sqlMultiRead(uint16_t file, StrRef keyValue, uint16_t flags) {
  if (RunCode code = strValid(keyValue)) return code;
  FileAccessState* state = fileState(file);
  if (state == nullptr) return rc::DataOutBound;
  endDuplicateWalk(file);
  if (flags & 0xFF) state->walkRow = 0;
  uint16_t key = currentKey(file);
  TempScope scope;
  StrRef query = selectText(file, keyCondition(keyValue, file, key, cmpMode::Equal),
                            orderByKey(file, key, false, kEmpty), 0);
  RunCode code = strValid(query);
  uint32_t rows = 0;
  if (code == 0) code = sqlError(query, kCurrentSlot, &rows);
  if (code >= rc::UserCanceled) {
    state->walkRow = kNoRow;
    return code;
  }
  state->walkSlot = code == 0 ? sqlCurrentSlot() : 0xFFFF;
  if (rows < 2) {
    endDuplicateWalk(file);
    errorDetail(rc::InternalError, strConcat("sqlMultiRead: key="_sr, keyValue), false);
    return rc::InternalError;
  }
  if ((flags & readFlag::Backward) && state->walkRow != kNoRow) state->walkRow = static_cast<uint16_t>(rows - 1);
  return 0;
}

RunCode stepDuplicates(uint16_t file, uint16_t flags) {
  FileAccessState* state = fileState(file);
  if (state == nullptr || state->walkSlot >= kSqlSlots || state->walkRow == kNoRow) {
    if (state) endDuplicateWalk(file);
    return readStatus::Other;
  }
  PGresult* result = sqlSlot(state->walkSlot).result;
  int32_t rows = result ? PQntuples(result) : 0;
  int32_t row = int32_t{state->walkRow} + ((flags & readFlag::Backward) ? -1 : 1);
  if (!(flags & readFlag::Next) || row < 0 || row >= rows) {
    endDuplicateWalk(file);
    return readStatus::Other;
  }
  state->walkRow = static_cast<uint16_t>(row);
  return 0;
}

void endDuplicateWalk(uint16_t file) {
  FileAccessState* state = fileState(file);
  if (state == nullptr) return;
  if (state->walkSlot != 0xFFFF) sqlReleaseResult(state->walkSlot);
  state->walkSlot = 0xFFFF;
  state->walkRow = kNoRow;
}

RunCode relocateDuplicate(uint16_t file) {
  uint16_t n = 0;
  RETURN_IF_ERROR(readableFile(file, n));
  TempScope scope;
  RunCode code = tempPush(recordText(n, recordHalf::Saved));
  if (code) return code;
  StrRef before = tempTop();
  StrRef value = currentKeyValue(n, currentKey(n));
  code = strValid(value);
  if (code == 0) code = sqlMultiRead(n, value, readFlag::Next);
  while (code == 0) {
    FileAccessState* state = fileState(n);
    code = loadRow(n, rowOpt::IntoSaved, state->walkRow, state->walkSlot);
    if (code == 0 && strEquals(recordText(n, recordHalf::Saved), before)) break;
    if (code == 0 && stepDuplicates(n, readFlag::Next) != 0) code = readStatus::NotFound;
  }
  if (code != 0) setRecord(n, recordHalf::Saved, before);
  return code;
}
