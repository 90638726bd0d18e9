// The execution context: the one owner of every long-lived structure.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "core/blocks.h"

// One numbered array of fixed-size elements (variables, dictionaries...).
struct VarArray {
  uint8_t* elements;
  uint16_t elementSize;
  uint16_t count;
};

// The table of variable arrays: `entries` holds `count` descriptors.
struct VarArrayTable {
  VarArray* entries;
  uint16_t elementSize;
  uint16_t count;
};

// Forgets a process-wide table whose entries live as long as the context.
using ContextReset = void (*)();
constexpr uint8_t kContextResets = 16;

struct ExecContext {
  BlockRegistry blocks;
  TempStrStack temp;
  VarArrayTable arrays;
  uint8_t* workBlock;  // 240 bytes, tag 11
  StringLists lists;
  RunCode lastError;
  uint32_t lastArea;
  uint8_t cancel;
  int16_t screenPlace[2][7];
  bool prepared;
  ContextReset resets[kContextResets];
  uint8_t resetCount;
};

ExecContext& currentContext();

// Prepares registry, work block, stack, lists and the array table once:
// 124 when already prepared (nothing is created twice), 145 on no memory.
RunCode contextPrepare();
// Frees everything contextPrepare made, by owner, until no block is left.
// The registered resets run first, the last registered first, while the
// context is still whole; then the list is empty.
void contextRelease();
// Registers `reset` for the release of the prepared context, so that no
// process-wide table keeps an entry into a context that is gone. A second
// registration of the same function, or one without a prepared context,
// does nothing; false when the list is full.
bool contextOnRelease(ContextReset reset);

// 0 or 1 sets the request; 122 asks (122 when set, else 0); any other value
// gives the request unchanged.
uint8_t cancelRequest(uint8_t v);
