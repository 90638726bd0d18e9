// Variables and system variables: the named store of integers, numbers and texts.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/context.h"
#include "core/strref.h"
#include "lang/numbers.h"
#include "lang/vararrays.h"

// Kinds, taken from the name alone: "@" none (looked up among the integers,
// never assignable), then "(" array element, "$" string, "#" numeric, else
// integer.
namespace varkind {
constexpr uint16_t NoStore = 0;
constexpr uint16_t Integer = 2;
constexpr uint16_t String = 3;
constexpr uint16_t Numeric = 6;
constexpr uint16_t ArrayElement = 16;
}  // namespace varkind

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

struct VarRef {
  uint16_t kind;
  uint16_t number;  // 65535 when the variable does not exist
};
constexpr uint16_t kNoVar = 0xFFFF;

uint16_t varKind(StrRef name);
// Names are compared byte for byte (case-sensitive).
VarRef varFind(StrRef name);
// Appends the name to its kind's name list; its number, or 65535 when the
// list is full or the name cannot be listed (empty, or holding a comma or a
// quote) or the kind has no list.
uint16_t varAdd(StrRef name, uint16_t kind);

// Pushes the value: 8 bytes for integers (scaled) and numbers, the text for
// strings; a missing variable reads as 0 or the empty text. 147 for a kind
// that holds no value; the code of a hook.
RunCode varGet(StrRef name);
// Assigns `value` (creating the variable) and leaves it pushed as the one
// result. 157 when a new name cannot be added, 147 for a kind that holds no
// value, 145 for no room; errors are recorded with area VARNMASSIGN.
RunCode varSet(StrRef name, StrRef value);
// Pushes `n` and assigns it; the number stays pushed on success.
RunCode varSetNumber(StrRef name, NumValue n);
// Pushes `text` converted to `kind`: integer (read as a 16-bit integer or a
// yes/no word, scaled), numeric, or string; 147 for another kind.
RunCode varPushTyped(uint16_t kind, StrRef text);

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

// Creates the system variables with their defaults at their fixed numbers;
// running it again restores the defaults. The first failing code; 141 when
// earlier variables keep a system variable from its number.
RunCode sysVarsCreate();
