// Table structures from the catalog: the public tables as numbered files, their columns and indexes.
#include "data/catalog.h"

#include <cstring>

#include "core/errors.h"
#include "core/log.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/formatting.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

constexpr StrRef kTablesQuery = "SELECT * FROM information_schema.tables WHERE table_schema='public';"_sr;
constexpr StrRef kNumericTypeNames =
    "character,date,smallint,integer,bigint,decimal,numeric,real,double precision,serial,bigserial"_sr;
constexpr StrRef kDateNames = "FECHA,DATE,FEC"_sr;
constexpr uint16_t kMaxCatalogFiles = 29;
constexpr uint16_t kNamesExactBit = 8;

// The text with every single quote doubled, for a '...' literal (the
// connection keeps standard_conforming_strings on, so a backslash is plain).
StrRef literalBody(StrRef text) { return strReplace(text, "'"_sr, "''"_sr, true); }

// A name the language reads as a variable, so that "name=n" assigns it and
// nothing else.
bool plainName(StrRef name) {
  if (name.len == 0) return false;
  for (uint16_t i = 0; i < name.len; ++i) {
    uint8_t c = name.at(i);
    bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

int32_t cellNumber(uint32_t row, uint16_t column) {
  uint16_t mark = tempMark();
  StrRef cell = sqlValue(row, column, kCurrentSlot);
  int32_t value = strValid(cell) ? 0 : static_cast<int32_t>(NumToInt(TextToNum(cell)));
  tempRelease(mark);
  return value;
}

uint16_t clampWidth(int32_t width) {
  if (width < 0) return 0;
  return width > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(width);
}

// One column of the columns query as a field.
RunCode addColumn(uint32_t row, const uint16_t* columns) {
  uint16_t mark = tempMark();
  StrRef name = sqlValue(row, columns[0], kCurrentSlot);
  StrRef dataType = sqlValue(row, columns[1], kCurrentSlot);
  if (RunCode code = strValid(name) ? strValid(name) : strValid(dataType)) {
    tempRelease(mark);
    return code;
  }
  uint16_t position = strItemFind(kNumericTypeNames, dataType, ',');
  char type = 'A';
  uint16_t width = 0;
  if (position == 2) {
    type = 'D';
    width = 8;
  } else if (position >= 3) {
    int32_t scale = cellNumber(row, columns[2]);
    int32_t precision = cellNumber(row, columns[3]);
    type = scale == 0 ? 'N' : static_cast<char>('0' + scale);
    width = clampWidth(scale == 0 ? precision : precision + 1);
  } else {
    width = clampWidth(cellNumber(row, columns[4]));
    uint16_t stop = strFindChar(name, 0, '.', true);
    StrRef stem = stop == kNotFound ? name : StrRef{name.ptr, stop};
    if (strItemFind(kDateNames, stem, ',') != 0) type = 'D';
  }
  RunCode code = addField(name, width, type);
  tempRelease(mark);
  return code;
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
    if (c == '"' || c == '\'') {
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

RunCode registerIndex(uint8_t file, StrRef definition) {
  StrRef list = indexColumns(definition);
  KeySegment segments[kMaxSegments];
  uint16_t count = 0;
  uint16_t i = 0;
  while (i < list.len && count < kMaxSegments) {
    bool quoted = false;
    uint16_t mark = tempMark();
    StrRef name = unquoteName(itemName(list, i, quoted));
    uint16_t field = strValid(name) ? kNoField : fieldNumber(file, name);
    if (field == kNoField) {
      errorDetail(rc::BadInputData, name, false);
      tempRelease(mark);
      return rc::BadInputData;
    }
    tempRelease(mark);
    FieldInfo info = fieldInfo(file, field);
    segments[count++] = KeySegment{info.offset, info.width};
  }
  if (count == 0) {
    errorDetail(rc::BadInputData, definition, false);
    return rc::BadInputData;
  }
  return registerKey(file, count, segments);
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
  uint16_t nameColumn = sqlColumn("table_name"_sr, slot);
  sysBitSet(sysvar::AuxStat, kNamesExactBit, true);
  code = 0;
  for (uint32_t i = 0; code < rc::FirstError && i < rows && i < kMaxCatalogFiles; ++i) {
    uint16_t mark = tempMark();
    StrRef name = sqlValue(i, nameColumn, slot);
    code = strValid(name);
    if (code == 0) code = declareFile(0, name, kEmpty);
    if (code == 0 && (options & sqlOpt::LoadColumns)) {
      code = loadSqlColumns(name);
      if (code == 0) code = loadSqlKeys(name);
    }
    if (code == 0 && hook != nullptr && plainName(name)) {
      StrRef line = formatText("[$]=[%i]"_sr, {name, static_cast<int64_t>(i + 1)});
      code = strValid(line) ? strValid(line) : hook(line);
      if (!isError(code)) code = 0;
    }
    tempRelease(mark);
  }
  sqlReleaseResult(slot);
  return code;
}

RunCode loadSqlColumns(StrRef table) {
  if (RunCode code = strValid(table)) return code;
  uint16_t mark = tempMark();
  StrRef query = formatText(
      "SELECT * FROM information_schema.columns WHERE TABLE_NAME='[$]' AND table_schema='public' "
      "ORDER BY ordinal_position;"_sr,
      {literalBody(table)});
  RunCode code = strValid(query);
  if (code == 0) code = runInSpareSlot(query);
  if (code == rc::EndOfFile) {
    code = rc::PermissionDenied;
    errorDetail(code, strConcat("Loading struct for "_sr, table), false);
  }
  if (code == 0) {
    uint16_t columns[5];
    StrRef names[5] = {"column_name"_sr, "data_type"_sr, "numeric_scale"_sr, "numeric_precision"_sr,
                       "character_maximum_length"_sr};
    for (uint16_t c = 0; c < 5; ++c) columns[c] = sqlColumn(names[c], kCurrentSlot);
    uint32_t rows = sqlRowCount(kCurrentSlot);
    for (uint32_t row = 0; row < rows && code == 0; ++row) code = addColumn(row, columns);
    sqlReleaseResult(kCurrentSlot);
  }
  traceColumns(code, table);
  tempRelease(mark);
  return code;
}

RunCode loadSqlKeys(StrRef table) {
  if (RunCode code = strValid(table)) return code;
  uint16_t mark = tempMark();
  StrRef query = formatText("SELECT * FROM pg_indexes WHERE schemaname = 'public' and tablename = '[$]';"_sr,
                            {literalBody(table)});
  RunCode code = strValid(query);
  if (code == 0) code = runInSpareSlot(query);
  auto file = static_cast<uint8_t>(numFileCount());
  if (code == rc::EndOfFile) {
    tempRelease(mark);
    return defaultKeysUpTo(file);
  }
  if (code == 0) {
    uint16_t definitionColumn = sqlColumn("indexdef"_sr, kCurrentSlot);
    uint32_t rows = sqlRowCount(kCurrentSlot);
    for (uint32_t row = 0; row < rows && code == 0; ++row) {
      uint16_t rowMark = tempMark();
      StrRef definition = sqlValue(row, definitionColumn, kCurrentSlot);
      code = strValid(definition);
      if (code == 0) code = registerIndex(file, definition);
      tempRelease(rowMark);
    }
    sqlReleaseResult(kCurrentSlot);
  }
  tempRelease(mark);
  return code;
}

StrRef sqlTableList() {
  uint16_t mark = tempMark();
  if (sqlCurrentConnection() == nullptr) return tempResult(mark, kEmpty);
  int16_t saved = sysInt(sysvar::SqlStk);
  RunCode code = runInSpareSlot(kTablesQuery);
  StrRef list = kEmpty;
  if (code == 0) {
    uint16_t slot = sqlCurrentSlot();
    uint16_t column = sqlColumn("table_name"_sr, slot);
    uint32_t rows = sqlRowCount(slot);
    for (uint32_t row = 0; row < rows && strValid(list) == 0; ++row) {
      StrRef name = sqlValue(row, column, slot);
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
