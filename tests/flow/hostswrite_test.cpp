// Writing the hosts file, the temporary copy and its checks, and the confirm run of the elevated role.
#include "flow/hostswrite.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "flow/hostsio.h"
#include "flow/hostslimits.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks the writing and reading of hosts texts on real files in a scratch folder, comparing
// content, mode, owner, inode and link state before and after each call. Private copies go through
// hostsWriteCopy and hostsReadCopy, the target file through hostsWriteSystem, and hostsConfirm
// joins the two by taking a copy's text into the target. Refusals are compared by code and often
// by detail text, so the error record is cleared before each such read. The role tests depend on
// environment variables, which the fixture clears first and restores afterwards. Some cases need
// root and are skipped without it.
struct stat statOf(const std::string& path) {
  struct stat info {};
  // lstat describes a link itself instead of the file it names. A failure does not stop the test,
  // and the caller then gets the zeroed struct.
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Keeps the environment names the elevated role reads, and restores them.
class SavedEnvironment {
 public:
  // Unsets each name after saving it, so a suite started through sudo does not look elevated to
  // the tests. nullopt marks a name that was unset, as distinct from one set to an empty value.
  SavedEnvironment() {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Entry i of saved_ belongs to entry i of kNames, so both must keep the same order and length.
  ~SavedEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"PKEXEC_UID", "SUDO_UID", "TEMP"};
  std::vector<std::optional<std::string>> saved_;
};

// Every test gets its own fixture object, so environment_ clears the variables before the test
// body and restores them when the object is destroyed, even after a failed assertion.
class HostsWriteTest : public ScratchFolderTest {
 protected:
  // The copy's text, or "#code" with the detail.
  static std::string readCopy(const std::string& file, uid_t owner) {
    // Without this reset, a detail left by an earlier case could show up in this one's result.
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
    std::string got;
    RunCode code = hostsReadCopy(sref(file), owner, got);
    return code ? "#" + std::to_string(code) + " " + text(errorDetailText()) : got;
  }
  SavedEnvironment environment_;
};

TEST_F(HostsWriteTest, CopyIsAPrivateNewFile) {
  std::string copy = path("hosts");
  ASSERT_CODE(hostsWriteCopy(sref(copy), "10.0.0.1\tpc1\n"), 0);
  EXPECT_EQ(slurp(copy), "10.0.0.1\tpc1\n");
  EXPECT_EQ(statOf(copy).st_mode & 07777, 0600u);
  ino_t first = statOf(copy).st_ino;
  // Widening the mode first shows that the 0600 below comes from the second write and is not left
  // over from the first.
  chmod(copy.c_str(), 0644);
  ASSERT_CODE(hostsWriteCopy(sref(copy), "new\n"), 0);
  EXPECT_EQ(slurp(copy), "new\n");
  EXPECT_EQ(statOf(copy).st_mode & 07777, 0600u);
  EXPECT_NE(statOf(copy).st_ino, first);  // replaced, not written through
  // A single entry in the folder means that no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(HostsWriteTest, CopyNeverGoesThroughALink) {
  std::string victim = make("victim", "keep\n");
  std::string copy = path("hosts");
  fs::create_symlink(victim, copy);
  EXPECT_CODE(hostsWriteCopy(sref(copy), "evil\n"), rc::PermissionDenied);
  EXPECT_EQ(slurp(victim), "keep\n");
  EXPECT_TRUE(fs::is_symlink(copy));

  fs::create_directory(path("a-folder"));
  EXPECT_CODE(hostsWriteCopy(sref(path("a-folder")), "x"), rc::PermissionDenied);
  fs::create_directory_symlink(path("a-folder"), path("linked"));
  EXPECT_CODE(hostsWriteCopy(sref(path("linked/hosts")), "x"), rc::PermissionDenied);
  EXPECT_FALSE(fs::exists(path("a-folder/hosts")));
  // A missing folder is an I/O failure, unlike the links and the folder above, which are refused.
  EXPECT_CODE(hostsWriteCopy(sref(path("missing/hosts")), "x"), rc::FileIo);
}

TEST_F(HostsWriteTest, CopyIsReadOnlyWhenEveryCheckHolds) {
  uid_t me = geteuid();
  std::string good = make("ok/hosts", "10.0.0.1\tpc1\n");
  EXPECT_EQ(readCopy(good, me), "10.0.0.1\tpc1\n");
  EXPECT_EQ(readCopy(make("empty/hosts", ""), me), "");
  // Far past the 16-bit lengths of the language's strings.
  std::string large(200000, 'x');
  EXPECT_EQ(readCopy(make("large/hosts", large), me), large);
  std::string big = make("big/hosts", "");
  // One byte past the limit is the smallest size that must be refused.
  fs::resize_file(big, kHostsTextMax + 1);  // sparse: only the size counts

  std::string linked = path("ok/link");
  fs::create_symlink(good, linked);
  // This file has its own folder because the hard link raises its link count to 2; doing that to
  // the good file would spoil the cases that use it.
  std::string twice = make("two/hosts", "x\n");
  fs::create_hard_link(twice, path("two/other"));
  // Here hosts itself is a regular file and only its folder is reached through a link, so the
  // folder check has to catch it.
  fs::create_directory_symlink(path("ok"), path("okLink"));
  // A blocking open of a FIFO for reading waits for a writer, and none comes here, so a reader
  // that opened it that way would hang the test.
  mkfifo(path("ok/fifo").c_str(), 0600);
  // The owner column is the user that both folder and file must belong to. With me + 1 the folder
  // already fails, so the detail names the folder and not the file.
  struct Case {
    std::string file;
    uid_t owner;
    std::string expected;
  } cases[] = {
      {path("ok/missing"), me, "#131 " + path("ok/missing") + ": No such file or directory"},
      {path("nowhere/hosts"), me, "#131 " + path("nowhere/hosts") + ": No such file or directory"},
      {linked, me, "#175 hosts copy: a link: " + linked},
      {twice, me, "#175 hosts copy: more than one link: " + twice},
      {big, me, "#175 hosts copy: larger than 64 MiB: " + big},
      {path("okLink/hosts"), me, "#175 hosts copy: folder is a link: " + path("okLink/hosts")},
      {path("ok/fifo"), me, "#175 hosts copy: not a regular file: " + path("ok/fifo")},
      {path("ok"), me, "#175 hosts copy: not a regular file: " + path("ok")},
      {good, me + 1, "#175 hosts copy: folder of another user: " + good},
  };
  for (const Case& c : cases) EXPECT_EQ(readCopy(c.file, c.owner), c.expected) << c.file;
}

TEST_F(HostsWriteTest, CopyOfAnotherUserInTheUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  std::string file = make("hosts", "x\n");
  // Only the file changes hands. The folder still belongs to root, so the folder check passes and
  // the file's own owner check is reached.
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(readCopy(file, 0), "#175 hosts copy: file of another user: " + file);
  EXPECT_CODE(hostsWriteCopy(sref(file), "y\n"), rc::PermissionDenied);
  EXPECT_EQ(slurp(file), "x\n");
}

TEST_F(HostsWriteTest, SystemFileKeepsModeOwnerAndLinks) {
  // The old text is longer than the new one, so a write that did not cut the file would leave a
  // tail.
  std::string hosts = make("etc/hosts", "old content, longer than the new one\n");
  chmod(hosts.c_str(), 0640);
  if (geteuid() == 0) {
    // Root gives the file away so that a changed owner would show; for a normal user the owner
    // would match anyway.
    ASSERT_EQ(chown(hosts.c_str(), 65534, 65534), 0);
  }
  struct stat before = statOf(hosts);
  ASSERT_CODE(hostsWriteSystem(sref(hosts), "new\n"), 0);
  struct stat after = statOf(hosts);
  EXPECT_EQ(slurp(hosts), "new\n");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(std::distance(fs::directory_iterator(path("etc")), fs::directory_iterator()), 1);

  // A link is followed: the link stays, the file it names changes.
  std::string link = path("hosts-link");
  fs::create_symlink(hosts, link);
  ASSERT_CODE(hostsWriteSystem(sref(link), "through the link\n"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(hosts), "through the link\n");

  // A second name of the same file keeps seeing it: written in place.
  std::string second = path("second-name");
  fs::create_hard_link(hosts, second);
  // Replacing the file by a rename would give this name a new inode and leave the second name with
  // the old text.
  ino_t inode = statOf(hosts).st_ino;
  ASSERT_CODE(hostsWriteSystem(sref(hosts), "both\n"), 0);
  EXPECT_EQ(statOf(hosts).st_ino, inode);
  EXPECT_EQ(slurp(second), "both\n");
}

// The hosts file is read whole far past 64 KiB; a missing one, a folder
// and one above the limit each say what they are.
TEST_F(HostsWriteTest, HostsTextIsReadWholeOrSaysWhy) {
  std::string large(300000, 'h');
  std::string big = make("big", "");
  fs::resize_file(big, kHostsTextMax + 1);
  fs::create_directory(path("a-folder"));
  struct Case {
    std::string file, expected;
  } cases[] = {
      {make("large", large), large},
      {path("missing"), "#164 " + path("missing")},
      {path("a-folder"), "#131 " + path("a-folder") + ": Is a directory"},
      {big, "#145 hosts: the file passes 64 MiB: " + big},
  };
  for (const Case& c : cases) {
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
    std::string got;
    // A missing file gives 164 here, while hostsReadCopy reports 131 for one.
    RunCode code = hostsReadText(sref(c.file), got);
    EXPECT_EQ(code ? "#" + std::to_string(code) + " " + text(errorDetailText()) : got, c.expected) << c.file;
  }
}

TEST_F(HostsWriteTest, SystemFileThatCannotBeWrittenStaysWhole) {
  fs::create_directory(path("a-folder"));
  // A folder as target and a missing parent fail for root too, so these results do not depend on
  // who runs the test.
  EXPECT_CODE(hostsWriteSystem(sref(path("a-folder")), "x"), rc::FileIo);
  EXPECT_CODE(hostsWriteSystem(sref(path("missing/hosts")), "x"), rc::FileIo);
  EXPECT_FALSE(hostsWritable(sref(path("a-folder"))));
  EXPECT_FALSE(hostsWritable(sref(path("missing/hosts"))));
  EXPECT_TRUE(hostsWritable(sref(make("hosts", "x"))));
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(HostsWriteTest, ElevatedRoleComesFromTheHelpersVariables) {
  // An arbitrary start value shows that the call stores the caller's own id even when it answers
  // false.
  uid_t invoker = 12345;
  EXPECT_FALSE(hostsElevatedRole(&invoker));
  EXPECT_EQ(invoker, geteuid());
  if (geteuid() != 0) GTEST_SKIP() << "the elevated role needs root";
  struct Case {
    const char* name;
    const char* value;
    bool elevated;
    uid_t invoker;
  } cases[] = {
      {"PKEXEC_UID", "1000", true, 1000}, {"SUDO_UID", "1001", true, 1001}, {"PKEXEC_UID", "", false, 0},
      {"PKEXEC_UID", "12x", false, 0},    {"SUDO_UID", "-1", false, 0},     {"PKEXEC_UID", "0", true, 0},
  };
  for (const Case& c : cases) {
    setenv(c.name, c.value, 1);
    EXPECT_EQ(hostsElevatedRole(&invoker), c.elevated) << c.name << "=" << c.value;
    // Refused values leave the caller's id, 0 for root. PKEXEC_UID=0 gives the same id but counts
    // as elevated, so both results are checked.
    EXPECT_EQ(invoker, c.invoker) << c.name << "=" << c.value;
    // Each case must see only its own variable; a PKEXEC_UID left set could decide the SUDO_UID
    // cases.
    unsetenv(c.name);
  }
}

// The elevated role writes only the system hosts file: a FILE setting that
// names another is refused before any file is read or written.
TEST_F(HostsWriteTest, ElevatedConfirmRefusesAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the elevated role needs root";
  std::string target = make("hosts", "keep\n");
  std::string copy = make("temp/hosts", "replacement\n");
  // The copy belongs to someone else than the invoker too, so that a fault
  // in the refusal still could not reach the system file.
  setenv("PKEXEC_UID", "65534", 1);
  // The quotes keep the case of the paths, as an unquoted value is read in upper case.
  std::string line = "hostsync /confirm /FILE:'" + target + "' /HOSTSCOPY:'" + copy + "'";
  ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
  std::string system = slurp("/etc/hosts");
  EXPECT_CODE(hostsConfirm(), rc::PermissionDenied);
  EXPECT_EQ(slurp(target), "keep\n");
  EXPECT_EQ(slurp("/etc/hosts"), system);
  EXPECT_NE(text(errorDetailText()).find("not " + target), std::string::npos) << text(errorDetailText());
}

TEST_F(HostsWriteTest, ConfirmTakesTheCopyNamedInItsArguments) {
  std::string target = make("hosts", "old\n");
  std::string copy = make("handed/hosts", "new\n");
  // TEMP and the helper variables are unset here, so the run is not elevated, may write the file
  // that /FILE names, and learns of the copy from /HOSTSCOPY.
  std::string line = "hostsync /confirm /FILE:'" + target + "' /HOSTSCOPY:'" + copy + "'";
  ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
  ASSERT_CODE(hostsConfirm(), 0);
  EXPECT_EQ(slurp(target), "new\n");

  // The same command line is still in the list; only the copy's second link turns the accepted run
  // into a refused one.
  fs::create_hard_link(copy, path("handed/again"));
  EXPECT_CODE(hostsConfirm(), rc::PermissionDenied);
  EXPECT_EQ(slurp(target), "new\n");
}

}  // namespace
