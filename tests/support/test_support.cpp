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

void RuntimeTest::SetUp() {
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
  streamCloseAll();
  std::filesystem::remove_all(folder_);
  RuntimeTest::TearDown();
}

std::string ScratchFolderTest::make(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
  std::ofstream(path(name), std::ios::binary) << bytes;
  return path(name);
}

std::string ScratchFolderTest::slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text(StrRef s) {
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
  EXPECT_EQ(tempMark(), mark + (strValid(result) ? 0 : 1)) << expression;
  EXPECT_EQ(listCount(list::Arguments), arguments) << expression;
  std::string shown = strValid(result) ? "#" + std::to_string(strValid(result)) : text(result);
  tempRelease(mark);
  return shown;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * sizeof digest + 1];
  return sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
}
