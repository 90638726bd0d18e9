// Memory blocks: the context's registry of tagged, guarded allocations.
#include "core/blocks.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/context.h"

namespace {

// Hands out heap blocks and records the tag, size and address of each in a table held by the
// current context; an entry with a null address is free. Four guard bytes follow each block, and
// BlockFree compares them to detect a write past the end. Allocation yields an entry index, which
// blockAddress turns into a pointer; freeing and copying take the block's start address and find
// its entry by linear search.
constexpr uint8_t kGuard[4] = {0x00, 0x21, 0x21, 0x00};

// Zero means no failure is planned. With 2, the first allocation lowers it to 1 and goes on to
// malloc, the second reaches 0 and fails, and later ones go through again.
uint32_t failCountdown = 0;

// Every byte the registry hands out comes through here, so a test can make
// the Nth allocation fail.
void* rawAlloc(size_t bytes) {
  if (failCountdown != 0 && --failCountdown == 0) return nullptr;
  return std::malloc(bytes);
}

BlockRegistry& registry() { return currentContext().blocks; }

// The table itself is a guarded block outside the table.
BlockEntry* allocTable(uint16_t capacity) {
  size_t bytes = sizeof(BlockEntry) * capacity;
  auto* raw = static_cast<uint8_t*>(rawAlloc(bytes + sizeof kGuard));
  if (raw == nullptr) return nullptr;
  std::memset(raw, 0, bytes);
  std::memcpy(raw + bytes, kGuard, sizeof kGuard);
  return reinterpret_cast<BlockEntry*>(raw);
}

int findEntry(const void* address) {
  BlockRegistry& reg = registry();
  for (uint16_t i = 0; i < reg.capacity; ++i)
    if (reg.table[i].address != nullptr && reg.table[i].address == address) return i;
  return -1;
}

bool growTable() {
  BlockRegistry& reg = registry();
  if (reg.capacity > 0xFFFF - kRegistryStep - 1) return false;
  uint16_t capacity = static_cast<uint16_t>(reg.capacity + kRegistryStep);
  BlockEntry* table = allocTable(capacity);
  if (table == nullptr) return false;
  // Entries keep their positions, so indexes handed out earlier stay valid, but pointers from
  // blockFind into the old table do not.
  if (reg.capacity) std::memcpy(table, reg.table, sizeof(BlockEntry) * reg.capacity);
  std::free(reg.table);
  reg.table = table;
  reg.capacity = capacity;
  return true;
}

}  // namespace

void blockFailAfter(uint32_t n) { failCountdown = n; }

RunCode blockRegistryInit(uint16_t capacity) {
  BlockRegistry& reg = registry();
  reg.table = allocTable(capacity);
  if (reg.table == nullptr) return rc::OutOfMemory;
  reg.capacity = capacity;
  reg.used = 0;
  return 0;
}

uint16_t BlockAlloc(uint16_t tag, uint32_t size, uint8_t fill) {
  BlockRegistry& reg = registry();
  if (reg.used >= reg.capacity && !growTable()) return kNoBlock;
  for (uint16_t i = 0; i < reg.capacity; ++i) {
    BlockEntry& entry = reg.table[i];
    if (entry.address != nullptr) continue;
    auto* bytes = static_cast<uint8_t*>(rawAlloc(size_t{size} + sizeof kGuard));
    if (bytes == nullptr) return kNoBlock;
    if (fill != kNoFill) std::memset(bytes, fill, size);
    std::memcpy(bytes + size, kGuard, sizeof kGuard);
    entry = BlockEntry{tag, size, bytes};
    ++reg.used;
    return i;
  }
  return kNoBlock;
}

uint8_t* blockAddress(uint16_t entry) {
  BlockRegistry& reg = registry();
  return entry < reg.capacity ? reg.table[entry].address : nullptr;
}

const BlockEntry* blockFind(const void* address) {
  int i = address ? findEntry(address) : -1;
  return i < 0 ? nullptr : &registry().table[i];
}

uint8_t* BlockNew(uint16_t tag, uint32_t size) { return blockAddress(BlockAlloc(tag, size, 0)); }

BlockRef BlockNewRef(uint16_t tag, uint16_t size) {
  uint8_t* address = BlockNew(tag, size);
  if (address == nullptr) return BlockRef{nullptr, 0, rc::OutOfMemory};
  return BlockRef{address, size, 0};
}

RunCode BlockFree(uint16_t tag, const void* address) {
  int i = findEntry(address);
  if (i < 0) return rc::MemoryAllocErr;
  BlockEntry& entry = registry().table[i];
  // The guard is checked before the tag, and either failure leaves the block allocated and
  // registered.
  if (std::memcmp(entry.address + entry.size, kGuard, sizeof kGuard) != 0) return rc::MemoryOverflow;
  if (entry.tag != tag) return rc::InternalError;
  std::free(entry.address);
  entry.address = nullptr;
  --registry().used;
  return 0;
}

// Moves the contents to a larger zero-filled block: from 10 to 16 bytes, bytes 0 to 9 are copied
// and 10 to 15 stay zero. A null result leaves the old block in place; a null address just
// allocates.
uint8_t* BlockGrow(uint16_t tag, uint8_t* address, uint32_t oldSize, uint32_t newSize) {
  if (newSize <= oldSize) return nullptr;
  uint8_t* grown = BlockNew(tag, newSize);
  if (grown == nullptr) return nullptr;
  if (address != nullptr) {
    if (BlockCopyIn(grown, 0, address, oldSize) != 0) {
      BlockFree(tag, grown);
      return nullptr;
    }
    BlockFree(tag, address);
  }
  return grown;
}

RunCode BlockCopyIn(uint8_t* address, uint32_t offset, const void* source, uint32_t length) {
  int i = findEntry(address);
  if (i < 0) return rc::DataOutBound;
  // Summed in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass the check.
  uint64_t end = uint64_t{offset} + length;
  if (end > registry().table[i].size) return rc::DataOutBound;
  if (length) std::memmove(address + offset, source, length);
  return 0;
}

// Cuts the source to the room left: with targetLen 10 and offset 7, five bytes become three.
// Success returns the count copied in the same type as the error codes, so a nonzero result alone
// does not mean failure.
RunCode BoundedCopy(char* target, uint16_t targetLen, uint16_t offset, StrRef source) {
  if (RunCode code = strValid(source)) return code;
  if (target == nullptr) return rc::Undefined;
  if (offset >= targetLen) return 0;
  uint16_t room = static_cast<uint16_t>(targetLen - offset);
  uint16_t count = source.len < room ? source.len : room;
  std::memmove(target + offset, source.ptr, count);
  return count;
}

// With align set, offset 5 is rounded up to 8. A failed copy is stored in the cursor and makes
// later calls return null, so a series of appends can be checked once at its end.
uint8_t* BlockAppend(uint16_t tag, AppendCursor& cursor, const void* source, uint32_t length, bool align) {
  (void)tag;
  if (cursor.code != 0 || cursor.address == nullptr) return nullptr;
  uint32_t offset = align ? (cursor.offset + 3) & ~uint32_t{3} : cursor.offset;
  if (RunCode code = BlockCopyIn(cursor.address, offset, source, length)) {
    cursor.code = code;
    return nullptr;
  }
  cursor.offset = offset + length;
  return cursor.address + offset;
}

BlockCount BlockUsage(uint16_t first, uint16_t last, int mode) {
  BlockRegistry& reg = registry();
  BlockCount result{0, 0};
  for (uint32_t i = first; i <= last && i < reg.capacity; ++i) {
    bool inUse = reg.table[i].address != nullptr;
    // The last used entry in the range wins, so this is the tag at the highest index, not the
    // largest tag.
    if (inUse) result.highestTag = reg.table[i].tag;
    if (mode == 3 || (mode == 2 ? !inUse : inUse)) ++result.count;
  }
  return result;
}

BlockReleaseResult BlockRelease(bool leaksAllowed) {
  BlockRegistry& reg = registry();
  BlockCount usage = BlockUsage(0, 0xFFFF, 1);
  if (usage.count > 0 && !leaksAllowed) return {rc::MemoryLeaks, usage.highestTag};
  for (uint16_t i = 0; i < reg.capacity; ++i) std::free(reg.table[i].address);
  std::free(reg.table);
  // A capacity of 0 makes the next BlockAlloc build a fresh table through growTable.
  reg = BlockRegistry{nullptr, 0, 0};
  return {0, 0};
}
