// The database login on the test server: credential sources, the login loop, the form, the connection record.
#include "data/login.h"

#include <unistd.h>

#include <libpq-fe.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/credentials.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"
#include "files/streams.h"
#include "lang/variables.h"
#include "ui/fieldedit.h"
#include "ui/formparse.h"
#include "ui/formtypes.h"
#include "ui/geometry.h"
#include "ui/loginform.h"
#include "ui/objcache.h"
#include "ui/platform/qt/platform_qt.h"
#include "ui/platform/qt/qtshared.h"
#include "ui/wincreate.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

// Messages passed to the replaced error display, oldest first. They are kept outside the fixture
// because the handler is a plain function without access to it; SetUp empties the list for each
// test.
std::vector<std::string> shownErrors;

// Stands in for the message box and returns at once, so a shown error never waits for a user.
RunCode recordBox(StrRef message, StrRef, int) {
  shownErrors.push_back(text(message));
  return 0;
}

void writeFile(const std::string& name, const std::string& bytes) {
  // A bare name such as "answers.txt" has no parent part of its own; made absolute, its parent is
  // the current scratch folder.
  std::filesystem::create_directories(std::filesystem::absolute(name).parent_path());
  std::ofstream(name, std::ios::binary) << bytes;
}

// Returns the bytes unchanged, line ends included. A missing file reads as empty, so a check that
// some text is absent also passes without the file and needs a second check beside it.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test database on a scratch current folder with its own key folder,
// data folder (docs/../data) and definition folder, and a recorded error
// display. Forms are answered by lines of a batch file, or fail with 143 as
// no display is installed.
class LoginTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    loginFormInstall(loginFormByWindow);
    // mkdtemp writes the final name into this array, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hostsync-login-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    hadXdg_ = xdg != nullptr;
    if (hadXdg_) oldXdg_ = xdg;
    setenv("XDG_CONFIG_HOME", (folder + "/xdg").c_str(), 1);
    std::filesystem::create_directories(folder + "/data");
    std::filesystem::create_directories(folder + "/defs");
    ASSERT_EQ(listSet(list::Environment, env::DocsFolder, sref(folder + "/docs")), 0);
    ASSERT_EQ(listSet(list::Environment, env::AppFolders, sref(folder + "/defs")), 0);
    // Starts every test without connection settings, since those left by another test could supply
    // a host or password that this one did not give.
    commandLine("hostsync");
    shownErrors.clear();
    setMessageBoxHandler(recordBox);
  }
  void TearDown() override {
    setMessageBoxHandler(nullptr);
    sysIntSet(sysvar::InHnd, 0);
    if (hadXdg_) {
      setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // The old folder becomes current again before the scratch folder is deleted, so the process is
    // not left in a folder that no longer exists.
    EXPECT_EQ(chdir(cwd_), 0);
    std::filesystem::remove_all(folder);
    PgTest::TearDown();
  }

  void commandLine(const std::string& line) {
    ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
  }
  // A credential text for the test server.
  std::string credentials(const std::string& db, const std::string& password = "pw") const {
    return "'" + host() + "','" + db + "','" + user() + "','" + password + "'";
  }
  RunCode login(const std::string& text, uint16_t options = sqlOpt::LoadColumns) {
    uint16_t mark = tempMark();
    StrRef title = msgItem(90, 1);
    RunCode code = databaseLogin(sref(text), options, title);
    // The single temporary is the title from msgItem, so databaseLogin itself must leave none,
    // whichever way it ends.
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
    return code;
  }
  // The next forms are answered by these lines, one per form.
  void answers(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    writeFile("answers.txt", all);
    RunCode stream = streamOpen("answers.txt"_sr, streamFlag::ReadOnly);
    // streamOpen returns a stream number or an error code in the same value; only numbers below
    // kStreamCount are streams.
    ASSERT_LT(stream, kStreamCount);
    sysIntSet(sysvar::InHnd, static_cast<int16_t>(stream));
  }
  static std::string item(uint16_t n) { return text(listGet(list::Environment, n)); }
  // The credentials text that item 11 holds for a connection to `db`.
  std::string recorded(const std::string& db, const std::string& password) const {
    uint16_t mark = tempMark();
    std::string h = host(), u = user();
    // The expected record is built with credentialsText, so it follows the same quoting even for
    // passwords that hold both kinds of quote. The password in it is the opened one, not the
    // sealed item.
    std::string shown = text(credentialsText(sref(h), sref(db), sref(u), sref(password)));
    tempRelease(mark);
    return shown;
  }

  std::string folder;

 private:
  char cwd_[4096];
  bool hadXdg_ = false;
  std::string oldXdg_;
};

TEST_F(LoginTest, RememberedCredentialsConnectAndAreRecorded) {
  ASSERT_CODE(login(credentials(database) + "\r\n"), 0);
  EXPECT_EQ(item(env::Database), recorded(database, "pw"));
  EXPECT_EQ(item(env::LaterDatabase), "");
  EXPECT_NE(sqlCurrentConnection(), nullptr);
  EXPECT_TRUE(sysBit(sysvar::AuxStat, auxBit::NoSharedTable));  // no table "shared"
  EXPECT_TRUE(shownErrors.empty());

  // A later login of the run goes to item 12 and leaves the first record.
  std::string second = database + "_b";
  PQclear(PQexec(admin, ("CREATE DATABASE " + second).c_str()));
  // The bit is cleared by hand. Finding it still clear after the second login shows that a later
  // login does not set it, although nobody made a table shared in the new database.
  sysBitSet(sysvar::AuxStat, auxBit::NoSharedTable, false);
  EXPECT_CODE(login(credentials(second, "two")), 0);
  // FORCE ends the sessions still connected to the database, which would otherwise make the DROP
  // fail.
  PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + second + " WITH (FORCE)").c_str()));
  EXPECT_EQ(item(env::Database), recorded(database, "pw"));
  EXPECT_EQ(item(env::LaterDatabase), recorded(second, "two"));
  EXPECT_FALSE(sysBit(sysvar::AuxStat, auxBit::NoSharedTable));
}

TEST_F(LoginTest, ATableSharedKeepsTheAuxBitClear) {
  exec("CREATE TABLE shared (id integer primary key)");
  ASSERT_CODE(login(credentials(database)), 0);
  EXPECT_FALSE(sysBit(sysvar::AuxStat, auxBit::NoSharedTable));
}

// Tables that cannot become files never fail the login: they are left out.
TEST_F(LoginTest, AWideTableAndOddColumnsBesideHostsLogIn) {
  exec("CREATE TABLE wide (a varchar(10000), b varchar(10000), c varchar(10000), d varchar(10000),"
       " e varchar(10000));"
       "CREATE TABLE odd (v tsvector, j jsonb[], p point, r int4range, x xml);"
       "CREATE INDEX odd_expr ON odd ((j[1]));"
       "CREATE TABLE hosts (name text PRIMARY KEY, address inet NOT NULL, enabled boolean,"
       " updated timestamptz, note text, id uuid, weight numeric);"
       "INSERT INTO hosts VALUES ('pc1.office.lan', '10.0.1.5', true, now(), 'costs 5 \u20ac',"
       " gen_random_uuid(), 1.25);");
  ASSERT_CODE(login(credentials(database)), 0);
  EXPECT_TRUE(shownErrors.empty());
  // Leaving out goes by whole tables. The five columns of 10,000 characters in wide are too much,
  // so it gets no file number, while odd keeps one in spite of its array, point, range and xml
  // columns and its index on an expression. All seven columns of hosts become fields.
  EXPECT_EQ(fileNumber("wide"_sr), 0);
  EXPECT_NE(fileNumber("odd"_sr), 0);
  ASSERT_NE(fileNumber("hosts"_sr), 0);
  EXPECT_EQ(fieldCount(fileNumber("hosts"_sr)), 7);
}

// Item 11 holds what was connected with, whatever the source.
TEST_F(LoginTest, SettingsAndParameterFilesFillTheConnectionRecord) {
  writeFile("params.txt", "sqlhost='" + host() + "'\ndatabase='" + database + "'\nuser='" + user() +
                              "'\npassw='fromfile'\n");
  // A text of a single item is taken as the name of a parameter file, whose name=value lines
  // supply the host, database, user and password.
  ASSERT_CODE(login("params.txt"), 0);
  EXPECT_EQ(item(env::Database), recorded(database, "fromfile"));

  sqlCloseAll();
  // Item 11 is emptied together with closing the connections. If it were still filled, the next
  // login would be recorded in item 12 as a later one, and the check below would read the old
  // record.
  ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
  commandLine("hostsync /sqlhost:'" + host() + "' /database:'" + database + "' /user:'" + user() +
              "' /passw:'fromsettings'");
  ASSERT_CODE(login(""), 0);  // an empty credential file: the settings, no form
  EXPECT_EQ(item(env::Database), recorded(database, "fromsettings"));

  sqlCloseAll();
  commandLine("hostsync");
  writeFile("sqlparams.dat",
            "sqlhost='" + host() + "'\ndatabase='" + database + "'\nuser='" + user() + "'\n");
  uint16_t mark = tempMark();
  StrRef connected = kEmpty;
  // With an empty text and no settings on the command line, the values come from sqlparams.dat in
  // the current folder. That file has no passw line, so the text returned in `connected` has an
  // empty password. This text is the one temporary left.
  ASSERT_CODE(connectWithCredentials(kEmpty, 0, &connected), 0);
  EXPECT_EQ(text(connected), recorded(database, ""));
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
}

TEST_F(LoginTest, ShortTextsThatNameNoUsableFileAreRefused) {
  writeFile("empty.dat", "");
  struct Case {
    std::string text;
    std::string detail;
  } cases[] = {
      {"missing.dat", "missing.dat"},
      {"empty.dat", "empty.dat"},
      {host() + "," + database, "a credential text of 2 items, 4 expected"},
      {"a,b,c", "a credential text of 3 items, 4 expected"},
  };
  // A single item is tried as a file name, and a missing or an empty file gives that name as the
  // detail. Two or three items are neither a file name nor complete credentials, so the detail
  // gives their count. No case leaves a connection behind.
  for (const Case& c : cases) {
    errorRecord(0, 0);
    EXPECT_CODE(connectWithCredentials(sref(c.text), 0), rc::SqlError) << c.text;
    EXPECT_EQ(text(errorDetailText()), c.detail);
    EXPECT_EQ(errorLast().area, area::SqlConnect);
    EXPECT_EQ(sqlCurrentConnection(), nullptr);
    EXPECT_NE(logText().find("connectWithCredentials: Error #162." + c.detail), std::string::npos) << c.text;
  }
  // In the login they lead to the form, which has no display here: the
  // refused connection stays the cause.
  EXPECT_CODE(login("missing.dat"), rc::SqlError);
  EXPECT_EQ(item(env::Database), "");
}

// Credential files of every shape: what connects, what goes to the form,
// and the file is never changed by a failure.
TEST_F(LoginTest, CredentialFilesOfAnyShape) {
  std::string latin1 = database + "_a\xf1o";
  // The same database name in both encodings: the server is given ñ as the two bytes C3 B1, the
  // credential file holds the single byte F1. The case connects only if the name is converted on
  // the way.
  std::string utf8 = database + "_a\xc3\xb1o";
  PQclear(PQexec(admin, ("CREATE DATABASE \"" + utf8 + "\"").c_str()));
  std::string h = host(), u = user(), d = database;
  struct Case {
    std::string text;
    RunCode code;
    std::string logged;
  } cases[] = {
      {h + "," + d, rc::SqlError, "Error #162.a credential text of 2 items"},  // two items: to the form
      {h + "," + d + "," + u + ",pw", 0, ""},                                       // four
      {h + "," + d + "," + u + ",pw,0", 0, ""},                                     // five, not remembered
      {h + "," + d + "," + u + ",pw,0,x,y,z,w", 0, ""},                             // nine
      {" '" + h + "' ,\t\"" + d + "\", " + u + " , 'p w' ", 0, ""},                 // quotes and blanks
      {h + "," + latin1 + "," + u +
           ",contrase\xf1"
           "a",
       0, ""},  // Latin-1 database name
      {h + "," + d + ",jos\xe9,pw", rc::SqlError, "Error #162.connection to server"},  // no such user
      {"'" + h + " x'," + d + "," + u + ",pw", rc::BadInputData,
       "Error #163." + h + " x"},                                                    // a host with a blank
      {h + ",'" + d, rc::SqlError, "Error #162.a credential text of 2 items"},  // an unclosed quote
  };
  for (const Case& c : cases) {
    sqlCloseAll();
    // Each case needs an empty item 11, since the check below takes a filled one as proof that
    // this very case connected.
    ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
    writeFile("sqlusrprm.dat", c.text);
    errorRecord(0, 0);
    EXPECT_CODE(login(readFile("sqlusrprm.dat")), c.code) << c.text;
    // The file must keep its bytes in every case. A fifth item of 0 does not ask for remembering,
    // so even the successful logins write nothing here.
    EXPECT_EQ(readFile("sqlusrprm.dat"), c.text);
    // The two sides agree only when the record is filled after a success and empty after a
    // failure, so a refused login may not leave its credentials behind.
    EXPECT_EQ(item(env::Database).empty(), c.code != 0) << c.text;
    if (!c.logged.empty()) {
      EXPECT_NE(logText().find("connectWithCredentials: " + c.logged), std::string::npos) << c.text;
    }
  }
  sqlCloseAll();
  PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS \"" + utf8 + "\" WITH (FORCE)").c_str()));
}

TEST_F(LoginTest, RefusedConnectionsAskAgainAndShowTheErrorFromTheThird) {
  answers({"'" + host() + "','nodb_2','" + user() + "','',''",
           "'" + host() + "','nodb_3','" + user() + "','',''",
           "'" + host() + "','" + database + "','" + user() + "','ok',''"});
  ASSERT_CODE(login(credentials("nodb_1")), 0);
  // Three connections are refused, to nodb_1 from the text and to nodb_2 and nodb_3 from the form.
  // The first two just bring the form back; only the third shows its error, so there is one
  // message and it names nodb_3.
  ASSERT_EQ(shownErrors.size(), 1u);
  EXPECT_NE(shownErrors[0].find("nodb_3"), std::string::npos) << shownErrors[0];
  EXPECT_EQ(item(env::Database), recorded(database, "ok"));
  EXPECT_EQ(errorLast().code, 0);  // the refusals before are no error of the run
  // The fifth item of the answer that connected is empty, so nothing is remembered, neither in the
  // working folder nor in the configuration folder.
  EXPECT_FALSE(std::filesystem::exists("sqlusrprm.dat"));
  EXPECT_FALSE(std::filesystem::exists("xdg/hostsync/sqlusrprm.dat"));

  // Out of answers, the form needs a display: the login ends with the
  // refused connection's code.
  sqlCloseAll();
  ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
  // One answer for two forms: the empty text leads to the form, nodb_4 is refused, and the second
  // form finds no line left.
  answers({"'" + host() + "','nodb_4','" + user() + "','',''"});
  EXPECT_CODE(login(""), rc::SqlError);
  EXPECT_EQ(item(env::Database), "");
  EXPECT_EQ(sqlCurrentConnection(), nullptr);
}

TEST_F(LoginTest, RememberedFromTheFormWithThePasswordSealed) {
  // The S in the fifth item asks for remembering; the tests also use 1 in that place.
  answers({"'" + host() + "','" + database + "','" + user() + "','secret','S'"});
  ASSERT_CODE(login(""), 0);
  std::string file = readFile("xdg/hostsync/sqlusrprm.dat");
  EXPECT_EQ(file.find("secret"), std::string::npos);
  EXPECT_EQ(file.rfind("'" + host() + "','" + database + "','" + user() + "','$hs1$", 0), 0u) << file;
  EXPECT_EQ(item(env::Database), recorded(database, "secret"));

  // The next run connects from the file alone; the record holds the opened password.
  sqlCloseAll();
  // Without an input stream no form can be answered, so the login below succeeds only if the
  // sealed password in the file opens.
  sysIntSet(sysvar::InHnd, 0);
  ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
  ASSERT_CODE(login(file), 0);
  EXPECT_EQ(item(env::Database), recorded(database, "secret"));
  EXPECT_EQ(readFile("xdg/hostsync/sqlusrprm.dat"), file);

  // A mistyped entry with "remember" does not replace what works.
  sqlCloseAll();
  ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
  answers({"'" + host() + "','" + database + "','" + user() + "','secret',''"});
  // The 1 after the mistyped credentials asks for remembering, but that connection is refused. The
  // answer that does connect leaves its fifth item empty, so the earlier request must not carry
  // over to it and the file stays as it was.
  ASSERT_CODE(login(credentials("nodb", "typo") + ",1"), 0);
  EXPECT_EQ(readFile("xdg/hostsync/sqlusrprm.dat"), file);

  // The admin option bit remembers in its own file.
  sqlCloseAll();
  ASSERT_EQ(listSet(list::Environment, env::Database, kEmpty), 0);
  ASSERT_CODE(login(credentials(database, "adm") + ",1", sqlOpt::LoadColumns | loginOpt::AdminFile), 0);
  EXPECT_EQ(readFile("xdg/hostsync/sqladmprm.dat").find("adm'"), std::string::npos);
  // The check above would also pass on a missing file, which reads as empty. The marker proves
  // that the admin file was written and that its password is sealed.
  EXPECT_NE(readFile("xdg/hostsync/sqladmprm.dat").find("$hs1$"), std::string::npos);
}

TEST_F(LoginTest, ASealedPasswordThatDoesNotOpenGoesToTheForm) {
  std::string file =
      credentials(database, "$hs1$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  writeFile("sqlusrprm.dat", file);
  // No answers are set up and there is no display, so the login ends here with the code of the
  // refused credentials. The file is then used once more with an answer waiting.
  EXPECT_CODE(login(file), rc::SqlError);
  EXPECT_EQ(sqlCurrentConnection(), nullptr);  // the server was not asked with an empty password
  EXPECT_NE(logText().find("passwordOpen: the remembered password does not open"), std::string::npos);
  EXPECT_EQ(logText().find("$hs1$"), std::string::npos);

  answers({"'" + host() + "','" + database + "','" + user() + "','again',''"});
  ASSERT_CODE(login(file), 0);
  EXPECT_EQ(item(env::Database), recorded(database, "again"));
  // The password typed into the form was not to be remembered, so the file keeps its sealed item
  // even though that item does not open.
  EXPECT_EQ(readFile("sqlusrprm.dat"), file);
}

TEST_F(LoginTest, PasswordsNeverReachTheLog) {
  sysIntSet(sysvar::Trace, 0x7FFF);
  // The refused and the accepted password both begin with Zz9, so one search covers the two. The
  // accepted one is also remembered, which takes it through the sealing code while tracing is on.
  answers({"'" + host() + "','" + database + "','" + user() + "','Zz9secret','1'"});
  ASSERT_CODE(login(credentials("nodb", "Zz9wrong")), 0);
  std::string log = logText();
  // An empty log would pass the search below without proving anything.
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find("Zz9"), std::string::npos) << log;
}

TEST_F(LoginTest, DialogSpecShowsTheRememberedValuesAsLiterals) {
  const std::string head = "'Servidor:':'A30'::";
  const std::string tail = ",'Recordar (S/N):':'L1'";
  // Builds the expected form text from four defaults, each already written as a quoted literal. An
  // empty argument leaves nothing after the two colons, so that field starts empty. The password
  // has the type P30 where the other three have A30.
  auto form = [&](const std::string& h, const std::string& d, const std::string& u, const std::string& p) {
    return head + h + ",'Base:':'A30'::" + d + ",'Usuario:':'A30'::" + u +
           ",'Contrase\xf1"
           "a:':'P30'::" +
           p + tail;
  };
  uint16_t mark = tempMark();
  StrRef sealed = passwordProtect("se'cret"_sr);
  std::string sealedFile = "srv,db,ana," + text(sealed);
  tempRelease(mark);
  struct Case {
    uint16_t safe;
    std::string file, dsrhost, spec;
  } cases[] = {
      {0, "", "", form("'localhost'", "", "", "")},
      {0, "\r\n", "", form("'localhost'", "", "", "")},
      {0, "'srv','my db',\"o'neil\",'pw'\r\n", "", form("'srv'", "'my db'", "\"o'neil\"", "'pw'")},
      {0, sealedFile, "", form("'srv'", "'db'", "'ana'", "\"se'cret\"")},
      {0, "FN$X(1),a:b,u,x'y\"z", "", form("'FN$X(1)'", "'a:b'", "'u'", "\"x'y\"+'\"z'")},  // both quote kinds
      {2, "", "fixed.lan\r\n", form("'fixed.lan'", "", "", "")},
      {3, "", "fixed.lan\r\n", form("'fixed.lan'", "", "", "") + " /NOEDIT$=\"_SCRF1$\""},
      {3, ",db,ana,pw", "fixed.lan", form("", "'db'", "'ana'", "'pw'")},
      {3, "", "", form("", "", "", "")},  // DSRHOST.DAT missing: no host, nothing fixed
      {1, "", "", form("'localhost'", "", "", "") + " /NOEDIT$=\"_SCRF1$\""},
  };
  // Safe bit 2 takes the host from DSRHOST.DAT and bit 1 adds the /NOEDIT$ ending that fixes it,
  // but both apply only without remembered credentials: ",db,ana,pw" under Safe 3 leaves the host
  // empty and editable. Without a host "localhost" is offered, except when bit 2 asks for a file
  // that is missing; then there is nothing to fix either.
  for (const Case& c : cases) {
    // Both files are removed first because an empty text in a case means that the file does not
    // exist, not that it is empty.
    std::filesystem::remove("sqlusrprm.dat");
    std::filesystem::remove(folder + "/data/DSRHOST.DAT");
    if (!c.file.empty()) writeFile("sqlusrprm.dat", c.file);
    if (!c.dsrhost.empty()) writeFile(folder + "/data/DSRHOST.DAT", c.dsrhost);
    sysIntSet(sysvar::Safe, static_cast<int16_t>(c.safe));
    mark = tempMark();
    EXPECT_EQ(text(loginDialogSpec("sqlusrprm.dat"_sr)), c.spec) << c.file;
    EXPECT_EQ(tempMark(), mark + 1);
    tempRelease(mark);
  }
  sysIntSet(sysvar::Safe, 0);
  mark = tempMark();
  EXPECT_EQ(text(loginDialogSpec(kEmpty)), form("'localhost'", "", "", ""));  // both file bits: no file
  tempRelease(mark);
}

// ---- The login form on offscreen windows, filled through key events.

class LoginFormTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    // The last argument 0 keeps a platform already chosen in the environment, so the forms can be
    // watched on a real display when needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(platformQtInstall());
    // Set again after the Qt platform is installed, so that recordBox is the handler in force
    // whatever the installation did.
    setMessageBoxHandler(recordBox);
    ASSERT_EQ(listSet(list::Environment, env::AppName, "LoginTests"_sr), 0);
    formCurrentSet(kNoForm, kNoForm);
    FormGeometryClear();
  }
  void TearDown() override {
    while (ScreenWinCurrent() || ScreenDefCurrent()) FormRelease();
    cacheRelease();  // while the backend that made the objects is there
    // The platform goes last of the window parts: forms are released first, then the cached
    // objects, and only then the backend they came from.
    platformQtShutdown();
    LoginTest::TearDown();
  }
};

// Fields are numbered from 1. The result is null when the form has no such field or its widget is
// not a line edit; the tests use it unchecked, so they may name only fields that the login form
// has.
QLineEdit* fieldEdit(uint16_t field) {
  FieldDef* f = FormField(field);
  return f ? qobject_cast<QLineEdit*>(static_cast<QWidget*>(qtWidgetOf(f->control))) : nullptr;
}

// Runs `action` once the form has focused a field; a form that never does
// is closed with a failure, so that no test hangs.
void whenReady(std::function<void()> action) {
  // The timer and the counter live on the heap because whenReady returns before the form exists.
  // databaseLogin then blocks in the loop of the form, and the timer fires from inside that loop.
  auto* timer = new QTimer;
  auto* tries = new int(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
    ScreenWin* win = ScreenWinCurrent();
    bool ready = win && win->currentField != 0;
    // At one try every 10 ms, the 500th try comes after about 5 seconds and gives up.
    if (!ready && ++*tries < 500) return;
    // The timer stops before the action runs, since the keys sent there may process further events
    // and would otherwise start the action again. It is deleted later because this code is running
    // from its own signal.
    timer->stop();
    timer->deleteLater();
    delete tries;
    if (ready) {
      action();
    } else {
      ADD_FAILURE() << "the login form never focused a field";
      if (win) WinClose(win->window);
    }
  });
  timer->start(10);
}

TEST_F(LoginFormTest, TypedIntoTheFormConnectsAndRemembers) {
  // The server is fixed by the data folder: its field is shown, not editable.
  writeFile(folder + "/data/DSRHOST.DAT", host() + "\n");
  sysIntSet(sysvar::Safe, safeBit::FixedHost | safeBit::HostFromFile);
  sysIntSet(sysvar::Trace, 0x7FFF);
  std::string title, shownHost;
  bool hostEditable = true, passwordHidden = false;
  uint16_t firstField = 0;
  const std::string db = database, u = user();
  // Everything is captured by reference, which holds because login() below returns only after the
  // form has ended. The values are collected here and compared afterwards.
  whenReady([&] {
    ScreenWin* win = ScreenWinCurrent();
    firstField = win->currentField;
    title = static_cast<QWidget*>(qtWidgetOf(win->window))->windowTitle().toStdString();
    shownHost = fieldEdit(1)->text().toStdString();
    hostEditable = fieldEdit(1)->isEnabled();
    passwordHidden = fieldEdit(4)->echoMode() == QLineEdit::Password;
    const std::string typed[] = {db, u, "typed'pw"};
    // Field 1 is fixed, so typing starts at field 2 and typed[f - 2] gives the database to field
    // 2, the user to field 3 and the password to field 4.
    for (uint16_t f = 2; f <= 4; ++f) {
      QTest::keyClicks(fieldEdit(f), QString::fromLatin1(typed[f - 2].c_str()));
      QTest::keyClick(fieldEdit(f), Qt::Key_Tab);
    }
    QTest::keyClicks(fieldEdit(5), "Y");  // the built-in logical letters are N and Y
    QTest::keyClick(fieldEdit(5), Qt::Key_Return);
  });
  ASSERT_CODE(login(""), 0);
  EXPECT_EQ(title, "Acceso a Base de datos");
  EXPECT_EQ(shownHost, host());
  EXPECT_FALSE(hostEditable);
  // The focus skips the disabled host field, so the first field to receive it is the database.
  EXPECT_EQ(firstField, 2);
  EXPECT_TRUE(passwordHidden);
  EXPECT_EQ(item(env::Database), recorded(database, "typed'pw"));
  std::string file = readFile("xdg/hostsync/sqlusrprm.dat");
  EXPECT_EQ(file.find("typed"), std::string::npos);
  EXPECT_EQ(logText().find("typed"), std::string::npos);
  EXPECT_EQ(file.rfind("'" + host() + "','" + database + "','" + user() + "','$hs1$", 0), 0u) << file;
  EXPECT_EQ(WinCount(), 0);
}

// Whatever bytes are typed as the password reach the server as typed, also
// when the form comes back after a refused connection.
TEST_F(LoginFormTest, ThePasswordTypedReachesTheServerUnchanged) {
  // Holds both kinds of quote, a comma, a blank and the '+ that looks like the join between two
  // literals, so any step that treats the password as credential text without quoting it would
  // change it.
  const std::string typed = "p'w\",d \"x'+";
  const std::string h = host(), db = database, u = user();
  std::string shownAgain;
  // The second form opens within the same login() call, after the first was refused. The inner
  // whenReady is therefore set up before Return is sent, as no code of the test runs between the
  // two forms.
  whenReady([&] {
    const std::string values[] = {h, "no_such_database", u, typed};
    for (uint16_t f = 1; f <= 4; ++f) {
      QTest::keyClicks(fieldEdit(f), QString::fromLatin1(values[f - 1].c_str()));
      QTest::keyClick(fieldEdit(f), Qt::Key_Tab);
    }
    // The refused connection brings the form back with what was entered.
    whenReady([&] {
      shownAgain = fieldEdit(4)->text().toLatin1().toStdString();
      // Tab moves on to the database field, where the typed name has to replace the refused one
      // and not be added to it. The Down keys then pass the user and the password without touching
      // them, so the password sent is the one the form brought back.
      QTest::keyClick(fieldEdit(1), Qt::Key_Tab);
      QTest::keyClicks(fieldEdit(2), QString::fromLatin1(db.c_str()));
      QTest::keyClick(fieldEdit(2), Qt::Key_Down);
      QTest::keyClick(fieldEdit(3), Qt::Key_Down);
      QTest::keyClick(fieldEdit(4), Qt::Key_Down);
      QTest::keyClick(fieldEdit(5), Qt::Key_Return);
    });
    QTest::keyClick(fieldEdit(5), Qt::Key_Return);
  });
  ASSERT_CODE(login(""), 0);
  EXPECT_EQ(shownAgain, typed);
  ASSERT_NE(sqlCurrentConnection(), nullptr);
  EXPECT_EQ(std::string(PQdb(sqlCurrentConnection())), database);
  // PQpass gives the password that libpq really used for this connection, so the check goes past
  // the form and the record.
  EXPECT_EQ(std::string(PQpass(sqlCurrentConnection())), typed);
  EXPECT_EQ(item(env::Database), recorded(database, typed));
}

TEST_F(LoginFormTest, EscapeEndsTheLoginWithoutAConnection) {
  std::string shownHost;
  whenReady([&] {
    shownHost = fieldEdit(1)->text().toStdString();
    QTest::keyClick(fieldEdit(1), Qt::Key_Escape);
  });
  // Leaving the form has its own code, so a caller can tell a user who gave up from a refused
  // connection, which gives SqlError.
  EXPECT_CODE(login(""), rc::UserCanceled);
  EXPECT_EQ(shownHost, "localhost");
  EXPECT_EQ(sqlCurrentConnection(), nullptr);
  EXPECT_EQ(item(env::Database), "");
}

}  // namespace
