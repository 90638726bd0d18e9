// String lists: stores, growth, stacks and queues, bounds.
#include "core/lists.h"

#include <string>

#include "core/errors.h"
#include "core/tempstack.h"
#include "support/test_support.h"

namespace {

// Checks the numbered string lists, which live in one context and share a text area and a string
// capacity. Storing, deleting or growing can move strings that belong to other lists, so the tests
// change one list and then read its neighbours back. Some also look at the capacities and the
// error record, to tell a quiet success from a refused call.
class ListsTest : public RuntimeTest {};

TEST_F(ListsTest, SetBeyondCountCreatesEmptyStrings) {
  ASSERT_CODE(listSet(9, 9, "x"_sr), 0);
  EXPECT_EQ(listCount(9), 10);
  for (uint16_t i = 0; i < 9; ++i) EXPECT_EQ(text(listGet(9, i)), "");
  EXPECT_EQ(text(listGet(9, 9)), "x");
}

TEST_F(ListsTest, GetBeyondEndIsEmptyWithoutError) {
  StrRef s = listGet(3, 100);
  // The pointer is set even for a missing string, so callers can use the empty result without a
  // null check.
  EXPECT_NE(s.ptr, nullptr);
  EXPECT_EQ(s.len, 0);
  EXPECT_EQ(errorLast().code, 0);
}

TEST_F(ListsTest, BadListNumberIs159WithAreaDynStrings) {
  EXPECT_CODE(listSet(39, 0, "x"_sr), rc::StrOutBound);
  EXPECT_EQ(errorLast().code, rc::StrOutBound);
  EXPECT_EQ(errorLast().area, area::DynStrings);
}

TEST_F(ListsTest, ReplacingKeepsNeighboursInAllLists) {
  ASSERT_CODE(listSet(2, 0, "a0"_sr), 0);
  ASSERT_CODE(listSet(2, 1, "a1"_sr), 0);
  ASSERT_CODE(listSet(5, 0, "b0"_sr), 0);
  // Grows the string from 2 to 8 bytes, so the strings stored behind it have to move. The next
  // store does the same with an empty string at index 0 of list 3.
  ASSERT_CODE(listSet(2, 0, "replaced"_sr), 0);
  ASSERT_CODE(listSet(3, 1, "c1"_sr), 0);
  EXPECT_EQ(text(listGet(2, 0)), "replaced");
  EXPECT_EQ(text(listGet(2, 1)), "a1");
  EXPECT_EQ(text(listGet(3, 1)), "c1");
  EXPECT_EQ(text(listGet(5, 0)), "b0");
}

TEST_F(ListsTest, SourceInsideTheListBuffer) {
  ASSERT_CODE(listSet(1, 0, "hello"_sr), 0);
  ASSERT_CODE(listSet(1, 1, "world"_sr), 0);
  // The source points into the very buffer being changed and must not be lost while strings are
  // moved.
  ASSERT_CODE(listSet(1, 0, listGet(1, 1)), 0);
  EXPECT_EQ(text(listGet(1, 0)), "world");
  EXPECT_EQ(text(listGet(1, 1)), "world");
}

TEST_F(ListsTest, LongestTextFromTheStackIsStored) {
  std::string longest(65535, 'q');
  ASSERT_CODE(tempPush(sref(longest)), 0);
  ASSERT_CODE(listSet(6, 0, tempTop()), 0);
  EXPECT_EQ(listGet(6, 0).len, 65535);
}

TEST_F(ListsTest, FullTextAreaGrowsOnceAndStoreSucceeds) {
  std::string chunk(60000, 'z');
  ASSERT_CODE(listSet(4, 0, sref(chunk)), 0);
  EXPECT_EQ(currentContext().lists.textCapacity, 65535u);
  // Two chunks need 120000 bytes, more than 65535, so the area grows to 126976, which is 31 *
  // 4096.
  ASSERT_CODE(listSet(4, 1, sref(chunk)), 0);
  EXPECT_EQ(currentContext().lists.textCapacity, 126976u);
  EXPECT_EQ(text(listGet(4, 1)), chunk);
  EXPECT_EQ(errorLast().code, 0);
}

TEST_F(ListsTest, ManyStringsGrowTheStringCapacity) {
  for (uint16_t i = 0; i < 3000; ++i) ASSERT_CODE(listPush(20, "s"_sr), 0) << i;
  EXPECT_EQ(listCount(20), 3000);
  EXPECT_GE(currentContext().lists.stringCapacity, 4096);
}

TEST_F(ListsTest, QueuesAndStacks) {
  // Both lists are filled alike; the list number decides the order. List 37 gives the oldest
  // string first, list 36 the newest.
  for (StrRef s : {"old"_sr, "mid"_sr, "new"_sr}) {
    ASSERT_CODE(listPush(37, s), 0);
    ASSERT_CODE(listPush(36, s), 0);
  }
  EXPECT_EQ(text(listTop(37)), "old");
  EXPECT_EQ(text(listTop(36)), "new");
  ASSERT_CODE(listPop(37), 0);
  ASSERT_CODE(listPop(36), 0);
  EXPECT_EQ(text(listTop(37)), "mid");
  EXPECT_EQ(text(listTop(36)), "mid");
  ASSERT_CODE(listTrim(36, 0), 0);
  EXPECT_EQ(listCount(36), 0);
  // Popping an empty list is no error.
  EXPECT_CODE(listPop(36), 0);
}

TEST_F(ListsTest, DeleteMovesLaterStringsDown) {
  for (StrRef s : {"a"_sr, "bb"_sr, "ccc"_sr}) ASSERT_CODE(listPush(7, s), 0);
  ASSERT_CODE(listPush(8, "next"_sr), 0);
  // Takes out "bb", so "ccc" moves from index 2 to 1, and list 8 must still find its own string.
  ASSERT_CODE(listDelete(7, 1), 0);
  EXPECT_EQ(listCount(7), 2);
  EXPECT_EQ(text(listGet(7, 1)), "ccc");
  EXPECT_EQ(text(listGet(8, 0)), "next");
  EXPECT_CODE(listDelete(6, 0), 0);
}

TEST_F(ListsTest, ResizeRefusesSmallerValues) {
  EXPECT_CODE(listResize(10, 0xFFFF, 0xFFFF), rc::BadInputData);
  ASSERT_CODE(listSet(0, 0, "keep"_sr), 0);
  // The last two arguments multiply to the text capacity: 4096 * 64 = 262144 bytes.
  ASSERT_CODE(listResize(50, 4096, 64), 0);
  EXPECT_EQ(text(listGet(0, 0)), "keep");
  EXPECT_EQ(currentContext().lists.textCapacity, 64u * 4096);
}

TEST_F(ListsTest, FailedAllocationKeepsTheOldLists) {
  ASSERT_CODE(listSet(0, 0, "keep"_sr), 0);
  blockFailAfter(1);
  EXPECT_CODE(listResize(0xFFFF, 4096, 0xFFFF), rc::OutOfMemory);
  // Switches the forced failure off again before anything else allocates.
  blockFailAfter(0);
  EXPECT_EQ(text(listGet(0, 0)), "keep");
}

}  // namespace
