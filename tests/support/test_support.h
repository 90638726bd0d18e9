// Shared test helpers: a fresh runtime per test and readable codes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/strref.h"
#include "core/tempstack.h"

// Each test gets a newly prepared runtime: context, lists, system variables.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A RuntimeTest with a scratch folder that is removed after the test (and
// every stream closed first).
class ScratchFolderTest : public RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // Writes `bytes` to `name` (creating its folders) and gives its path.
  std::string make(const std::string& name, const std::string& bytes) const;
  static std::string slurp(const std::string& file);
  std::string folder_;
};

// Sets environment variables for a scope (an empty value unsets one) and
// puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> values);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The bytes of a StrRef, or "<code N>" when it carries a code.
std::string text(StrRef s);
inline StrRef sref(const std::string& s) { return StrRef{s.data(), static_cast<uint16_t>(s.size())}; }
// The one pushed result as text, the stack checked and put back.
template <typename F>
std::string pushed(F produce) {
  uint16_t mark = tempMark();
  StrRef s = produce();
  bool onePushed = s.ptr == nullptr ? tempMark() == mark : tempMark() == mark + 1;
  std::string out = text(s);
  tempRelease(mark);
  return onePushed ? out : "<stack not at mark + 1>";
}
// The value of an expression as EvalText gives it, or "#" and the code.
// Checks that the evaluation leaves the stack and the argument list as it
// found them.
std::string evalRun(const std::string& expression);
// The SHA-256 digest of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(const std::string& bytes);
// "145 OUTOFMEMORY": the code with its English name, for failure messages.
std::string codeName(RunCode code);

#define EXPECT_CODE(expr, code) EXPECT_EQ(codeName(expr), codeName(code))
#define ASSERT_CODE(expr, code) ASSERT_EQ(codeName(expr), codeName(code))
