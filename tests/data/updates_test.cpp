// SQL update scripts against the test server: order, markers per host and database, transactions, failures.
#include "data/updates.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/credentials.h"
#include "support/pg_fixture.h"
#include "data/sqlerror.h"
#include "lang/variables.h"

namespace {

namespace fs = std::filesystem;

// Runs SQL update scripts from scratch folders against a test database and checks the tables,
// marker files and errors they leave. The fixture points the environment list and the XDG folders
// into a new folder under /tmp; script() puts a script there, run() starts the pending ones, and
// marker() and markers() show what was recorded. A marker is named after host, database and
// script, and its presence, after success or failure alike, keeps that script from running there
// again. Error texts gather in this global because the message box handler is a free function that
// cannot reach the fixture; SetUp empties it.
std::vector<std::string> shownErrors;

// Answers at once with 0, so a failing script does not hold up the test, and keeps the text for
// comparison.
RunCode recordBox(StrRef message, StrRef, int) {
  shownErrors.push_back(text(message));
  return 0;
}

// A missing file reads as an empty string, so a marker that was not written shows up as a failed
// comparison, not as an exception.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kDone = "Proceso Completado Satisfactoriamente";

// The test database, connected, with a definition folder "defs" and a data
// folder "data" (docs/../data) in a scratch folder; item 11 names the test
// server and database as the login leaves it.
class UpdatesTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    char pattern[] = "/tmp/hostsync-updates-XXXXXX";
    // mkdtemp overwrites the X's in place, which is why the pattern is a writable array. The
    // unique name keeps parallel runs apart.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    fs::create_directories(folder + "/defs");
    fs::create_directories(folder + "/data");
    // Held by pointer because its values need the folder name, which is known only from here on.
    env = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
        {"XDG_STATE_HOME", folder + "/state"}, {"XDG_CONFIG_HOME", folder + "/config"}});
    ASSERT_EQ(listSet(list::Environment, env::DocsFolder, sref(folder + "/docs")), 0);
    ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(folder + "/defs")), 0);
    ASSERT_EQ(listSet(list::Environment, env::CommandLine, "hostsync"_sr), 0);
    // Marker names take their host and database from this entry, not from the open connection;
    // later tests change the entry alone to get other marker names.
    ASSERT_EQ(listSet(list::Environment, env::Database, sref(credentials(database))), 0);
    ASSERT_CODE(connect(), 0);
    shownErrors.clear();
    setMessageBoxHandler(recordBox);
  }
  void TearDown() override {
    setMessageBoxHandler(nullptr);
    env.reset();
    fs::remove_all(folder);
    PgTest::TearDown();
  }

  // The fixed password is the word that the trace test looks for in the log. The text is copied
  // before the release because it lies on the temp stack.
  std::string credentials(const std::string& db) const {
    uint16_t mark = tempMark();
    std::string h = host(), u = user();
    std::string made = text(credentialsText(sref(h), sref(db), sref(u), "secret"_sr));
    tempRelease(mark);
    return made;
  }
  // The unnamed stream closes at the end of the statement, so the script is complete on disk
  // before run(). A script of the same name is replaced.
  void script(const std::string& name, const std::string& sql) {
    std::ofstream(folder + "/defs/" + name) << sql;
  }
  // Joins host and database unescaped, so it matches the real marker only where neither holds a
  // character that marker names escape, such as a slash.
  std::string marker(const std::string& db, const std::string& name) const {
    return folder + "/state/hostsync/updates/" + host() + "." + db + "." + name;
  }
  // A missing folder counts as no markers. The names are sorted because directory iteration has no
  // fixed order.
  std::vector<std::string> markers() const {
    std::vector<std::string> names;
    if (!fs::exists(folder + "/state/hostsync/updates")) return names;
    for (const auto& entry : fs::directory_iterator(folder + "/state/hostsync/updates"))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // to_regclass gives NULL for an unknown table where a cast to regclass would raise an error.
  bool tableExists(const std::string& table) {
    return scalar("SELECT to_regclass('" + table + "') IS NOT NULL") == "t";
  }
  // Checks on failing runs too that the temp stack is back at its earlier level.
  RunCode run() {
    uint16_t mark = tempMark();
    RunCode code = runSqlUpdates();
    EXPECT_EQ(tempMark(), mark);
    return code;
  }

  std::string folder;
  std::unique_ptr<ScopedEnv> env;
};

TEST_F(UpdatesTest, PendingScriptsRunInNameOrderOncePerDatabase) {
  // Written before update_01, whose table it needs: it can succeed only if the scripts are sorted
  // by name.
  script("update_02.sql", "INSERT INTO log_t VALUES (2);");
  script("update_01.sql", "CREATE TABLE log_t (n integer);\nINSERT INTO log_t VALUES (1);\n");
  // Names that are not update scripts are never run.
  for (const char* name :
       {"update_1.sql", "update_001.sql", "Update_03.sql", "update_04.sql.bak", "update_05.SQL"})
    script(name, "INSERT INTO log_t VALUES (99);");
  // A folder whose name fits the pattern must be passed over as well.
  fs::create_directory(folder + "/defs/update_06.sql");

  ASSERT_CODE(run(), 0);
  // In a table that has only seen inserts, ctid follows the order of insertion; sorting by n would
  // give 1,2 even if the scripts had run the wrong way round.
  EXPECT_EQ(scalar("SELECT string_agg(n::text, ',' ORDER BY ctid) FROM log_t"), "1,2");
  EXPECT_EQ(readFile(marker(database, "update_01.sql")), "sqlupdate: update_01.sql error: " + kDone);
  EXPECT_EQ(readFile(marker(database, "update_02.sql")), "sqlupdate: update_02.sql error: " + kDone);
  EXPECT_EQ(markers().size(), 2u);

  script("update_03.sql", "INSERT INTO log_t VALUES (3);");
  ASSERT_CODE(run(), 0);  // only the new one
  EXPECT_EQ(scalar("SELECT string_agg(n::text, ',' ORDER BY ctid) FROM log_t"), "1,2,3");

  // Another database on the same host gets every script again.
  std::string second = database + "_b";
  PQclear(PQexec(admin, ("CREATE DATABASE " + second).c_str()));
  std::string h = host(), u = user();
  ASSERT_CODE(sqlConnect(sref(h), sref(second), sref(u), ""_sr, sqlOpt::CloseFirst, nullptr), 0);
  // The credentials are passed in because the environment entry still names the first database.
  ASSERT_CODE(runSqlUpdatesFor(sref(credentials(second))), 0);
  EXPECT_TRUE(fs::exists(marker(second, "update_01.sql")));
  EXPECT_TRUE(fs::exists(marker(second, "update_03.sql")));
  // Three scripts for each of two databases.
  EXPECT_EQ(markers().size(), 6u);
  // The system's own session on the second database has to end before that database is dropped.
  sqlCloseAll();
  PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + second + " WITH (FORCE)").c_str()));
}

TEST_F(UpdatesTest, AFailingStatementUndoesItsScriptAndStopsTheRest) {
  script("update_01.sql", "CREATE TABLE first_t (n integer); INSERT INTO missing_t VALUES (1);");
  script("update_02.sql", "CREATE TABLE second_t (n integer);");
  EXPECT_CODE(run(), rc::SqlError);
  // Its CREATE TABLE had succeeded, so the table is gone because the failed INSERT rolled back the
  // whole script.
  EXPECT_FALSE(tableExists("first_t"));
  EXPECT_FALSE(tableExists("second_t"));
  EXPECT_EQ(readFile(marker(database, "update_01.sql")), "sqlupdate: update_01.sql error: SQLERROR");
  // Without a marker the second script stays pending, which lets the next run pick it up.
  EXPECT_FALSE(fs::exists(marker(database, "update_02.sql")));
  ASSERT_EQ(shownErrors.size(), 1u);
  EXPECT_NE(shownErrors[0].find("missing_t"), std::string::npos) << shownErrors[0];
  EXPECT_NE(logText().find("sqlupdate: update_01.sql error: SQLERROR"), std::string::npos);

  // The next start does not repeat the failed script and runs the rest.
  errorRecord(0, 0);
  ASSERT_CODE(run(), 0);
  EXPECT_TRUE(tableExists("second_t"));
  EXPECT_FALSE(tableExists("first_t"));
}

TEST_F(UpdatesTest, ScriptsWithTheirOwnTransactionsLeaveTheSessionClean) {
  // A null table means there is none to look for; made tells whether the table must exist
  // afterwards. In the first case b_t comes after the script's own COMMIT and must still be kept.
  struct Case {
    const char* sql;
    RunCode code;
    const char* table;
    bool made;
  } cases[] = {
      {"BEGIN; CREATE TABLE a_t (n integer); COMMIT; CREATE TABLE b_t (n integer);", 0, "b_t", true},
      {"BEGIN; CREATE TABLE c_t (n integer); INSERT INTO missing_t VALUES (1); COMMIT;", rc::SqlError, "c_t",
       false},
      {"BEGIN; CREATE TABLE d_t (n integer);", rc::SqlError, "d_t", false},  // never committed
      {"SELECT 1 WHERE false;", 0, nullptr, false},                          // no row is no failure
      {"SELECT generate_series(1, 5);", 0, nullptr, false},
      {"CREATE TABLE e_t (n integer primary key); INSERT INTO e_t VALUES (1), (1);", rc::DataAlreadyExist,
       "e_t", false},
  };
  for (const Case& c : cases) {
    std::ofstream(folder + "/defs/s.sql") << c.sql;
    errorRecord(0, 0);
    int16_t slot = sysInt(sysvar::SqlStk);
    uint16_t mark = tempMark();
    std::string path = folder + "/defs/s.sql", mark_path = folder + "/data/s.marker";
    // Removes the marker of the case before, so that the text read below belongs to this one.
    fs::remove(mark_path);
    EXPECT_CODE(runSqlScript(sref(path), sref(mark_path)), c.code) << c.sql;
    EXPECT_EQ(tempMark(), mark);
    EXPECT_EQ(sysInt(sysvar::SqlStk), slot) << c.sql;
    for (uint16_t i = 0; i < kSqlSlots; ++i) EXPECT_EQ(sqlSlot(i).result, nullptr) << c.sql;
    EXPECT_EQ(PQtransactionStatus(sqlCurrentConnection()), PQTRANS_IDLE) << c.sql;
    // In a transaction left aborted the server would refuse this statement, so its success shows
    // that the session is usable.
    EXPECT_CODE(sqlRun("CREATE TEMP TABLE probe_t (n integer); DROP TABLE probe_t;"_sr), 0) << c.sql;
    if (c.table) {
      EXPECT_EQ(tableExists(c.table), c.made) << c.sql;
    }
    // Searching backwards from position 0 can match only at the start, so 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(readFile(mark_path).rfind("sqlupdate: s.sql error: ", 0), 0u) << c.sql;
  }
  // The marker left after the loop is that of the last case, the duplicate key.
  EXPECT_NE(readFile(folder + "/data/s.marker").find("Datos Existentes"), std::string::npos)
      << readFile(folder + "/data/s.marker");
}

TEST_F(UpdatesTest, AScriptThatCannotBeRecordedIsNotRun) {
  script("update_01.sql", "CREATE TABLE unrecorded_t (n integer);");
  // A marker name longer than a file name may be: it cannot be written.
  ASSERT_EQ(listSet(list::Environment, env::Database, sref("'" + std::string(300, 'h') + "','db','u','p'")), 0);
  errorRecord(0, 0);
  // The marker is tried before the script's SQL, so a failure to write it leaves the database
  // untouched.
  EXPECT_CODE(run(), rc::FileIo);
  EXPECT_FALSE(tableExists("unrecorded_t"));
  EXPECT_NE(text(errorDetailText()).find(folder + "/defs/update_01.sql"), std::string::npos);

  // A script too large to read gives its read code and leaves no marker.
  script("update_01.sql", "SELECT 1;" + std::string(70000, ' '));
  // The overlong host name is still set. Getting the read code here and not FileIo shows that the
  // script, 70009 bytes long, is read before its marker is tried.
  EXPECT_CODE(run(), rc::OutOfMemory);
  EXPECT_TRUE(markers().empty());

  // Without any script folder entry there is nothing to do.
  fs::remove_all(folder + "/defs");
  EXPECT_CODE(run(), 0);
}

TEST_F(UpdatesTest, MarkerNamesStayInsideTheDataFolder) {
  // Slashes, backslashes, percent signs and the line feed become % and two hex digits, while dots
  // and Latin-1 letters stay. Host .. and database ../../etc give two dots, the joining dot and
  // two more, then %2F, so no path separator is left. Escaping the percent sign keeps a literal
  // %2F distinct from a slash.
  struct Case {
    const char* host;
    const char* database;
    const char* name;
  } cases[] = {
      {"127.0.0.1", "db", "127.0.0.1.db.update_01.sql"},
      {"/var/run/postgresql", "db", "%2Fvar%2Frun%2Fpostgresql.db.update_01.sql"},
      {"..", "../../etc", ".....%2F..%2Fetc.update_01.sql"},
      {"a\\b", "x%y", "a%5Cb.x%25y.update_01.sql"},
      {"h\n", "se\xf1or", "h%0A.se\xf1or.update_01.sql"},
  };
  for (const Case& c : cases) {
    uint16_t mark = tempMark();
    std::string made =
        text(sqlUpdateMarkerName(strFromText(c.host), strFromText(c.database), "update_01.sql"_sr));
    tempRelease(mark);
    EXPECT_EQ(made, c.name);
  }

  // Run against a socket-folder host: the marker is one file of the data folder.
  script("update_01.sql", "SELECT 1;");
  // Only the entry changes; the script still runs over the connection opened in SetUp.
  ASSERT_EQ(listSet(list::Environment, env::Database, "'/var/../tmp','../x','u','p'"_sr), 0);
  ASSERT_CODE(run(), 0);
  ASSERT_EQ(markers().size(), 1u);
  EXPECT_EQ(markers()[0], "%2Fvar%2F..%2Ftmp...%2Fx.update_01.sql");
}

// Without a folder of the application's, the installation's scripts run
// first, then the user's own in the configuration folder; a user script
// named like an installed one that ran is that update, not run again.
TEST_F(UpdatesTest, TheUsersScriptsRunFromTheConfigurationFolder) {
  ASSERT_EQ(listSet(list::Environment, env::AppFolders, kEmpty), 0);
  fs::create_directories(folder + "/config/hostsync/updates");
  std::ofstream(folder + "/config/hostsync/updates/update_01.sql") << "CREATE TABLE user_t (n integer);";
  std::ofstream(folder + "/defs/update_02.sql") << "CREATE TABLE app_t (n integer);";
  ASSERT_CODE(run(), 0);
  EXPECT_TRUE(tableExists("user_t"));
  EXPECT_FALSE(tableExists("app_t"));  // the application's folder is not named any more
  EXPECT_EQ(markers(), std::vector<std::string>{host() + "." + database + ".update_01.sql"});
  // The marker folder is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(folder + "/state/hostsync/updates").permissions(), fs::perms::owner_all);
  // Nothing pending, or no script at all: no marker folder is needed.
  fs::remove_all(folder + "/state");
  // The script must go along with the state folder: with its marker lost it would be pending
  // again.
  fs::remove_all(folder + "/config");
  ASSERT_CODE(run(), 0);
  EXPECT_FALSE(fs::exists(folder + "/state"));
}

TEST_F(UpdatesTest, TraceBit4LogsEveryMarkerLine) {
  script("update_01.sql", "SELECT 1;");
  sysIntSet(sysvar::Trace, 4);
  ASSERT_CODE(run(), 0);
  // The failing-statement test finds its line in the log without setting Trace; with this bit the
  // line of a success must be there too.
  EXPECT_NE(logText().find("sqlupdate: update_01.sql error: " + kDone), std::string::npos);
  EXPECT_EQ(logText().find("secret"), std::string::npos);
}

}  // namespace
