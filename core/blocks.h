// Memory blocks: the context's registry of tagged, guarded allocations.
#pragma once

#include <cstdint>

#include "core/strref.h"

// One registry entry; a free entry has no address.
struct BlockEntry {
  uint16_t tag;
  uint32_t size;
  uint8_t* address;
};

// The registry table of the execution context.
struct BlockRegistry {
  BlockEntry* table;
  uint16_t capacity;
  uint16_t used;
};

// A block as several callers keep it: address, 16-bit length, code 0 or 145.
struct BlockRef {
  uint8_t* address;
  uint16_t len;
  RunCode code;
};

// Fills a block piece by piece; code is set after the first failure.
struct AppendCursor {
  uint8_t* address;
  uint32_t offset;
  RunCode code;
};

struct BlockCount {
  uint16_t count;
  uint16_t highestTag;  // tag of the highest used entry, 0 when none
};

// The owners' tags: contextRelease has each owner free its own blocks.
namespace blockTag {
constexpr uint16_t Lists = 1;        // the string lists
constexpr uint16_t Cursors = 8;      // the cursor table
constexpr uint16_t Temp = 11;        // the temporary-string stack and the work block
constexpr uint16_t Arrays = 12;      // the variable arrays and their elements
constexpr uint16_t SortTable = 14;   // the sort built-ins' table
constexpr uint16_t Dictionary = 20;  // the numbered-file dictionary
constexpr uint16_t Screens = 22;     // form definitions and their texts
}  // namespace blockTag

constexpr uint16_t kNoBlock = 0xFFFF;
constexpr uint8_t kNoFill = 255;
constexpr uint16_t kRegistryStep = 64;

// Sets up an empty registry with room for `capacity` entries; 145 on failure.
RunCode blockRegistryInit(uint16_t capacity);

// Allocates `size` usable bytes plus the guard, filled with `fill` (255: left
// as they are). Gives the entry number, or kNoBlock when no memory.
uint16_t BlockAlloc(uint16_t tag, uint32_t size, uint8_t fill);
uint8_t* blockAddress(uint16_t entry);
// The entry of the live block that starts at `address`, or nullptr: lets a
// caller vouch for an address that came from outside data before using it.
const BlockEntry* blockFind(const void* address);
// A zero-filled block, or nullptr.
uint8_t* BlockNew(uint16_t tag, uint32_t size);
BlockRef BlockNewRef(uint16_t tag, uint16_t size);

// 0; 154 for an address not in the table; 180 for an overwritten guard (the
// block stays allocated); 141 for another tag (the block stays).
RunCode BlockFree(uint16_t tag, const void* address);

// A new block holding the old content, the old one freed; nullptr (old block
// kept) when the new size is not larger or memory runs out.
uint8_t* BlockGrow(uint16_t tag, uint8_t* address, uint32_t oldSize, uint32_t newSize);

// 168 when `address` is not a registered block or the copy would pass its end.
RunCode BlockCopyIn(uint8_t* address, uint32_t offset, const void* source, uint32_t length);

// Copies at most targetLen - offset bytes; gives the bytes copied, or the code
// of an invalid source.
RunCode BoundedCopy(char* target, uint16_t targetLen, uint16_t offset, StrRef source);

// Copies at the cursor (offset rounded up to 4 when `align`) and advances it;
// gives the address written, or nullptr once the cursor carries an error.
uint8_t* BlockAppend(uint16_t tag, AppendCursor& cursor, const void* source, uint32_t length, bool align);

// mode 2: free entries in [first, last]; 3: all entries; else used entries.
BlockCount BlockUsage(uint16_t first, uint16_t last, int mode);

// Shutdown release. With used blocks and leaks not allowed: code 178 and the
// tag of the highest used entry, nothing freed. Otherwise every block and the
// table are freed and the result is {0, 0}.
struct BlockReleaseResult {
  RunCode code;
  uint16_t tag;
};
BlockReleaseResult BlockRelease(bool leaksAllowed);

constexpr uint32_t RoundUp4(uint32_t n) { return n == 0 ? 4 : (n + 3) & ~uint32_t{3}; }

// Test hook: makes the allocation `n` calls from now fail (0 turns it off).
void blockFailAfter(uint32_t n);
