// SELECT statements: the one place their text is put together.
#include "data/selects.h"

#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "data/sqlvalue.h"

StrRef selectStatement(uint16_t file, const SelectParts& parts) {
  TempScope scope;
  StrRef table = sqlQuoteIdent(fileName(file));
  // All parts are checked before building starts, the quoted table name included, so an error code
  // cannot end up inside a statement.
  for (StrRef s : {parts.lead, parts.columns, parts.condition, parts.order, parts.tail, table})
    if (RunCode code = strValid(s)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, parts.lead);
  strBuildAdd(build, "SELECT "_sr);
  strBuildAdd(build, parts.columns);
  strBuildAdd(build, " FROM "_sr);
  strBuildAdd(build, table);
  if (parts.condition.len > 0) {
    strBuildAdd(build, " WHERE "_sr);
    strBuildAdd(build, parts.condition);
  }
  if (parts.order.len > 0) {
    strBuildAdd(build, " ORDER BY "_sr);
    strBuildAdd(build, parts.order);
  }
  // Added without a separator, so a tail such as " LIMIT 1;" brings its own leading blank. `scope`
  // then releases the quoted name and leaves just the finished statement.
  strBuildAdd(build, parts.tail);
  return scope.result(strBuildEnd(build));
}
