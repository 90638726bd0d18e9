// Shared test helpers: a fresh runtime per test and readable codes.
#include "support/test_support.h"

#include "core/messages.h"
#include "lang/variables.h"

void RuntimeTest::SetUp() {
  contextRelease();
  ASSERT_EQ(contextPrepare(), 0);
  ASSERT_EQ(sysVarsCreate(), 0);
}

void RuntimeTest::TearDown() { contextRelease(); }

std::string text(StrRef s) {
  if (s.ptr == nullptr) return "<code " + std::to_string(strValid(s)) + ">";
  return std::string(s.ptr, s.len);
}

std::string codeName(RunCode code) {
  if (code < rc::UserCanceled) return std::to_string(code);  // statuses have no names
  StrRef name = errorNameEnglish(code);
  return std::to_string(code) + " " + std::string(name.ptr, name.len);
}
