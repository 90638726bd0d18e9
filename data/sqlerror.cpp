// Running SQL texts: the one routine every statement goes through, its result codes and trace.
#include "data/sqlerror.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/log.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/encoding.h"
#include "data/readahead.h"
#include "data/sqlvalue.h"
#include "lang/formatting.h"

namespace {

constexpr RunCode kNetAccessError = 139;  // NETACCESERROR
constexpr StrRef kNoConnection = "Try to access SQL without previous connection"_sr;
constexpr StrRef kNullResponse = "abnormal sql null response (pgsql)"_sr;

// Records a failed statement with the server's message and the query text,
// each as a new line of the detail.
RunCode statementFailed(RunCode code, const char* message, StrRef query) {
  errorRecord(code, area::SqlExec);
  uint16_t mark = tempMark();
  StrRef text = sqlServerText(message);
  if (text.len > 0) errorDetail(code, text, true);
  tempRelease(mark);
  if (query.len > 0) errorDetail(code, query, true);
  return code;
}

RunCode failedCode(PGconn* connection, const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // A connection lost (the server restarted or ended the session) is a case
  // of "no connection", not an answer without a state.
  if (state == nullptr) return PQstatus(connection) == CONNECTION_BAD ? rc::SqlError : rc::Undefined;
  if (std::strcmp(state, "23505") == 0 || std::strcmp(state, "42710") == 0) return rc::DataAlreadyExist;
  return rc::SqlError;
}

// A COPY started by the text would leave the connection waiting for data:
// end it so that later statements can run.
void endCopy(PGconn* connection, ExecStatusType status) {
  if (status == PGRES_COPY_IN) {
    PQputCopyEnd(connection, "COPY is not supported here");
  } else if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
    char* buffer = nullptr;
    while (PQgetCopyData(connection, &buffer, 0) > 0) PQfreemem(buffer);
  }
  while (PGresult* rest = PQgetResult(connection)) PQclear(rest);
}

RunCode keepRows(PGresult* result, uint16_t slot, uint32_t* count, StrRef query) {
  auto rows = static_cast<uint32_t>(PQntuples(result));
  if (rows == 0) {
    PQclear(result);
    return rc::EndOfFile;
  }
  uint16_t target = slot;
  if (target == kCurrentSlot) target = rows < 2 ? sqlConnectionSlot() : sqlFreeSlot(SlotMode::Result);
  if (target >= kSqlSlots) {
    PQclear(result);
    return statementFailed(rc::DataOutBound, nullptr, query);
  }
  sqlSelectSlot(target);
  sqlKeepResult(target, result);
  if (count) *count = rows;
  return 0;
}

// Steps 2 to 6: send, map the status, keep rows or record the failure.
// `noAnswer` tells whether no result object came back at all.
RunCode runText(StrRef query, uint16_t slot, uint32_t* count, bool& noAnswer) {
  if (slot != kCurrentSlot && slot >= kSqlSlots) return statementFailed(rc::DataOutBound, nullptr, query);
  sqlSelectSlot(slot);
  if (sqlCurrentSlot() == kNoSlot) return statementFailed(rc::DataOutBound, nullptr, query);
  PGconn* connection = sqlCurrentConnection();
  if (connection == nullptr) return errorFail(rc::SqlError, area::SqlConnect, kNoConnection);
  // The client library reads the text up to a zero byte: never send it cut.
  if (std::memchr(query.ptr, 0, query.len) != nullptr)
    return statementFailed(rc::BadInputData, nullptr, query);
  RunCode converted = 0;
  const char* z = utf8Z(query, converted);
  if (converted) return errorRecord(converted, area::SqlExec);
  PGresult* result = sqlExecBounded(connection, z);
  if (result == nullptr) {
    bool lost = PQstatus(connection) == CONNECTION_BAD;
    noAnswer = !lost;
    return statementFailed(lost ? rc::SqlError : rc::Undefined, PQerrorMessage(connection), query);
  }
  ExecStatusType status = PQresultStatus(result);
  switch (status) {
    case PGRES_EMPTY_QUERY:
    case PGRES_NONFATAL_ERROR: {
      RunCode code = statementFailed(rc::BadInputData, PQresultErrorMessage(result), query);
      PQclear(result);
      return code;
    }
    case PGRES_COMMAND_OK:
      if (count) *count = static_cast<uint32_t>(std::strtoul(PQcmdTuples(result), nullptr, 10));
      PQclear(result);
      return 0;
    case PGRES_TUPLES_OK:
      return keepRows(result, slot, count, query);
    case PGRES_BAD_RESPONSE: {
      RunCode code = statementFailed(kNetAccessError, PQresultErrorMessage(result), query);
      PQclear(result);
      return code;
    }
    default: {
      RunCode code = statementFailed(failedCode(connection, result), PQresultErrorMessage(result), query);
      PQclear(result);
      if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
        endCopy(connection, status);
      return code;
    }
  }
}

void traceText(RunCode code, StrRef query, bool noAnswer) {
  RunCode traced = code <= rc::EndOfFile ? 0 : code;
  if (!traceOn(traced, trace::Sql)) return;
  uint16_t mark = tempMark();
  StrRef detail = code == rc::Undefined && noAnswer ? kNullResponse : errorDetailText();
  logWrite(formatText("sqlError: [%x] ([$]). [$]"_sr, {code, detail, query}));
  tempRelease(mark);
}

}  // namespace

RunCode sqlError(StrRef query, uint16_t slot, uint32_t* count) {
  if (count) *count = 0;
  if (RunCode code = strValid(query)) return code;
  // Rows read ahead stand for the table as it was before this statement.
  readAheadDrop();
  uint16_t mark = tempMark();
  bool noAnswer = false;
  RunCode code = runText(query, slot, count, noAnswer);
  tempRelease(mark);
  traceText(code, query, noAnswer);
  return code;
}

RunCode sqlRun(StrRef query) { return sqlError(query, kCurrentSlot, nullptr); }
