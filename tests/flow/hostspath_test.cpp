// Hosts-file paths: the FILE setting, the temporary copy and its private folder.
#include "flow/hostspath.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Cleared for every test, so that neither the machine's temporary folders nor an elevation around
// the test run can decide the path.
constexpr const char* kEnvNames[] = {"TEMP", "TMPDIR", "XDG_RUNTIME_DIR", "PKEXEC_UID", "SUDO_UID"};

// Each test starts with a plain command line, none of the variables above and an empty folder of
// its own, then sets just what its case needs.
class HostsPathTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    for (const char* name : kEnvNames) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/hs-hosts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    commandLine("hostsync");
  }
  void TearDown() override {
    // Goes by saved_ and not by kEnvNames, so that only values that were really saved are put
    // back.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kEnvNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kEnvNames[i]);
    }
    fs::remove_all(folder_);
    RuntimeTest::TearDown();
  }
  // A failing ASSERT leaves only this function; the calling test goes on.
  static void commandLine(const std::string& line) {
    ASSERT_EQ(listSet(list::Environment, env::CommandLine, sref(line)), 0);
  }
  // The private subfolder expected below the shared one, named after the effective user, such as
  // hostsync-1000 for user 1000.
  std::string own() const { return folder_ + "/hostsync-" + std::to_string(geteuid()); }

  std::vector<std::optional<std::string>> saved_;
  std::string folder_;
};

// The key is matched as a whole and without regard to case, so /PROFILE is not taken for /FILE.
// Either ":" or "=" may follow it, and quotes around the value are removed.
TEST_F(HostsPathTest, SystemPathFromTheFileSetting) {
  struct Case {
    std::string line, path;
  } cases[] = {
      {"hostsync", "/etc/hosts"},
      {"hostsync confirm", "/etc/hosts"},
      {"hostsync /FILE:/tmp/My/hosts.txt", "/tmp/My/hosts.txt"},  // case and "/" kept
      {"hostsync /file=/tmp/x/Hosts confirm", "/tmp/x/Hosts"},
      {"hostsync /HOST:pc1 /FILE:'/tmp/a b/hosts' reset", "/tmp/a b/hosts"},
      {"hostsync /PROFILE:/tmp/other", "/etc/hosts"},
  };
  for (const Case& c : cases) {
    commandLine(c.line);
    EXPECT_EQ(text(hostsPath(hostsFile::System)), c.path) << c.line;
  }
}

// TEMP goes before TMPDIR and is taken as it stands, even when the folder does not exist, with no
// private subfolder made. The copy takes its name from the last part of the FILE setting.
TEST_F(HostsPathTest, CopyInTempIsExactlyThere) {
  setenv("TEMP", "/nonexistent/temp", 1);
  setenv("TMPDIR", folder_.c_str(), 1);
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), "/nonexistent/temp/hosts");
  commandLine("hostsync /FILE:/srv/conf/myhosts.txt");
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), "/nonexistent/temp/myhosts.txt");
  EXPECT_FALSE(fs::exists(own()));
}

TEST_F(HostsPathTest, SharedFallbackGetsAPrivateSubfolder) {
  setenv("TMPDIR", folder_.c_str(), 1);
  // Read before the path is asked for, as that one call has to raise the mark by exactly one.
  uint16_t mark = tempMark();
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), own() + "/hosts");
  EXPECT_EQ(tempMark(), mark + 1);
  struct stat info;
  // lstat, so that a link would show as a link and not as the folder behind it.
  ASSERT_EQ(lstat(own().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), own() + "/hosts");  // an existing one is fine
}

// A private runtime folder takes the copy directly, without a subfolder. Once others may read it,
// it is passed over without an error and the subfolder below TMPDIR is used.
TEST_F(HostsPathTest, RuntimeFolderIsUsedOnlyWhenPrivate) {
  std::string runtime = folder_ + "/run";
  ASSERT_TRUE(fs::create_directory(runtime));
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", folder_.c_str(), 1);
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), runtime + "/hosts");
  ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), own() + "/hosts");
}

// For the subfolder there is no further place to turn to: whatever is wrong with it gives an error
// whose detail names the folder.
TEST_F(HostsPathTest, UnsafeSubfolderIsRefusedWith175) {
  setenv("TMPDIR", folder_.c_str(), 1);
  std::string target = folder_ + "/elsewhere";
  ASSERT_TRUE(fs::create_directory(target));
  // The link's target is itself private and of the right owner, so the link alone can be the
  // reason for the refusal.
  ASSERT_EQ(chmod(target.c_str(), 0700), 0);
  auto refused = [&](const char* what) {
    // Both are reset so that the checks below see this round's report and not the previous one's.
    errorRecord(0, 0);
    errorDetail(0, ""_sr, false);
    EXPECT_CODE(strValid(hostsPath(hostsFile::Copy)), rc::PermissionDenied) << what;
    EXPECT_EQ(text(errorDetailText()), own()) << what;
    EXPECT_EQ(errorLast().code, rc::PermissionDenied) << what;
  };

  fs::create_directory_symlink(target, own());
  refused("a link");
  fs::remove(own());
  std::ofstream(own()) << "x";
  refused("a file");
  fs::remove(own());
  ASSERT_TRUE(fs::create_directory(own()));
  ASSERT_EQ(chmod(own().c_str(), 0750), 0);
  refused("open to the group");
  // Only root can give a folder away. The mode goes back to 0700 first, which leaves the owner as
  // the one thing wrong.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(own().c_str(), 0700), 0);
    ASSERT_EQ(chown(own().c_str(), 54321, 54321), 0);
    refused("another owner");
  }
}

// As root with PKEXEC_UID set, the folder is named after that user. A missing one still gives a
// path but is not created; an existing one must belong to that user, so root's own is refused
// until the chown.
TEST_F(HostsPathTest, ElevatedRoleUsesTheInvokingUsersFolderWithoutMakingIt) {
  if (geteuid() != 0) GTEST_SKIP() << "the elevated role needs root";
  setenv("TMPDIR", folder_.c_str(), 1);
  setenv("PKEXEC_UID", "4321", 1);
  std::string theirs = folder_ + "/hostsync-4321";
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), theirs + "/hosts");
  EXPECT_FALSE(fs::exists(theirs));
  ASSERT_TRUE(fs::create_directory(theirs));
  ASSERT_EQ(chmod(theirs.c_str(), 0700), 0);
  EXPECT_CODE(strValid(hostsPath(hostsFile::Copy)), rc::PermissionDenied);  // root's, not the user's
  ASSERT_EQ(chown(theirs.c_str(), 4321, 4321), 0);
  EXPECT_EQ(text(hostsPath(hostsFile::Copy)), theirs + "/hosts");
}

TEST_F(HostsPathTest, BadRequests) {
  // 2 is neither of the two kinds of path.
  EXPECT_CODE(strValid(hostsPath(2)), rc::BadInputData);
  setenv("TEMP", folder_.c_str(), 1);
  // The setting ends in a slash: it is given back unchanged as the system path, but leaves no file
  // name for the copy.
  commandLine("hostsync /FILE:/etc/");
  EXPECT_EQ(text(hostsPath(hostsFile::System)), "/etc/");
  EXPECT_CODE(strValid(hostsPath(hostsFile::Copy)), rc::BadInputData);
}

}  // namespace
