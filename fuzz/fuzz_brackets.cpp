// Fuzz target: bracket expansion of outside text, with its flags and defaults list taken from the input.
//
// Input: two bytes of flags (low byte first), then the text; a zero byte, when
// present, ends the text and starts the defaults list. The runtime is
// prepared once, with every built-in (MACRO$ expands recursively) and with
// writing to files refused.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "flow/runtime.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_input.h"
#include "lang/brackets.h"
#include "lang/variables.h"

namespace {

constexpr uint16_t kSafeWriteCheck = 256;  // _SAFE: writes need bit 512 as well

bool prepare() {
  if (systemInit() != 0) return false;
  sysBitSet(sysvar::Safe, kSafeWriteCheck, true);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  FuzzInput input;
  if (!ready || !fuzzInputSplit(data, size, &input)) return 0;

  uint16_t mark = tempMark();
  RunCode warning = 0;
  StrRef result = ExpandBrackets(input.first, input.flags, input.second, &warning);
  // Exactly the result above the mark, or nothing on failure.
  if (result.ptr != nullptr ? tempMark() != mark + 1 : tempMark() != mark) __builtin_trap();
  tempRelease(mark);
  errorRecord(0, 0);
  errorDetail(0, kEmpty, false);
  cancelRequest(0);
  return 0;
}
