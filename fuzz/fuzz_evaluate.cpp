// Fuzz target: the evaluator on outside text (a procedure line).
//
// The runtime is prepared once with every built-in, and with writing to files refused; every input is evaluated as
// one expression list and must leave the stack and the lists as it found them.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "flow/runtime.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace {

constexpr uint16_t kSafeWriteCheck = 256;  // _SAFE: writes need bit 512 as well

bool prepare() {
  if (systemInit() != 0) return false;
  sysBitSet(sysvar::Safe, kSafeWriteCheck, true);
  return true;
}

// The language can wait (TIME$) and loop (FN#ACUM with a condition) as long
// as a procedure asks: such inputs are skipped, not reported as hangs.
bool waitsOrLoops(const uint8_t* data, size_t size) {
  for (const char* word : {"TIME$", "ACUM"}) {
    size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= size; ++i)
      if (strncasecmp(reinterpret_cast<const char*>(data) + i, word, n) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  if (!ready || waitsOrLoops(data, size)) return 0;
  StrRef text{reinterpret_cast<const char*>(data), static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size)};
  uint16_t mark = tempMark();
  uint16_t arguments = listCount(list::Arguments);
  Evaluate(text);
  if (tempMark() > mark + 1 || listCount(list::Arguments) != arguments) __builtin_trap();
  tempRelease(mark);
  // Start the next input from a clean record; _PRECIS may have been changed.
  errorRecord(0, 0);
  errorDetail(0, kEmpty, false);
  cancelRequest(0);
  sysIntSet(sysvar::Precis, 2);
  return 0;
}
