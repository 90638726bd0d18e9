// The execution context: its release runs the resets registered with it.
#include "core/context.h"

#include <string>

#include "support/test_support.h"

namespace {

std::string order;
void resetA() { order += 'a'; }
void resetB() { order += 'b'; }

class ContextTest : public RuntimeTest {};

TEST_F(ContextTest, ReleaseRunsEachRegisteredResetOnceLastFirst) {
  order.clear();
  EXPECT_TRUE(contextOnRelease(resetA));
  EXPECT_TRUE(contextOnRelease(resetB));
  EXPECT_TRUE(contextOnRelease(resetA));  // already there
  contextRelease();
  EXPECT_EQ(order, "ba");
  // Nothing is kept without a prepared context, and a new one starts empty.
  EXPECT_TRUE(contextOnRelease(resetA));
  ASSERT_CODE(contextPrepare(), 0);
  contextRelease();
  EXPECT_EQ(order, "ba");
  ASSERT_CODE(contextPrepare(), 0);
}

}  // namespace
