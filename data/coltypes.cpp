// Column kinds: the field type and width that a PostgreSQL column type becomes.
#include "data/coltypes.h"

#include "core/stritems.h"
#include "core/strsearch.h"
#include "lang/numbers.h"

#ifndef HOSTSYNC_TEXT_WIDTH
#define HOSTSYNC_TEXT_WIDTH 255
#endif

namespace {

static_assert(HOSTSYNC_TEXT_WIDTH >= 1 && HOSTSYNC_TEXT_WIDTH <= 32767, "a text width must fit a record");

constexpr StrRef kDateNames = "FECHA,DATE,FEC"_sr;
constexpr int32_t kTypmodHeader = 4;    // a length or precision modifier counts its 4-byte header
constexpr uint16_t kSystemDigits = 18;  // every 18-digit count fits the 64-bit fixed-point number

struct FixedKind {
  StrRef typeName;
  ColumnKind kind;
};

// Types of one fixed kind. Text widths hold the longest ISO text of the type
// (a timestamp "YYYY-MM-DD HH:MM:SS.ffffff BC", a zone "+hh:mm:ss").
constexpr FixedKind kFixedKinds[] = {
    {"date"_sr, {'D', 8}},      {"int2"_sr, {'N', 16}},      {"int4"_sr, {'N', 32}},
    {"int8"_sr, {'N', 64}},     {"float4"_sr, {'N', 24}},    {"float8"_sr, {'N', 53}},
    {"bool"_sr, {'L', 1}},      {"timestamp"_sr, {'A', 29}}, {"timestamptz"_sr, {'A', 38}},
    {"time"_sr, {'A', 15}},     {"timetz"_sr, {'A', 24}},    {"uuid"_sr, {'A', 36}},
    {"inet"_sr, {'A', 49}},     {"cidr"_sr, {'A', 49}},      {"macaddr"_sr, {'A', 17}},
    {"macaddr8"_sr, {'A', 23}}, {"name"_sr, {'A', 63}},      {"char"_sr, {'A', 1}},
};

uint16_t clampWidth(int32_t width) {
  if (width < 1) return 1;
  return width > 32767 ? 32767 : static_cast<uint16_t>(width);
}

ColumnKind numericKind(int32_t typmod) {
  if (typmod < kTypmodHeader) {
    int16_t decimals = numPrecision();
    if (decimals <= 0 || decimals > 9) return ColumnKind{'N', kSystemDigits};
    return ColumnKind{static_cast<char>('0' + decimals), static_cast<uint16_t>(kSystemDigits + 1)};
  }
  int32_t precision = ((typmod - kTypmodHeader) >> 16) & 0xFFFF;
  // The scale is an 11-bit signed number: numeric(3,-2) holds 99900.
  int32_t scale = (((typmod - kTypmodHeader) & 0x7FF) ^ 1024) - 1024;
  if (scale <= 0) return ColumnKind{'N', clampWidth(precision - scale)};
  return ColumnKind{static_cast<char>('0' + scale), clampWidth(precision + 1)};
}

bool dateName(StrRef name) {
  uint16_t stop = strFindChar(name, 0, '.', true);
  StrRef stem = stop == kNotFound ? name : StrRef{name.ptr, stop};
  return strItemFind(kDateNames, stem, ',') != 0;
}

}  // namespace

uint16_t columnTextWidth() { return HOSTSYNC_TEXT_WIDTH; }

ColumnKind columnKind(StrRef typeName, char category, int32_t typmod, StrRef columnName) {
  if (category == 'A') return ColumnKind{'A', columnTextWidth()};
  if (strEquals(typeName, "numeric"_sr)) return numericKind(typmod);
  for (const FixedKind& fixed : kFixedKinds)
    if (strEquals(typeName, fixed.typeName)) return fixed.kind;
  bool character =
      strEquals(typeName, "bpchar"_sr) || strEquals(typeName, "varchar"_sr) || strEquals(typeName, "text"_sr);
  if (!character) return ColumnKind{'A', columnTextWidth()};
  uint16_t width = typmod >= kTypmodHeader ? clampWidth(typmod - kTypmodHeader) : columnTextWidth();
  return ColumnKind{dateName(columnName) ? 'D' : 'A', width};
}
