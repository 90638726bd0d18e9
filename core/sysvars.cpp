// System variables: reads and writes of the fixed-number variables.
#include "core/sysvars.h"

#include "core/errors.h"
#include "core/lists.h"

RunCode sysIntSet(uint16_t n, int16_t v) { return arraySet(vararray::IntegerVars, n, &v, sizeof v); }

bool sysBit(uint16_t n, uint16_t mask) { return (static_cast<uint16_t>(sysInt(n)) & mask) != 0; }

// Works on the unsigned form so that the top bit is handled like the others. The result comes from
// reading the variable again, so it reflects what is stored even if the write failed.
bool sysBitSet(uint16_t n, uint16_t mask, bool on) {
  auto bits = static_cast<uint16_t>(sysInt(n));
  bits = on ? static_cast<uint16_t>(bits | mask) : static_cast<uint16_t>(bits & ~mask);
  sysIntSet(n, static_cast<int16_t>(bits));
  return sysInt(n) != 0;
}

NumValue sysNum(uint16_t n) {
  StrRef element = arrayGet(vararray::NumericVars, n);
  // A missing or differently sized element reads as 0, which callers cannot tell from a stored
  // zero.
  if (element.len != sizeof(NumValue)) return 0;
  NumValue v;
  std::memcpy(&v, element.ptr, sizeof v);
  return v;
}

RunCode sysNumSet(uint16_t n, NumValue v) { return arraySet(vararray::NumericVars, n, &v, sizeof v); }

StrRef strVarGet(uint16_t n) { return listGet(list::StrValues, n); }

RunCode strVarSet(uint16_t n, StrRef text) {
  // Rejects gaps: with 3 strings, n = 3 passes but n = 4 does not.
  if (n > listCount(list::StrValues)) return errorRecord(rc::StrOutBound, area::VarNmAssign);
  return listSet(list::StrValues, n, text);
}
