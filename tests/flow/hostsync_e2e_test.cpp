// hostsync end to end: the real program, the test server, the elevated instance; hosts texts of odd input.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "flow/hostslock.h"
#include "flow/hostsupdate.h"
#include "flow/hostswrite.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/navigation.h"
#include "data/numfiles.h"
#include "data/sqlvalue.h"
#include "core/sysvars.h"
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
    // Another program that writes the hosts file while the prompt is shown:
    // the first STAND_IN_CHANGES calls add a comment line to it.
    "if [ \"$(wc -l <\"$STAND_IN_LOG\")\" -le \"${STAND_IN_CHANGES:-0}\" ]; then\n"
    "  chmod u+w \"$STAND_IN_HOSTS\" && echo '# changed meanwhile' >>\"$STAND_IN_HOSTS\" && chmod u-w \"$STAND_IN_HOSTS\"\n"
    "fi\n"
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
    // The lock file outlives the runs by design (removing it would race).
    char lockName[PATH_MAX];
    std::string file = hosts.string();
    if (!root.empty() && hostsLockPath(sref(file), lockName)) unlink(lockName);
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
                             "PGPASSWORD",      "PGPASSFILE",      "STAND_IN_CHANGES", "STAND_IN_HOSTS"};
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
    return finish(launch(executable, words, extraEnv, runIn), 600);
  }

  // Starts `executable` with `words` in `folder`; gives its process id.
  pid_t launch(const fs::path& executable, const std::vector<std::string>& words,
               const std::vector<std::string>& extraEnv, const fs::path& folder) {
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
    // Each run has files of its own for its output: runs may overlap.
    std::string n = std::to_string(children.size());
    fs::path errFile = root / ("stderr" + n), outFile = root / ("stdout" + n);

    pid_t child = fork();
    if (child == 0) {
      int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nul = open("/dev/null", O_RDWR);
      if (fd < 0 || out < 0 || nul < 0 || dup2(fd, 2) < 0 || dup2(out, 1) < 0 || dup2(nul, 0) < 0) _exit(98);
      if (chdir(folder.c_str()) != 0) _exit(98);
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kRunAs) != 0 || setuid(kRunAs) != 0))
        _exit(99);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(97);
    }
    children.push_back({child, n});
    return child;
  }

  // Waits for a run that launch started, at most `seconds` (then it is
  // killed: status -9); its exit status, standard error and output.
  Outcome finish(pid_t child, double seconds) {
    std::string n;
    for (const auto& started : children)
      if (started.first == child) n = started.second;
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      usleep(10000);
    }
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), slurp(root / ("stderr" + n)),
                    slurp(root / ("stdout" + n))};
    fs::remove(root / ("stderr" + n));
    fs::remove(root / ("stdout" + n));
    EXPECT_EQ(outcome.err.find("Sanitizer"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("runtime error"), std::string::npos) << outcome.err;
    return outcome;
  }

  void chownAll() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
      lchown(entry.path().c_str(), kRunAs, kRunAs);
    lchown(root.c_str(), kRunAs, kRunAs);
  }

  // The statements of the run of `words` as the test server logs them with
  // log_statement=all (scripts/pgscratch.sh names the database in each line).
  size_t statementsOfRun(const std::vector<std::string>& words) {
    const char* folder = std::getenv("PGSCRATCH_DIR");
    EXPECT_NE(folder, nullptr) << "PGSCRATCH_DIR must name the test server's folder (scripts/pgscratch.sh)";
    if (folder == nullptr) return 0;
    fs::path log = fs::path(folder) / "server.log";
    size_t from = fs::file_size(log);
    Outcome out = run(words, {"PGOPTIONS=-c log_statement=all"});
    EXPECT_EQ(out.status, 0) << out.err;
    std::string lines = slurp(log).substr(from);
    std::string mark = "] " + database + " LOG:  statement: ";
    size_t count = 0;
    for (size_t at = lines.find(mark); at != std::string::npos; at = lines.find(mark, at + 1)) ++count;
    return count;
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
  std::vector<std::pair<pid_t, std::string>> children;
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

// Lines as Linux writes them and rows that are not all good: the managed
// lines go whatever their spacing, case, aliases or comments; bad rows are
// left out and logged, their hosts' lines stay; a second run writes nothing.
TEST_F(HostsyncTest, RealHostsLinesAndRowsThatAreNotAllGood) {
  const std::string l = label();
  exec("ALTER TABLE hosts ALTER COLUMN name TYPE varchar(60) COLLATE \"C\";"
       "INSERT INTO hosts VALUES (' pc3.nick." + l + " ', '10.0.0.3'), ('PC4.Nick." + l + "', '10.0.0.4'),"
       "('pc5.nick." + l + "', 'not-an-ip'), ('pc6.nick." + l + "', '10.0.0.999'), ('#pc7.nick." + l +
       "', '10.0.0.7'), ('pc8.nick." + l + " ', '10.0.0.8')");
  spit(hosts, "127.0.0.1 localhost\n  10.9.9.1   PC1.NICK." + l + "  pc1 # old\n10.9.9.4 pc4.nick." + l +
                  "\n10.9.9.5\tpc5.nick." + l + "\tpc5\n# 10.9.9.2 pc2.nick." + l + "\n");
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  const std::string expected = "127.0.0.1 localhost\n10.9.9.5\tpc5.nick." + l + "\tpc5\n# 10.9.9.2 pc2.nick." + l +
                               "\n" + managed("10.0.0.3", "pc3.nick." + l) + managed("10.0.0.4", "PC4.Nick." + l) +
                               managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l) +
                               managed("10.0.0.8", "pc8.nick." + l);
  EXPECT_EQ(slurp(hosts), expected);
  for (const std::string& row : {"(bad address): pc5.nick." + l, "(bad address): pc6.nick." + l,
                                 std::string("(name with a byte other than letters, digits, \"-\", \"_\" and \".\"): #pc7")})
    EXPECT_NE(logged().find("row left out " + row), std::string::npos) << row << "\n" << logged();
  struct stat before {};
  ASSERT_EQ(stat(hosts.c_str(), &before), 0);
  out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  struct stat after {};
  ASSERT_EQ(stat(hosts.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(slurp(hosts), expected);
}

// Whatever the table's size, a run sends a few statements: one for the rows.
TEST_F(HostsyncTest, ARunSendsAFewStatementsWhateverTheTablesSize) {
  exec("INSERT INTO hosts SELECT format('pc%s.other.lan', n), format('10.2.%s.%s', n / 250, n % 250 + 1) FROM "
       "generate_series(1, 20000) AS n");
  spit(hosts, "127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + label() + "\n");
  size_t statements = statementsOfRun(login());
  EXPECT_GT(statements, 0u);
  EXPECT_LE(statements, 50u);
  EXPECT_EQ(slurp(hosts), "127.0.0.1\tlocalhost\n" + managed("10.0.0.1", "pc1.nick." + label()) +
                              managed("10.0.0.2", "pc2.nick." + label()));
}

// The table as PostgreSQL users write it (text key, inet address, columns
// of every kind, a note that Latin-1 cannot hold), in a database with a
// table too wide for a record and one of odd types beside it.
TEST_F(HostsyncTest, TheNaturalSchemaBesideWideAndOddTables) {
  const std::string l = label();
  exec("DROP TABLE hosts; CREATE TABLE hosts (name text COLLATE \"C\" PRIMARY KEY, address inet NOT NULL, "
       "enabled boolean, updated timestamptz, id uuid, cost numeric, note text);"
       "GRANT SELECT ON hosts TO PUBLIC;"
       "INSERT INTO hosts VALUES ('pc1.nick." + l + "', '10.0.0.1', true, now(), gen_random_uuid(), 12.5, "
       "'caf\xc3\xa9 10 \xe2\x82\xac'), (' pc2.nick." + l + " ', 'fd00::2', false, NULL, NULL, NULL, NULL),"
       "('PC3.Nick." + l + "', '10.0.0.3', NULL, NULL, NULL, 1e-3, '\xe2\x82\xac'), ('pc4.nick." + l +
       "', '10.0.0.0/24', NULL, NULL, NULL, NULL, NULL), ('pc 5.nick." + l + "', '10.0.0.5', NULL, NULL, NULL, "
       "NULL, NULL), ('srv.other." + l + "', '10.0.9.9', NULL, NULL, NULL, NULL, NULL);"
       "CREATE TABLE wide (a varchar(10000), b varchar(10000), c varchar(10000), d varchar(10000), e "
       "varchar(10000));"
       "CREATE TABLE odd (id serial PRIMARY KEY, tags text[], doc jsonb, words tsvector, mac macaddr, net cidr);");
  spit(hosts, "127.0.0.1 localhost\n10.9.9.1 pc1.nick." + l + " pc1 # old\n10.9.9.3\tpc3.nick." + l +
                  "\n10.9.9.4 pc4.nick." + l + "\n");
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  const std::string expected = "127.0.0.1 localhost\n10.9.9.4 pc4.nick." + l + "\n" +
                               managed("fd00::2", "pc2.nick." + l) + managed("10.0.0.3", "PC3.Nick." + l) +
                               managed("10.0.0.1", "pc1.nick." + l);
  EXPECT_EQ(slurp(hosts), expected);
  EXPECT_NE(logged().find("row left out (bad address): pc4.nick." + l + " 10.0.0.0/24"), std::string::npos)
      << logged();
  out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), expected);
}

// A table the user may not read says so, with its name.
TEST_F(HostsyncTest, ATableHostsWithoutTheRightToReadIt) {
  exec("REVOKE SELECT ON hosts FROM PUBLIC; GRANT CONNECT ON DATABASE " + database + " TO PUBLIC");
  spit(hosts, "127.0.0.1\tlocalhost\n");
  fs::remove(work / "config.txt");
  Outcome out = run(login(maintenance()));
  EXPECT_EQ(out.status, rc::SqlError) << out.err;
  EXPECT_NE(out.err.find("permission denied for table hosts"), std::string::npos) << out.err;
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
  const std::string original = "127.0.0.1\tlocalhost\n10.9.9.9\tpc1.nick." + l + "\n";
  spit(hosts, original);
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string expected =
      "127.0.0.1\tlocalhost\n" + managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l);
  Outcome out = run(login("", {"/passw:'Sekret9'"}));
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(slurp(hosts), expected);
  EXPECT_EQ(fs::status(hosts).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The helper was given the program's absolute path, "/confirm", the hosts
  // file setting, where the copy is (its environment is reset) and the
  // digest of the text the copy was built from; no database setting and no
  // password.
  std::string calls = standInCalls();
  EXPECT_EQ(calls, fs::canonical(program).string() + " /confirm /FILE:'" + hosts.string() + "' /HOSTSCOPY:'" +
                       (temp / "hosts").string() + "' /HOSTSHASH:" + sha256Hex(original) + "\n");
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

// No ceiling of 64 KiB: a blocklist hosts file of 100000 lines with 20000
// managed hosts, written in place and through the elevated instance, in at
// most 50 statements.
TEST_F(HostsyncTest, ABlocklistFileAndTwentyThousandHosts) {
  const std::string l = label();
  exec("DELETE FROM hosts; INSERT INTO hosts SELECT format('pc%s.nick." + l +
       "', lpad(n::text, 5, '0')), format('10.1.%s.%s', n / 250, n % 250 + 1) FROM generate_series(1, 20000) AS n");
  std::string blocklist = "127.0.0.1\tlocalhost\n", stale, fresh;
  for (int n = 1; n <= 100000; ++n) blocklist += "0.0.0.0 ads" + std::to_string(n) + ".tracker.example\n";
  for (int n = 1; n <= 20000; ++n) {
    std::string name = "pc" + std::to_string(100000 + n).substr(1) + ".nick." + l;
    stale += "10.9.9.9 " + name + "\n";
    fresh += managed("10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1), name);
  }
  spit(hosts, blocklist + stale);
  EXPECT_LE(statementsOfRun(login()), 50u);
  EXPECT_TRUE(slurp(hosts) == blocklist + fresh);
  EXPECT_EQ(standInCalls(), "");
  spit(hosts, blocklist + stale);
  fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Outcome out = run(login());
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(slurp(hosts) == blocklist + fresh);
  EXPECT_NE(standInCalls(), "");
}

TEST_F(HostsyncTest, AHostsFileOver64MiBIsNotTouched) {
  std::string big = "127.0.0.1\tlocalhost\n" + std::string(64u << 20, '#') + "\n";
  spit(hosts, big);
  Outcome out = run(login());
  EXPECT_EQ(out.status, rc::OutOfMemory) << out.err;
  EXPECT_NE(out.err.find("passes 64 MiB"), std::string::npos) << out.err;
  EXPECT_TRUE(slurp(hosts) == big);
  EXPECT_EQ(standInCalls(), "");
}

// Two runs at once on one file, for users with different nicknames: the
// file's lock makes one wait for the other, so both keep their lines.
TEST_F(HostsyncTest, TwoRunsAtOnceBothKeepTheirLines) {
  const std::string l = label();
  for (const char* nick : {"nick", "nick2"})
    exec(std::string("INSERT INTO hosts SELECT 'h' || i || '.") + nick + "." + l +
         "', '10.1.' || (i / 250) || '.' || (i % 250) FROM generate_series(1, 300) i");
  // The second user: a nickname of its own in a config folder of its own.
  fs::path otherConfig = root / "home2/.config";
  fs::create_directories(otherConfig / "hostsync");
  fs::permissions(otherConfig / "hostsync", fs::perms::owner_all);
  fs::copy_file(config / "sqlusrprm.dat", otherConfig / "hostsync/sqlusrprm.dat");
  spit(otherConfig / "hostsync/config.txt", "nick2\n");
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (int round = 0; round < 4; ++round) {
    spit(hosts, "127.0.0.1\tlocalhost\n");
    pid_t first = launch(program, login(), {}, work);
    pid_t second = launch(program, login(), {"XDG_CONFIG_HOME=" + otherConfig.string()}, work);
    Outcome one = finish(first, 600), two = finish(second, 600);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    std::string now = slurp(hosts);
    EXPECT_EQ(count(now, ".nick." + l + "\n"), 302u) << round;
    EXPECT_EQ(count(now, ".nick2." + l + "\n"), 300u) << round;
    EXPECT_EQ(count(now, "localhost"), 1u) << round;
  }
}

// A server that stops answering mid-run (its backend stopped while the run
// waits for a lock: on the table "hosts" while the login reads the tables,
// or in an update script after it): the run ends with 162 within the
// statement timeout and a margin, shows no login form for it, and the hosts
// file stays as it was.
TEST_F(HostsyncTest, AFrozenServerEndsTheRunInBoundedTime) {
  const std::string original = "127.0.0.1\tlocalhost\n";
  fs::create_directories(config / "updates");
  struct Case {
    const char* name;
    std::string take, script, release;
  } cases[] = {
      {"the login", "BEGIN; LOCK TABLE hosts IN ACCESS EXCLUSIVE MODE", "", "COMMIT"},
      {"an update script", "SELECT pg_advisory_lock(4242)", "SELECT pg_advisory_lock(4242);",
       "SELECT pg_advisory_unlock(4242)"},
  };
  for (const Case& c : cases) {
    spit(hosts, original);
    fs::remove(config / "updates/update_01.sql");
    if (!c.script.empty()) spit(config / "updates/update_01.sql", c.script);
    exec(c.take);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    pid_t child = launch(program, login(), {"HOSTSYNC_STATEMENT_TIMEOUT=2"}, work);
    int backend = 0;
    while (backend == 0 && elapsed() < 15) {
      PGresult* r = PQexec(admin,
                           "SELECT pid FROM pg_stat_activity WHERE application_name = 'hostsync' "
                           "AND wait_event_type = 'Lock'");
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) backend = std::atoi(PQgetvalue(r, 0, 0));
      PQclear(r);
      if (backend == 0) usleep(5000);
    }
    ASSERT_NE(backend, 0) << c.name << ": the run never waited for the lock";
    ASSERT_EQ(kill(backend, SIGSTOP), 0);
    exec(c.release);
    Outcome out = finish(child, 60);
    double took = elapsed();
    kill(backend, SIGCONT);
    EXPECT_EQ(out.status, rc::SqlError) << c.name << out.err;
    EXPECT_LT(took, 20.0) << c.name;
    EXPECT_NE(out.err.find("no answer from the server within 7 s"), std::string::npos) << c.name << out.err;
    EXPECT_EQ(slurp(hosts), original) << c.name;
  }
}

// Another program writes the file while the elevated instance is being
// asked for: that instance finds the file changed, and the text is built
// once more from the new content, keeping the other program's line; when
// it changes again, the run ends with 165 and the file stays as the other
// program left it.
TEST_F(HostsyncTest, AFileChangedDuringTheHandOffIsRebuiltOnce) {
  const std::string l = label();
  const std::string original = "127.0.0.1\tlocalhost\n", changed = "# changed meanwhile\n";
  struct Case {
    const char* changes;
    int status;
    std::string expected;
  } cases[] = {
      {"1", 0, original + changed + managed("10.0.0.1", "pc1.nick." + l) + managed("10.0.0.2", "pc2.nick." + l)},
      {"2", kHostsChanged, original + changed + changed},
  };
  for (const Case& c : cases) {
    fs::remove(root / "stand-in.log");
    fs::permissions(hosts.parent_path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove(hosts);
    spit(hosts, original);
    fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Outcome out = run(login(), {"STAND_IN_HOSTS=" + hosts.string(), std::string("STAND_IN_CHANGES=") + c.changes});
    EXPECT_EQ(out.status, c.status) << c.changes << out.err;
    EXPECT_EQ(slurp(hosts), c.expected) << c.changes;
    std::string calls = standInCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 2) << calls;
    if (c.status != 0) {
      EXPECT_NE(out.err.find("hosts file changed since its new text was built"), std::string::npos) << out.err;
    }
  }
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
    std::string got;
    RunCode code = buildHostsText(current, got);
    EXPECT_EQ(tempMark(), mark);
    return code ? "#" + std::to_string(code) + " " + text(errorDetailText()) : got;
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
      // Fields as the resolver reads them: any run of blanks and TABs, a
      // comment from "#" on, aliases after the host, case aside.
      {"10.9.9.9 pc1.nick.lan\n  10.9.9.8   PC2.Nick.LAN pc2 alias2#old\n", rows},
      {"127.0.0.1 localhost pc1.nick.lan\n", "127.0.0.1 localhost pc1.nick.lan\n" + rows},
      {"10.9.9.9#\tpc1.nick.lan\n10.9.9.9\n", "10.9.9.9#\tpc1.nick.lan\n10.9.9.9\n" + rows},
      {"#10.9.9.9\tpc1.nick.lan\n", "#10.9.9.9\tpc1.nick.lan\n" + rows},
      {longLine + "\n", longLine + "\n" + rows},
      {nul + "\n", nul + "\n" + rows},
      {"x\x1a\x1a\n", "x\n" + rows},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.current, "*"), c.expected) << c.current;
  EXPECT_EQ(build("10.9.9.9\tpc1.nick.lan\n", "*.other.lan"), "10.9.9.9\tpc1.nick.lan\n");
}

// A bad row is left out and logged with its reason; the rows after it and
// the file's line of that host stay.
TEST_F(HostsTextTest, BadRowsAreLeftOutAndLogged) {
  exec(
      "INSERT INTO hosts VALUES ('pc3.nick.lan', ''), ('pc4.nick.lan', NULL), ('pc 5.nick.lan', '10.0.0.5'),"
      "('pc6.nick.lan', ' 10.0.0.6 '), ('pc7.nick.lan', E'10.0.0.7\\n10.6.6.6\\tevil.lan'), ('', "
      "'10.0.0.8'), ('pca.nick.lan', 'not-an-ip'), ('pcb.nick.lan', '10.0.0.999'), ('#pcc.nick.lan', "
      "'10.0.0.12'), ('pcd..nick.lan', '10.0.0.13'), ('pce.nick.lan', 'fd00::e'), (' pcf.nick.lan ', "
      "'10.0.0.15'), ('pcg.nick.lan ', '10.0.0.16'), ('pch.nick.lan', '10.0.0.0/24')");
  // The good rows, blanks at their ends trimmed, in the collation's order of the stored names.
  std::string good = scalar(
      "SELECT string_agg(btrim(address) || E'\\t' || btrim(name) || E'\\n', '' ORDER BY name) FROM hosts WHERE "
      "btrim(name) IN ('pc1.nick.lan', 'pc2.nick.lan', 'pc6.nick.lan', 'pce.nick.lan', 'pcf.nick.lan', "
      "'pcg.nick.lan')");
  EXPECT_EQ(std::count(good.begin(), good.end(), '\n'), 6);
  EXPECT_EQ(build("10.9.9.3\tpc3.nick.lan\n", "*"), "10.9.9.3\tpc3.nick.lan\n" + good);
  std::string log = logText();
  struct Case {
    const char* reason;
    const char* row;
  } cases[] = {
      {"empty address", "pc3.nick.lan "},
      {"empty address", "pc4.nick.lan "},
      {"name with a byte other than letters, digits, \"-\", \"_\" and \".\"", "pc 5.nick.lan 10.0.0.5"},
      {"bad address", "pc7.nick.lan 10.0.0.7?10.6.6.6?evil.lan"},
      {"bad address", "pca.nick.lan not-an-ip"},
      {"bad address", "pcb.nick.lan 10.0.0.999"},
      {"name with a byte other than letters, digits, \"-\", \"_\" and \".\"", "#pcc.nick.lan 10.0.0.12"},
      {"empty label in the name", "pcd..nick.lan 10.0.0.13"},
      {"bad address", "pch.nick.lan 10.0.0.0/24"},
  };
  for (const Case& c : cases)
    EXPECT_NE(log.find(std::string("row left out (") + c.reason + "): " + c.row), std::string::npos)
        << c.row << "\n"
        << log;
  // The second build from the first one's text gives it again.
  std::string once = build("", "*");
  EXPECT_EQ(build(once, "*"), once);
}

TEST_F(HostsTextTest, AnExactHost) {
  exec("INSERT INTO hosts VALUES ('PC1.nick.lan', '10.0.0.11'), ('pc3.nick.lan', 'bad')");
  // Which of the two comes first is the collation's choice.
  std::string both = scalar(
      "SELECT string_agg(address || E'\\t' || name || E'\\n', '' ORDER BY name) FROM hosts WHERE lower(name) = "
      "'pc1.nick.lan'");
  struct Case {
    std::string current, pattern, expected;
  } cases[] = {
      // Case aside, both rows of the name; the file's lines of it go.
      {"10.9.9.9 Pc1.Nick.Lan\n10.9.9.2\tpc2.nick.lan\n", "pc1.nick.lan", "10.9.9.2\tpc2.nick.lan\n" + both},
      {"", "PC2.NICK.LAN", "10.0.0.2\tpc2.nick.lan\n"},
      {"", "pc9.nick.lan", "#163 pc9.nick.lan"},
      {"", "pc1.nick", "#163 pc1.nick"},
      // A row that is there but bad: left out, no error.
      {"10.9.9.3\tpc3.nick.lan\n", "pc3.nick.lan", "10.9.9.3\tpc3.nick.lan\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.current, c.pattern), c.expected) << c.pattern;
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
  sqlCloseAll();
  exec("CREATE TABLE hosts (name varchar(60) PRIMARY KEY)");
  numFilesReset();
  EXPECT_EQ(build("", "*"), "#163 hosts: the table \"hosts\" needs a name and an address column");
}


// The rows of "hosts" as the keyed walk gives them: from the first name
// after " ", each step reading the row after the previous name.
HostsRows walkedRows() {
  HostsRows rows;
  std::string after = " ";
  for (int step = 0; step < 1000; ++step) {
    RunCode code = selectNext("hosts"_sr, sref(after), readFlag::Next);
    if (code == readStatus::NotFound) return rows;
    EXPECT_CODE(code, 0);
    if (code) return rows;
    uint16_t mark = tempMark();
    std::string name = text(sqlValue(0, 0, kCurrentSlot));
    std::string address = text(sqlValue(0, 1, kCurrentSlot));
    tempRelease(mark);
    hostsRowsAdd(rows, name, address, false);
    after = name;
  }
  ADD_FAILURE() << "the walk does not end";
  return rows;
}

// The one read gives what the walk gives, on tables whose names differ only
// by case, hold blanks or LIKE's own signs, are NULL, or sort differently by
// collation; the read is one statement.
TEST_F(HostsTextTest, TheOneReadGivesWhatTheWalkGives) {
  const std::string current =
      "10.9.9.1 PC1.NICK.LAN\n10.9.9.2\tpc2.nick.lan alias\n10.9.9.4 pc4.nick.lan\n127.0.0.1 localhost\n# c\n"
      "10.9.9.9 pc1.other.lan\n10.9.9.6 pc6.nick.lan\n";
  const char* patterns[] = {"*",           "*.nick.lan",      "*.NICK.LAN",       "pc?.nick.lan",
                            "pc1.nick.lan", "PC1.NICK.LAN",   "nosuch.nick.lan",  "srv.x,*.nick.lan",
                            "pc%.nick.lan", "pc_5.nick.lan",  "*.nick.*",         "a.*.lan",
                            "pc1*.lan",     " pc2.nick.lan",  "nick.lan",         ".nick.lan"};
  for (const char* collation : {"C", "und-x-icu"}) {
    sqlCloseAll();
    numFilesReset();
    exec(std::string("DROP TABLE hosts; CREATE TABLE hosts (name varchar(60) COLLATE \"") + collation +
         "\" UNIQUE, address varchar(40), note text);"
         "INSERT INTO hosts (name, address) VALUES ('pc1.nick.lan', '10.0.0.1'), ('PC1.nick.lan', '10.0.0.11'),"
         "('Pc1.Nick.Lan', '10.0.0.21'), (' pc2.nick.lan', '10.0.0.2'), ('pc 3.nick.lan', '10.0.0.3'),"
         "('pc4.nick.lan', NULL), (NULL, '10.0.0.5'), (NULL, '10.0.0.6'), ('pc-5.nick.lan', '10.0.0.7'),"
         "('pc_5.nick.lan', '10.0.0.8'), ('pc10.nick.lan', '10.0.0.10'), ('pc9.nick.lan', '10.0.0.9'),"
         "('pc%.nick.lan', '10.0.0.12'), ('a.pc1.nick.lan', '10.0.0.13'), ('nick.lan', '10.0.0.14'),"
         "('pc1.other.lan', '10.0.1.1'), ('pc1.nick.lan.evil', '10.6.6.6'), ('PC6.NICK.LAN', 'fd00::6'),"
         "('pc7.nick.lan', 'bad'), ('pcQ.nick.lan', '10.0.0.30'), ('pcq.nick.lan', '10.0.0.31')");
    for (const char* pattern : patterns) {
      std::string once = build(current, pattern);
      HostsRows rows = walkedRows();
      std::string walked;
      RunCode code = hostsTextFromRows(current, strFromText(pattern), rows, walked);
      EXPECT_EQ(once, code ? "#" + std::to_string(code) + " " + text(errorDetailText()) : walked)
          << pattern << " " << collation;
    }
  }
  // One statement for the rows, whatever the pattern; the literal end of
  // the pattern goes into the query.
  sysIntSet(sysvar::Trace, 4);
  size_t from = logText().size();
  std::string once = build(current, "*.nick.lan");
  sysIntSet(sysvar::Trace, 0);
  std::string traced = logText().substr(from);
  size_t statements = 0;
  for (size_t at = traced.find("sqlError: "); at != std::string::npos; at = traced.find("sqlError: ", at + 1))
    ++statements;
  EXPECT_EQ(statements, 1u) << traced;
  EXPECT_NE(traced.find("ILIKE '%nick.lan%'"), std::string::npos) << traced;
}

}  // namespace

namespace {

// No ceiling of 64 KiB on the build: 20000 rows and a blocklist file of
// 100000 lines (3 MiB) in one statement; the file's managed lines go.
TEST_F(HostsTextTest, TwentyThousandRowsAndABlocklistFile) {
  exec(
      "DELETE FROM hosts; INSERT INTO hosts SELECT format('pc%s.nick.lan', lpad(n::text, 5, '0')), "
      "format('10.1.%s.%s', n / 250, n % 250 + 1) FROM generate_series(1, 20000) AS n");
  std::string blocklist, stale, fresh;
  for (int n = 1; n <= 100000; ++n) blocklist += "0.0.0.0 ads" + std::to_string(n) + ".tracker.example\n";
  for (int n = 1; n <= 20000; ++n) {
    std::string name = std::to_string(100000 + n).substr(1);
    stale += "10.9.9.9 PC" + name + ".nick.lan\n";
    fresh += "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1) + "\tpc" + name + ".nick.lan\n";
  }
  ASSERT_CODE(connect(sqlOpt::LoadColumns), 0);
  sysIntSet(sysvar::Trace, 4);
  size_t from = logText().size();
  std::string got = build(blocklist + stale, "*.nick.lan");
  sysIntSet(sysvar::Trace, 0);
  EXPECT_GT(got.size(), 3u << 20);
  EXPECT_TRUE(got == blocklist + fresh) << got.substr(0, 200);
  std::string traced = logText().substr(from);
  EXPECT_EQ(traced.find("sqlError: "), traced.rfind("sqlError: ")) << traced.substr(0, 2000);
  // Beyond the cap the text is refused with a detail that says so.
  std::string huge((64u << 20) - 10, '#');
  EXPECT_EQ(build(huge, "*.nick.lan"), "#145 hosts: the new text passes 64 MiB");
}

}  // namespace
