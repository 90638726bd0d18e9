// Fuzz target: bracket expansion of outside text, with its flags and defaults list taken from the input.
//
// Input: two bytes of flags (low byte first), then the text; a zero byte, when
// present, ends the text and starts the defaults list. Every input runs on a
// fresh run-time with every built-in (MACRO$ expands recursively) and with
// writing to files refused.
#include <cstddef>
#include <cstdint>

#include "core/tempstack.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "lang/brackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  FuzzRun run;
  if (!run.ready) return 0;
  uint16_t mark = tempMark();
  RunCode warning = 0;
  fuzzCheckResult(mark, ExpandBrackets(input.first, input.flags, input.second, &warning));
  return 0;
}
