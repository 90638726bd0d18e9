// Fuzz target: the evaluator on outside text (a procedure line).
//
// Every input runs on a fresh run-time with every built-in and with writing
// to files refused; it is evaluated as one expression list and must leave
// the stack and the argument list as it found them.
#include <cstddef>
#include <cstdint>

#include "core/lists.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_run.h"
#include "lang/evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzWaitsOrLoops(data, size)) return 0;
  FuzzRun run;
  if (!run.ready) return 0;
  StrRef text{reinterpret_cast<const char*>(data), static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size)};
  uint16_t mark = tempMark();
  uint16_t arguments = listCount(list::Arguments);
  Evaluate(text);
  if (tempMark() > mark + 1 || listCount(list::Arguments) != arguments) __builtin_trap();
  return 0;
}
