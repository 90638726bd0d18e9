// Variable arrays: creation, growth, element sizes, deletion and the table's growth.
#include "core/vararrays.h"

#include <cstdint>
#include <cstring>

#include "core/context.h"
#include "core/blocks.h"
#include "support/test_support.h"

namespace {

// Tests numbered arrays that come into being on their first write. That write fixes the element
// size, later writes past the end enlarge the array, and reads beyond it give an empty string. The
// arrays hang in a table that grows when a higher number is used. Both kinds of growth move data
// to a new block, so the tests check that old contents survive moves and failed allocations.
class VarArraysTest : public RuntimeTest {};

constexpr uint16_t kFree = 20;  // an array number no other part uses in tests

uint32_t element32(uint16_t array, uint16_t n) {
  StrRef e = arrayGet(array, n);
  // A missing or wrongly sized element gives a marker value, so the comparison fails without
  // reading past the element.
  if (e.len != 4) return 0xDEADBEEF;
  uint32_t v;
  std::memcpy(&v, e.ptr, 4);
  return v;
}

RunCode set32(uint16_t array, uint16_t n, uint32_t v) { return arraySet(array, n, &v, 4); }

TEST_F(VarArraysTest, FirstWriteCreatesAndLaterWritesGrowToExactlyNPlusOne) {
  EXPECT_EQ(arrayGet(kFree, 0).len, 0);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 0);
  // Writing element 2 first creates three elements, with 0 and 1 filled with zeros.
  ASSERT_CODE(set32(kFree, 2, 7), 0);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 3);
  EXPECT_EQ(arrayInfo(kFree, kArrayElementSize), 4);
  EXPECT_EQ(element32(kFree, 0), 0u);
  EXPECT_EQ(element32(kFree, 2), 7u);
  ASSERT_CODE(set32(kFree, 9, 9), 0);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 10);
  EXPECT_EQ(element32(kFree, 2), 7u);  // copied into the new block
  EXPECT_EQ(element32(kFree, 5), 0u);
  EXPECT_EQ(arrayGet(kFree, 10).len, 0);  // beyond the count: nothing
  ASSERT_CODE(set32(kFree, 1, 11), 0);    // inside: no growth
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 10);
  EXPECT_EQ(arrayInfo(kFree, 5), 0);
}

TEST_F(VarArraysTest, ElementSizeIsFixedByTheFirstWrite) {
  ASSERT_CODE(set32(kFree, 0, 1), 0);
  uint16_t small = 5;
  EXPECT_CODE(arraySet(kFree, 0, &small, 2), rc::DimStructError);
  EXPECT_CODE(arraySet(kFree, 4, &small, 2), rc::DimStructError);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 1);
  EXPECT_EQ(element32(kFree, 0), 1u);
  EXPECT_CODE(arraySet(kFree, 0, &small, 0), rc::BadInputData);
  EXPECT_CODE(arraySet(kFree, 0, nullptr, 4), rc::BadInputData);
  // Element 0xFFFF would need a count of 65536, which does not fit in 16 bits.
  EXPECT_CODE(set32(kFree, 0xFFFF, 1), rc::DataOutBound);
  EXPECT_EQ(errorLast().area, area::VarStruct);
}

TEST_F(VarArraysTest, DeleteMovesLaterElementsDown) {
  for (uint16_t i = 0; i < 4; ++i) ASSERT_CODE(set32(kFree, i, 10 + i), 0);
  ASSERT_CODE(arrayDelete(kFree, 1), 0);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 3);
  EXPECT_EQ(element32(kFree, 0), 10u);
  EXPECT_EQ(element32(kFree, 1), 12u);
  EXPECT_EQ(element32(kFree, 2), 13u);
  EXPECT_EQ(arrayGet(kFree, 3).len, 0);
  EXPECT_CODE(arrayDelete(kFree, 3), 0);  // beyond the count
  // Deleting from an array that was never created also counts as success.
  EXPECT_CODE(arrayDelete(kFree + 1, 0), 0);
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 3);
  // Growing again after a delete gives zeros, not the old last element.
  ASSERT_CODE(set32(kFree, 4, 1), 0);
  EXPECT_EQ(element32(kFree, 3), 0u);
}

TEST_F(VarArraysTest, TableGrowsByHalfAndKeepsArrays) {
  ExecContext& ctx = currentContext();
  ASSERT_EQ(ctx.arrays.count, 26);
  ASSERT_CODE(set32(3, 0, 33), 0);
  ASSERT_CODE(set32(26, 0, 26), 0);
  EXPECT_EQ(ctx.arrays.count, 39);
  ASSERT_CODE(set32(100, 0, 100), 0);
  // The new size is the requested number plus its half: 26 gives 39 and 100 gives 150, whatever
  // the old size was.
  EXPECT_EQ(ctx.arrays.count, 150);
  EXPECT_EQ(element32(3, 0), 33u);
  EXPECT_EQ(element32(26, 0), 26u);
  EXPECT_EQ(element32(100, 0), 100u);
  EXPECT_EQ(arrayGet(200, 0).len, 0);
  EXPECT_CODE(set32(0xFFFF, 0, 1), rc::DataOutBound);
}

TEST_F(VarArraysTest, SourceInsideTheGrowingArray) {
  ASSERT_CODE(set32(kFree, 0, 0x01020304), 0);
  StrRef first = arrayGet(kFree, 0);
  // The source pointer leads into the old block, so the value must be copied before that block is
  // given up.
  ASSERT_CODE(arraySet(kFree, 50, first.ptr, first.len), 0);  // the block moves
  EXPECT_EQ(element32(kFree, 50), 0x01020304u);
}

TEST_F(VarArraysTest, NoMemoryKeepsTheArray) {
  ASSERT_CODE(set32(kFree, 1, 5), 0);
  // With 1 the next block allocation fails; 0 turns this off again.
  blockFailAfter(1);
  EXPECT_CODE(set32(kFree, 1000, 1), rc::OutOfMemory);
  blockFailAfter(0);
  // The old block is kept until a new one exists, so both count and contents are unchanged.
  EXPECT_EQ(arrayInfo(kFree, kArrayCount), 2);
  EXPECT_EQ(element32(kFree, 1), 5u);
  blockFailAfter(1);
  EXPECT_CODE(set32(60, 0, 1), rc::OutOfMemory);  // the table cannot grow
  blockFailAfter(0);
  EXPECT_EQ(currentContext().arrays.count, 26);
}

}  // namespace
