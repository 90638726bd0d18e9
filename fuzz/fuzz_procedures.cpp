// Fuzz target: procedure files: read whole, line ends made ";", a prefix removed, evaluated.
//
// Input: two bytes of runProcedureFile flags (low byte first), the prefix, a
// zero byte, then the file's content. The run must leave the stack and the
// argument list as it found them.
#include <cstddef>
#include <cstdint>

#include "core/lists.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"
#include "lang/procedures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (fuzzWaitsOrLoops(data, size) || !fuzzInputSplit(data, size, &input)) return 0;
  fuzzScratchWrite("p.prc", input.second);
  {
    FuzzRun run;
    if (run.ready) {
      uint16_t mark = tempMark();
      uint16_t arguments = listCount(list::Arguments);
      runProcedureFile("p.prc"_sr, input.flags, input.first);
      if (tempMark() != mark || listCount(list::Arguments) != arguments) __builtin_trap();
    }
  }
  fuzzScratchClear();
  return 0;
}
