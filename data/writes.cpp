// Record writes: inserts, updates and deletes of the current record, counts and the update statements.
#include "data/writes.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/params.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/connection.h"
#include "data/cursors.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/records.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "data/translate.h"
#include "lang/brackets.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace {

constexpr StrRef kExcludedNames = "NUL,NULL,OTHER,AVOID"_sr;
constexpr uint16_t kRelationList = 4;
// Value of walkRow while no duplicate walk is on; repositionUpdate tests against it.
constexpr uint16_t kNoRow = 0xFFFF;

// _RELRES values.
constexpr int16_t kRelRead = 0, kRelStepped = 2, kRelInserted = 4, kRelDeleted = 12;
constexpr uint16_t kUpByExpression = 32;             // _UPSTAT: update by expression
constexpr int16_t kKeyBackward = 23, kKeyStay = 29;  // _LASTKEY values

// The file a record write works on: 0 means _CURFIL, any other number must
// be a file (a bad number never falls back to another file).
RunCode writableFile(uint16_t file, uint16_t& number) {
  // From here on the resolved number is used, so a caller that passed 0 must go on with `number`,
  // not with `file`.
  number = file == 0 ? resolveFile(0) : file;
  if (RunCode code = checkFileField(number, kNoField)) return errorRecord(code, area::DataFileCtrl);
  // The number names a file, but without a record buffer there is no current or saved record to
  // write from, so this ends with its own code.
  if (recordBuffer(number) == nullptr) return errorRecord(rc::FileNotInit, area::DataFileCtrl);
  return 0;
}

// Whether a field's name is one of the excluded names, in any case (the
// catalog gives unquoted column names in lower case).
bool excludedName(StrRef name) {
  char capitals[8];
  // Five is the length of the longest excluded name, AVOID. The same bound keeps the copy below
  // inside the eight bytes of `capitals`.
  if (name.len == 0 || name.len > 5) return false;
  for (uint16_t i = 0; i < name.len; ++i) capitals[i] = upper(name.ptr[i]);
  return strItemFind(kExcludedNames, StrRef{capitals, name.len}, ',') != 0;
}

// `list`, ",", `item`, left as the only string above `mark` (both inputs
// above it too).
StrRef appendItem(uint16_t mark, StrRef list, StrRef item) {
  StrRef joined = strValid(item) ? item : strJoin(list, ","_sr, item);
  if (RunCode code = strValid(joined)) return strError(code);
  // Drops the old list and the item and keeps the joined text, so a record with many fields does
  // not pile up one partial list per field. The view is passed by address because the kept text
  // may move.
  if (RunCode code = tempKeep(mark, {&joined})) return strError(code);
  return joined;
}

// "name" = literal of one field of the current record.
StrRef setItem(uint16_t file, uint16_t field) {
  // The quoted name, the literal and other work strings go when the scope ends; the finished item
  // alone is handed on through scope.result.
  TempScope scope;
  FieldInfo info = fieldInfo(file, field);
  StrRef ident = sqlQuoteIdent(info.name);
  StrRef literal = fieldLiteral(fieldText(file, field, recordHalf::Current), info.type, nullptr);
  if (RunCode code = strValid(ident) ? strValid(ident) : strValid(literal)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, ident);
  strBuildAdd(build, " = "_sr);
  strBuildAdd(build, literal);
  return scope.result(strBuildEnd(build));
}

// <head>"table"<middle><text><tail>, run; `changed` gets the rows touched.
RunCode runOnTable(StrRef head, StrRef table, StrRef middle, StrRef text, StrRef tail, uint32_t* changed) {
  // The table name is quoted here, so callers pass it bare. `middle`, `text` and `tail` go into
  // the statement as they are and must already be valid SQL. The mark lets the whole statement be
  // released once it has run.
  uint16_t mark = tempMark();
  StrRef ident = sqlQuoteIdent(table);
  RunCode code = strValid(ident);
  if (code == 0) {
    StrBuild build = strBuildStart();
    strBuildAdd(build, head);
    strBuildAdd(build, ident);
    strBuildAdd(build, middle);
    strBuildAdd(build, text);
    strBuildAdd(build, tail);
    StrRef statement = strBuildEnd(build);
    code = strValid(statement);
    if (code == 0) code = sqlError(statement, kCurrentSlot, changed);
  } else {
    errorRecord(code, area::SqlExec);
  }
  tempRelease(mark);
  return code;
}

// Stops updateWhere and deleteWhere before a statement is built whose WHERE would be empty, and
// names the table in the error.
RunCode emptyCondition(StrRef table) {
  return errorFail(rc::BadInputData, area::SqlExec, table);
}

// Whether key 1's value names more than one row. Asked of the table
// itself: hasDuplicates answers no while a duplicate walk is on, and a write
// by key value must never reach several rows.
bool sharedKeyValue(uint16_t file, StrRef value) {
  uint16_t mark = tempMark();
  // Start and limit are the same value, so the count covers just the rows equal to it: three rows
  // with key 7 count as 3, which is more than 1 and therefore shared.
  StrRef query = countQuery(fileName(file), 1, value, value, kEmpty);
  bool shared = strValid(query) == 0 && sqlScalar(query) > 1;
  tempRelease(mark);
  return shared;
}

// After an update: the written record is the saved one, found again among
// the rows of its current key value when that value is shared.
RunCode repositionUpdate(uint16_t file) {
  // Saving comes first, since the lookups below must start from the record as it was just written
  // and no longer from the row as it was read.
  RETURN_IF_ERROR(saveRecord(file));
  FileAccessState* state = fileState(file);
  uint16_t key = currentKey(file);
  uint16_t mark = tempMark();
  // A walk that is already on has to be tested here, because hasDuplicates answers no during one.
  // Otherwise the key value is asked for duplicates, and a value that is not shared needs no
  // relocation.
  bool walk = state->walkRow != kNoRow;
  if (!walk) {
    StrRef value = currentKeyValue(file, key);
    walk = strValid(value) == 0 && hasDuplicates(file, key, value);
  }
  RunCode code = walk ? relocateDuplicate(file) : 0;
  tempRelease(mark);
  return isError(code) ? code : 0;
}

// Update (`update`) or delete of the row the saved record came from.
RunCode writeSavedRow(uint16_t file, bool update, uint16_t options) {
  uint16_t n = 0;
  RETURN_IF_ERROR(writableFile(file, n));
  // An unchanged record ends here with 0: no permission is asked, no query is sent and no
  // repositioning is done.
  if (update && !recordChanged(n)) return 0;
  StrRef table = fileName(n);
  RETURN_IF_ERROR(writePermission(table));
  // Key 1 names the row in each path below, so a file without a usable key 1 cannot be written
  // this way.
  if (checkKey(n, 1)) return errorRecord(rc::DataOutBound, area::DataFileCtrl);
  TempScope scope;
  // A key read with a replaced character or cut would name another row, or none.
  if (fileState(n)->savedKeyInexact)
    return errorFail(rc::BadInputData, area::DataFile,
                     strConcat(table,
                               ": the row's key holds a character that Latin-1 lacks or passes its field width, "
                               "so the row cannot be named to write it"_sr));
  // The row is named from the saved half, not the edited one. When key 1 was read as 5 and edited
  // to 6, the condition still looks for 5 while the SET list writes 6.
  StrRef saved = recordText(n, recordHalf::Saved);
  StrRef value = keyValue(n, 1, saved);
  // Where a delete reads on from: the current key's value of the deleted row.
  StrRef onward = keyValue(n, currentKey(n), saved);
  RunCode code = strValid(value) ? strValid(value) : strValid(onward);
  // An equality on a shared value would reach each row that has it, so the cursor picks the one
  // row. The two branches below may rely on the value naming at most one row.
  if (code == 0 && sharedKeyValue(n, value)) {
    code = cursorWrite(n, 1, value, update ? cursorUpdate : cursorDelete);
  } else if (code == 0 && update) {
    // Changed fields alone are sent, so columns the user did not touch keep what the table holds
    // by now.
    StrRef set = setList(n, true);
    StrRef condition = keyCondition(value, n, 1, cmpMode::Equal);
    code = strValid(set) ? strValid(set) : strValid(condition);
    if (code == 0) code = updateWhere(table, set, condition, nullptr);
  } else if (code == 0) {
    code = deleteWhere(table, 1, value);
  }
  if (code == 0 && (options & writeOpt::Reposition)) {
    if (update) {
      code = repositionUpdate(n);
    } else {
      // Reads on from the place of the deleted row. With current key values 3, 5 and 8, deleting 5
      // reads 8. Running past the last record is a status and not an error, so the delete still
      // gives 0.
      RunCode status = findRecord(n, kKeepKey, onward, findOpt::AtLeast);
      code = isError(status) ? status : 0;
    }
  }
  return code;
}

// An empty text counts as blank too.
bool blankText(StrRef s) {
  for (uint16_t i = 0; i < s.len; ++i)
    if (s.ptr[i] != ' ') return false;
  return true;
}

// A procedure line: 0 or its code of 128 and above. An empty line does nothing.
RunCode runLine(StrRef line) { return line.len == 0 ? 0 : EvalStatus(line); }

// The key number written right after `tag` where a name may begin in the
// relation text (outside quotes), with the name (tag and digits) as a view.
uint16_t relationKey(StrRef text, StrRef tag, StrRef& name) {
  // Holds the open quote character, or 0 outside quotes. A tag inside a quoted expression is
  // thereby passed over.
  char quote = 0;
  for (uint16_t i = 0; i < text.len; ++i) {
    char c = text.ptr[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
      continue;
    }
    // A name starts at the beginning of the text or right after a colon, blank, ampersand or
    // slash. This keeps the tag "2R1K" from matching inside "12R1K4". The length 4 leaves out the
    // string's closing zero byte.
    if (i > 0 && std::memchr(": &/", text.ptr[i - 1], 4) == nullptr) continue;
    if (text.len - i < tag.len || std::memcmp(text.ptr + i, tag.ptr, tag.len) != 0) continue;
    uint32_t key = 0;
    uint16_t end = static_cast<uint16_t>(i + tag.len);
    // The loop stops once the number passes 65535, so the 32-bit value cannot overflow however
    // many digits follow.
    while (end < text.len && isDigit(text.ptr[end]) && key <= 0xFFFF)
      key = key * 10 + static_cast<uint32_t>(text.ptr[end++] - '0');
    // Accepts 1 to 65534. A tag with no digits, a zero or a larger number is skipped and the
    // search goes on. For tag "3R1K", the text "3R1K2" gives key 2 and the name "3R1K2".
    if (key > 0 && key < 0xFFFF) {
      name = StrRef{text.ptr + i, static_cast<uint16_t>(end - i)};
      return static_cast<uint16_t>(key);
    }
  }
  return 0;
}

// The key number and expression of relation `relation` from `source` to
// `target`; the expression pushed (empty when there is none).
StrRef relationExpression(uint16_t source, uint16_t target, uint16_t relation, uint16_t& key) {
  key = 0;
  // Two numbers of at most five digits and two letters make 12 bytes at most, so the tag fits.
  char tagBytes[16];
  uint16_t len = 0;
  auto addNumber = [&](uint16_t v) {
    char digits[6];
    uint16_t d = 0;
    // Digits come out lowest first and are then copied in reverse. The do loop runs at least once,
    // so 0 is written as "0".
    do digits[d++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (d > 0) tagBytes[len++] = digits[--d];
  };
  // Target 12 and relation 3 give the tag "12R3K"; relationKey then reads the key number that
  // follows it.
  addNumber(target);
  tagBytes[len++] = 'R';
  addNumber(relation);
  tagBytes[len++] = 'K';
  uint16_t mark = tempMark();
  // A copy: the list's buffer may move while the expression is read.
  RunCode code = tempPush(listGet(kRelationList, static_cast<uint16_t>(source - 1)));
  // `source` must be 1 or more, or the item number above would wrap round; relationalUpdate does
  // not call this for source 0.
  if (code) return strError(code);
  StrRef text = tempTop();
  StrRef name = kEmpty;
  key = relationKey(text, StrRef{tagBytes, len}, name);
  if (key == 0) return tempResult(mark, kEmpty);
  // The name with its key digits is looked up, not the bare tag, so the expression belongs to the
  // key number found. `name` points into the pushed copy, which must stay on the stack until this
  // is done.
  return tempResult(mark, paramValue(text, name, paramFlag::Unquote | paramFlag::QuoteEnd));
}

}  // namespace

RunCode writePermission(StrRef table) {
  // The refusal needs both conditions: the restricted bit set and the table-write bit clear. With
  // the restricted bit clear, the other bit has no effect.
  if (!sysBit(sysvar::Safe, safeBit::Restricted) || sysBit(sysvar::Safe, safeBit::TableWrites)) return 0;
  return errorFail(rc::PermissionDenied, area::DataFile, strValid(table) ? kEmpty : table);
}

RunCode insertValues(StrRef table, StrRef values) {
  if (RunCode code = strValid(table) ? strValid(table) : strValid(values)) return code;
  RETURN_IF_ERROR(writePermission(table));
  // The values are matched to the columns by position, since no column names are sent; their order
  // must be that of the table.
  return runOnTable("INSERT INTO "_sr, table, " VALUES ("_sr, values, ");"_sr, nullptr);
}

RunCode updateWhere(StrRef table, StrRef setList, StrRef condition, uint32_t* changed) {
  // Cleared before the checks, so an early return never leaves an old count with the caller.
  if (changed) *changed = 0;
  for (StrRef s : {table, setList, condition})
    if (RunCode code = strValid(s)) return code;
  RETURN_IF_ERROR(writePermission(table));
  // Tested before the condition: with nothing to set, even an empty condition gives 0 and not an
  // error.
  if (setList.len == 0) return 0;
  if (condition.len == 0) return emptyCondition(table);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  strBuildAdd(build, " SET "_sr);
  strBuildAdd(build, setList);
  strBuildAdd(build, " WHERE "_sr);
  StrRef middle = strBuildEnd(build);
  RunCode code = strValid(middle);
  // ONLY leaves out rows of tables that inherit from this one. The SET part travels inside
  // `middle`, giving UPDATE ONLY "table" SET list WHERE condition;
  if (code == 0) code = runOnTable("UPDATE ONLY "_sr, table, middle, condition, ";"_sr, changed);
  tempRelease(mark);
  return code;
}

RunCode deleteWhere(StrRef table, uint16_t key, StrRef keyValue) {
  if (RunCode code = strValid(table) ? strValid(table) : strValid(keyValue)) return code;
  RETURN_IF_ERROR(writePermission(table));
  uint16_t file = table.len > 0 ? fileNumber(table) : 0;
  // The table must be a known file because the condition is built from that file's key definition.
  if (file == 0 || file > numFileCount()) return errorRecord(rc::BadInputData, area::SqlExec);
  if (checkKey(file, key)) return errorRecord(rc::DataOutBound, area::SqlExec);
  uint16_t mark = tempMark();
  StrRef condition = keyCondition(keyValue, file, key, cmpMode::Equal);
  RunCode code = strValid(condition);
  if (code == 0 && condition.len == 0) code = emptyCondition(table);
  if (code == 0) code = runOnTable("DELETE FROM ONLY "_sr, table, " WHERE "_sr, condition, ";"_sr, nullptr);
  tempRelease(mark);
  return code;
}

StrRef valuesList(uint16_t file) {
  if (RunCode code = checkFileField(file, kNoField)) return strError(code);
  // Values are positional, so columns can be left out at the end alone. With fields a, NULL, b,
  // OTHER, AVOID, `last` becomes 3, and the NULL field in the middle still gets its literal.
  uint16_t last = fieldCount(file);
  while (last > 0 && excludedName(fieldInfo(file, last).name)) --last;
  TempScope scope;
  StrRef list = kEmpty;
  for (uint16_t f = 1; f <= last; ++f) {
    StrRef literal = fieldLiteral(fieldText(file, f, recordHalf::Current), fieldInfo(file, f).type, nullptr);
    list = appendItem(scope.mark, list, literal);
    if (RunCode code = strValid(list)) return strError(code);
  }
  return scope.result(list);
}

StrRef setList(uint16_t file, bool changedOnly) {
  if (RunCode code = checkFileField(file, kNoField)) return strError(code);
  TempScope scope;
  StrRef list = kEmpty;
  for (uint16_t f = 1; f <= fieldCount(file); ++f) {
    // When no field differs the list stays empty, which updateWhere answers with 0 and no query.
    if (changedOnly && !fieldChanged(file, f)) continue;
    list = appendItem(scope.mark, list, setItem(file, f));
    if (RunCode code = strValid(list)) return strError(code);
  }
  return scope.result(list);
}

RunCode insertRecord(uint16_t file) {
  uint16_t n = 0;
  RETURN_IF_ERROR(writableFile(file, n));
  StrRef table = fileName(n);
  // Asked before the values are built, so a refused insert does no work on the fields;
  // insertValues asks again for its direct callers.
  RETURN_IF_ERROR(writePermission(table));
  uint16_t mark = tempMark();
  StrRef values = valuesList(n);
  RunCode code = strValid(values);
  if (code == 0) code = insertValues(table, values);
  tempRelease(mark);
  return code;
}

RunCode updateRecord(uint16_t file, uint16_t options) { return writeSavedRow(file, true, options); }

RunCode deleteRecord(uint16_t file, uint16_t options) { return writeSavedRow(file, false, options); }

RunCode countRecords(uint16_t file, uint16_t key, StrRef start, StrRef limit, StrRef expression,
                     int64_t* count) {
  if (count) *count = 0;
  for (StrRef s : {start, limit, expression})
    if (RunCode code = strValid(s)) return code;
  // Unlike writableFile, this does not ask for a record buffer, as a count reads nothing from the
  // current record.
  uint16_t n = file == 0 ? resolveFile(0) : file;
  if (RunCode code = checkFileField(n, kNoField)) return errorRecord(code, area::DataFileCtrl);
  if (key != 0 && checkKey(n, key)) return errorRecord(rc::DataOutBound, area::DataFileCtrl);
  uint16_t mark = tempMark();
  StrRef extra = expression.len > 0 ? exprToSql(n, expression) : kEmpty;
  // A failed translation is passed along as the query itself, so the one check below catches both
  // kinds of failure.
  StrRef query = strValid(extra) ? extra : countQuery(fileName(n), key, start, limit, extra);
  RunCode code = strValid(query);
  if (code == 0) {
    int64_t rows = sqlScalar(query);
    if (count) *count = rows;
  }
  tempRelease(mark);
  return code;
}

RunCode updateByExpression(uint16_t file, uint16_t key, StrRef keyValue, uint16_t options,
                           StrRef expression) {
  if (RunCode code = strValid(keyValue) ? strValid(keyValue) : strValid(expression)) return code;
  uint16_t n = 0;
  RETURN_IF_ERROR(writableFile(file, n));
  // Resolved before checkKey and before the condition is built, since both need a real key number.
  if (key == kKeepKey) key = currentKey(n);
  if (checkKey(n, key)) return errorRecord(rc::DataOutBound, area::DataFileCtrl);
  uint16_t mark = tempMark();
  // The value may lie in the record that an insert clears.
  RunCode code = tempPush(keyValue);
  StrRef value = tempTop();
  StrRef condition = code ? strError(code) : keyCondition(value, n, key, cmpMode::Equal);
  code = strValid(condition);
  StrRef table = fileName(n);
  // The second pass runs only after the first changed no row and the insert worked. Example: pass
  // 0 changes 0 rows, the key-only record is inserted, pass 1 sets its remaining fields.
  for (int pass = 0; pass < 2 && code == 0; ++pass) {
    uint16_t passMark = tempMark();
    // Evaluated afresh in each pass, so an expression that reads the current record sees the
    // cleared one with its key value the second time.
    StrRef set = ExpandBrackets(EvalText(expression), 0, kEmpty);
    if (strValid(set) || set.len == 0) {
      // A missing or empty SET list ends the statement.
      RunCode carried = strValid(set);
      tempRelease(passMark);
      code = isError(carried) ? carried : 0;
      break;
    }
    uint32_t changed = 0;
    code = updateWhere(table, set, condition, &changed);
    tempRelease(passMark);
    // Ends on an error, on any changed row, without MayInsert, or after the second pass, so at
    // most one insert is made.
    if (code != 0 || changed > 0 || !(options & writeOpt::MayInsert) || pass == 1) break;
    // The current record is overwritten here: its fields are cleared and the key value is put in,
    // so unsaved edits in it are lost.
    code = clearRecord(n);
    if (code == 0) code = putKeyValue(n, key, value);
    if (code == 0) code = insertRecord(n);
    if (code == 0) sysIntSet(sysvar::RelRes, kRelInserted);
  }
  tempRelease(mark);
  return isError(code) ? code : 0;
}

RunCode relationalUpdate(uint16_t source, uint16_t target, uint16_t relation, uint16_t options,
                         StrRef procedure) {
  if (RunCode code = strValid(procedure)) return code;
  uint16_t b = 0;
  RETURN_IF_ERROR(writableFile(target, b));
  sysIntSet(sysvar::RelRes, kRelRead);
  TempScope scope;
  uint16_t key = 0;
  // Source 0 has no relation item; the empty expression then ends in the error just below.
  StrRef expression = source == 0 ? kEmpty : relationExpression(source, b, relation, key);
  RunCode code = strValid(expression);
  if (code == 0 && (expression.len == 0 || checkKey(b, key)))
    code = errorFail(rc::BadInputData, area::DataFile, "FILEREL"_sr);
  StrRef value = code ? kEmpty : EvalText(expression);
  if (code == 0) code = strValid(value);
  if (code != 0) return code;
  // Delete is two bits together, 0x04 and 0x08, so both are compared. A plain nonzero test would
  // take Insert or Walk alone for a delete.
  bool both = (options & relOpt::Delete) == relOpt::Delete;
  // Update by expression needs no record read, so it leaves before the find; an empty procedure
  // gives 0 without a write. A delete still takes the path through findRecord.
  if (sysBit(sysvar::UpStat, kUpByExpression) && !both) {
    code = procedure.len > 0 ? updateByExpression(b, key, value, options, procedure) : 0;
    return code;
  }
  uint16_t findOptions = options & (findOpt::Preset | findOpt::AtLeast);
  // Outside a range, a blank key value is searched for exactly. With AtLeast it could land on the
  // first record that follows and update an unrelated row.
  if (blankText(value) && !sysBit(sysvar::ScrStat, scrBit::Range))
    findOptions = static_cast<uint16_t>(findOptions & ~findOpt::AtLeast);
  RunCode status = findRecord(b, key, value, findOptions);
  if (!isError(status)) {
    bool found = status == readStatus::Read;
    if (found && both) {
      sysIntSet(sysvar::RelRes, kRelDeleted);
      code = deleteRecord(b, 0);
    } else if (!(options & relOpt::Walk) &&
               ((found && procedure.len > 0) ||
                ((status == readStatus::Other || status == readStatus::NotFound) && (options & relOpt::Insert)))) {
      // Set before the procedure runs, so the procedure can tell a new record from one that was
      // read.
      if (status == readStatus::NotFound) sysIntSet(sysvar::RelRes, kRelInserted);
      // The procedure runs before the write, so what it puts into the current record is what gets
      // written. A nonzero result from it skips the insert or update.
      code = runLine(procedure);
      if (code == 0)
        code = (status != readStatus::Read && (options & relOpt::Insert)) ? insertRecord(b)
                                                                      : updateRecord(b, writeOpt::Reposition);
    }
    // An error replaces the status of the find; after a successful write the caller still gets the
    // find's status.
    if (isError(code)) status = code;
  }
  if (status <= readStatus::NotFound && (options & findOpt::AtLeast) && sysBit(sysvar::ScrStat, scrBit::Range)) {
    for (;;) {
      int16_t lastKey = sysInt(sysvar::LastKey);
      // When the find landed on another record and the last key says stay, that record is taken as
      // the first of the range without a further read. The status is then Read, so later rounds
      // step on.
      if (status == readStatus::Other && lastKey == kKeyStay)
        status = readStatus::Read;
      else
        status = readRecord(b, lastKey == kKeyBackward ? readFlag::Previous : readFlag::Next, kEmpty, kEmpty);
      // Without Walk the loop makes a single step. With it, the loop goes on until a read gives
      // something other than Read or the procedure returns a nonzero code.
      if (status != readStatus::Read || !(options & relOpt::Walk)) break;
      if (runLine(procedure) != 0) break;
    }
    sysIntSet(sysvar::RelRes, kRelStepped);
    // The range bit is used up by this call; it must be set again before the next call that is to
    // step.
    sysBitSet(sysvar::ScrStat, scrBit::Range, false);
  }
  return status;
}
