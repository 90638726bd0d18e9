// The one read of the table "hosts": name and address of the rows a host pattern can match, in key order.
#include "flow/hostsread.h"

#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"

namespace {

bool wildcard(char c) { return c == '*' || c == '?'; }

// The end that every name matching `item` must have (ASCII case aside), or
// the empty text when there is none to compare: the text after the segment
// of the last wildcard, or the whole item without one. A leading "." goes,
// since "." followed by the host may be what matches.
StrRef literalEnd(StrRef item) {
  int last = -1;
  for (uint16_t i = 0; i < item.len; ++i) {
    // Segments of "/" or "\" follow other rules; LIKE and blank-padding
    // rules differ outside printable ASCII.
    if (item.ptr[i] == '/' || item.ptr[i] == '\\' || item.at(i) < 0x20 || item.at(i) > 0x7E) return kEmpty;
    if (wildcard(item.ptr[i])) last = i;
  }
  uint16_t from = 0;
  if (last >= 0) {
    from = static_cast<uint16_t>(last);
    while (from < item.len && item.ptr[from] != '.') ++from;
  }
  if (from < item.len && item.ptr[from] == '.') ++from;
  return StrRef{item.ptr + from, static_cast<uint16_t>(item.len - from)};
}

// NAME COLLATE "C" ILIKE '%end%' for each item, joined with OR: ILIKE under
// "C" folds ASCII case alone, as hostMatches does, whatever the column's
// collation; the "%" after the end lets blanks follow the name. Empty when
// an item gives no end (it may match any name). Pushed.
StrRef patternCondition(StrRef name, StrRef pattern) {
  uint16_t mark = tempMark();
  StrRef folded = strConcat(name, " COLLATE \"C\" ILIKE "_sr);
  StrRef condition = kEmpty;
  uint16_t items = strItemCount(pattern, ',');
  for (uint16_t n = 1; n <= items; ++n) {
    StrRef end = literalEnd(strItemSpan(pattern, ',', n));
    if (end.len == 0) return tempResult(mark, kEmpty);
    StrBuild like = strBuildStart();
    strBuildByte(like, '%');
    for (uint16_t i = 0; i < end.len; ++i) {
      if (end.ptr[i] == '%' || end.ptr[i] == '_') strBuildByte(like, '\\');
      strBuildByte(like, end.ptr[i]);
    }
    strBuildByte(like, '%');
    StrRef term = strConcat(folded, sqlQuoteText(strBuildEnd(like)));
    condition = strJoin(condition, " OR "_sr, term);
    if (RunCode code = strValid(condition)) return tempResult(mark, strError(code));
  }
  return tempResult(mark, condition);
}

}  // namespace

StrRef hostsTableQuery(uint16_t file, StrRef pattern) {
  if (RunCode code = strValid(pattern)) return strError(code);
  uint16_t mark = tempMark();
  StrRef name = sqlQuoteIdent(fieldInfo(file, 1).name);
  StrRef address = sqlQuoteIdent(fieldInfo(file, 2).name);
  StrRef table = sqlQuoteIdent(fileName(file));
  StrRef condition = strValid(name) ? name : patternCondition(name, pattern);
  StrRef order = orderByKey(file, 1, false, kEmpty);
  for (StrRef s : {name, address, table, condition, order})
    if (RunCode code = strValid(s)) return tempResult(mark, strError(code));
  StrBuild build = strBuildStart();
  strBuildAdd(build, "SELECT "_sr);
  strBuildAdd(build, name);
  strBuildByte(build, ',');
  strBuildAdd(build, address);
  strBuildAdd(build, " FROM "_sr);
  strBuildAdd(build, table);
  if (condition.len > 0) {
    strBuildAdd(build, " WHERE "_sr);
    strBuildAdd(build, condition);
  }
  strBuildAdd(build, " ORDER BY "_sr);
  strBuildAdd(build, order);
  strBuildByte(build, ';');
  return tempResult(mark, strBuildEnd(build));
}

RunCode hostsTableRead(uint16_t file, StrRef pattern, HostsRows& rows) {
  uint16_t mark = tempMark();
  uint16_t before = sqlCurrentSlot();
  StrRef query = hostsTableQuery(file, pattern);
  RunCode code = strValid(query);
  if (code == 0) code = sqlRun(query);
  tempRelease(mark);
  if (code == rc::EndOfFile) return 0;
  if (code) return code;
  uint16_t slot = sqlCurrentSlot();
  uint32_t count = sqlRowCount(slot);
  for (uint32_t r = 0; code == 0 && r < count; ++r) {
    StrRef name = sqlValue(r, 0, slot);
    StrRef address = sqlValue(r, 1, slot);
    RunCode bad = strValid(name) ? strValid(name) : strValid(address);
    if (bad == 0 || bad == rc::StringTooLong)
      hostsRowsAdd(rows, bad ? std::string_view() : name.view(), bad ? std::string_view() : address.view(),
                   bad != 0);
    else
      code = bad;
    tempRelease(mark);
  }
  sqlReleaseResult(slot);
  sqlSelectSlot(before);
  return code;
}
