// Scratch-database fixture: each test gets its own database on the test server.
#include "support/pg_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/lists.h"
#include "data/connection.h"
#include "data/numfiles.h"

// Gives each test a PostgreSQL database of its own and two fixture connections: `admin`, on
// "postgres", creates and drops it, and `local` runs the test's SQL inside it. SetUp derives the
// database and log names from one string and hands the log path to the runtime before `connect`
// can open the session under test. What that session logs is read back by logText and
// tracedWrites. `hookLines` is shared by the whole process, so each SetUp empties it.
std::vector<std::string> hookLines;

RunCode recordHookLine(StrRef line) {
  hookLines.push_back(text(line));
  return 0;
}

namespace {

// Host, port and user are not passed, so libpq takes them from its environment variables. A failed
// attempt also returns a connection object: callers check PQstatus and still owe it a PQfinish.
PGconn* open(const std::string& db) {
  const char* keys[] = {"dbname", "client_encoding", "connect_timeout", nullptr};
  const char* values[] = {db.c_str(), "UTF8", "10", nullptr};
  return PQconnectdbParams(keys, values, 0);
}

// Separates databases within one process, as the pid does between processes: "hst_412_0", then
// "hst_412_1".
std::atomic<int> counter{0};

}  // namespace

std::string PgTest::host() {
  const char* h = std::getenv("PGHOST");
  return h ? h : "";
}

std::string PgTest::user() {
  const char* u = std::getenv("PGUSER");
  return u ? u : "postgres";
}

void PgTest::SetUp() {
  RuntimeTest::SetUp();
  hookLines.clear();
  database = "hst_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  logPath = "/tmp/" + database + ".log";
  // Pids are reused, so a log of the same name may be left from an earlier run.
  std::remove(logPath.c_str());
  ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(logPath)), 0);
  admin = open("postgres");
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK)
      << "the test server cannot be reached (PGHOST/PGPORT): " << PQerrorMessage(admin);
  PGresult* r = PQexec(admin, ("CREATE DATABASE " + database).c_str());
  ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(admin);
  PQclear(r);
  local = open(database);
  ASSERT_EQ(PQstatus(local), CONNECTION_OK) << PQerrorMessage(local);
}

void PgTest::TearDown() {
  RuntimeTest::TearDown();  // closes the run's connections first
  if (local) PQfinish(local);
  if (admin) {
    // IF EXISTS covers a SetUp that stopped before the creation, and FORCE ends sessions still
    // connected. It has to run on `admin`, because a session cannot drop the database it is
    // connected to.
    PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
    PQfinish(admin);
  }
  std::remove(logPath.c_str());
}

void PgTest::exec(const std::string& sql) {
  PGresult* r = PQexec(local, sql.c_str());
  ExecStatusType status = PQresultStatus(r);
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(local);
  PQclear(r);
}

std::string PgTest::scalar(const std::string& sql) {
  PGresult* r = PQexec(local, sql.c_str());
  std::string value;
  // The cell belongs to the result, so it is copied before PQclear frees it. An SQL NULL also
  // reads as "".
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) value = PQgetvalue(r, 0, 0);
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(local);
  PQclear(r);
  return value;
}

RunCode PgTest::connect(uint16_t options, RunCode (*hook)(StrRef)) {
  // Named locals, because sref only points into a string and temporaries would not outlive their
  // own statement.
  std::string h = host(), u = user();
  return sqlConnect(sref(h), sref(database), sref(u), ""_sr, options, hook);
}

std::string PgTest::logText() const {
  std::ifstream in(logPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> PgTest::tracedWrites(size_t from) const {
  std::vector<std::string> texts;
  std::string log = logText().substr(from);
  for (size_t at = log.find("sqlError: "); at != std::string::npos;) {
    size_t next = log.find("sqlError: ", at + 1);
    // An entry runs up to the next marker, or to the end of the log for the last one.
    std::string entry = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
    entry = entry.substr(0, entry.rfind("\r\n"));
    // 10 is the length of "sqlError: ". From "sqlError: 7 (x). DELETE FROM t" this takes "7", and
    // the text after the last "). " is the statement, giving "7 DELETE FROM t".
    std::string code = entry.substr(10, entry.find(' ', 10) - 10);
    std::string statement = entry.substr(entry.rfind("). ") + 3);
    if (statement.rfind("SELECT ", 0) != 0) texts.push_back(code + " " + statement);
    at = next;
  }
  return texts;
}
