// Shared test helpers: a fresh runtime per test and readable codes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/strref.h"

// Each test gets a newly prepared runtime: context, lists, system variables.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The bytes of a StrRef, or "<code N>" when it carries a code.
std::string text(StrRef s);
inline StrRef sref(const std::string& s) { return StrRef{s.data(), static_cast<uint16_t>(s.size())}; }
// "145 OUTOFMEMORY": the code with its English name, for failure messages.
std::string codeName(RunCode code);

#define EXPECT_CODE(expr, code) EXPECT_EQ(codeName(expr), codeName(code))
#define ASSERT_CODE(expr, code) ASSERT_EQ(codeName(expr), codeName(code))
