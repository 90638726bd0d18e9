// PostgreSQL connection: connecting, the eight result slots and closing.
#include "data/connection.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/backoff.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/catalog.h"
#include "data/encoding.h"
#include "data/numfiles.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/variables.h"

namespace {

constexpr uint32_t kDefaultStatementTimeout = 30;
constexpr uint32_t kMaxStatementTimeout = 86400;
// How much longer than the server's own timeout the client waits for an
// answer: the server ends a statement that runs too long by itself.
constexpr uint32_t kAnswerMargin = 5;

SqlSlot slots[kSqlSlots];
void (*disconnectHook)() = nullptr;

bool hasZeroByte(StrRef s) { return std::memchr(s.ptr, 0, s.len) != nullptr; }

// A host is written unquoted in the connection text: a blank, a control byte
// or a quote cannot be part of a usable one.
bool usableHost(StrRef host) {
  for (uint16_t i = 0; i < host.len; ++i) {
    uint8_t c = host.at(i);
    if (c <= ' ' || c == '\'' || c == '"' || c == 0x7F) return false;
  }
  return true;
}

// A value between single quotes in the connection text, with backslash and
// quote escaped as that syntax asks.
void addQuotedValue(StrBuild& build, StrRef value) {
  strBuildByte(build, '\'');
  for (uint16_t i = 0; i < value.len; ++i) {
    if (value.ptr[i] == '\\' || value.ptr[i] == '\'') strBuildByte(build, '\\');
    strBuildByte(build, value.ptr[i]);
  }
  strBuildByte(build, '\'');
}

// The connection text the trace shows; the password never appears in it.
StrRef connectionText(StrRef host, StrRef database, StrRef user, StrRef password) {
  StrBuild build = strBuildStart();
  if (database.len > 0) {
    strBuildAdd(build, "dbname = "_sr);
    addQuotedValue(build, database);
    strBuildByte(build, ' ');
  }
  strBuildAdd(build, "host = "_sr);
  strBuildAdd(build, host);
  strBuildAdd(build, " user = "_sr);
  addQuotedValue(build, user);
  strBuildAdd(build, " password = '"_sr);
  if (password.len > 0) strBuildAdd(build, "********"_sr);
  strBuildByte(build, '\'');
  return strBuildEnd(build);
}

void traceConnect(StrRef text, RunCode code) {
  RunCode traced = code <= rc::EndOfFile ? 0 : code;
  if (!traceOn(traced, trace::Sql)) return;
  uint16_t mark = tempMark();
  char number[8];
  int len = std::snprintf(number, sizeof number, " %u", static_cast<unsigned>(code));
  StrRef line = strConcat(text, StrRef{number, static_cast<uint16_t>(len)});
  logWrite(line);
  tempRelease(mark);
}

// Quoting of values and the reading of dates rely on these session settings;
// a server configured otherwise is set right for this session.
RunCode fixSessionSettings(PGconn* connection) {
  const char* strings = PQparameterStatus(connection, "standard_conforming_strings");
  const char* dates = PQparameterStatus(connection, "DateStyle");
  bool stringsOk = strings != nullptr && std::strcmp(strings, "on") == 0;
  bool datesOk = dates != nullptr && std::strncmp(dates, "ISO", 3) == 0;
  if (stringsOk && datesOk) return 0;
  return sqlRun("SET standard_conforming_strings = on; SET DateStyle = ISO;"_sr);
}

// Opens the connection from the values themselves, each a zero-terminated
// copy on the stack, so that no value can add a parameter.
PGconn* openConnection(StrRef host, StrRef database, StrRef user, StrRef password) {
  const char* keys[16];
  const char* values[16];
  int n = 0;
  // The values of the start-up packet are compared in the server's encoding.
  auto add = [&](const char* key, StrRef value) {
    RunCode code = 0;
    const char* z = utf8Z(value, code);
    if (code) return false;
    keys[n] = key;
    values[n] = z;
    ++n;
    return true;
  };
  if (host.len > 0 && !add("host", host)) return nullptr;
  if (database.len > 0 && !add("dbname", database)) return nullptr;
  if (!add("user", user) || !add("password", password)) return nullptr;
  keys[n] = "client_encoding";
  values[n++] = "UTF8";
  const char* timeout = std::getenv("PGCONNECT_TIMEOUT");
  if (timeout == nullptr || *timeout == '\0') {
    keys[n] = "connect_timeout";
    values[n++] = "10";
  }
  keys[n] = "fallback_application_name";
  values[n++] = "hostsync";
  // Every statement has a time limit on the server; a host that vanishes is
  // noticed by the system's keepalive probes and unacknowledged data.
  uint32_t limit = sqlStatementTimeout();
  // The options replace PGOPTIONS, so its options go first.
  const char* given = std::getenv("PGOPTIONS");
  if (given == nullptr || std::strlen(given) > 960) given = "";
  char options[1024], userTimeout[16];
  std::snprintf(options, sizeof options, "%s -c statement_timeout=%us", given, limit);
  keys[n] = "options";
  values[n++] = options;
  static constexpr const char* kKeepalive[][2] = {
      {"keepalives", "1"}, {"keepalives_idle", "10"}, {"keepalives_interval", "5"}, {"keepalives_count", "3"}};
  for (const auto& setting : kKeepalive) {
    keys[n] = setting[0];
    values[n++] = setting[1];
  }
  if (limit > 0) {
    std::snprintf(userTimeout, sizeof userTimeout, "%u", (limit + kAnswerMargin) * 1000);
    keys[n] = "tcp_user_timeout";
    values[n++] = userTimeout;
  }
  keys[n] = nullptr;
  values[n] = nullptr;
  return PQconnectdbParams(keys, values, 0);
}

// Whether a refused connection's message is one of SQLSTATE 53300 (too many
// connections) or 57P03 (cannot connect now): the server may take it later.
// The client library gives no SQLSTATE for a refused connection, only the
// server's message, which servers send in English unless lc_messages says
// otherwise.
bool serverBusy(const char* message) {
  if (message == nullptr) return false;
  for (const char* text : {"too many clients already", "remaining connection slots are reserved",
                           "the database system is starting up", "the database system is shutting down",
                           "the database system is not yet accepting connections",
                           "the database system is in recovery mode"})
    if (std::strstr(message, text) != nullptr) return true;
  return false;
}

// How long a busy server is asked again: HOSTSYNC_CONNECT_RETRY seconds,
// 60 when not set.
std::chrono::milliseconds busyRetryTime() {
  const char* text = std::getenv("HOSTSYNC_CONNECT_RETRY");
  long seconds = text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : 60;
  return std::chrono::milliseconds(std::clamp(seconds, 0L, 3600L) * 1000);
}

bool lastRefusalBusy = false;

// openConnection, asked again with growing random pauses while the server
// is busy, until the retry time is used up.
PGconn* openPatiently(StrRef host, StrRef database, StrRef user, StrRef password) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const std::chrono::milliseconds limit = busyRetryTime();
  for (uint32_t attempt = 0;; ++attempt) {
    PGconn* connection = openConnection(host, database, user, password);
    lastRefusalBusy = connection != nullptr && PQstatus(connection) != CONNECTION_OK &&
                      serverBusy(PQerrorMessage(connection));
    if (!lastRefusalBusy) return connection;
    auto pause = backoffDelay(attempt, std::chrono::milliseconds(100), std::chrono::milliseconds(5000));
    if (Clock::now() + pause - start > limit) return connection;
    PQfinish(connection);
    std::this_thread::sleep_for(pause);
  }
}

RunCode connectRefused(PGconn* connection) {
  uint16_t mark = tempMark();
  errorFail(rc::SqlError, area::SqlConnect, sqlServerText(PQerrorMessage(connection)));
  tempRelease(mark);
  sqlDisconnect();
  return rc::SqlError;
}

double secondsNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void* sendCancel(void* cancel) {
  char message[256];
  PQcancel(static_cast<PGcancel*>(cancel), message, sizeof message);
  PQfreeCancel(static_cast<PGcancel*>(cancel));
  return nullptr;
}

// Gives up on a connection whose server did not answer in time: the server
// is asked to cancel the statement (from a thread of its own, as reaching a
// vanished host may take long) and the connection is closed, so that every
// later statement on it fails at once.
void abandonConnection(PGconn* connection, uint32_t waited) {
  if (PGcancel* cancel = PQgetCancel(connection)) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, sendCancel, cancel) == 0)
      pthread_detach(thread);
    else
      PQfreeCancel(cancel);
  }
  shutdown(PQsocket(connection), SHUT_RDWR);
  PQconsumeInput(connection);  // sees the closed socket: the connection is bad from now on
  // Other credentials cannot help a login whose server stopped answering.
  lastRefusalBusy = true;
  char text[160];
  int len = std::snprintf(text, sizeof text,
                          "no answer from the server within %u s: statement cancelled, connection closed", waited);
  errorDetail(rc::SqlError, StrRef{text, static_cast<uint16_t>(len)}, false);
}

// Waits until the socket is ready for `events` or the deadline passes (a
// negative deadline: no limit). False when it passed.
bool waitSocket(PGconn* connection, short events, double deadline) {
  for (;;) {
    int wait = -1;
    if (deadline >= 0) {
      double left = deadline - secondsNow();
      if (left <= 0) return false;
      wait = static_cast<int>(left * 1000) + 1;
    }
    // A connection already closed has nothing to wait for.
    if (PQsocket(connection) < 0) return true;
    struct pollfd ready = {PQsocket(connection), events, 0};
    int n = poll(&ready, 1, wait);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the next call reports the failure
  }
}

}  // namespace

uint32_t sqlStatementTimeout() {
  const char* given = std::getenv("HOSTSYNC_STATEMENT_TIMEOUT");
  if (given == nullptr || *given == '\0' || std::strspn(given, "0123456789") != std::strlen(given) ||
      std::strlen(given) > 6)
    return kDefaultStatementTimeout;
  auto seconds = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  return seconds <= kMaxStatementTimeout ? seconds : kDefaultStatementTimeout;
}

PGresult* sqlExecBounded(PGconn* connection, const char* text) {
  uint32_t limit = sqlStatementTimeout();
  uint32_t waited = limit + kAnswerMargin;
  auto deadlineFromNow = [&] { return limit == 0 ? -1.0 : secondsNow() + waited; };
  double deadline = deadlineFromNow();
  // Non-blocking while the text is sent, so that a server that reads
  // nothing cannot hold the run either.
  PQsetnonblocking(connection, 1);
  bool sent = PQsendQuery(connection, text) == 1;
  for (int pending = sent ? PQflush(connection) : -1; pending == 1; pending = PQflush(connection)) {
    if (!waitSocket(connection, POLLIN | POLLOUT, deadline)) {
      abandonConnection(connection, waited);
      return nullptr;
    }
    PQconsumeInput(connection);
  }
  PQsetnonblocking(connection, 0);
  if (!sent) return nullptr;
  PGresult* last = nullptr;
  for (;;) {
    while (PQisBusy(connection)) {
      if (!waitSocket(connection, POLLIN, deadline)) {
        if (last != nullptr) PQclear(last);
        abandonConnection(connection, waited);
        return nullptr;
      }
      // Any answer shows a server at work: the wait starts again.
      if (PQconsumeInput(connection) == 0) break;
      deadline = deadlineFromNow();
    }
    PGresult* result = PQgetResult(connection);
    if (result == nullptr) break;
    if (last != nullptr) PQclear(last);
    last = result;
    ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
        PQstatus(connection) == CONNECTION_BAD)
      break;
  }
  return last;
}

SqlSlot& sqlSlot(uint16_t n) {
  assertOrStop(n < kSqlSlots, "sqlControlFailure"_sr);
  return slots[n];
}

uint16_t sqlCurrentSlot() {
  int16_t n = sysInt(sysvar::SqlStk);
  return n >= 0 && n < static_cast<int16_t>(kSqlSlots) ? static_cast<uint16_t>(n) : kNoSlot;
}

RunCode sqlSelectSlot(uint16_t slot) {
  if (slot == kCurrentSlot) return 0;
  if (slot >= kSqlSlots) return rc::DataOutBound;
  sysIntSet(sysvar::SqlStk, static_cast<int16_t>(slot));
  return 0;
}

PGconn* sqlCurrentConnection() {
  uint16_t n = sqlCurrentSlot();
  return n == kNoSlot ? nullptr : slots[n].connection;
}

uint16_t sqlFreeSlot(SlotMode mode) {
  PGconn* current = sqlCurrentConnection();
  for (uint16_t i = 0; i < kSqlSlots; ++i) {
    bool free = slots[i].connection == nullptr;
    if (mode == SlotMode::Connection) {
      if (free) return i;
      continue;
    }
    if (free || (i != 0 && slots[i].connection == current && slots[i].result == nullptr)) {
      slots[i].connection = current;
      return i;
    }
  }
  return kNoSlot;
}

uint16_t sqlConnectionSlot() {
  uint16_t n = sqlCurrentSlot();
  if (n == kNoSlot) return kNoSlot;
  for (uint16_t i = 0; i < n; ++i)
    if (slots[i].connection == slots[n].connection) return i;
  return n;
}

void sqlKeepResult(uint16_t slot, PGresult* result) {
  SqlSlot& s = sqlSlot(slot);
  if (s.result != nullptr && s.result != result) PQclear(s.result);
  s.result = result;
}

void sqlReleaseResult(uint16_t slot) {
  if (slot == kCurrentSlot) slot = sqlCurrentSlot();
  if (slot >= kSqlSlots) return;
  if (slots[slot].result != nullptr) PQclear(slots[slot].result);
  slots[slot].result = nullptr;
}

uint32_t sqlRowCount(uint16_t slot) {
  if (sqlSelectSlot(slot) != 0) return 0;
  uint16_t n = sqlCurrentSlot();
  if (n == kNoSlot || slots[n].result == nullptr) return 0;
  return static_cast<uint32_t>(PQntuples(slots[n].result));
}

uint16_t sqlSlotHook(uint16_t slot) {
  if (slot == 0) return sqlFreeSlot(SlotMode::Result);
  sqlReleaseResult(slot);
  return 0;
}

void sqlSetDisconnectHook(void (*hook)()) { disconnectHook = hook; }

RunCode sqlDisconnect() {
  uint16_t n = sqlCurrentSlot();
  PGconn* connection = n == kNoSlot ? nullptr : slots[n].connection;
  if (connection != nullptr) {
    PQfinish(connection);
    slots[n].connection = nullptr;
    while (n > 0) {
      --n;
      sqlSelectSlot(n);
      if (slots[n].connection != connection) break;
      slots[n].connection = nullptr;
    }
    // Slots above the run may hold it too (a spare slot of a kept result):
    // they must not keep a handle that is gone.
    for (SqlSlot& slot : slots)
      if (slot.connection == connection) slot.connection = nullptr;
  }
  if (disconnectHook != nullptr) disconnectHook();
  return 0;
}

void sqlCloseAll() {
  for (SqlSlot& slot : slots) {
    if (slot.result != nullptr) PQclear(slot.result);
    slot.result = nullptr;
    PGconn* connection = slot.connection;
    if (connection == nullptr) continue;
    PQfinish(connection);
    for (SqlSlot& other : slots)
      if (other.connection == connection) other.connection = nullptr;
  }
  if (disconnectHook != nullptr) disconnectHook();
  sysIntSet(sysvar::SqlStk, 0);
}

RunCode sqlConnect(StrRef host, StrRef database, StrRef user, StrRef password, uint16_t options,
                   TableHook hook) {
  if (options & sqlOpt::CloseFirst) sqlDisconnect();
  contextOnRelease(sqlCloseAll);
  for (StrRef value : {database, user, password})
    if (RunCode code = strValid(value)) return code;
  if (user.len == 0) user = "guest"_sr;
  if (sqlCurrentConnection() != nullptr) {
    uint16_t spare = sqlFreeSlot(SlotMode::Connection);
    if (spare != kNoSlot) sqlSelectSlot(spare);
    if (sqlCurrentConnection() != nullptr) return errorRecord(rc::OutOfMemory, area::SqlConnect);
  }
  if (sqlCurrentSlot() == kNoSlot) return errorRecord(rc::DataOutBound, area::SqlConnect);
  if (RunCode code = strValid(host)) return code;
  if (!usableHost(host) || hasZeroByte(database) || hasZeroByte(user) || hasZeroByte(password))
    return errorFail(rc::BadInputData, area::SqlConnect, host);

  TempScope scope;
  StrRef text = connectionText(host, database, user, password);
  if (RunCode code = strValid(text)) return errorRecord(code, area::SqlConnect);
  PGconn* connection = openPatiently(host, database, user, password);
  RunCode code = 0;
  if (connection == nullptr) {
    code = errorRecord(rc::OutOfMemory, area::SqlConnect);
  } else {
    slots[sqlCurrentSlot()].connection = connection;
    if (PQstatus(connection) != CONNECTION_OK) code = connectRefused(connection);
  }
  if (code == 0) code = fixSessionSettings(connection);
  if (code == 0) {
    sysBitSet(sysvar::AuxStat, auxBit::Connected, true);
    if ((options & (sqlOpt::LoadTables | sqlOpt::LoadColumns)) && numFileCount() == 0)
      code = database.len > 0 ? loadSqlTables(options, hook) : rc::LoadStrError;
    // A table load that failed because the server stopped answering is a
    // failed connection, whatever code the load gives for its failures.
    if (isError(code) && PQstatus(connection) == CONNECTION_BAD) code = rc::SqlError;
  }
  traceConnect(text, code);
  return code;
}

RunCode sqlConnectList(StrRef list, uint16_t options, TableHook hook) {
  if (RunCode code = strValid(list)) return code;
  TempScope scope;
  StrRef items[4];
  for (uint16_t i = 0; i < 4; ++i) {
    StrRef item = strUnquote(strItemSpan(list, ',', static_cast<uint16_t>(i + 1)));
    if (RunCode code = strValid(item)) return code;
    items[i] = item;
  }
  RunCode code = sqlConnect(items[0], items[1], items[2], items[3], options, hook);
  return code;
}

bool sqlConnectBusy() { return lastRefusalBusy; }

RunCode sqlReconnect() {
  PGconn* connection = sqlCurrentConnection();
  if (connection == nullptr) return rc::SqlError;
  if (PQstatus(connection) != CONNECTION_BAD) return 0;
  PQreset(connection);
  if (PQstatus(connection) != CONNECTION_OK) return rc::SqlError;
  return fixSessionSettings(connection);
}
