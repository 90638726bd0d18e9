// The connection, its result slots, the statement routine, its codes, detail and trace.
#include "data/connection.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/errors.h"
#include "core/log.h"
#include "core/tempstack.h"
#include "support/pg_fixture.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"
#include "lang/variables.h"

namespace {

// Follows statements from connecting, through the slot table, to values, codes, error detail and
// log. The slots and the current slot number are shared state: connecting fills a slot, running a
// statement can move the current slot, and cell reads a value back. The recorded error keeps the
// first failure until errorRecord(0, 0) clears it, while the detail text follows the latest one.
// Some tests steer the client library through environment variables, which must be set before the
// connect they are meant to affect.
class ConnectionTest : public PgTest {};

std::string detail() { return text(errorDetailText()); }

// The value is copied into a std::string before the temporary stack is released, so the result
// outlives the mark. Reading with an explicit slot also makes that slot the current one, which
// later statements and default reads then see.
std::string cell(uint32_t row, uint16_t column, uint16_t slot = kCurrentSlot) {
  uint16_t mark = tempMark();
  std::string value = text(sqlValue(row, column, slot));
  tempRelease(mark);
  return value;
}

// A port on which nothing listens.
std::string deadPort() {
  // Binding with port 0 lets the system choose a free port, and getsockname reports which one. The
  // socket is closed without ever listening, so a connection attempt to that port is refused.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return std::to_string(ntohs(a.sin_port));
}

// Sets an environment variable for the scope.
struct EnvScope {
  std::string name, old;
  // Tells a variable that was unset from one that was set to an empty text; the first must be
  // removed again, the second restored.
  bool had;
  // The old value is copied before setenv, because the pointer from getenv may no longer be valid
  // after the change.
  EnvScope(const char* n, const std::string& value) : name(n) {
    const char* v = std::getenv(n);
    had = v != nullptr;
    if (had) old = v;
    setenv(n, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

TEST_F(ConnectionTest, ConnectsIntoSlotZeroAndSetsTheStatusBit) {
  ASSERT_CODE(connect(), 0);
  EXPECT_EQ(sqlCurrentSlot(), 0);
  EXPECT_NE(sqlSlot(0).connection, nullptr);
  EXPECT_TRUE(sysBit(sysvar::AuxStat, 2048));
  // The session speaks UTF-8 (values become Latin-1 one by one) and keeps
  // backslashes plain.
  EXPECT_STREQ(PQparameterStatus(sqlSlot(0).connection, "client_encoding"), "UTF8");
  EXPECT_STREQ(PQparameterStatus(sqlSlot(0).connection, "standard_conforming_strings"), "on");
}

TEST_F(ConnectionTest, OneRowResultsUseTheLowestSlotAndLargerOnesASpareSlot) {
  exec("CREATE TABLE t (id integer, v text); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,NULL);");
  ASSERT_CODE(connect(), 0);
  uint32_t count = 0;
  ASSERT_CODE(sqlError("SELECT id, v FROM t ORDER BY id;"_sr, kCurrentSlot, &count), 0);
  EXPECT_EQ(count, 3u);
  uint16_t kept = sqlCurrentSlot();
  // Three rows must not land in slot 0, or the one-row lookup that follows would replace them.
  EXPECT_NE(kept, 0);
  // A following one-row lookup lands in slot 0 and leaves the kept rows alone.
  ASSERT_CODE(sqlError("SELECT v FROM t WHERE id = 2;"_sr, kCurrentSlot, &count), 0);
  EXPECT_EQ(sqlCurrentSlot(), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(cell(0, 0), "b");
  EXPECT_EQ(cell(2, 0, kept), "3");
  EXPECT_EQ(cell(2, 1, kept), "");  // NULL reads as empty
  // The two reads above moved the current slot to the kept rows; the next one-row query still goes
  // to slot 0 and makes that current again.
  EXPECT_EQ(sqlCurrentSlot(), kept);
  // A second one-row query replaces slot 0's result.
  ASSERT_CODE(sqlRun("SELECT v FROM t WHERE id = 1;"_sr), 0);
  EXPECT_EQ(sqlCurrentSlot(), 0);
  EXPECT_EQ(cell(0, 0), "a");
  // Zero rows: 2, and the slot table is as it was.
  PGresult* before[kSqlSlots];
  // Comparing the result pointers, not their contents, shows that an empty result neither replaces
  // nor frees anything in any slot.
  for (uint16_t i = 0; i < kSqlSlots; ++i) before[i] = sqlSlot(i).result;
  EXPECT_CODE(sqlError("SELECT v FROM t WHERE id = 99;"_sr, kCurrentSlot, &count), rc::EndOfFile);
  EXPECT_EQ(count, 0u);
  for (uint16_t i = 0; i < kSqlSlots; ++i) EXPECT_EQ(sqlSlot(i).result, before[i]);
  // A command gives its affected rows.
  ASSERT_CODE(sqlError("UPDATE t SET v = 'z' WHERE id < 3;"_sr, kCurrentSlot, &count), 0);
  // Ids 1 and 2 match the condition, so the count is 2 although no rows are returned.
  EXPECT_EQ(count, 2u);
  // The end-of-file code of the empty query is returned to the caller but not recorded as an
  // error.
  EXPECT_EQ(errorLast().code, 0);
}

TEST_F(ConnectionTest, CellsOutsideTheResultCarry163WithTheirPlace) {
  ASSERT_CODE(connect(), 0);
  ASSERT_CODE(sqlRun("SELECT 1;"_sr), 0);
  uint16_t mark = tempMark();
  // The result has one row, so row 5 does not exist. The failed read gives back a string reference
  // carrying the code, which strValid takes out.
  EXPECT_CODE(strValid(sqlValue(5, 0, kCurrentSlot)), rc::BadInputData);
  EXPECT_EQ(detail(), "PGgetvalue row:5, col:0");
  EXPECT_CODE(strValid(sqlValue(0, 0, 9)), rc::BadInputData);
  tempRelease(mark);
}

TEST_F(ConnectionTest, DuplicatesGive184AndOtherFailures162WithTheServerTextAndTheQuery) {
  exec("CREATE TABLE k (id integer PRIMARY KEY); INSERT INTO k VALUES (1);");
  ASSERT_CODE(connect(), 0);
  EXPECT_CODE(sqlRun("INSERT INTO k VALUES (1);"_sr), rc::DataAlreadyExist);
  EXPECT_EQ(errorLast().code, rc::DataAlreadyExist);
  EXPECT_EQ(errorLast().area, area::SqlExec);
  std::string d = detail();
  EXPECT_NE(d.find("duplicate key value violates unique constraint"), std::string::npos) << d;
  EXPECT_NE(d.find("\r\nINSERT INTO k VALUES (1);"), std::string::npos) << d;
  ASSERT_CODE(sqlRun("CREATE TYPE mood AS ENUM ('a');"_sr), 0);
  // Creating an object twice has another SQLSTATE than a duplicate key, yet both must give the
  // same code.
  EXPECT_CODE(sqlRun("CREATE TYPE mood AS ENUM ('a');"_sr), rc::DataAlreadyExist);  // 42710
  EXPECT_CODE(sqlRun("SELECT * FROM missing;"_sr), rc::SqlError);
  EXPECT_NE(detail().find("relation \"missing\" does not exist"), std::string::npos);
  EXPECT_EQ(errorLast().code, rc::DataAlreadyExist);  // the first error stays recorded
  EXPECT_CODE(sqlRun(""_sr), rc::BadInputData);       // empty query
  // A text with a zero byte is never sent cut short.
  const char withZero[] = "SELECT 1;\0DROP TABLE k;";
  // The length leaves out the closing zero of the literal but keeps the one in the middle. Passed
  // on as a C string, the text would end after "SELECT 1;" and run as a valid statement.
  EXPECT_CODE(sqlRun(StrRef{withZero, sizeof withZero - 1}), rc::BadInputData);
  EXPECT_EQ(scalar("SELECT count(*) FROM k"), "1");
}

TEST_F(ConnectionTest, TraceWritesOneLinePerFailureWithMaskOneAndEveryTextWithMaskFour) {
  exec("CREATE TABLE k (id integer PRIMARY KEY);");
  ASSERT_CODE(connect(), 0);
  sysIntSet(sysvar::Trace, 1);
  ASSERT_CODE(sqlRun("INSERT INTO k VALUES (1);"_sr), 0);
  EXPECT_EQ(logText(), "");
  EXPECT_CODE(sqlRun("INSERT INTO k VALUES (1);"_sr), rc::DataAlreadyExist);
  std::string log = logText();
  size_t at = log.find("sqlError: 184 (");
  ASSERT_NE(at, std::string::npos) << log;
  // The search goes on one character after the first hit, so a second line for the same failure
  // would be found.
  EXPECT_EQ(log.find("sqlError:", at + 1), std::string::npos);
  EXPECT_NE(log.find("duplicate key value"), std::string::npos);
  EXPECT_NE(log.find("). INSERT INTO k VALUES (1);\r\n"), std::string::npos) << log;
  sysIntSet(sysvar::Trace, 4);
  ASSERT_CODE(sqlRun("SELECT 42;"_sr), 0);
  EXPECT_NE(logText().find("sqlError: 0 ("), std::string::npos);
  EXPECT_NE(logText().find("SELECT 42;"), std::string::npos);
  sysIntSet(sysvar::Trace, 0);
  std::string before = logText();
  EXPECT_CODE(sqlRun("SELECT * FROM missing;"_sr), rc::SqlError);
  // With a mask of zero even a failing statement adds nothing to the log.
  EXPECT_EQ(logText(), before);
}

TEST_F(ConnectionTest, TheConnectionTraceMasksThePassword) {
  sysIntSet(sysvar::Trace, 4);
  std::string h = host(), u = user();
  ASSERT_CODE(sqlConnect(sref(h), sref(database), sref(u), "s3cr'et"_sr, 0, nullptr), 0);
  std::string log = logText();
  EXPECT_NE(
      log.find("dbname = '" + database + "' host = " + h + " user = '" + u + "' password = '********' 0"),
      std::string::npos)
      << log;
  // Only the part before the quote is searched for, so the password would be found however its
  // quote were escaped.
  EXPECT_EQ(log.find("s3cr"), std::string::npos);
}

TEST_F(ConnectionTest, ASecondConnectionTakesTheNextSlotAndEightAreTheMost) {
  ASSERT_CODE(connect(), 0);
  ASSERT_CODE(connect(), 0);
  EXPECT_EQ(sqlCurrentSlot(), 1);
  EXPECT_NE(sqlSlot(1).connection, sqlSlot(0).connection);
  for (int i = 2; i < 8; ++i) ASSERT_CODE(connect(), 0);
  EXPECT_EQ(sqlCurrentSlot(), 7);
  EnvScope port("PGPORT", deadPort());  // the ninth must not even try
  // The port override makes the cause visible: a real attempt would be refused with rc::SqlError,
  // so rc::OutOfMemory shows that the full slot table was noticed first.
  EXPECT_CODE(connect(), rc::OutOfMemory);
  EXPECT_EQ(errorLast().area, area::SqlConnect);
  for (uint16_t i = 0; i < kSqlSlots; ++i) EXPECT_NE(sqlSlot(i).connection, nullptr);
}

TEST_F(ConnectionTest, DisconnectClearsTheRunOfSlotsHoldingTheConnection) {
  ASSERT_CODE(connect(), 0);
  ASSERT_CODE(connect(), 0);
  PGconn* other = sqlSlot(0).connection;
  PGconn* shared = sqlSlot(1).connection;
  // The same handle is placed in slots 1 to 3 and, after the gap at 4, in slot 5. Disconnecting
  // from slot 3 has to clear every copy, including the one beyond the gap, and fall back to slot 0
  // below the run.
  sqlSlot(2).connection = shared;
  sqlSlot(3).connection = shared;
  sqlSlot(5).connection = shared;  // a spare slot above the run must not keep a dead handle
  sysIntSet(sysvar::SqlStk, 3);
  EXPECT_CODE(sqlDisconnect(), 0);
  EXPECT_EQ(sqlCurrentSlot(), 0);
  for (uint16_t i = 1; i < kSqlSlots; ++i) EXPECT_EQ(sqlSlot(i).connection, nullptr) << i;
  EXPECT_EQ(sqlSlot(0).connection, other);
  ASSERT_CODE(sqlRun("SELECT 1;"_sr), 0);  // slot 0 still works
  // This closes the last connection, so the next statement must fail with the area of connecting
  // and not that of executing.
  sqlDisconnect();
  EXPECT_CODE(sqlRun("SELECT 1;"_sr), rc::SqlError);
  EXPECT_EQ(errorLast().area, area::SqlConnect);
  EXPECT_EQ(detail(), "Try to access SQL without previous connection");
}

TEST_F(ConnectionTest, RefusedConnectionsGive162WithTheClientLibraryMessage) {
  std::string h = host(), d = database;
  struct Case {
    std::string user, database, port, expected;
  } cases[] = {
      {"no_such_role", d, "", "role \"no_such_role\" does not exist"},
      // A value cannot add a parameter: the whole text is the database name.
      {user(), d + "' user='postgres", "", "database \"" + d + "' user='postgres\" does not exist"},
      {user(), d, deadPort(), "Connection refused"},
  };
  for (const Case& c : cases) {
    // The recorded error keeps its first value, so without this reset a later case would be
    // checked against the error of an earlier one.
    errorRecord(0, 0);
    // The pointer limits the override to one round of the loop; cases without a port keep the
    // PGPORT they found.
    std::unique_ptr<EnvScope> port;
    if (!c.port.empty()) port = std::make_unique<EnvScope>("PGPORT", c.port);
    EXPECT_CODE(sqlConnect(sref(h), sref(c.database), sref(c.user), ""_sr, 0, nullptr), rc::SqlError);
    EXPECT_EQ(errorLast().area, area::SqlConnect);
    EXPECT_NE(detail().find(c.expected), std::string::npos) << detail();
    EXPECT_EQ(sqlSlot(0).connection, nullptr);
  }
}

TEST_F(ConnectionTest, BadHostsAndZeroBytesAreRefusedBeforeConnecting) {
  // If a refused value did reach the network step, the dead port would turn the code into
  // rc::SqlError and the checks below would fail.
  EnvScope port("PGPORT", deadPort());
  const char zero[] = "a\0b";
  struct Case {
    StrRef host, password;
  } cases[] = {{"local host"_sr, ""_sr},
               {"h'x"_sr, ""_sr},
               {"h\"x"_sr, ""_sr},
               {"h\tx"_sr, ""_sr},
               {"localhost"_sr, StrRef{zero, 3}}};
  for (const Case& c : cases) {
    EXPECT_CODE(sqlConnect(c.host, "db"_sr, "u"_sr, c.password, 0, nullptr), rc::BadInputData);
    EXPECT_EQ(sqlSlot(0).connection, nullptr);
  }
  // A host that already carries an error hands its own code through instead of becoming
  // rc::BadInputData.
  EXPECT_CODE(sqlConnect(strError(rc::OutOfMemory), "db"_sr, "u"_sr, ""_sr, 0, nullptr), rc::OutOfMemory);
}

TEST_F(ConnectionTest, Latin1NamesReachTheirUtf8Counterparts) {
  std::string role = "Jos\u00e9_" + std::to_string(getpid());
  PQclear(PQexec(admin, ("CREATE ROLE \"" + role + "\" LOGIN").c_str()));
  // Here the accented letter is the single byte E9, while the name used to create the role holds
  // its two-byte UTF-8 form. The login succeeds only if the name is converted on the way.
  std::string latin1 = "Jos\xe9_" + std::to_string(getpid());
  std::string h = host();
  RunCode code = sqlConnect(sref(h), sref(database), sref(latin1), ""_sr, 0, nullptr);
  // The query runs only after a successful login, and the codes are checked only after the role
  // has been dropped, so a failure does not leave it on the server.
  RunCode query = code ? code : sqlRun("SELECT current_user;"_sr);
  std::string who = query ? "" : cell(0, 0);
  sqlCloseAll();
  PQclear(PQexec(admin, ("DROP ROLE \"" + role + "\"").c_str()));
  EXPECT_CODE(code, 0) << detail();
  EXPECT_EQ(who, latin1);
}

TEST_F(ConnectionTest, ConnectFromAListUnquotesItsItems) {
  // The items are host, database, user and password, mixing single quotes, double quotes and none.
  // The comma inside the quoted password must not start a fifth item.
  std::string list = "'" + host() + "',\"" + database + "\"," + user() + ",'pass,word'";
  ASSERT_CODE(sqlConnectList(sref(list), 0, nullptr), 0);
  ASSERT_CODE(sqlRun("SELECT current_database();"_sr), 0);
  EXPECT_EQ(cell(0, 0), database);
}

TEST_F(ConnectionTest, ALostConnectionFailsEveryLaterStatementWithItsText) {
  ASSERT_CODE(connect(), 0);
  int pid = PQbackendPID(sqlSlot(0).connection);
  // What a server restart does to a session: its backend goes away.
  PGresult* r = PQexec(admin, ("SELECT pg_terminate_backend(" + std::to_string(pid) + ")").c_str());
  PQclear(r);
  // Termination is only a signal to the backend; the pause gives it time to exit before the next
  // statement is sent.
  usleep(200000);
  sysIntSet(sysvar::Trace, 1);
  EXPECT_CODE(sqlRun("SELECT 1;"_sr), rc::SqlError);
  std::string d = detail();
  // Either text can arrive, depending on whether the client reads the server's last message or
  // only notices the closed socket.
  EXPECT_TRUE(d.find("terminating connection") != std::string::npos ||
              d.find("server closed the connection") != std::string::npos)
      << d;
  EXPECT_NE(d.find("SELECT 1;"), std::string::npos);
  EXPECT_NE(logText().find("sqlError: 162 (" + d.substr(0, 20)), std::string::npos) << logText();
  EXPECT_CODE(sqlRun("SELECT 2;"_sr), rc::SqlError);
  // Connecting again (closing the dead one first) works.
  errorRecord(0, 0);
  ASSERT_CODE(connect(sqlOpt::CloseFirst), 0);
  ASSERT_CODE(sqlRun("SELECT 3;"_sr), 0);
}

// Every statement has a time limit: the server ends one that runs too long,
// and the client stops waiting for a server that does not answer at all (a
// stopped backend cannot enforce its own limit).
TEST_F(ConnectionTest, StatementsWaitForAnAnswerABoundedTime) {
  // Has to come before the connect: the session takes its limit then, as the SHOW below confirms.
  EnvScope limit("HOSTSYNC_STATEMENT_TIMEOUT", "1");
  ASSERT_CODE(connect(), 0);
  ASSERT_CODE(sqlRun("SHOW statement_timeout"_sr), 0);
  EXPECT_EQ(cell(0, 0), "1s");
  EXPECT_CODE(sqlRun("SELECT pg_sleep(3)"_sr), rc::SqlError);
  EXPECT_NE(detail().find("statement timeout"), std::string::npos) << detail();

  // The process id is used with kill, so this test needs the server on the same machine and under
  // a user allowed to signal it.
  pid_t backend = PQbackendPID(sqlSlot(0).connection);
  ASSERT_EQ(kill(backend, SIGSTOP), 0);
  auto start = std::chrono::steady_clock::now();
  RunCode code = sqlRun("SELECT 1"_sr);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // The backend is resumed before anything is checked, so a failed check cannot leave a stopped
  // process behind.
  kill(backend, SIGCONT);
  EXPECT_CODE(code, rc::SqlError);
  // The bound is deliberately wide: the client gives up after 6 s, and the rest is room for a slow
  // machine.
  EXPECT_LT(took.count(), 20.0);
  EXPECT_NE(detail().find("no answer from the server within 6 s"), std::string::npos) << detail();
  // The connection is closed: the next statement fails at once.
  start = std::chrono::steady_clock::now();
  EXPECT_CODE(sqlRun("SELECT 2"_sr), rc::SqlError);
  took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 1.0);
}

TEST_F(ConnectionTest, CharactersOutsideLatin1AreReplacedValueByValue) {
  exec("CREATE TABLE u (id integer, v text);"
       "INSERT INTO u VALUES (1, 'caf\u00e9'), (2, '\u20ac 5'), (3, 'a\U0001F600b'), (4, 'plain');");
  ASSERT_CODE(connect(), 0);
  // A row that Latin-1 cannot hold fails neither its query nor its neighbours.
  ASSERT_CODE(sqlRun("SELECT v FROM u ORDER BY id;"_sr), 0);
  // One character becomes one question mark, however many bytes it has in UTF-8: the emoji takes
  // four and still gives "a?b". When editing these literals, note that a C++ hex escape swallows
  // every hex digit after it, so a letter from a to f must not follow directly.
  const char* expected[] = {"caf\xe9", "? 5", "a?b", "plain"};
  for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(cell(row, 0), expected[row]) << row;
  // Latin-1 in a statement reaches the server as the same characters.
  ASSERT_CODE(sqlRun("INSERT INTO u VALUES (5, '\xe9t\xe9 \xf1');"_sr), 0);
  EXPECT_EQ(scalar("SELECT v FROM u WHERE id = 5"), "\u00e9t\u00e9 \u00f1");
  ASSERT_CODE(sqlRun("SELECT v FROM u WHERE v = '\xe9t\xe9 \xf1';"_sr), 0);
  // Server messages keep their conversion: the server's UTF-8 of a name
  // with Latin-1 letters is Latin-1 again in the detail.
  EXPECT_CODE(sqlRun("SELECT * FROM \"a\xf1o\";"_sr), rc::SqlError);
  EXPECT_NE(detail().find("\"a\xf1o\" does not exist"), std::string::npos) << detail();
}

TEST_F(ConnectionTest, ACopyDoesNotLeaveTheConnectionWaiting) {
  exec("CREATE TABLE c (id integer);");
  ASSERT_CODE(connect(), 0);
  // COPY switches the client library into a transfer state in which no ordinary statement can run.
  // Both directions must report an error and also end that state, or the SELECT below would fail.
  EXPECT_GE(sqlRun("COPY c FROM STDIN;"_sr), rc::FirstError);
  EXPECT_GE(sqlRun("COPY c TO STDOUT;"_sr), rc::FirstError);
  ASSERT_CODE(sqlRun("SELECT 7;"_sr), 0);
  EXPECT_EQ(cell(0, 0), "7");
}

TEST_F(ConnectionTest, SlotNumbersThatAreNoSlotGive168) {
  ASSERT_CODE(connect(), 0);
  // Slots run from 0 to 7, so 8 is the first number outside.
  EXPECT_CODE(sqlError("SELECT 1;"_sr, 8, nullptr), rc::DataOutBound);
  sysIntSet(sysvar::SqlStk, 9);
  EXPECT_CODE(sqlRun("SELECT 1;"_sr), rc::DataOutBound);
  // The row count has no way to return a code, so an invalid current slot reads as no rows.
  EXPECT_EQ(sqlRowCount(kCurrentSlot), 0u);
  // The invalid number stays in the variable until it is set back; no statement corrects it.
  sysIntSet(sysvar::SqlStk, 0);
  ASSERT_CODE(sqlRun("SELECT 1;"_sr), 0);
}

TEST_F(ConnectionTest, ScalarQueriesUseASpareSlotAndRestoreTheCurrentOne) {
  exec("CREATE TABLE t (id integer); INSERT INTO t VALUES (1),(2),(3);");
  ASSERT_CODE(connect(), 0);
  ASSERT_CODE(sqlRun("SELECT 'kept';"_sr), 0);
  EXPECT_EQ(sqlScalar("SELECT count(*) FROM t;"_sr), 3);
  EXPECT_EQ(sqlCurrentSlot(), 0);
  EXPECT_EQ(cell(0, 0), "kept");
  // A failed query and one without rows both give 0, so the value alone does not tell them from a
  // real count of zero.
  EXPECT_EQ(sqlScalar("SELECT * FROM missing;"_sr), 0);
  EXPECT_EQ(sqlScalar("SELECT id FROM t WHERE id > 5;"_sr), 0);
  EXPECT_EQ(sqlSlotHook(0), 1);  // the spare slot is free again
}

}  // namespace
