// System variables: the integer, numeric and string variables of fixed number that every layer reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/context.h"
#include "core/strref.h"
#include "core/vararrays.h"

// A fixed-point number: a signed 64-bit count of 10^-_PRECIS.
using NumValue = int64_t;

// Numbers of the integer system variables (their positions at creation).
namespace sysvar {
constexpr uint16_t AuxStat = 0, RelRes = 1, CurFil = 2, CurEdFld = 3, DevHig = 4, DevWid = 5, DevLin = 6;
constexpr uint16_t DevPos = 7, DevPag = 8, CurRow = 9, Stat = 10, LastKey = 11, Sgn = 12, UpStat = 13;
constexpr uint16_t Ier = 14, SysCompat = 15, SqlStk = 16, Count = 17, HCount = 18, AdmStat = 19;
constexpr uint16_t Compat = 20, ScrStat = 21, LMax = 22, LNum = 23, LLst = 24, HNum = 25, Safe = 26;
constexpr uint16_t Lb = 27, Aux = 28, KeyMap = 29, Serial = 30, Trace = 31, Precis = 32, BYear = 33;
constexpr uint16_t BkYear = 34, Dx = 35, InHnd = 36, OutHnd = 37, Flds = 38, CFld = 39, DocSt = 40;
constexpr uint16_t WMaxRow = 41, ButtStyle = 42, SepChr = 43, Ver = 44, Lang = 45, User01 = 46;
constexpr uint16_t User02 = 47, User03 = 48;
constexpr uint16_t IntegerCount = 49;
// String system variables.
constexpr uint16_t Acum = 0, AcumX = 1, LText = 2;
}  // namespace sysvar

// Integer variable `n` (system variables first); 0 when missing. A direct
// read of array 7, cheap enough for every numeric operation.
inline int16_t sysInt(uint16_t n) {
  const VarArrayTable& t = currentContext().arrays;
  if (t.count <= vararray::IntegerVars) return 0;
  const VarArray& a = t.entries[vararray::IntegerVars];
  if (n >= a.count || a.elementSize != 2) return 0;
  int16_t v;
  std::memcpy(&v, a.elements + 2 * uint32_t{n}, sizeof v);
  return v;
}
RunCode sysIntSet(uint16_t n, int16_t v);
// Whether integer variable `n` has any bit of `mask`.
bool sysBit(uint16_t n, uint16_t mask);
// Sets (on) or clears the bits of `mask`; whether any bit of the variable
// remains set afterwards.
bool sysBitSet(uint16_t n, uint16_t mask, bool on);
NumValue sysNum(uint16_t n);
RunCode sysNumSet(uint16_t n, NumValue v);
// String variable `n`, pointing into the string lists (valid until the next
// change of a list); the empty string when missing.
StrRef strVarGet(uint16_t n);
// n may be at most the current count (the count itself appends): 159 beyond.
RunCode strVarSet(uint16_t n, StrRef text);
