// Hosts writes under real faults: a full disk on every write path, a writer killed at each point of an in-place write.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "flow/hostsio.h"
#include "flow/hostsjournal.h"
#include "flow/hostswrite.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process and gives the text it returns, followed by
// " [status N]" when the child did not end normally with 0.
std::string inChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string report = body();
    ssize_t put = write(pipeFds[1], report.data(), report.size());
    _exit(put == static_cast<ssize_t>(report.size()) ? 0 : 98);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " [status " + std::to_string(status) + "]";
  return report;
}

// The names in `folder` other than `keep`.
std::set<std::string> others(const std::string& folder, const std::set<std::string>& keep) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (keep.count(name) == 0) names.insert(name);
  }
  return names;
}

std::string lines(const char* word, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "10.0." + std::to_string(i % 250) + ".1\t" + word + std::to_string(i) + "\n";
  return text;
}

class HostsFaultTest : public ScratchFolderTest {
 protected:
  // The repair logs what it did: into a file of the test's own.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    logPath_ = folder_ + ".log";
    ASSERT_EQ(listSet(list::Language, lang9::LogPath, sref(logPath_)), 0);
  }
  void TearDown() override {
    ScratchFolderTest::TearDown();
    fs::remove(logPath_);
  }
  std::string logPath_;
};

// How the disk fills: a small file system of its own (root, in a private
// mount namespace), or a file size limit (any user). Each gives its cause.
enum class Fill { Tmpfs, SizeLimit };

// Prepares the child's "disk" folder; false when this kind cannot be had.
bool prepareDisk(Fill fill, const std::string& disk) {
  fs::create_directories(disk);
  if (fill == Fill::SizeLimit) return true;
  return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Fills the tmpfs but for `freePages` pages of 4096 bytes.
void fillDisk(const std::string& disk, int freePages) {
  int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  std::string page(4096, 'f');
  off_t size = 0;
  while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += 4096;
  if (ftruncate(fd, size - 4096 * freePages) != 0) size = -1;
  close(fd);
}

// A full disk (or a size limit) on the way of each write path: the rename,
// the in-place write of a file with two names (before its journal fits, and
// with the journal written but no room for the longer text, or a size limit
// that cuts the overwrite itself), and the temporary copy. Each time the old
// file stays byte for byte, nothing is left behind, and the detail names
// the cause.
TEST_F(HostsFaultTest, AFullDiskLeavesTheOldFileOnEveryPath) {
  const std::string old = lines("old", 100), replacement = lines("new", 400);  // ~1.6 KB and ~6.6 KB
  enum class Path { Rename, InPlace, Copy };
  struct Case {
    const char* name;
    Fill fill;
    Path path;
    int room;  // free pages, or the size limit in bytes
  } cases[] = {
      {"tmpfs rename", Fill::Tmpfs, Path::Rename, 1},
      {"tmpfs in place, no room for the journal", Fill::Tmpfs, Path::InPlace, 0},
      {"tmpfs in place, no room for the longer text", Fill::Tmpfs, Path::InPlace, 1},
      {"tmpfs copy", Fill::Tmpfs, Path::Copy, 1},
      {"limit rename", Fill::SizeLimit, Path::Rename, 4096},
      {"limit in place, journal cut", Fill::SizeLimit, Path::InPlace, 1024},
      {"limit in place, overwrite cut", Fill::SizeLimit, Path::InPlace, 4096},
      {"limit copy", Fill::SizeLimit, Path::Copy, 4096},
  };
  for (const Case& c : cases) {
    std::string disk = path(std::string("disk-") + c.name);
    std::string report = inChild([&]() -> std::string {
      if (!prepareDisk(c.fill, disk)) return "skip";
      std::string hosts = disk + "/hosts";
      std::ofstream(hosts, std::ios::binary) << old;
      if (c.path == Path::InPlace) fs::create_hard_link(hosts, disk + "/second");
      if (c.fill == Fill::Tmpfs) {
        fillDisk(disk, c.room);
      } else {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(c.room), static_cast<rlim_t>(c.room)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      errorRecord(0, 0);
      errorDetail(0, kEmpty, false);
      RunCode code = c.path == Path::Copy ? hostsWriteCopy(sref(hosts), replacement)
                                          : hostsWriteSystem(sref(hosts), replacement);
      std::string cause = std::strerror(c.fill == Fill::Tmpfs ? ENOSPC : EFBIG);
      std::string detail = text(errorDetailText());
      std::string left;
      for (const std::string& name : others(disk, {"hosts", "second", "filler"})) left += " " + name;
      return std::to_string(code) + (slurp(hosts) == old ? " old" : " CHANGED") +
             (c.path == Path::InPlace && slurp(disk + "/second") != old ? " SECOND CHANGED" : "") +
             (detail.find(hosts + ": " + cause) != std::string::npos ||
                      detail.find(".hostsync-journal: " + cause) != std::string::npos
                  ? ""
                  : " detail: " + detail) +
             left;
    });
    if (report == "skip") {
      ASSERT_EQ(c.fill, Fill::Tmpfs) << c.name;
      continue;  // not root: the size limit cases stand for it
    }
    EXPECT_EQ(report, "131 old") << c.name;
  }
}

// A hosts file bind-mounted from elsewhere (as containers get theirs)
// cannot be renamed over: it is written in place, and the file it comes from
// gets the text.
TEST_F(HostsFaultTest, ABindMountedFileIsWrittenInPlace) {
  std::string source = make("source", lines("old", 30)), hosts = make("etc/hosts", "");
  std::string report = inChild([&]() -> std::string {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(source.c_str(), hosts.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "skip";
    RunCode code = hostsWriteSystem(sref(hosts), lines("new", 3));
    return std::to_string(code) + " " + slurp(hosts) + std::to_string(others(path("etc"), {"hosts"}).size());
  });
  if (report == "skip") GTEST_SKIP() << "needs root for a private mount namespace";
  EXPECT_EQ(report, "0 " + lines("new", 3) + "0");
  EXPECT_EQ(slurp(source), lines("new", 3));
  EXPECT_EQ(slurp(hosts), "");
}

// The in-place write is stopped (the process ends at once, as a kill does)
// after each byte and each step of the journal and the overwrite, for a
// text that shrinks and one that grows; the next run's repair then gives
// the old or the new text, never a mix or a cut, and leaves no journal.
TEST_F(HostsFaultTest, AWriterKilledAnywhereLeavesTheOldOrTheNewText) {
  struct Case {
    std::string old, replacement;
  } cases[] = {{lines("old", 12), lines("new", 5)}, {lines("old", 5), lines("new", 12)}};
  std::string hosts = path("hosts"), second = path("second");
  for (const Case& c : cases) {
    int olds = 0, news = 0;
    for (long long units = 0;; ++units) {
      fs::remove(second);
      std::ofstream(hosts, std::ios::binary | std::ios::trunc) << c.old;
      fs::create_hard_link(hosts, second);  // two names: written in place
      std::string report = inChild([&] {
        hostsFaultAfter(units);
        return std::to_string(hostsWriteSystem(sref(hosts), c.replacement));
      });
      ASSERT_CODE(hostsRepair(sref(hosts)), 0) << units;
      std::string now = slurp(hosts);
      ASSERT_TRUE(now == c.old || now == c.replacement) << "stopped after " << units << ":\n" << now;
      ASSERT_EQ(slurp(second), now) << units;
      ASSERT_EQ(others(folder_, {"hosts", "second"}), std::set<std::string>()) << units;
      (now == c.old ? olds : news) += 1;
      if (report == "0") break;  // it ran to its end
      ASSERT_NE(report.find("[status"), std::string::npos) << report;
    }
    EXPECT_GT(olds, 100);
    EXPECT_GT(news, 0);
  }
  EXPECT_NE(slurp(logPath_).find("hosts file given its old text back from the journal of an unfinished write: "),
            std::string::npos);
}

}  // namespace
