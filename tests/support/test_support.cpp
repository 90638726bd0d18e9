// Shared test helpers: a fresh runtime per test and readable codes.
#include "support/test_support.h"

#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/messages.h"
#include "files/streams.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace {

// The per-user files of the tests (log, markers, backups, remembered
// logins, keys, and an older installation's key) are in a folder of each
// test program's own, never in the home of whoever runs them.
struct TestHome {
  // Stays empty when mkdtemp fails; the variables are then left alone and nothing is removed at
  // the end.
  std::string folder;
  // Runs while the program's globals are set up, so the variables are in place before the first
  // test starts.
  TestHome() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/hostsync-home-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  }
  ~TestHome() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
} testHome;

}  // namespace

void RuntimeTest::SetUp() {
  // Releasing first keeps state left by an earlier test out of the new context.
  contextRelease();
  ASSERT_EQ(contextPrepare(), 0);
  ASSERT_EQ(sysVarsCreate(), 0);
}

void RuntimeTest::TearDown() { contextRelease(); }

void ScratchFolderTest::SetUp() {
  RuntimeTest::SetUp();
  char pattern[] = "/tmp/hostsync-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
}

void ScratchFolderTest::TearDown() {
  RuntimeTest::TearDown();  // closes the streams still open
  std::filesystem::remove_all(folder_);
}

std::string ScratchFolderTest::make(const std::string& name, const std::string& bytes) const {
  // ofstream creates no folders, so for "a/b.txt" the folder "a" has to be made first.
  std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the path is returned.
  std::ofstream(path(name), std::ios::binary) << bytes;
  return path(name);
}

std::string ScratchFolderTest::slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as "".
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [name, value] : values) {
    const char* old = getenv(name);
    // Copied before the change below, which may invalidate the pointer from getenv. `had` tells a
    // variable that was unset from one that was set but empty.
    saved_.push_back(Saved{name, old != nullptr, old != nullptr ? old : ""});
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }
}

ScopedEnv::~ScopedEnv() {
  // Backwards, so that a name listed twice ends with its first value: with A=1 and the list A=2,
  // A=3 the saved values are 1 and 2, and 1 is put back last.
  for (auto at = saved_.rbegin(); at != saved_.rend(); ++at) {
    if (at->had)
      setenv(at->name.c_str(), at->value.c_str(), 1);
    else
      unsetenv(at->name.c_str());
  }
}

std::string text(StrRef s) {
  // A null pointer marks a StrRef that carries a code; strValid gives that code.
  if (s.ptr == nullptr) return "<code " + std::to_string(strValid(s)) + ">";
  return std::string(s.ptr, s.len);
}

std::string codeName(RunCode code) {
  if (code < rc::UserCanceled) return std::to_string(code);  // statuses have no names
  StrRef name = errorNameEnglish(code);
  return std::to_string(code) + " " + std::string(name.ptr, name.len);
}

std::string evalRun(const std::string& expression) {
  uint16_t mark = tempMark();
  uint16_t arguments = listCount(list::Arguments);
  StrRef result = EvalText(sref(expression));
  // A text result leaves one entry on the stack and a code leaves none: from mark 3 the stack must
  // stand at 4 or at 3.
  EXPECT_EQ(tempMark(), mark + (strValid(result) ? 0 : 1)) << expression;
  EXPECT_EQ(listCount(list::Arguments), arguments) << expression;
  // The text is copied into a std::string before tempRelease gives up the entry pushed for it.
  std::string shown = strValid(result) ? "#" + std::to_string(strValid(result)) : text(result);
  tempRelease(mark);
  return shown;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two digits for each of the 32 bytes and the terminating zero, 65 in all.
  char hex[2 * sizeof digest + 1];
  return sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
}
