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

// Bits of _AUXSTAT.
namespace auxBit {
constexpr uint16_t NoSharedTable = 2;    // the first connection found no table "shared"
constexpr uint16_t NamesExact = 8;       // file names are stored and compared as written
constexpr uint16_t CheckBoxes = 16;      // type L fields are check boxes
constexpr uint16_t KeepEmptyDates = 64;  // an empty date stays empty
constexpr uint16_t NoPatterns = 128;     // "==" of texts reads no "*" pattern
constexpr uint16_t PassThrough = 256;    // conditions are SQL as written
constexpr uint16_t Connected = 2048;     // set by a successful connection
}  // namespace auxBit

// Bits of _SCRSTAT.
namespace scrBit {
constexpr uint16_t Cascade = 8;   // a new window is cascaded even when none is open
constexpr uint16_t Wrapped = 16;  // a move inside a field group wrapped round
constexpr uint16_t Range = 64;    // a range is stepped through (a PERFORM$ runs meanwhile)
}  // namespace scrBit

// Bits of _ADMSTAT.
namespace admBit {
constexpr uint16_t Resizable = 8;   // the next window is resizable, and the size hook answers size messages
constexpr uint16_t OwnerDraw = 16;  // push buttons are owner-drawn
}  // namespace admBit

// Bits of _SYSCOMPAT and _COMPAT.
namespace compatBit {
constexpr uint16_t NoNulls = 1;       // _SYSCOMPAT: ORDER BY without NULLS FIRST and NULLS LAST
constexpr uint16_t NoSubclass = 512;  // _COMPAT: controls keep their own procedures
}  // namespace compatBit

// Bits of _SAFE.
namespace safeBit {
constexpr uint16_t FixedHost = 1;        // the login's host field cannot be edited (when a host is known)
constexpr uint16_t HostFromFile = 2;     // the host default is the content of "DSRHOST.DAT" in the data folder
constexpr uint16_t Restricted = 0x100;   // writes to files and tables are refused...
constexpr uint16_t FolderWrites = 0x200; // ... but for files inside the application's folders
constexpr uint16_t TableWrites = 0x400;  // ... and for tables
}  // namespace safeBit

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
