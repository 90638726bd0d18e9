// Fuzz target: parameter lookup in outside text (command lines, parameter blocks).
//
// Input: two bytes of flags (low byte first), then the name; a zero byte,
// when present, ends the name and starts the parameter text. Each lookup
// must leave exactly its result on the stack, or nothing on failure.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "core/params.h"
#include "flow/runtime.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_input.h"

namespace {

void check(uint16_t mark, StrRef result) {
  if (result.ptr != nullptr ? tempMark() != mark + 1 : tempMark() != mark) __builtin_trap();
  tempRelease(mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = systemInit() == 0;
  FuzzInput input;
  if (!ready || !fuzzInputSplit(data, size, &input)) return 0;
  StrRef name = input.first;
  StrRef text = input.second;

  uint16_t mark = tempMark();
  check(mark, paramValue(text, name, input.flags));
  check(mark, paramValueAnyCase(text, name));
  errorRecord(0, 0);
  return 0;
}
