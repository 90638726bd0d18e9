// Fuzz target: parameter lookup in outside text (command lines, parameter blocks).
//
// Input: two bytes of flags (low byte first), then the name; a zero byte,
// when present, ends the name and starts the parameter text. Each lookup
// must leave exactly its result on the stack, or nothing on failure.
#include <cstddef>
#include <cstdint>

#include "core/params.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  FuzzRun run;
  if (!run.ready) return 0;
  uint16_t mark = tempMark();
  fuzzCheckResult(mark, paramValue(input.second, input.first, input.flags));
  fuzzCheckResult(mark, paramValueAnyCase(input.second, input.first));
  return 0;
}
