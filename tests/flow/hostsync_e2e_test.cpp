// hostsync end to end: the real program, the test server, the elevated instance; hosts texts of odd input.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "support/pty_run.h"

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
  std::string out;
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
    config = root / "home/.config/hostsync";
    state = root / "home/.local/state/hostsync";
    runIn = work;
    for (const fs::path& folder : {work, temp, root / "data", root / "home"}) fs::create_directory(folder);
    fs::create_directories(config);
    fs::permissions(config, fs::perms::owner_all);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    standIn = root / "stand-in";
    spit(standIn, kStandIn);
    fs::permissions(standIn, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::others_read);
    // The remembered login names a parameter file that is not there, so that
    // the login takes the credentials from the settings.
    spit(config / "sqlusrprm.dat", "sqlparams.dat");
    spit(config / "config.txt", "nick\n");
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

  // The environment of a run: the test's own without a display, the
  // locale or the variables below, then the run's settings and `extraEnv`.
  std::vector<std::string> environment(const std::vector<std::string>& extraEnv) const {
    std::vector<std::string> env;
    const char* dropped[] = {"DISPLAY",         "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PKEXEC_UID",
                             "SUDO_UID",        "SUDO_USER",       "TEMP",            "TMPDIR",
                             "XDG_RUNTIME_DIR", "HOSTSYNC_ELEVATE", "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
                             "XDG_STATE_HOME",  "HOME",            "STAND_IN_LOG",    "STAND_IN_ANSWER",
                             "LANG",            "LC_ALL",          "LC_MESSAGES",     "HOSTSYNC_LANG",
                             "PGPASSWORD",      "PGPASSFILE"};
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
    return env;
  }

  // Runs hostsync with `words` in the working folder, without a display and
  // a terminal, and gives its exit status, standard error and output.
  Outcome run(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv = {}) {
    return runProgram(program, words, extraEnv);
  }
  Outcome runProgram(const fs::path& executable, const std::vector<std::string>& words,
                     const std::vector<std::string>& extraEnv = {}) {
    if (geteuid() == 0) chownAll();
    std::vector<std::string> env = environment(extraEnv);
    std::vector<char*> envp, argv;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = executable.string();
    std::vector<std::string> args = words;
    argv.push_back(path.data());
    for (std::string& word : args) argv.push_back(word.data());
    argv.push_back(nullptr);
    fs::path errFile = root / "stderr", outFile = root / "stdout";

    pid_t child = fork();
    if (child == 0) {
      int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nul = open("/dev/null", O_RDWR);
      if (fd < 0 || out < 0 || nul < 0 || dup2(fd, 2) < 0 || dup2(out, 1) < 0 || dup2(nul, 0) < 0) _exit(98);
      if (chdir(runIn.c_str()) != 0) _exit(98);
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kRunAs) != 0 || setuid(kRunAs) != 0))
        _exit(99);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(97);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), slurp(errFile), slurp(outFile)};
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
  std::string logged() const { return slurp(state / "log.txt"); }
  // The backups of the hosts file, newest first.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    fs::path folder = state / "backups";
    if (fs::exists(folder))
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.push_back(entry.path());
    std::sort(found.rbegin(), found.rend());
    return found;
  }
  static std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
  static fs::perms mode(const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::all; }

  // config and state: the user's folders by the XDG rules below HOME; runIn
  // the working folder of the next run.
  fs::path program, root, work, temp, hosts, standIn, config, state, runIn;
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
  fs::remove(config / "config.txt");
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
  spit(config / "config.txt", "a*");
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
  Outcome out = run(login("", {"/passw:'Sekret9'"}));
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), expected);
  EXPECT_EQ(fs::status(hosts).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The helper was given the program's absolute path, "/confirm", the hosts
  // file setting and where the copy is (its environment is reset); no
  // database setting and no password.
  std::string calls = standInCalls();
  EXPECT_EQ(calls, fs::canonical(program).string() + " /confirm /FILE:'" + hosts.string() + "' /HOSTSCOPY:'" +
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
  // No form can be shown to try again: the refused connection's own code.
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_NE(out.err.find("no_such_db"), std::string::npos) << out.err;
  EXPECT_FALSE(fs::exists(hosts));
}

TEST_F(HostsyncTest, UpdateScriptsRunOncePerHostAndDatabase) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  fs::create_directories(config / "updates");
  spit(config / "updates/update_01.sql", "CREATE TABLE t1 (a integer); INSERT INTO t1 VALUES (1);");
  spit(config / "updates/update_02.sql", "INSERT INTO t1 VALUES (2); SELECT no_such_column FROM t1;");
  Outcome out = run(login());
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_EQ(scalar("SELECT string_agg(a::text, ',') FROM t1"), "1");  // nothing of the failing script stays
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");                  // no hosts step after a failure
  std::string marker = (state / "updates" / (host() + "." + database + ".")).string();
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
  EXPECT_TRUE(fs::exists(state / "updates" / (host() + "." + second + ".update_01.sql")));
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
    spit(config / "sqlusrprm.dat", c.content);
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
  spit(config / "sqlusrprm.dat", host() + "," + database + "," + user() + ",s3cret,1");
  Outcome out = run({"/FILE:'" + hosts.string() + "'"});
  ASSERT_EQ(out.status, 0) << out.err;
  std::string remembered = slurp(config / "sqlusrprm.dat");
  EXPECT_EQ(mode(config / "sqlusrprm.dat"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(remembered.find("s3cret"), std::string::npos) << remembered;
  EXPECT_EQ(std::count(remembered.begin(), remembered.end(), ','), 3) << remembered;
  // The next start connects with what was remembered.
  spit(hosts, "127.0.0.1\tlocalhost\n");
  out = run({"/FILE:'" + hosts.string() + "'"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos);
  EXPECT_EQ(logged().find("s3cret"), std::string::npos);
}

// The same user started from two working folders (a terminal, a desktop
// launcher): one remembered login and one nickname for both, the files of an
// older installation in the first folder moved once, nothing left in either.
TEST_F(HostsyncTest, TwoWorkingFoldersShareTheUsersFiles) {
  const std::string l = label();
  fs::remove_all(config);
  fs::path first = root / "first", second = root / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  hosts = root / "hosts";
  spit(hosts, "127.0.0.1\tlocalhost\n");
  // Where older installations kept them: the working folder, open to others.
  spit(first / "sqlusrprm.dat", host() + "," + database + "," + user() + ",,1");
  spit(first / "config.txt", "nick\n");
  spit(first / "log.txt", "an older line\r\n");
  fs::permissions(first / "sqlusrprm.dat", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(config / "updates");
  fs::permissions(root / "home/.config", fs::perms::owner_all);
  fs::permissions(config, fs::perms::owner_all);
  spit(config / "updates/update_01.sql", "CREATE TABLE shared_t (a integer);");
  // A script that ran under an older installation, whose marker is in the
  // data folder beside the working folder, does not run again.
  spit(config / "updates/update_02.sql", "CREATE TABLE again_t (a integer);");
  const std::string ranBefore = host() + "." + database + ".update_02.sql";
  spit(root / "data" / ranBefore, "sqlupdate: update_02.sql error: ");
  runIn = first;
  Outcome out = run({"/FILE:'" + hosts.string() + "'"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(filesIn(first), std::vector<std::string>{});
  EXPECT_NE(slurp(config / "sqlusrprm.dat").find("'" + user() + "'"), std::string::npos);
  EXPECT_EQ(slurp(config / "config.txt"), "nick\n");
  for (const char* name : {"sqlusrprm.dat", "config.txt"}) {
    EXPECT_EQ(mode(config / name), fs::perms::owner_read | fs::perms::owner_write) << name;
    EXPECT_NE(logged().find("moved ./" + std::string(name) + " " + (config / name).string()), std::string::npos)
        << logged();
  }
  EXPECT_EQ(logged().rfind("an older line\r\n", 0), 0u) << logged();
  EXPECT_EQ(mode(config), fs::perms::owner_all);
  EXPECT_EQ(mode(state), fs::perms::owner_all);
  EXPECT_EQ(mode(state / "log.txt"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(state / "updates" / (host() + "." + database + ".update_01.sql")));
  EXPECT_EQ(scalar("SELECT to_regclass('again_t') IS NULL"), "t");
  EXPECT_EQ(slurp(state / "updates" / ranBefore), "sqlupdate: update_02.sql error: ");
  EXPECT_NE(logged().find("copied 1 markers of update scripts from "), std::string::npos) << logged();

  // From another folder: no login asked, the same nickname, no script again.
  spit(hosts, "127.0.0.1\tlocalhost\n");
  runIn = second;
  out = run({"/FILE:'" + hosts.string() + "'"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n" + managed("10.0.0.1", "pc1.nick." + l) +
                              managed("10.0.0.2", "pc2.nick." + l));
  EXPECT_EQ(filesIn(second), std::vector<std::string>{});
  EXPECT_EQ(filesIn(first), std::vector<std::string>{});

  // A file of an older installation beside the user's own is left alone.
  spit(second / "config.txt", "other\n");
  out = run({"/FILE:'" + hosts.string() + "'"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(config / "config.txt"), "nick\n");
  EXPECT_EQ(slurp(second / "config.txt"), "other\n");
  EXPECT_NE(logged().find("kept (the user's folder has one already): ./config.txt"), std::string::npos);
}

// Each write keeps the content before it; --restore puts it back through
// the same checks and, for a protected file, through the elevated instance.
TEST_F(HostsyncTest, BackupsKeepThePreviousContentAndRestoreBringsItBack) {
  const std::string l = label();
  const std::string original = "127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + l + "\n";
  spit(hosts, original);
  // Nothing to restore yet.
  Outcome out = run({"/FILE:'" + hosts.string() + "'", "--restore"});
  EXPECT_EQ(out.status, rc::FileNotFound) << out.err;
  EXPECT_NE(out.err.find("there is no backup 1 (0 kept)"), std::string::npos) << out.err;
  out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  const std::string firstWrite = slurp(hosts);
  ASSERT_NE(firstWrite, original);
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(slurp(backups()[0]), original);
  EXPECT_EQ(mode(backups()[0]), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(backups()[0].parent_path().filename().string().find("%2Fhosts"), std::string::npos);

  exec("UPDATE hosts SET address = '10.0.0.7' WHERE name = 'pc2.nick." + l + "'");
  out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(slurp(backups()[0]), firstWrite);  // the second write kept the first one's text

  // --restore=2: the original; --restore: the newest, which is then the
  // text before the restore. No login is needed.
  out = run({"/FILE:'" + hosts.string() + "'", "--restore=2"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), original);
  EXPECT_NE(logged().find("restore: the hosts file was put back"), std::string::npos);
  for (const char* bad : {"--restore=0", "--restore=11", "--restore=x"}) {
    out = run({"/FILE:'" + hosts.string() + "'", bad});
    EXPECT_EQ(out.status, rc::BadCommandLine) << bad;
    EXPECT_EQ(slurp(hosts), original) << bad;
  }

  // A protected file: through the stand-in elevation helper.
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The restore kept the text before it: the second write's, the first's, the original.
  ASSERT_EQ(backups().size(), 3u);
  out = run({"/FILE:'" + hosts.string() + "'", "--restore=2"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), firstWrite);
  EXPECT_NE(standInCalls().find(" /confirm "), std::string::npos) << standInCalls();
  EXPECT_EQ(mode(hosts), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // Ten are kept, newest first by name.
  for (int i = 0; i < 12; ++i) {
    exec("UPDATE hosts SET address = '10.1.0." + std::to_string(i) + "' WHERE name = 'pc1.nick." + l + "'");
    fs::permissions(hosts, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run(login()).status, 0);
  }
  EXPECT_EQ(backups().size(), 10u);
  out = run({"/FILE:'" + hosts.string() + "'", "--restore=10"});
  EXPECT_EQ(out.status, 0) << out.err;
}

// A new text that would empty the file or drop its localhost lines is
// refused, unless the old file had none; the old content stays.
TEST_F(HostsyncTest, ConfirmRefusesATextThatEmptiesTheFileOrDropsLocalhost) {
  struct Case {
    std::string old, copy;
    int status;
  } cases[] = {
      {"127.0.0.1\tlocalhost\n", "", rc::BadInputData},
      {"127.0.0.1\tlocalhost\n", "\n \n", rc::BadInputData},
      {"# lan\n10.0.0.1\tpc1\n", "", rc::BadInputData},
      {"127.0.0.1\tlocalhost\n::1 ip6-localhost\n", "10.0.0.1\tpc1\n", rc::BadInputData},
      {"127.0.0.1 LocalHost.lan\n", "#127.0.0.1 localhost\n10.0.0.1\tpc1\n", rc::BadInputData},
      {"127.0.0.1\tlocalhost\n", "10.0.0.1\tpc1\n127.0.0.1  me localhost # loop\n", 0},
      {"", "", 0},
      {"10.0.0.9\tpc9\n", "10.0.0.1\tpc1\n", 0},
  };
  for (const Case& c : cases) {
    spit(hosts, c.old);
    spit(temp / "hosts", c.copy);
    fs::permissions(temp / "hosts", fs::perms::owner_read | fs::perms::owner_write);
    Outcome out = run({"/FILE:'" + hosts.string() + "'", "/confirm"});
    EXPECT_EQ(out.status, c.status) << c.old << "->" << c.copy << out.err;
    EXPECT_EQ(slurp(hosts), c.status ? c.old : c.copy) << c.old << "->" << c.copy;
    if (c.status) {
      EXPECT_NE(out.err.find("the file was not written"), std::string::npos) << out.err;
    }
  }
}

// What a killed write left beside the hosts file goes at the next write; a
// fresh one (a write still running) and other names stay.
TEST_F(HostsyncTest, TheTemporaryFilesOfAKilledRunAreRemoved) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  const fs::path stale = work / ".hosts.Ab3xY9", fresh = work / ".hosts.Cd4zW0", other = work / ".hosts.x";
  for (const fs::path& file : {stale, fresh, other}) spit(file, "half a hosts file");
  timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), old, 0), 0);
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_NE(logged().find("removed the temporary file of a killed run: " + stale.string()), std::string::npos)
      << logged();
}

TEST_F(HostsyncTest, ADryRunShowsTheDiffAndWritesNothing) {
  const std::string l = label();
  const std::string original = "127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + l + "\n";
  spit(hosts, original);
  // Read-only: a real run would go through the elevated instance.
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Outcome out = run(login("", {"--dry-run"}));
  EXPECT_EQ(out.status, 1) << out.err;
  const std::string h = hosts.string();
  EXPECT_EQ(out.out, "--- " + h + "\n+++ " + h + "\n@@ -1,2 +1,3 @@\n 127.0.0.1\tlocalhost\n-10.9.9.9\tpc1.nick." + l +
                         "\n+" + managed("10.0.0.1", "pc1.nick." + l) + "+" + managed("10.0.0.2", "pc2.nick." + l));
  EXPECT_EQ(slurp(hosts), original);
  EXPECT_EQ(standInCalls(), "");
  EXPECT_FALSE(fs::exists(temp / "hosts"));

  fs::permissions(hosts, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(run(login()).status, 0);
  std::string written = slurp(hosts);
  out = run(login("", {"--dry-run"}));
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(slurp(hosts), written);
}

TEST_F(HostsyncTest, HelpAndVersionAnswerWithoutARun) {
  const fs::path procrun = program.parent_path() / "procrun";
  struct Case {
    fs::path executable;
    std::vector<std::string> words;
    int status;
    std::string outStart, errStart;
  } cases[] = {
      {program, {"--help"}, 0, "Usage: hostsync ", ""},
      {program, {"-h"}, 0, "Usage: hostsync ", ""},
      {program, {"/?"}, 0, "Usage: hostsync ", ""},
      {program, {"/FILE:'x'", "--version"}, 0, "hostsync 1.0.0\n", ""},
      {program, {"--frobnicate"}, rc::BadCommandLine, "", "hostsync: unknown option --frobnicate"},
      {program, {"--user"}, rc::BadCommandLine, "", "hostsync: --user needs a value"},
      {procrun, {"--help"}, 0, "Usage: procrun ", ""},
      {procrun, {"--version"}, 0, "procrun 1.0.0\n", ""},
      {procrun, {}, 2, "", "Usage: procrun "},
  };
  for (const Case& c : cases) {
    Outcome out = runProgram(c.executable, c.words);
    EXPECT_EQ(out.status, c.status) << c.words.size();
    EXPECT_EQ(out.out.substr(0, c.outStart.size()), c.outStart) << out.out;
    EXPECT_EQ(out.err.substr(0, c.errStart.size()), c.errStart) << out.err;
  }
  EXPECT_FALSE(fs::exists(work / "log.txt"));
  EXPECT_FALSE(fs::exists(root / "home" / ".local" / "state"));
}

// Long options take their values as written; the /NAME: forms read an
// unquoted value in upper case.
TEST_F(HostsyncTest, LongOptionsKeepTheCaseOfTheirValues) {
  exec("DO $$BEGIN CREATE ROLE \"Hs_Mixed\" LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END$$;");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  Outcome out = run({"--file", hosts.string(), "--sqlhost=" + host(), "--database", database, "--user", "Hs_Mixed"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos);

  spit(hosts, "127.0.0.1\tlocalhost\n");
  out = run({"--file=" + hosts.string(), "/sqlhost:'" + host() + "'", "/database:'" + database + "'",
             "/user:Hs_Mixed"});
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_NE(out.err.find("HS_MIXED"), std::string::npos) << out.err;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");
}

TEST_F(HostsyncTest, WithoutDisplayAndTerminalALoginFormFailsAtOnce) {
  fs::remove(config / "sqlusrprm.dat");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  auto start = std::chrono::steady_clock::now();
  Outcome out = run({"/FILE:'" + hosts.string() + "'"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(out.status, rc::ScreenEnviron);
  EXPECT_NE(out.err.find("no display and no terminal: give the connection settings or remembered credentials"),
            std::string::npos)
      << out.err;
  EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");
}

// Without a password on the command line libpq's own sources give it.
TEST_F(HostsyncTest, PasswordsComeFromPgpasswordAndPgpass) {
  const char* scratch = std::getenv("PGSCRATCH_DIR");
  ASSERT_NE(scratch, nullptr) << "the scratch server's folder (PGSCRATCH_DIR) is needed to ask for passwords";
  exec("DO $$BEGIN CREATE ROLE hs_pw_role LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END$$;"
       "ALTER ROLE hs_pw_role PASSWORD 'pw-Secret'");
  // Only this role must give a password: its lines go first.
  fs::path hba = fs::path(scratch) / "data" / "pg_hba.conf";
  const std::string before = slurp(hba);
  spit(hba, "local all hs_pw_role scram-sha-256\nhost all hs_pw_role all scram-sha-256\n" + before);
  exec("SELECT pg_reload_conf()");
  struct Case {
    std::string pgpass;
    std::vector<std::string> env;
    int status;
  } cases[] = {
      {"", {}, rc::SqlError},
      {"", {"PGPASSWORD=pw-Secret"}, 0},
      {"*:*:*:hs_pw_role:pw-Secret\n", {}, 0},
  };
  for (const Case& c : cases) {
    fs::remove(root / "home" / ".pgpass");
    if (!c.pgpass.empty()) {
      spit(root / "home" / ".pgpass", c.pgpass);
      fs::permissions(root / "home" / ".pgpass", fs::perms::owner_read | fs::perms::owner_write);
    }
    spit(hosts, "127.0.0.1\tlocalhost\n");
    Outcome out = run(login("hs_pw_role"), c.env);
    EXPECT_EQ(out.status, c.status) << c.pgpass << out.err;
    EXPECT_EQ(out.err.find("pw-Secret"), std::string::npos) << out.err;
  }
  spit(hba, before);
  exec("SELECT pg_reload_conf()");
}

TEST_F(HostsyncTest, MessagesFollowTheLocale) {
  spit(hosts, "10.9.9.9\tpc1.nick." + label() + "\n");
  fs::permissions(hosts, fs::perms::owner_read);
  struct Case {
    std::string locale;
    std::string screen, permission;
  } cases[] = {
      {"LANG=en_US.UTF-8", "Screen Environ", "Permission Denied"},
      {"LC_ALL=C", "Screen Environ", "Permission Denied"},
      {"LANG=es_ES.UTF-8", "de Entorno de Pantalla", "Permiso denegado"},
      {"HOSTSYNC_LANG=es", "de Entorno de Pantalla", "Permiso denegado"},
  };
  for (const Case& c : cases) {
    // No credentials: the login form, which cannot be shown.
    fs::rename(config / "sqlusrprm.dat", config / "saved.dat");
    Outcome out = run({"/FILE:'" + hosts.string() + "'"}, {c.locale});
    fs::rename(config / "saved.dat", config / "sqlusrprm.dat");
    EXPECT_EQ(out.status, rc::ScreenEnviron) << c.locale;
    EXPECT_NE(out.err.find(c.screen), std::string::npos) << c.locale << ": " << out.err;
    // The elevation refused.
    out = run(login(), {c.locale, "STAND_IN_ANSWER=127"});
    EXPECT_EQ(out.status, rc::PermissionDenied) << c.locale;
    EXPECT_NE(out.err.find(c.permission), std::string::npos) << c.locale << ": " << out.err;
  }
}

// The login form and the nickname form over a terminal, as over ssh.
TEST_F(HostsyncTest, TheFormsWorkInATerminal) {
  fs::remove(config / "sqlusrprm.dat");
  fs::remove(config / "config.txt");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  PtyOutcome out = ptyRun({program.string(), "/FILE:'" + hosts.string() + "'"}, environment({"LANG=en_GB.UTF-8"}),
                          work.string(),
                          {
                              {"Server: [localhost] ", host() + "\r"},
                              {"Database: [] ", database + "\r"},
                              {"User: [] ", user() + "\r"},
                              {"Password: [] ", "\r"},
                              {"Remember (Y/N): [] ", "y\r"},
                              {"Nick: [] ", "nick\r"},
                          });
  ASSERT_FALSE(out.timedOut) << out.screen;
  EXPECT_EQ(out.status, 0) << out.screen;
  EXPECT_NE(slurp(hosts).find("pc1.nick."), std::string::npos) << out.screen;
  // The status window is one line.
  EXPECT_NE(out.screen.find("\r\nUpdating Hosts Addresses...\r\n"), std::string::npos) << out.screen;
  // Both answers are remembered: the nickname in hostsconfig.txt, the login
  // in the credentials file, so the next run (here without a terminal) asks nothing.
  EXPECT_EQ(slurp(config / "hostsconfig.txt").substr(0, 4), "nick");
  spit(config / "config.txt", "nick\n");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  Outcome again = run({"/FILE:'" + hosts.string() + "'"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(slurp(hosts).find("pc2.nick."), std::string::npos);
}

// In a terminal a refused login asks again; from the third refusal the error
// is a message box on standard error that waits for Enter.
TEST_F(HostsyncTest, ARefusedLoginInATerminalShowsTheErrorAndAsksAgain) {
  fs::remove(config / "sqlusrprm.dat");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  const std::string fiveEnters = "\r\r\r\r\r";
  PtyOutcome out = ptyRun({program.string(), "/FILE:'" + hosts.string() + "'", "/sqlhost:'" + host() + "'",
                           "/database:'no_such_db'", "/user:'" + user() + "'"},
                          environment({"LANG=en_GB.UTF-8"}), work.string(),
                          {
                              {"Server: [", fiveEnters},
                              {"Server: [", fiveEnters},
                              {"Press Enter to continue", "\r"},
                              {"Server: [", "\x1b"},
                          });
  ASSERT_FALSE(out.timedOut) << out.screen;
  EXPECT_EQ(out.status, rc::UserCanceled) << out.screen;
  size_t box = out.screen.find("Fatal Message Alert: ");
  ASSERT_NE(box, std::string::npos) << out.screen;
  EXPECT_NE(out.screen.find("SQLERROR(SQLCONNECT)", box), std::string::npos) << out.screen;
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n");
}

// A run that shows no window loads no Qt library.
TEST_F(HostsyncTest, RunsWithoutAWindowMapNoQt) {
  spit(hosts, "127.0.0.1\tlocalhost\n");
  const fs::path procrun = program.parent_path() / "procrun";
  std::vector<std::pair<fs::path, std::vector<std::string>>> runs = {
      {program, {"--version"}}, {program, login()}, {procrun, {"-e", "1"}}};
  for (const auto& [executable, words] : runs) {
    Outcome out = runProgram(executable, words, {"LD_DEBUG=files"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.err.find("libpq"), std::string::npos) << "the loader's trace is missing";
    EXPECT_EQ(out.err.find("libQt6"), std::string::npos) << executable << " " << words.size();
  }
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
