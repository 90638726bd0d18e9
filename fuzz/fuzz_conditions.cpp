// Fuzz target: the translation of conditions to SQL: expressions, key values, ranges, field lists and literals.
//
// Input: two bytes of flags (low byte first: bits 0-1 the key, 2-4 the
// comparison mode, 5 descending, 8-15 a field type's index), a condition
// expression, a zero byte, then a value (key value, range bound, field list
// or literal), on the table of fuzz_table.h; nothing connects.
#include <cstddef>
#include <cstdint>

#include "core/tempstack.h"
#include "data/conditions.h"
#include "data/translate.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  // The expression's operands are evaluated: waiting and looping words are
  // skipped as in the evaluator's target.
  if (fuzzWaitsOrLoops(data, size) || !fuzzInputSplit(data, size, &input)) return 0;
  FuzzRun run;
  if (!run.ready || !fuzzDeclareTable()) return 0;
  uint16_t key = input.flags & 3;
  uint16_t mode = (input.flags >> 2) & 7;
  bool descending = input.flags & 0x20;
  static constexpr char kTypes[] = "ANDL2O9X";
  char type = kTypes[(input.flags >> 8) % (sizeof kTypes - 1)];
  StrRef value = input.second;

  uint16_t mark = tempMark();
  fuzzCheckResult(mark, exprToSql(1, input.first));
  fuzzCheckResult(mark, keyCondition(value, 1, key, mode + 1));
  fuzzCheckResult(mark, rangeCondition(1, key, value, input.first, kEmpty, 2 + mode % 3));
  fuzzCheckResult(mark, orderByKey(1, key, descending, value));
  fuzzCheckResult(mark, countQuery("t"_sr, key, value, kEmpty, kEmpty));
  uint8_t nulls = 0;
  fuzzCheckResult(mark, fieldLiteral(value, type, &nulls));
  bool pattern = false;
  fuzzCheckResult(mark, sqlPatternLiteral(value, 11, &pattern));
  return 0;
}
