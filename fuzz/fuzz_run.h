// Fuzz runs: every input on a fresh run-time that is released again after it.
//
// Nothing an input makes (arrays, variables, numbered files, lists, open
// streams, connections, the error record) reaches the next input, so every
// finding reproduces from its input alone.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/strref.h"
#include "core/sysvars.h"
#include "core/tempstack.h"
#include "flow/runtime.h"

// The run-time of one input: the context, every built-in and the system
// variables, with writing to files refused (_SAFE bit 256: writes need bit
// 512 as well). `ready` is false when it could not be prepared.
struct FuzzRun {
  static constexpr uint16_t kSafeWriteCheck = 256;
  bool ready;

  FuzzRun() : ready(systemInit() == 0) {
    if (ready) sysBitSet(sysvar::Safe, kSafeWriteCheck, true);
  }
  ~FuzzRun() { runtimeShutdown(); }
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;
};

// Traps unless exactly `result` lies above `mark`, or nothing when it
// carries a code (the convention of every routine that pushes its text);
// then releases down to the mark.
inline void fuzzCheckResult(uint16_t mark, StrRef result) {
  if (result.ptr != nullptr ? tempMark() != mark + 1 : tempMark() != mark) __builtin_trap();
  tempRelease(mark);
}

// The language can wait (TIME$) and loop (FN#ACUM with a condition) as long
// as a procedure asks: inputs that name either are skipped, not reported as
// hangs.
inline bool fuzzWaitsOrLoops(const uint8_t* data, size_t size) {
  for (const char* word : {"TIME$", "ACUM"}) {
    size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= size; ++i)
      if (strncasecmp(reinterpret_cast<const char*>(data) + i, word, n) == 0) return true;
  }
  return false;
}
