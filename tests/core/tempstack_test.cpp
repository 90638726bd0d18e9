// Temporary-string stack: marks, releases, limits and overlapping copies.
#include "core/tempstack.h"

#include <string>

#include "support/test_support.h"

namespace {

// Tests the stack that holds temporary strings. A push copies a string into the next slot,
// tempMark tells how many slots are in use, and tempRelease goes back to an earlier count. Strings
// from released slots may still be the source of the next push, so copying has to cope with
// overlap. TempScope ties the release to leaving a block.
class TempStackTest : public RuntimeTest {};

TEST_F(TempStackTest, ReleasePushKeepsOnlyTheResult) {
  uint16_t mark = tempMark();
  ASSERT_CODE(tempPush("one"_sr), 0);
  ASSERT_CODE(tempPush("two"_sr), 0);
  ASSERT_CODE(tempPush("third"_sr), 0);
  StrRef result = tempReleasePush(mark, tempTop());
  EXPECT_EQ(text(result), "third");
  EXPECT_EQ(tempMark(), mark + 1);
}

TEST_F(TempStackTest, AtMost127StringsAboveTheBase) {
  uint16_t mark = tempMark();
  for (int i = 0; i < 127; ++i) ASSERT_CODE(tempPush("x"_sr), 0) << i;
  EXPECT_CODE(tempPush("x"_sr), rc::OutOfMemory);
  tempRelease(mark);
  EXPECT_CODE(tempPush("x"_sr), 0);
}

TEST_F(TempStackTest, StorageEndMayNotBeReached) {
  std::string big(65535, 'a');
  ASSERT_CODE(tempPush(sref(big)), 0);
  // The first string already takes 65536 bytes after rounding, and a second of that size no longer
  // fits.
  EXPECT_CODE(tempPush(sref(big)), rc::OutOfMemory);
  EXPECT_EQ(tempTop().len, 65535);
}

TEST_F(TempStackTest, LengthsRoundUpToFour) {
  uint32_t before = tempFree();
  ASSERT_CODE(tempPush(""_sr), 0);
  EXPECT_EQ(tempFree(), before);
  ASSERT_CODE(tempPush("a"_sr), 0);
  EXPECT_EQ(tempFree(), before - 4);
  ASSERT_CODE(tempPush("abcde"_sr), 0);
  // The empty string took nothing, "a" took 4 bytes and "abcde" 8, which makes 12.
  EXPECT_EQ(tempFree(), before - 12);
}

TEST_F(TempStackTest, InvalidStringPassesItsCode) {
  uint16_t mark = tempMark();
  EXPECT_CODE(tempPush(strError(rc::FileIo)), rc::FileIo);
  // A code of 0 would read as success, so an invalid string carrying 0 is reported as Undefined.
  EXPECT_CODE(tempPush(strError(0)), rc::Undefined);
  EXPECT_CODE(tempConcat("a"_sr, strError(rc::SyntaxError)), rc::SyntaxError);
  EXPECT_EQ(tempMark(), mark);
}

TEST_F(TempStackTest, ReleasePushCopiesFromReleasedArea) {
  uint16_t mark = tempMark();
  ASSERT_CODE(tempPush("abcdefgh"_sr), 0);
  ASSERT_CODE(tempPush("0123456789"_sr), 0);
  StrRef second = tempTop();
  // The source lies at bytes 8 to 17 and moves to 0 to 9, so the two ranges share bytes 8 and 9.
  EXPECT_EQ(text(tempReleasePush(mark, second)), "0123456789");
}

TEST_F(TempStackTest, ConcatOfStringsInReleasedStorage) {
  uint16_t mark = tempMark();
  ASSERT_CODE(tempPush("left-"_sr), 0);
  StrRef a = tempTop();
  ASSERT_CODE(tempPush("right"_sr), 0);
  StrRef b = tempTop();
  tempRelease(mark);
  // "left-" lies at the start of the storage, just where "right" must go first; a simple copy in
  // order would destroy it before it was read.
  ASSERT_CODE(tempConcat(b, a), 0);
  EXPECT_EQ(text(tempTop()), "rightleft-");
}

TEST_F(TempStackTest, KeepMovesStringsDownInOrder) {
  uint16_t mark = tempMark();
  ASSERT_CODE(tempPush("junk"_sr), 0);
  ASSERT_CODE(tempPush("first"_sr), 0);
  StrRef first = tempTop();
  ASSERT_CODE(tempPush("more junk"_sr), 0);
  ASSERT_CODE(tempPush("second!"_sr), 0);
  StrRef second = tempTop();
  // Strings are kept in the order of the list, not of the stack, and the passed references are
  // updated to the new places. Writing "second!" to bytes 0 to 6 would hit "first", which begins
  // at 4, so the order of copying matters.
  ASSERT_CODE(tempKeep(mark, {&second, &first}), 0);
  EXPECT_EQ(tempMark(), mark + 2);
  EXPECT_EQ(text(second), "second!");
  EXPECT_EQ(text(first), "first");
  EXPECT_EQ(text(tempTop()), "first");
}

TEST_F(TempStackTest, ReserveAndScratch) {
  ASSERT_CODE(tempReserve(3, '*'), 0);
  EXPECT_EQ(text(tempTop()), "***");
  EXPECT_EQ(tempScratch().len, kScratchMax);
  EXPECT_EQ(tempScratch().ptr, tempScratchBytes());
}

TEST_F(TempStackTest, ReleaseAtOrAboveCapacityChangesNothing) {
  ASSERT_CODE(tempPush("x"_sr), 0);
  uint16_t top = tempMark();
  // tempRelease returns the count in use afterwards, here the unchanged top.
  EXPECT_EQ(tempRelease(kTempSlots), top);
  EXPECT_EQ(tempMark(), top);
}

// A scope releases on every way out; a result is the one string it leaves.
TEST_F(TempStackTest, ScopeReleasesOnEveryExitAndHandsBackOneResult) {
  auto fill = [](bool early) -> RunCode {
    TempScope scope;
    if (tempPush("one"_sr) || tempPush("two"_sr)) return rc::OutOfMemory;
    if (early) return rc::BadInputData;
    return 0;
  };
  auto build = [](StrRef last) -> StrRef {
    TempScope scope;
    if (tempPush("work"_sr)) return strError(rc::OutOfMemory);
    // The result replaces "work" in the caller's view of the stack; an invalid one hands on its
    // code and leaves no string.
    return scope.result(last);
  };
  uint16_t mark = tempMark();
  EXPECT_CODE(fill(true), rc::BadInputData);
  EXPECT_EQ(tempMark(), mark);
  EXPECT_CODE(fill(false), 0);
  EXPECT_EQ(tempMark(), mark);
  StrRef kept = build("kept"_sr);
  EXPECT_EQ(text(kept), "kept");
  EXPECT_EQ(tempMark(), mark + 1);
  tempRelease(mark);
  EXPECT_CODE(strValid(build(strError(rc::DataOutBound))), rc::DataOutBound);
  EXPECT_EQ(tempMark(), mark);
}

}  // namespace
