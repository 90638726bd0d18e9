// Table structures from the catalog: the public tables as numbered files, their columns and indexes.
#include "data/catalog.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/coltypes.h"
#include "data/numfiles.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/formatting.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

// The tables (and views) of public in the order they were made, each with its
// columns in column order (one row with an empty name for a table without
// any), read from the system catalog itself, which shows every table whatever
// the user's rights on it: a table the user may not read is declared, and its
// first query says so.
constexpr StrRef kTablesQuery =
    "SELECT c.relname, a.attname, b.typname, t.typcategory,"
    " CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END,"
    " a.attnotnull OR coalesce(t.typnotnull, false)"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
    " LEFT JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
    " LEFT JOIN pg_catalog.pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END"
    " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'f')"
    " ORDER BY c.oid, a.attnum;"_sr;
// The indexes of every table of public, each table's in the order they were made.
constexpr StrRef kIndexesQuery =
    "SELECT c.relname, pg_catalog.pg_get_indexdef(i.indexrelid), i.indisunique"
    " FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = 'public' ORDER BY c.oid, i.indexrelid;"_sr;
constexpr StrRef kNamesQuery =
    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'f') ORDER BY c.oid;"_sr;
constexpr uint16_t kMaxCatalogFiles = 29;
constexpr uint32_t kMaxRecord = 32767;

// Columns of the tables query.
namespace col {
constexpr uint16_t Table = 0, Name = 1, Type = 2, Category = 3, Modifier = 4, NotNull = 5;
}

// A name the language reads as a variable, so that "name=n" assigns it and
// nothing else.
bool plainName(StrRef name) {
  if (name.len == 0) return false;
  for (uint16_t i = 0; i < name.len; ++i) {
    uint8_t c = name.at(i);
    bool letter = isLetter(c) || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (!letter && !(i > 0 && isDigit(c))) return false;
  }
  return true;
}

// Whether cell (row, column) of `slot` holds exactly `text`.
bool cellIs(uint32_t row, uint16_t column, uint16_t slot, StrRef text) {
  uint16_t mark = tempMark();
  StrRef cell = sqlValue(row, column, slot);
  bool same = strValid(cell) == 0 && strEquals(cell, text);
  tempRelease(mark);
  return same;
}

// The field one row of the tables query becomes, its name pushed into `name`.
ColumnKind rowKind(uint32_t row, uint16_t slot, StrRef& name) {
  name = sqlValue(row, col::Name, slot);
  StrRef type = sqlValue(row, col::Type, slot);
  StrRef category = sqlValue(row, col::Category, slot);
  StrRef modifier = sqlValue(row, col::Modifier, slot);
  if (strValid(name) || strValid(type) || strValid(category) || strValid(modifier)) return ColumnKind{0, 0};
  auto typmod = static_cast<int32_t>(NumToInt(TextToNum(modifier)));
  return columnKind(type, category.len > 0 ? category.ptr[0] : 0, typmod, name);
}

// The record length of the table's rows [first, end), or 0 when a row
// cannot be read or the table has no column.
uint32_t recordWidth(uint32_t first, uint32_t end, uint16_t slot) {
  uint32_t total = 0;
  for (uint32_t row = first; row < end; ++row) {
    uint16_t mark = tempMark();
    StrRef name;
    ColumnKind kind = rowKind(row, slot, name);
    tempRelease(mark);
    if (kind.type == 0 || name.len == 0) return 0;
    total += kind.width;
  }
  return total;
}

RunCode addColumns(uint32_t first, uint32_t end, uint16_t slot) {
  RunCode code = 0;
  for (uint32_t row = first; row < end && code == 0; ++row) {
    uint16_t mark = tempMark();
    StrRef name;
    ColumnKind kind = rowKind(row, slot, name);
    uint16_t flags = cellIs(row, col::NotNull, slot, "t"_sr) ? fieldFlag::NotNull : 0;
    code = kind.type == 0 ? rc::BadInputData : addField(name, kind.width, kind.type, flags);
    tempRelease(mark);
  }
  return code;
}

void logLeftOut(StrRef table, uint32_t width) {
  uint16_t mark = tempMark();
  StrRef line =
      width == 0 ? formatText("Table [$] left out of the numbered files: no column can be read"_sr, {table})
                 : formatText(
                       "Table [$] left out of the numbered files: its record of [%i] characters "
                       "passes [%i]"_sr,
                       {table, static_cast<int64_t>(width), static_cast<int64_t>(kMaxRecord)});
  logWrite(line);
  tempRelease(mark);
}

void traceColumns(RunCode code, StrRef table) {
  RunCode traced = code <= rc::EndOfFile ? 0 : code;
  if (!traceOn(traced, trace::Structure)) return;
  uint16_t mark = tempMark();
  StrRef line = code == 0 ? strConcat("_loadSqlStruct_fields Ends: "_sr, table)
                          : formatText("_loadSqlStruct_fields Ends: Error #[%x].[$]"_sr, {code, table});
  logWrite(line);
  tempRelease(mark);
}

// Skips blanks from `i`.
uint16_t skipBlanks(StrRef s, uint16_t i) {
  while (i < s.len && s.ptr[i] == ' ') ++i;
  return i;
}

// The column list of an index definition: the text inside its first
// parentheses outside quoted names.
StrRef indexColumns(StrRef definition) {
  char quote = 0;
  int depth = 0;
  uint16_t open = 0xFFFF;
  for (uint16_t i = 0; i < definition.len; ++i) {
    char c = definition.ptr[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"') {
      quote = c;
    } else if (c == '(') {
      if (depth++ == 0 && open == 0xFFFF) open = i;
    } else if (c == ')' && depth > 0 && --depth == 0 && open != 0xFFFF) {
      return StrRef{definition.ptr + open + 1, static_cast<uint16_t>(i - open - 1)};
    }
  }
  return kEmpty;
}

// The column name of one item of the list starting at `i`: a quoted name
// (with "" for a quote) or the first word. `i` moves past the item's comma.
StrRef itemName(StrRef list, uint16_t& i, bool& quoted) {
  i = skipBlanks(list, i);
  uint16_t start = i;
  quoted = i < list.len && list.ptr[i] == '"';
  char quote = 0;
  int depth = 0;
  uint16_t wordEnd = 0xFFFF;
  for (; i < list.len; ++i) {
    char c = list.ptr[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && c == ',') {
      break;
    } else if (depth == 0 && c == ' ' && wordEnd == 0xFFFF) {
      wordEnd = i;
    }
  }
  uint16_t end = wordEnd == 0xFFFF ? i : wordEnd;
  if (i < list.len) ++i;
  return StrRef{list.ptr + start, static_cast<uint16_t>(end - start)};
}

// A quoted name without its quotes, "" made one quote; pushed.
StrRef unquoteName(StrRef word) {
  if (word.len < 2 || word.ptr[0] != '"' || word.ptr[word.len - 1] != '"') return strUnquote(word);
  StrBuild build = strBuildStart();
  for (uint16_t i = 1; i + 1 < word.len; ++i) {
    strBuildByte(build, word.ptr[i]);
    if (word.ptr[i] == '"' && i + 2 < word.len && word.ptr[i + 1] == '"') ++i;
  }
  return strBuildEnd(build);
}

// Registers the index `definition` as the next key of `file`; 163 (nothing
// registered) when an item is not a column of the file (an expression).
RunCode registerIndex(uint8_t file, StrRef definition, bool unique) {
  StrRef list = indexColumns(definition);
  KeySegment segments[kMaxSegments];
  uint16_t count = 0;
  uint16_t i = 0;
  while (i < list.len && count < kMaxSegments) {
    bool quoted = false;
    uint16_t mark = tempMark();
    StrRef name = unquoteName(itemName(list, i, quoted));
    uint16_t field = strValid(name) ? kNoField : fieldNumber(file, name);
    tempRelease(mark);
    if (field == kNoField) return rc::BadInputData;
    FieldInfo info = fieldInfo(file, field);
    segments[count++] = KeySegment{info.offset, info.width};
  }
  if (count == 0) return rc::BadInputData;
  RETURN_IF_ERROR(registerKey(file, count, segments));
  if (unique) markLastKeyUnique(file);
  return 0;
}

// The keys of `file` from the rows of the indexes query in `slot` that
// belong to `table`. An index that is not over plain columns is left out
// with a log line; a file without any key gets the default key.
RunCode addKeys(uint8_t file, StrRef table, uint16_t slot) {
  uint32_t rows = slot == kNoSlot ? 0 : sqlRowCount(slot);
  uint16_t keys = 0;
  for (uint32_t row = 0; row < rows; ++row) {
    if (!cellIs(row, 0, slot, table)) continue;
    uint16_t mark = tempMark();
    StrRef definition = sqlValue(row, 1, slot);
    RunCode code = strValid(definition);
    if (code == 0) code = registerIndex(file, definition, cellIs(row, 2, slot, "t"_sr));
    if (code == rc::BadInputData) {
      logWrite(formatText("Index left out of the keys of [$]: [$]"_sr, {table, definition}));
      code = 0;
    } else if (code == 0) {
      ++keys;
    }
    tempRelease(mark);
    if (code) return code;
  }
  return keys == 0 ? defaultKeysUpTo(file) : 0;
}

// The row after the rows of the table that starts at `first`.
uint32_t tableEnd(uint32_t first, uint32_t rows, uint16_t slot) {
  uint16_t mark = tempMark();
  StrRef name = sqlValue(first, col::Table, slot);
  uint32_t end = first + 1;
  while (strValid(name) == 0 && end < rows && cellIs(end, col::Table, slot, name)) ++end;
  tempRelease(mark);
  return end;
}

// Declares the table of rows [first, end) as the next file, with its fields
// and keys under sqlOpt::LoadColumns, and runs its hook line. A table whose
// fields cannot make a record is left out with a log line (`declared`
// false) and is no failure.
RunCode loadTable(uint32_t first, uint32_t end, uint16_t slot, uint16_t indexSlot, uint16_t options,
                  TableHook hook, bool& declared) {
  declared = false;
  TempScope scope;
  StrRef name = sqlValue(first, col::Table, slot);
  RunCode code = strValid(name);
  bool columns = options & sqlOpt::LoadColumns;
  uint32_t width = code == 0 && columns ? recordWidth(first, end, slot) : 0;
  if (code == 0 && columns && (width == 0 || width > kMaxRecord)) {
    logLeftOut(name, width);
    return 0;
  }
  if (code == 0) code = declareFile(0, name, kEmpty);
  auto file = static_cast<uint8_t>(numFileCount());
  declared = code == 0;
  if (code == 0 && columns) {
    code = addColumns(first, end, slot);
    if (code == 0) code = addKeys(file, name, indexSlot);
    traceColumns(code, name);
  }
  if (code == 0 && hook != nullptr && plainName(name)) {
    StrRef line = formatText("[$]=[%i]"_sr, {name, static_cast<int64_t>(file)});
    code = strValid(line) ? strValid(line) : hook(line);
    if (!isError(code)) code = 0;
  }
  return code;
}

// Runs `query` in a spare slot; the slot's code.
RunCode runInSpareSlot(StrRef query) { return sqlError(query, sqlFreeSlot(SlotMode::Result), nullptr); }

}  // namespace

RunCode loadSqlTables(uint16_t options, TableHook hook) {
  RunCode code = sqlRun(kTablesQuery);
  if (isError(code)) {
    errorRecord(rc::LoadStrError, area::LoadSqlStruct);
    return rc::PermissionDenied;
  }
  uint16_t slot = sqlCurrentSlot();
  uint32_t rows = code == 0 ? sqlRowCount(slot) : 0;
  uint16_t indexSlot = kNoSlot;
  if (rows > 0 && (options & sqlOpt::LoadColumns)) {
    code = runInSpareSlot(kIndexesQuery);
    if (isError(code)) {
      sqlReleaseResult(slot);
      errorRecord(rc::LoadStrError, area::LoadSqlStruct);
      return rc::PermissionDenied;
    }
    if (code == 0) indexSlot = sqlCurrentSlot();
  }
  sysBitSet(sysvar::AuxStat, auxBit::NamesExact, true);
  code = 0;
  uint16_t files = 0;
  for (uint32_t first = 0; code < rc::FirstError && first < rows && files < kMaxCatalogFiles;) {
    uint32_t end = tableEnd(first, rows, slot);
    bool declared = false;
    code = loadTable(first, end, slot, indexSlot, options, hook, declared);
    files = static_cast<uint16_t>(files + declared);
    first = end;
  }
  if (indexSlot != kNoSlot) sqlReleaseResult(indexSlot);
  sqlReleaseResult(slot);
  return code;
}

StrRef sqlTableList() {
  uint16_t mark = tempMark();
  if (sqlCurrentConnection() == nullptr) return tempResult(mark, kEmpty);
  int16_t saved = sysInt(sysvar::SqlStk);
  RunCode code = runInSpareSlot(kNamesQuery);
  StrRef list = kEmpty;
  if (code == 0) {
    uint16_t slot = sqlCurrentSlot();
    uint32_t rows = sqlRowCount(slot);
    for (uint32_t row = 0; row < rows && strValid(list) == 0; ++row) {
      StrRef name = sqlValue(row, 0, slot);
      list = strJoin(list, ","_sr, name);
      // Only the list so far stays above the mark.
      if (strValid(list) == 0 && tempKeep(mark, {&list}) != 0) list = strError(rc::OutOfMemory);
    }
    sqlReleaseResult(slot);
  }
  sysIntSet(sysvar::SqlStk, saved);
  if (strValid(list)) list = kEmpty;
  return tempResult(mark, list);
}
