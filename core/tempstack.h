// Temporary-string stack: short-lived texts between a mark and a release.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/strref.h"

struct TempStrStack {
  uint16_t storageBlock;  // registry entries (tag 11)
  uint16_t slotBlock;
  uint16_t capacity;      // slots; slot 0 always holds the empty base string
  uint16_t top;
  uint16_t highSlot;
  char* writePtr;         // first free byte of storage
  uint32_t storageSize;
  uint32_t highBytes;
  char* storage;
  StrRef* slots;
};

constexpr uint16_t kTempSlots = 128;
constexpr uint32_t kTempBytes = uint32_t{kTempSlots} * 1024;
constexpr uint16_t kScratchMax = 32764;

// Allocates storage and slots in the block registry; 145 on failure.
RunCode tempInit(uint16_t capacity, uint32_t storageSize);
// Frees what tempInit allocated; the code of a failed free (180 for a
// damaged guard) leaves the stack in place.
RunCode tempShutdown();

uint16_t tempMark();
// Makes `mark` the top again (a mark at or above the capacity changes nothing).
uint16_t tempRelease(uint16_t mark);

// Pushes a copy of `s` (which may lie anywhere, even in released storage).
// 0, the code of an invalid `s`, or 145 when no slot or storage is left.
RunCode tempPush(StrRef s);
StrRef tempTop();
// Writable bytes of the top string, for callers that fill what they reserved.
char* tempTopBytes();
// Releases to `mark` and pushes `s`; gives the new top or the failure code.
StrRef tempReleasePush(uint16_t mark, StrRef s);
// Pushes `n` bytes of `fill` (left unfilled when `fill` is 255).
RunCode tempReserve(uint16_t n, uint8_t fill);
RunCode tempConcat(StrRef a, StrRef b);
// Storage end minus the write position minus 4.
uint32_t tempFree();
// The free area at the write position, at most 32764 bytes; nothing is pushed.
StrRef tempScratch();
char* tempScratchBytes();
// Moves the strings at `places` down to be the only ones above `mark`, in
// order, and points each place at its copy. 145 when they cannot fit.
RunCode tempKeep(uint16_t mark, std::initializer_list<StrRef*> places);

// Pushes a result and leaves it the only string above `mark`; a failure
// releases to `mark` and passes the code on.
inline StrRef tempResult(uint16_t mark, StrRef s) {
  if (RunCode code = strValid(s)) {
    tempRelease(mark);
    return strError(code);
  }
  return tempReleasePush(mark, s);
}

// Scoped temporaries: takes the mark when made and releases to it when the
// scope ends, on every path. `result` hands one string back instead: it is
// left the only one above the mark (a failure releases and passes its code
// on, as tempResult), and the scope then releases nothing.
struct TempScope {
  uint16_t mark = tempMark();

  TempScope() = default;
  TempScope(const TempScope&) = delete;
  TempScope& operator=(const TempScope&) = delete;
  ~TempScope() { tempRelease(mark); }

  StrRef result(StrRef s) {
    StrRef kept = tempResult(mark, s);
    mark = kKeepAll;
    return kept;
  }
  // Above every capacity: a release to it changes nothing.
  static constexpr uint16_t kKeepAll = 0xFFFF;
};
