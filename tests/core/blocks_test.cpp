// Memory blocks: guards, tags, bounds and growth of the registry.
#include "core/blocks.h"

#include <vector>

#include "support/test_support.h"

namespace {

class BlocksTest : public RuntimeTest {};

TEST_F(BlocksTest, OverwrittenGuardIsReportedAndBlockKept) {
  uint8_t* block = BlockNew(20, 16);
  ASSERT_NE(block, nullptr);
  // Index 16 is the first byte past the 16 requested, so this write damages only the guard.
  block[16] = 0x55;
  EXPECT_CODE(BlockFree(20, block), rc::MemoryOverflow);
  block[16] = 0x00;
  // Restoring the guard's zero lets the same block be freed, which proves the refused call had
  // kept it registered.
  EXPECT_CODE(BlockFree(20, block), 0);
}

TEST_F(BlocksTest, DoubleFreeAndWrongTag) {
  uint8_t* block = BlockNew(20, 8);
  // A wrong tag must leave the block alive, or the correct free on the next line would fail.
  EXPECT_CODE(BlockFree(21, block), rc::InternalError);
  EXPECT_CODE(BlockFree(20, block), 0);
  EXPECT_CODE(BlockFree(20, block), rc::MemoryAllocErr);
}

TEST_F(BlocksTest, CopyInPastTheEndCopiesNothing) {
  uint8_t* block = BlockNew(20, 100);
  uint8_t source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // 95 + 10 passes the end at 100, so not even the five bytes that would fit are written; 90 + 10
  // ends exactly there and is accepted.
  EXPECT_CODE(BlockCopyIn(block, 95, source, 10), rc::DataOutBound);
  EXPECT_EQ(block[95], 0);
  EXPECT_CODE(BlockCopyIn(block, 90, source, 10), 0);
  EXPECT_EQ(block[99], 10);
  uint8_t stray[4];
  // The offset and length fit the array, but it is not a registered block.
  EXPECT_CODE(BlockCopyIn(stray, 0, source, 1), rc::DataOutBound);
}

TEST_F(BlocksTest, FindVouchesOnlyForLiveBlockStarts) {
  uint8_t* block = BlockNew(14, 24);
  ASSERT_NE(blockFind(block), nullptr);
  EXPECT_EQ(blockFind(block)->tag, 14);
  // An address inside a live block does not count, only its start.
  EXPECT_EQ(blockFind(block + 1), nullptr);
  EXPECT_EQ(blockFind(nullptr), nullptr);
  BlockFree(14, block);
  EXPECT_EQ(blockFind(block), nullptr);
}

TEST_F(BlocksTest, TableGrowsAndAddressesStay) {
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 200; ++i) {
    blocks.push_back(BlockNew(30, 4));
    ASSERT_NE(blocks.back(), nullptr);
    // Each block carries its own index, so contents mixed up or lost while the table grows would
    // show in the second loop.
    blocks.back()[0] = static_cast<uint8_t>(i);
  }
  EXPECT_GE(currentContext().blocks.capacity, 200);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(blocks[i][0], static_cast<uint8_t>(i));
    EXPECT_CODE(BlockFree(30, blocks[i]), 0);
  }
}

TEST_F(BlocksTest, GrowKeepsContentAndRefusesShrinking) {
  uint8_t* block = BlockNew(20, 4);
  block[3] = 7;
  // An equal size counts as no growth; the block stays usable for the next call.
  EXPECT_EQ(BlockGrow(20, block, 4, 4), nullptr);
  uint8_t* grown = BlockGrow(20, block, 4, 40);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[3], 7);
  // After growing, the old address is no longer a block, so callers must switch to the returned
  // one.
  EXPECT_CODE(BlockFree(20, block), rc::MemoryAllocErr);
  EXPECT_CODE(BlockFree(20, grown), 0);
}

TEST_F(BlocksTest, AppendAlignsAndStopsAtTheEnd) {
  AppendCursor cursor{BlockNew(20, 12), 0, 0};
  EXPECT_NE(BlockAppend(20, cursor, "ab", 2, false), nullptr);
  uint8_t* aligned = BlockAppend(20, cursor, "cd", 2, true);
  // "ab" ends at offset 2, and alignment moves the next start to 4.
  EXPECT_EQ(aligned, cursor.address + 4);
  EXPECT_EQ(BlockAppend(20, cursor, "0123456789", 10, false), nullptr);
  EXPECT_CODE(cursor.code, rc::DataOutBound);
  // One byte would still fit at offset 6, but the code recorded by the failed append stops later
  // ones.
  EXPECT_EQ(BlockAppend(20, cursor, "x", 1, false), nullptr);
}

TEST_F(BlocksTest, BoundedCopyClipsAndPassesCodes) {
  char target[6] = "-----";
  // Size 5 less position 3 leaves room for two characters.
  EXPECT_EQ(BoundedCopy(target, 5, 3, "abcdef"_sr), 2);
  EXPECT_STREQ(target, "---ab");
  EXPECT_CODE(BoundedCopy(target, 5, 0, strError(rc::FileIo)), rc::FileIo);
  // An error reference carrying 0 must not pass for success.
  EXPECT_CODE(BoundedCopy(target, 5, 0, strError(0)), rc::Undefined);
}

TEST_F(BlocksTest, ReleaseReportsTheOwnerOfALeftBlock) {
  BlockNew(22, 8);
  BlockReleaseResult left = BlockRelease(false);
  EXPECT_CODE(left.code, rc::MemoryLeaks);
  EXPECT_EQ(left.tag, 22);
}

TEST_F(BlocksTest, FailingAllocationGivesNoBlock) {
  blockFailAfter(1);
  EXPECT_EQ(BlockAlloc(20, 8, 0), kNoBlock);
  // The count includes the failing call: the first allocation works and the second, in
  // BlockNewRef, fails.
  blockFailAfter(2);
  EXPECT_NE(BlockAlloc(20, 8, 0), kNoBlock);
  EXPECT_EQ(BlockNewRef(20, 8).code, rc::OutOfMemory);
}

TEST(RoundUp4, Values) {
  // Zero still rounds up to a full unit of four.
  EXPECT_EQ(RoundUp4(0), 4u);
  EXPECT_EQ(RoundUp4(4), 4u);
  EXPECT_EQ(RoundUp4(5), 8u);
}

}  // namespace
