// The hosts file's lock: one name per file for every run, one holder at a time, and a lock file replaced meanwhile.
#include "flow/hostslock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class HostsLockTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    for (const std::string& name : lockNames_) unlink(name.c_str());
    ScratchFolderTest::TearDown();
  }
  std::string lockName(const std::string& file) {
    char name[PATH_MAX];
    EXPECT_TRUE(hostsLockPath(sref(file), name)) << file;
    lockNames_.push_back(name);
    return name;
  }
  std::vector<std::string> lockNames_;
};

TEST_F(HostsLockTest, OneLockFilePerFileWhateverTheNameUsed) {
  std::string hosts = make("etc/hosts", "x\n"), other = make("other/hosts", "y\n");
  fs::create_symlink(hosts, path("link"));
  EXPECT_EQ(lockName(path("link")), lockName(hosts));
  EXPECT_EQ(lockName(path("etc/../etc/hosts")), lockName(hosts));
  EXPECT_NE(lockName(other), lockName(hosts));
}

// A holder that removes the lock file before it lets go: the run that was
// waiting finds its file gone and locks the one now under that name, so a
// third run cannot take the lock beside it.
TEST_F(HostsLockTest, AWaitingRunLocksTheFileThatHasTheNameNow) {
  std::string hosts = make("hosts", "x\n");
  std::string name = lockName(hosts);
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = fork();
  if (child == 0) {
    FdGuard held;
    char go = 0;
    bool ok = hostsLock(sref(hosts), held) == 0 && write(fromChild[1], "L", 1) == 1 && read(toChild[0], &go, 1) == 1;
    unlink(name.c_str());
    _exit(ok ? 0 : 1);
  }
  char locked = 0;
  ASSERT_EQ(read(fromChild[0], &locked, 1), 1);
  FdGuard mine;
  std::atomic<RunCode> code{1};
  std::thread waiter([&] { code = hostsLock(sref(hosts), mine); });
  usleep(100000);
  EXPECT_EQ(code.load(), 1) << "took the lock while another run held it";
  ASSERT_EQ(write(toChild[1], "G", 1), 1);
  waiter.join();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  ASSERT_CODE(code.load(), 0);
  struct stat held, named;
  ASSERT_EQ(fstat(mine.fd, &held), 0);
  ASSERT_EQ(stat(name.c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
  FdGuard third(open(name.c_str(), O_RDONLY));
  EXPECT_NE(flock(third.fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

}  // namespace
