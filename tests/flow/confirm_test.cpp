// hostsync /confirm: the elevated instance's copy of the prepared hosts file.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs hostsync as the normal instance with TEMP pointing at the scratch
// folder and no display (an error would otherwise wait in a message box);
// gives the exit status.
int runHostsync(const fs::path& temp, const std::string& arguments) {
  const char* bin = std::getenv("HOSTSYNC_BIN");
  std::string command = "cd '" + temp.string() + "' && env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY -u SUDO_UID -u PKEXEC_UID TEMP='" + temp.string() + "' '" +
                        std::string(bin ? bin : ".") + "/hostsync' " + arguments + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConfirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hostsync-confirm.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    temp = dir / "temp";
    fs::create_directory(temp);
    target = dir / "hosts";
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  fs::path dir, temp, target;
};

TEST_F(ConfirmTest, CopiesTheTemporaryCopyOverTheHostsFile) {
  std::string prepared = "127.0.0.1\tlocalhost\n10.0.0.7\tpc7.shop.lan\n";
  spit(temp / "hosts", prepared);
  spit(target, "old content that is longer than the new one ..........................\n");
  EXPECT_EQ(runHostsync(temp, "/FILE:'" + target.string() + "' /confirm"), 0);
  EXPECT_EQ(slurp(target), prepared);
}

// Copies far above the 16-bit lengths of the language's strings go whole,
// and so does one with a digest of the file it replaces; a wrong digest
// leaves the file as it is with 165.
TEST_F(ConfirmTest, LargeCopiesAndTheDigestOfTheReplacedText) {
  std::string prepared;
  for (int i = 0; prepared.size() < 300000; ++i) prepared += "10.0." + std::to_string(i % 250) + ".9\thost" + std::to_string(i) + ".shop.lan\n";
  spit(temp / "hosts", prepared);
  std::string old(100000, '#');
  old += "\n";
  spit(target, old);
  std::string other = sha256Hex(old + "x");
  EXPECT_EQ(runHostsync(temp, "/FILE:'" + target.string() + "' /confirm /HOSTSHASH:" + other), 165);
  EXPECT_EQ(slurp(target), old);
  EXPECT_EQ(runHostsync(temp, "/FILE:'" + target.string() + "' /confirm /HOSTSHASH:" + sha256Hex(old)), 0);
  EXPECT_EQ(slurp(target), prepared);
}

TEST_F(ConfirmTest, MissingTemporaryCopyGives131AndKeepsTheFile) {
  spit(target, "keep me\n");
  EXPECT_EQ(runHostsync(temp, "/FILE:'" + target.string() + "' confirm"), 131);
  EXPECT_EQ(slurp(target), "keep me\n");
}

TEST_F(ConfirmTest, TargetThatCannotBeOpenedGives131) {
  spit(temp / "hosts", "x\n");
  fs::create_directory(dir / "a-folder");
  for (fs::path unopenable : {dir / "no-such-folder" / "hosts", dir / "a-folder"}) {
    EXPECT_EQ(runHostsync(temp, "/FILE:'" + unopenable.string() + "' /confirm"), 131) << unopenable;
  }
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

}  // namespace
