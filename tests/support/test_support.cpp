// Shared test helpers: a fresh runtime per test and readable codes.
#include "support/test_support.h"

void RuntimeTest::SetUp() {
  contextRelease();
  ASSERT_EQ(contextPrepare(), 0);
}

void RuntimeTest::TearDown() { contextRelease(); }

std::string text(StrRef s) {
  if (s.ptr == nullptr) return "<code " + std::to_string(strValid(s)) + ">";
  return std::string(s.ptr, s.len);
}

std::string codeName(RunCode code) { return std::to_string(code); }
