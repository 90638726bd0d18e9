// Temporary-string stack: short-lived texts between a mark and a release.
#include "core/tempstack.h"

#include <cassert>
#include <cstring>

#include "core/context.h"
#include "core/blocks.h"

namespace {

TempStrStack& stack() { return currentContext().temp; }

char* storageEnd(const TempStrStack& s) { return s.storage + s.storageSize; }

// Claims a slot and room for `len` bytes; the caller fills them.
RunCode claim(uint16_t len, char** where) {
  TempStrStack& s = stack();
  // `top` is an index and slot 0 is the base, so a capacity of 128 allows 127 pushed strings.
  if (s.top >= s.capacity - 1) return rc::OutOfMemory;
  uint32_t rounded = len == 0 ? 0 : RoundUp4(len);
  // Strictly less is required, so the write position never reaches the end of storage. Both checks
  // come before any change, and a refused claim leaves the stack as it was.
  if (rounded >= static_cast<uint32_t>(storageEnd(s) - s.writePtr)) return rc::OutOfMemory;
  char* start = s.writePtr;
  char* next = start + rounded;
  uint32_t inUse = static_cast<uint32_t>(next - s.storage);
  if (inUse > s.highBytes) s.highBytes = inUse;
  ++s.top;
  if (s.top > s.highSlot) s.highSlot = s.top;
  s.slots[s.top] = StrRef{start, len};
  s.writePtr = next;
  *where = start;
  return 0;
}

}  // namespace

RunCode tempInit(uint16_t capacity, uint32_t storageSize) {
  TempStrStack& s = stack();
  s.storageBlock = BlockAlloc(blockTag::Temp, storageSize, 0);
  if (s.storageBlock == kNoBlock) return rc::OutOfMemory;
  s.slotBlock = BlockAlloc(blockTag::Temp, uint32_t{capacity} * sizeof(StrRef), 0);
  // Gives back the first block, so a failed start keeps no storage behind.
  if (s.slotBlock == kNoBlock) {
    BlockFree(blockTag::Temp, blockAddress(s.storageBlock));
    return rc::OutOfMemory;
  }
  s.storage = reinterpret_cast<char*>(blockAddress(s.storageBlock));
  s.slots = reinterpret_cast<StrRef*>(blockAddress(s.slotBlock));
  s.capacity = capacity;
  s.storageSize = storageSize;
  s.top = 0;
  s.highSlot = 0;
  s.highBytes = 0;
  s.writePtr = s.storage;
  // The empty base string lets tempRelease(0) find the start of storage like any other mark.
  s.slots[0] = StrRef{s.storage, 0};
  return 0;
}

RunCode tempShutdown() {
  TempStrStack& s = stack();
  RunCode code = s.storage ? BlockFree(blockTag::Temp, s.storage) : 0;
  if (code == 0 && s.slots) code = BlockFree(blockTag::Temp, s.slots);
  if (code == 0) s = TempStrStack{};
  return code;
}

uint16_t tempMark() { return stack().top; }

uint16_t tempRelease(uint16_t mark) {
  TempStrStack& s = stack();
  // TempScope relies on this: its kKeepAll mark makes the destructor's release do nothing.
  if (mark >= s.capacity) return s.top;
  assert(mark <= s.top && "release to a mark above the top");
  StrRef base = s.slots[mark];
  // The write position is derived from the slot that becomes the top, with the same rounding
  // claim() used. A 5-byte string at offset 8 puts it at 16. The released bytes are not cleared,
  // so they can still be copied until something overwrites them.
  s.writePtr = const_cast<char*>(base.ptr) + (base.len == 0 ? 0 : RoundUp4(base.len));
  s.top = mark;
  return mark;
}

RunCode tempPush(StrRef source) {
  if (RunCode code = strValid(source)) return code;
  char* where;
  // Keep the source's address: claim() does not move bytes.
  if (RunCode code = claim(source.len, &where)) return code;
  // memmove, because a source in released storage may overlap its destination.
  if (source.len) std::memmove(where, source.ptr, source.len);
  return 0;
}

StrRef tempTop() {
  TempStrStack& s = stack();
  return s.slots[s.top];
}

char* tempTopBytes() { return const_cast<char*>(tempTop().ptr); }

// Releasing first lets the result slide down over the strings it was made from. If the push fails,
// the stack stays at `mark`.
StrRef tempReleasePush(uint16_t mark, StrRef s) {
  tempRelease(mark);
  if (RunCode code = tempPush(s)) return strError(code);
  return tempTop();
}

RunCode tempReserve(uint16_t n, uint8_t fill) {
  char* where;
  if (RunCode code = claim(n, &where)) return code;
  if (fill != 255) std::memset(where, fill, n);
  return 0;
}

RunCode tempConcat(StrRef a, StrRef b) {
  if (RunCode code = strValid(a)) return code;
  if (RunCode code = strValid(b)) return code;
  uint32_t total = uint32_t{a.len} + b.len;
  if (total > 0xFFFF) return rc::OutOfMemory;
  char* where;
  if (RunCode code = claim(static_cast<uint16_t>(total), &where)) return code;
  // A part lying in released storage where the result goes is staged first.
  auto overlaps = [&](StrRef p) { return p.ptr < where + total && where < p.ptr + p.len; };
  // Copying `a` straight to its place could destroy bytes of `b` not yet read, or the reverse. The
  // staging buffer holds any total, which is at most 65535 here.
  if (overlaps(a) || overlaps(b)) {
    static char staging[0x10000];
    std::memcpy(staging, a.ptr, a.len);
    std::memcpy(staging + a.len, b.ptr, b.len);
    std::memcpy(where, staging, total);
  } else {
    std::memcpy(where, a.ptr, a.len);
    std::memcpy(where + a.len, b.ptr, b.len);
  }
  return 0;
}

uint32_t tempFree() {
  TempStrStack& s = stack();
  // The 4 bytes held back make every length up to this value claimable: rounding adds at most 3,
  // and claim() needs strictly less than what is left. With 99 bytes left this gives 95, which
  // rounds to 96 and fits.
  auto room = storageEnd(s) - s.writePtr - 4;
  return room > 0 ? static_cast<uint32_t>(room) : 0;
}

StrRef tempScratch() {
  uint32_t room = tempFree();
  return StrRef{stack().writePtr, static_cast<uint16_t>(room < kScratchMax ? room : kScratchMax)};
}

char* tempScratchBytes() { return stack().writePtr; }

RunCode tempKeep(uint16_t mark, std::initializer_list<StrRef*> places) {
  TempStrStack& s = stack();
  // The first pass checks and sums before anything moves, so an invalid string or too little room
  // leaves the stack and the places unchanged.
  uint32_t total = 0;
  for (StrRef* place : places) {
    if (RunCode code = strValid(*place)) return code;
    total += RoundUp4(place->len);
  }
  if (total >= tempFree()) return rc::OutOfMemory;
  // Park every string in the free area, then push them down in order: each
  // push only overwrites parked copies that were already moved.
  char* parked = s.writePtr;
  // Holds where each parked copy lies, since the places still point at the old strings until their
  // push.
  StrRef copies[kTempSlots];
  size_t n = 0;
  for (StrRef* place : places) {
    if (n == kTempSlots) return rc::OutOfMemory;
    std::memmove(parked, place->ptr, place->len);
    copies[n++] = StrRef{parked, place->len};
    parked += RoundUp4(place->len);
  }
  // Only now may the originals be overwritten. Pushes start at or below the parking area and
  // advance by the same rounded lengths, so none reaches a copy still waiting.
  tempRelease(mark);
  n = 0;
  for (StrRef* place : places) {
    if (RunCode code = tempPush(copies[n++])) return code;
    *place = tempTop();
  }
  return 0;
}
