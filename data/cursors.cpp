// Cursors and transactions: writes aimed at one row among several that share a key value.
#include "data/cursors.h"

#include <libpq-fe.h>

#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/connection.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/records.h"
#include "data/selects.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "data/writes.h"
#include "core/blocks.h"

namespace {

// One byte per entry: the file number of its cursor, 0 when free.
uint8_t* table = nullptr;
// A statement failed inside the open transaction: the server refuses every
// later one until the transaction ends, so it can only be rolled back.
bool aborted = false;

// The table when it is a live block of the context (a context released
// since it was made took it along).
uint8_t* liveTable() {
  if (table == nullptr) return nullptr;
  const BlockEntry* entry = blockFind(table);
  if (entry == nullptr || entry->tag != blockTag::Cursors || entry->size != kCursorEntries) {
    table = nullptr;
    aborted = false;
  }
  return table;
}

bool makeTable() {
  if (liveTable() != nullptr) return true;
  table = BlockNew(blockTag::Cursors, kCursorEntries);
  if (table == nullptr) return false;
  aborted = false;
  sqlSetDisconnectHook(cursorTableRelease);
  return true;
}

bool allFree() {
  uint8_t* entries = liveTable();
  if (entries == nullptr) return true;
  for (uint16_t i = 0; i < kCursorEntries; ++i)
    if (entries[i] != 0) return false;
  return true;
}

// The file of an open entry, or 0.
uint16_t entryFile(uint16_t entry) {
  uint8_t* entries = liveTable();
  return entries != nullptr && entry < kCursorEntries ? entries[entry] : 0;
}

void addName(StrBuild& build, uint16_t entry) {
  strBuildAdd(build, "curs_"_sr);
  if (entry >= 10) strBuildByte(build, static_cast<char>('0' + entry / 10));
  strBuildByte(build, static_cast<char>('0' + entry % 10));
}

// Sent only while no cursor is open (START TRANSACTION, COMMIT, ROLLBACK).
RunCode guarded(StrRef statement) { return allFree() ? sqlRun(statement) : 0; }

// A statement of the open transaction; its failure fails the transaction.
RunCode inTransaction(StrRef statement) {
  RunCode code = sqlRun(statement);
  if (isError(code)) aborted = true;
  return code;
}

// Ends the transaction after a failure inside it, once no cursor is open. A
// connection lost on the way took its transaction with it on the server; it
// is opened again so the next statement can run.
RunCode endFailedTransaction() {
  aborted = false;
  PGconn* connection = sqlCurrentConnection();
  if (connection != nullptr && PQstatus(connection) == CONNECTION_BAD) {
    sqlReconnect();
    return 0;
  }
  return guarded("ROLLBACK;"_sr);
}

// The statement <head>"table"<middle>curs_N<tail> ("table" left out for file 0).
StrRef cursorStatement(StrRef head, uint16_t file, StrRef middle, uint16_t entry, StrRef tail) {
  uint16_t mark = tempMark();
  StrRef ident = file == 0 ? kEmpty : sqlQuoteIdent(fileName(file));
  if (RunCode code = strValid(ident) ? strValid(ident) : strValid(middle)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, head);
  strBuildAdd(build, ident);
  strBuildAdd(build, middle);
  addName(build, entry);
  strBuildAdd(build, tail);
  return tempResult(mark, strBuildEnd(build));
}

RunCode runCursorStatement(StrRef head, uint16_t file, StrRef middle, uint16_t entry, StrRef tail) {
  uint16_t mark = tempMark();
  StrRef statement = cursorStatement(head, file, middle, entry, tail);
  RunCode code = strValid(statement);
  if (code == 0) code = inTransaction(statement);
  tempRelease(mark);
  return code;
}

RunCode notOpen() { return errorRecord(rc::DataOutBound, area::SqlExec); }

// cursorOpen on a file number (so a table name that reads as a number
// cannot stand for another file).
RunCode openOnFile(uint16_t file, StrRef keyValue, uint16_t key) {
  if (RunCode code = strValid(keyValue)) return code;
  if (file == 0 || file > numFileCount()) return errorRecord(rc::BadInputData, area::SqlExec);
  if (checkKey(file, key)) return errorRecord(rc::DataOutBound, area::SqlExec);
  if (!makeTable()) return errorRecord(rc::OutOfMemory, area::SqlExec);
  uint16_t entry = 0;
  while (entry < kCursorEntries && table[entry] != 0) ++entry;
  if (entry == kCursorEntries) return kNoCursor;
  if (allFree()) aborted = false;
  RunCode code = guarded("START TRANSACTION;"_sr);
  if (isError(code)) {
    sqlReconnect();
    return code;
  }
  table[entry] = static_cast<uint8_t>(file);
  uint16_t mark = tempMark();
  StrRef condition = keyCondition(keyValue, file, key, cmpMode::Equal);
  StrRef order = orderByKey(file, key, false, kEmpty);
  StrBuild build = strBuildStart();
  strBuildAdd(build, "DECLARE "_sr);
  addName(build, entry);
  strBuildAdd(build, " CURSOR FOR "_sr);
  StrRef lead = strBuildEnd(build);
  StrRef statement = selectStatement(file, {lead, "*"_sr, condition, order, " FOR UPDATE;"_sr});
  code = strValid(statement);
  if (code == 0) code = inTransaction(statement);
  tempRelease(mark);
  if (code != 0) {
    cursorClose(entry);
    return code;
  }
  return entry;
}

}  // namespace

RunCode cursorOpen(StrRef table, StrRef keyValue, uint16_t key) {
  if (RunCode code = strValid(table)) return code;
  uint16_t file = table.len > 0 ? fileNumber(table) : 0;
  return openOnFile(file, keyValue, key);
}

RunCode cursorFetch(uint16_t entry, uint16_t flags) {
  uint16_t file = entryFile(entry);
  if (file == 0) return notOpen();
  StrRef direction =
      (flags & readFlag::Next) ? ((flags & readFlag::Backward) ? "PRIOR"_sr : "NEXT"_sr)
                               : ((flags & readFlag::Backward) ? "FIRST"_sr : "LAST"_sr);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildAdd(build, "FETCH "_sr);
  strBuildAdd(build, direction);
  strBuildAdd(build, " FROM \""_sr);
  addName(build, entry);
  strBuildAdd(build, "\";"_sr);
  StrRef statement = strBuildEnd(build);
  RunCode code = strValid(statement);
  if (code == 0) code = inTransaction(statement);
  tempRelease(mark);
  return code;
}

RunCode cursorSeekSaved(uint16_t entry) {
  uint16_t file = entryFile(entry);
  if (file == 0) return notOpen();
  uint16_t mark = tempMark();
  RunCode code = tempPush(recordText(file, recordHalf::Saved));
  bool kept = code == 0;
  StrRef wanted = tempTop();
  while (code == 0) {
    code = loadRow(file, rowOpt::IntoSaved, 0, kCurrentSlot);
    if (code == 0 && strEquals(recordText(file, recordHalf::Saved), wanted)) break;
    if (code == 0) code = cursorFetch(entry, readFlag::Next);
  }
  // Rows looked at on the way must not stay in the saved record.
  if (code != 0 && kept) setRecord(file, recordHalf::Saved, wanted);
  tempRelease(mark);
  return code;
}

RunCode cursorDelete(uint16_t entry) {
  uint16_t file = entryFile(entry);
  if (file == 0) return notOpen();
  RETURN_IF_ERROR(writePermission(fileName(file)));
  return runCursorStatement("DELETE FROM "_sr, file, " WHERE CURRENT OF "_sr, entry, ";"_sr);
}

RunCode cursorUpdate(uint16_t entry) {
  uint16_t file = entryFile(entry);
  if (file == 0) return notOpen();
  RETURN_IF_ERROR(writePermission(fileName(file)));
  uint16_t mark = tempMark();
  StrRef set = setList(file, true);
  RunCode code = strValid(set);
  if (code == 0 && set.len > 0) {
    StrBuild build = strBuildStart();
    strBuildAdd(build, " SET "_sr);
    strBuildAdd(build, set);
    strBuildAdd(build, " WHERE CURRENT OF "_sr);
    StrRef middle = strBuildEnd(build);
    code = strValid(middle);
    if (code == 0) code = runCursorStatement("UPDATE "_sr, file, middle, entry, ";"_sr);
  }
  tempRelease(mark);
  return code;
}

RunCode cursorClose(uint16_t entry) {
  uint16_t file = entryFile(entry);
  if (file == 0) return notOpen();
  table[entry] = 0;
  RunCode code = 0;
  // After a failure the cursor went with the transaction: CLOSE would only fail.
  if (!aborted) code = runCursorStatement("CLOSE "_sr, 0, kEmpty, entry, ";"_sr);
  if (!allFree()) return code;
  if (aborted) {
    RunCode ended = endFailedTransaction();
    return code ? code : ended;
  }
  code = guarded("COMMIT;"_sr);
  // A failed COMMIT ends the transaction on the server; a lost connection
  // must still be usable for the next statement.
  if (isError(code)) sqlReconnect();
  return code;
}

RunCode cursorWrite(uint16_t file, uint16_t key, StrRef keyValue, CursorWriter write) {
  if (RunCode code = strValid(keyValue)) return code;
  uint16_t n = file == 0 ? resolveFile(0) : file;
  if (RunCode code = checkFileField(n, kNoField)) return errorRecord(code, area::DataFileCtrl);
  if (recordBuffer(n) == nullptr) return errorRecord(rc::FileNotInit, area::DataFileCtrl);
  if (write == nullptr) return errorRecord(rc::BadInputData, area::SqlExec);
  RETURN_IF_ERROR(writePermission(fileName(n)));
  RunCode entry = openOnFile(n, keyValue, key);
  if (entry >= kCursorEntries) return entry;
  RunCode code = cursorFetch(entry, readFlag::First);
  if (code == 0) code = cursorSeekSaved(entry);
  if (code == 0) code = write(entry);
  RunCode closed = cursorClose(entry);
  return code ? code : closed;
}

void cursorTableRelease() {
  if (liveTable() != nullptr) BlockFree(blockTag::Cursors, table);
  table = nullptr;
  aborted = false;
}
