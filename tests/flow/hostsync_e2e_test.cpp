// hostsync end to end: the real program, the test server, the elevated instance; hosts texts of odd input.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "flow/hostsupdate.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "support/pg_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// When the tests run as root, hostsync runs as this user: root could write
// a read-only file, and a normal user is what the program is made for.
constexpr uid_t kRunAs = 65534;

// The elevation helper's stand-in: it notes how it was called, then, unless
// told to answer as a dismissed (126) or refused (127) prompt, runs the
// program as the same user with the environment reset and the working
// folder moved, as the real helper does.
constexpr const char* kStandIn =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$*\" >>\"$STAND_IN_LOG\"\n"
    "case \"$STAND_IN_ANSWER\" in 126|127) exit \"$STAND_IN_ANSWER\";; esac\n"
    "cd /\n"
    "exec env -i PATH=\"$PATH\" HOME=\"$HOME\" \"$@\"\n";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Outcome {
  int status;  // the exit status, or minus the signal
  std::string err;
};

class HostsyncTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    const char* bin = std::getenv("HOSTSYNC_BIN");
    ASSERT_NE(bin, nullptr) << "HOSTSYNC_BIN must name the folder of the executables";
    program = fs::path(bin) / "hostsync";
    ASSERT_TRUE(fs::exists(program)) << program;
    char pattern[] = "/tmp/hostsync-e2e.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    work = root / "work";
    temp = root / "temp";
    hosts = work / "hosts";
    for (const fs::path& folder : {work, temp, root / "data", root / "home"}) fs::create_directory(folder);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    standIn = root / "stand-in";
    spit(standIn, kStandIn);
    fs::permissions(standIn, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::others_read);
    // The working folder names the parameter file, so that the login takes
    // the credentials from the settings.
    spit(work / "sqlusrprm.dat", "sqlparams.dat");
    spit(work / "config.txt", "nick\n");
    exec(
        "CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));"
        "GRANT SELECT ON hosts TO PUBLIC;"
        "INSERT INTO hosts VALUES ('pc1.nick." +
        label() + "', '10.0.0.1'), ('pc2.nick." + label() + "', '10.0.0.2'), ('srv.other." + label() +
        "', '10.0.9.9');");
    // Roles belong to the whole server, which other tests share.
    exec("DO $$BEGIN CREATE ROLE \"" + maintenance() + "\" LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END$$;");
  }
  void TearDown() override {
    if (!root.empty()) fs::remove_all(root);
    PgTest::TearDown();
  }

  static std::string label() { return text(hostsSettings().domainLabel); }
  static std::string maintenance() { return text(hostsSettings().maintenanceUser); }

  // The settings that connect as `as` to the test database.
  std::vector<std::string> login(const std::string& as = "") const {
    return {"/FILE:'" + hosts.string() + "'", "/sqlhost:'" + host() + "'", "/database:'" + database + "'",
            "/user:'" + (as.empty() ? user() : as) + "'"};
  }
  std::vector<std::string> login(const std::string& as, std::vector<std::string> more) const {
    std::vector<std::string> words = login(as);
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }

  // Runs hostsync with `words` in the working folder, without a display, and
  // gives its exit status and standard error.
  Outcome run(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv = {}) {
    if (geteuid() == 0) chownAll();
    std::vector<std::string> env;
    const char* dropped[] = {"DISPLAY",
                             "WAYLAND_DISPLAY",
                             "QT_QPA_PLATFORM",
                             "PKEXEC_UID",
                             "SUDO_UID",
                             "SUDO_USER",
                             "TEMP",
                             "TMPDIR",
                             "XDG_RUNTIME_DIR",
                             "HOSTSYNC_ELEVATE",
                             "XDG_DATA_HOME",
                             "HOME",
                             "STAND_IN_LOG",
                             "STAND_IN_ANSWER"};
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (std::find(std::begin(dropped), std::end(dropped), name) == std::end(dropped)) env.push_back(entry);
    }
    for (const std::string& entry :
         {"TEMP=" + temp.string(), "HOSTSYNC_ELEVATE=" + standIn.string(), "HOME=" + (root / "home").string(),
          "XDG_DATA_HOME=" + (root / "home").string(), "STAND_IN_LOG=" + (root / "stand-in.log").string()})
      env.push_back(entry);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::vector<std::string> args = words;
    argv.push_back(path.data());
    for (std::string& word : args) argv.push_back(word.data());
    argv.push_back(nullptr);
    fs::path errFile = root / "stderr";

    pid_t child = fork();
    if (child == 0) {
      int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nul = open("/dev/null", O_RDWR);
      if (fd < 0 || nul < 0 || dup2(fd, 2) < 0 || dup2(nul, 1) < 0 || dup2(nul, 0) < 0) _exit(98);
      if (chdir(work.c_str()) != 0) _exit(98);
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kRunAs) != 0 || setuid(kRunAs) != 0))
        _exit(99);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(97);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), slurp(errFile)};
    EXPECT_EQ(outcome.err.find("Sanitizer"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("runtime error"), std::string::npos) << outcome.err;
    return outcome;
  }

  void chownAll() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
      lchown(entry.path().c_str(), kRunAs, kRunAs);
    lchown(root.c_str(), kRunAs, kRunAs);
  }

  std::string standInCalls() const { return slurp(root / "stand-in.log"); }
  std::string logged() const { return slurp(work / "log.txt"); }

  fs::path program, root, work, temp, hosts, standIn;
};

std::string managed(const std::string& address, const std::string& name) {
  return address + "\t" + name + "\n";
}

TEST_F(HostsyncTest, ForeignLinesStayAndManagedLinesAreRenewed) {
  const std::string l = label();
  spit(hosts, "# the office\n127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + l + "\n10.8.8.8\tpc9.nick." + l +
                  "\n192.168.1.1\tsrv.other." + l + "\n");
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  // pc9 is not in the table: its line stays; srv.other is not this user's.
  EXPECT_EQ(slurp(hosts), "# the office\n127.0.0.1\tlocalhost\n10.8.8.8\tpc9.nick." + l +
                              "\n192.168.1.1\tsrv.other." + l + "\n" + managed("10.0.0.1", "pc1.nick." + l) +
                              managed("10.0.0.2", "pc2.nick." + l));
  EXPECT_EQ(standInCalls(), "");
}

TEST_F(HostsyncTest, TheMaintenanceUserRefreshesEveryRow) {
  const std::string l = label();
  spit(hosts, "127.0.0.1\tlocalhost\n192.168.1.1\tsrv.other." + l + "\n10.8.8.8\tpc9.nick." + l + "\n");
  fs::remove(work / "config.txt");
  Outcome out = run(login(maintenance()));
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n10.8.8.8\tpc9.nick." + l + "\n" +
                              managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l) +
                              managed("10.0.9.9", "srv.other." + l));
}

TEST_F(HostsyncTest, AnExactHostRenewsOnlyItsLine) {
  const std::string l = label();
  spit(hosts, "10.9.9.1\tpc1.nick." + l + "\n10.9.9.2\tpc2.nick." + l + "\n");
  Outcome out = run(login("", {"/host:'pc2.nick." + l + "'"}));
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), "10.9.9.1\tpc1.nick." + l + "\n" + managed("10.0.0.2", "pc2.nick." + l));

  std::string before = slurp(hosts);
  out = run(login("", {"/host:'nosuch.nick." + l + "'"}));
  EXPECT_EQ(out.status, rc::BadInputData);
  EXPECT_NE(out.err.find("nosuch.nick." + l), std::string::npos) << out.err;
  EXPECT_EQ(slurp(hosts), before);
}

TEST_F(HostsyncTest, APatternWithoutTheDomainLabelIsRefused) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  for (const std::string& pattern : {std::string("*.x.*"), std::string("*.nick.other")}) {
    Outcome out = run(login("", {"/host:'" + pattern + "'"}));
    EXPECT_EQ(out.status, rc::PermissionDenied) << pattern;
    EXPECT_NE(out.err.find("wilcard 1 (Check quotes):" + pattern), std::string::npos) << out.err;
    EXPECT_NE(logged().find("wilcard 1 (Check quotes):" + pattern), std::string::npos) << logged();
  }
  // The nickname is checked the same way.
  spit(work / "config.txt", "a*");
  Outcome out = run(login());
  EXPECT_EQ(out.status, rc::PermissionDenied);
  EXPECT_NE(out.err.find("wilcard 2:a*"), std::string::npos) << out.err;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");
}

TEST_F(HostsyncTest, NoChangeMeansNoWriteAndNoSecondInstance) {
  const std::string l = label();
  std::string current =
      "127.0.0.1\tlocalhost\n" + managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l);
  spit(hosts, current);
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct stat before {};
  ASSERT_EQ(stat(hosts.c_str(), &before), 0);
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  struct stat after {};
  ASSERT_EQ(stat(hosts.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(slurp(hosts), current);
  EXPECT_EQ(standInCalls(), "");
  EXPECT_FALSE(fs::exists(temp / "hosts"));
}

TEST_F(HostsyncTest, AReadOnlyFileGoesThroughTheElevatedInstance) {
  const std::string l = label();
  spit(hosts, "127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + l + "\n");
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string expected =
      "127.0.0.1\tlocalhost\n" + managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l);
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), expected);
  EXPECT_EQ(fs::status(hosts).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The helper was given the program's absolute path, "/confirm", the first
  // instance's arguments and where the copy is (its environment is reset).
  std::string calls = standInCalls();
  std::string words;
  for (const std::string& word : login()) words += " " + word;
  EXPECT_EQ(calls, fs::canonical(program).string() + " /confirm" + words + " /HOSTSCOPY:'" +
                       (temp / "hosts").string() + "'\n");
  EXPECT_EQ(slurp(temp / "hosts"), expected);
  EXPECT_EQ(fs::status(temp / "hosts").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HostsyncTest, ADismissedOrRefusedPromptIsNoSuccess) {
  const std::string original = "10.9.9.9\tpc1.nick." + label() + "\n";
  spit(hosts, original);
  fs::permissions(hosts, fs::perms::owner_read);
  struct Case {
    const char* answer;
    int status;
  } cases[] = {{"126", rc::UserCanceled}, {"127", rc::PermissionDenied}};
  for (const Case& c : cases) {
    Outcome out = run(login(), {std::string("STAND_IN_ANSWER=") + c.answer});
    EXPECT_EQ(out.status, c.status) << c.answer << out.err;
    EXPECT_EQ(slurp(hosts), original);
  }
}

TEST_F(HostsyncTest, ConfirmCopiesOnlyAProperCopy) {
  spit(hosts, "keep\n");
  Outcome out = run({"/FILE:'" + hosts.string() + "'", "confirm"});
  EXPECT_EQ(out.status, rc::FileIo) << out.err;
  spit(root / "elsewhere", "evil\n");
  fs::create_symlink(root / "elsewhere", temp / "hosts");
  out = run({"/FILE:'" + hosts.string() + "'", "/confirm"});
  EXPECT_EQ(out.status, rc::PermissionDenied) << out.err;
  EXPECT_EQ(slurp(hosts), "keep\n");
}

TEST_F(HostsyncTest, AHostsFileOver65535BytesIsNotTouched) {
  std::string big = "127.0.0.1\tlocalhost\n" + std::string(70000, '#') + "\n";
  spit(hosts, big);
  Outcome out = run(login());
  EXPECT_EQ(out.status, rc::OutOfMemory) << out.err;
  EXPECT_FALSE(out.err.empty());
  EXPECT_FALSE(logged().empty());
  EXPECT_EQ(slurp(hosts), big);
  EXPECT_EQ(standInCalls(), "");
}

// A refused login ends the run before the hosts step: a missing hosts file
// would otherwise give 164.
TEST_F(HostsyncTest, AConnectionFailureEndsTheRunBeforeTheHostsStep) {
  Outcome out = run({"/FILE:'" + hosts.string() + "'", "/sqlhost:'" + host() + "'", "/database:'no_such_db'",
                     "/user:'" + user() + "'"});
  EXPECT_GE(out.status, rc::FirstError) << out.err;
  EXPECT_NE(out.status, rc::FileNotFound) << out.err;
  EXPECT_FALSE(out.err.empty());
  EXPECT_FALSE(fs::exists(hosts));
}

TEST_F(HostsyncTest, UpdateScriptsRunOncePerHostAndDatabase) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  spit(work / "update_01.sql", "CREATE TABLE t1 (a integer); INSERT INTO t1 VALUES (1);");
  spit(work / "update_02.sql", "INSERT INTO t1 VALUES (2); SELECT no_such_column FROM t1;");
  Outcome out = run(login());
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_EQ(scalar("SELECT string_agg(a::text, ',') FROM t1"), "1");  // nothing of the failing script stays
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");                  // no hosts step after a failure
  std::string marker = (root / "data" / (host() + "." + database + ".")).string();
  EXPECT_NE(slurp(marker + "update_01.sql").find("sqlupdate: update_01.sql error: "), std::string::npos);
  EXPECT_TRUE(fs::exists(marker + "update_02.sql"));

  // Both have run against this host and database: the next start runs none.
  out = run(login());
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(scalar("SELECT count(*) FROM t1"), "1");
  EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos);

  // Another database gets them again.
  std::string second = database + "_b";
  PQclear(PQexec(admin, ("CREATE DATABASE " + second).c_str()));
  std::vector<std::string> words = login();
  words[2] = "/database:'" + second + "'";
  out = run(words);
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_TRUE(fs::exists(root / "data" / (host() + "." + second + ".update_01.sql")));
  PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + second + " WITH (FORCE)").c_str()));
}

// Remembered credentials and parameter files that are short, long, quoted or
// odd: a connection where the four values are usable, else a clear code;
// never a crash, and the hosts file only written after a connection.
TEST_F(HostsyncTest, CredentialFilesOfEveryShape) {
  const std::string h = host(), d = database, u = user();
  spit(work / "empty.dat", "");
  struct Case {
    std::string content;
    bool connects;
  } cases[] = {
      {h + "," + d, false},
      {h + "," + d + "," + u + ",", true},
      {"'" + h + "','" + d + "',\"" + u + "\",''", true},
      {"  " + h + " ,\t" + d + " , " + u + " , \r\n", true},
      {h + "," + d + "," + u + ",,0", true},
      {h + "," + d + "," + u + ",,0,a,b,c,d", true},
      {h + "," + d + "," + u +
           ",contrase\xf1"
           "a",
       true},
      {h + "," + d + ",jos\xe9,x", false},
      {"missing.dat", false},
      {"empty.dat", false},
  };
  for (const Case& c : cases) {
    spit(hosts, "127.0.0.1\tlocalhost\n");
    spit(work / "sqlusrprm.dat", c.content);
    Outcome out = run({"/FILE:'" + hosts.string() + "'"});
    if (c.connects) {
      EXPECT_EQ(out.status, 0) << c.content << "\n" << out.err;
      EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos) << c.content;
    } else {
      EXPECT_GE(out.status, rc::FirstError) << c.content << "\n" << out.err;
      EXPECT_FALSE(out.err.empty()) << c.content;
      EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n") << c.content;
    }
    EXPECT_EQ(out.err.find("contrase"), std::string::npos) << "a password was shown: " << out.err;
  }
}

// A fifth item that says yes remembers the four values, the password sealed.
TEST_F(HostsyncTest, RememberedCredentialsKeepNoPasswordInTheClear) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  spit(work / "sqlusrprm.dat", host() + "," + database + "," + user() + ",s3cret,1");
  Outcome out = run({"/FILE:'" + hosts.string() + "'"});
  ASSERT_EQ(out.status, 0) << out.err;
  std::string remembered = slurp(work / "sqlusrprm.dat");
  EXPECT_EQ(remembered.find("s3cret"), std::string::npos) << remembered;
  EXPECT_EQ(std::count(remembered.begin(), remembered.end(), ','), 3) << remembered;
  // The next start connects with what was remembered.
  spit(hosts, "127.0.0.1\tlocalhost\n");
  out = run({"/FILE:'" + hosts.string() + "'"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos);
  EXPECT_EQ(logged().find("s3cret"), std::string::npos);
}

// The new text built in process, for hosts files and table rows that do not
// look as they should.
class HostsTextTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (HasFatalFailure()) return;
    exec(
        "CREATE TABLE hosts (name varchar(60) PRIMARY KEY, address varchar(40));"
        "INSERT INTO hosts VALUES ('pc1.nick.lan', '10.0.0.1'), ('pc2.nick.lan', '10.0.0.2')");
  }
  // The text for `current` as the maintenance user would get it with
  // `pattern`, or "#code" with the detail.
  std::string build(const std::string& current, const std::string& pattern) {
    if (sqlCurrentConnection() == nullptr) {
      EXPECT_CODE(connect(sqlOpt::LoadColumns), 0);
    }
    std::string line = "hostsync /host:'" + pattern + "'";
    std::string credentials = host() + "," + database + "," + text(hostsSettings().maintenanceUser) + ",";
    EXPECT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
    EXPECT_EQ(listSet(list::Environment, env::Database, sref(credentials)), 0);
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
    uint16_t mark = tempMark();
    StrRef got = buildHostsText(sref(current));
    EXPECT_EQ(tempMark(), mark + (strValid(got) ? 0 : 1));
    std::string shown =
        strValid(got) ? "#" + std::to_string(strValid(got)) + " " + text(errorDetailText()) : text(got);
    tempRelease(mark);
    return shown;
  }
};

TEST_F(HostsTextTest, LinesOfEveryShape) {
  const std::string rows = "10.0.0.1\tpc1.nick.lan\n10.0.0.2\tpc2.nick.lan\n";
  const std::string longLine = "10.1.1.1\t" + std::string(5000, 'h');
  const std::string nul = std::string("10.2.2.2\tpc1\0.nick.lan", 22);
  struct Case {
    std::string current, expected;
  } cases[] = {
      {"", rows},
      {"# a\r\n127.0.0.1\tlocalhost\r\n", "# a\n127.0.0.1\tlocalhost\n" + rows},
      {"# a\r127.0.0.1\tlocalhost\r", "# a\n127.0.0.1\tlocalhost\n" + rows},
      {"# a\n\n127.0.0.1\tlocalhost", "# a\n\n127.0.0.1\tlocalhost\n" + rows},
      {"10.9.9.9\tpc1.nick.lan\r\n10.9.9.8\t pc2.nick.lan \t# old\n", rows},
      {"10.9.9.9 pc1.nick.lan\n", "10.9.9.9 pc1.nick.lan\n" + rows},  // no TAB: not a managed line
      {"#10.9.9.9\tpc1.nick.lan\n", "#10.9.9.9\tpc1.nick.lan\n" + rows},
      {longLine + "\n", longLine + "\n" + rows},
      {nul + "\n", nul + "\n" + rows},
      {"x\x1a\x1a\n", "x\n" + rows},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.current, "*"), c.expected) << c.current;
  EXPECT_EQ(build("10.9.9.9\tpc1.nick.lan\n", "*.other.lan"), "10.9.9.9\tpc1.nick.lan\n");
}

TEST_F(HostsTextTest, RowsThatWouldBreakTheFileAreLeftOut) {
  exec(
      "INSERT INTO hosts VALUES ('pc3.nick.lan', ''), ('pc4.nick.lan', NULL), ('pc 5.nick.lan', '10.0.0.5'),"
      "('pc6.nick.lan', ' 10.0.0.6 '), ('pc7.nick.lan', E'10.0.0.7\\n10.6.6.6\\tevil.lan'), ('', "
      "'10.0.0.8')");
  EXPECT_EQ(build("", "*"), "10.0.0.1\tpc1.nick.lan\n10.0.0.2\tpc2.nick.lan\n10.0.0.6\tpc6.nick.lan\n");
  std::string log = logText();
  for (const char* name : {"pc3.nick.lan", "pc4.nick.lan", "pc 5.nick.lan", "pc7.nick.lan"})
    EXPECT_NE(log.find(std::string("row left out (empty or bad name or address): ") + name),
              std::string::npos)
        << name << "\n"
        << log;
  // A missing exact host, and a name that only trailing blanks tell apart.
  EXPECT_EQ(build("", "pc9.nick.lan"), "#163 pc9.nick.lan");
  exec("INSERT INTO hosts VALUES ('pc8.nick.lan ', '10.0.0.9')");
  EXPECT_EQ(build("", "*"), "#163 hosts: name with trailing blanks: pc8.nick.lan ");
}

TEST_F(HostsTextTest, FixedWidthNamesAndAMissingTable) {
  exec(
      "DROP TABLE hosts; CREATE TABLE hosts (name char(30) PRIMARY KEY, address char(20));"
      "INSERT INTO hosts VALUES ('pc1.nick.lan', '10.0.0.1'), ('pc2.nick.lan', '10.0.0.2')");
  EXPECT_EQ(build("10.9.9.9\tpc2.nick.lan\n", "*"), "10.0.0.1\tpc1.nick.lan\n10.0.0.2\tpc2.nick.lan\n");
  sqlCloseAll();
  exec("DROP TABLE hosts");
  numFilesReset();
  EXPECT_EQ(build("", "*"), "#163 hosts: no table \"hosts\" in the database");
}

}  // namespace
