// Column kinds: the field type and width that a PostgreSQL column type becomes.
#pragma once

#include <cstdint>

#include "core/strref.h"

struct ColumnKind {
  char type;
  uint16_t width;
};

// The width of a text column without a length (text, varchar, json, arrays
// and every other unbounded or unknown type): the installation setting
// HOSTSYNC_TEXT_WIDTH. Longer values are read cut to it.
uint16_t columnTextWidth();

// The field of a column whose base type is `typeName` (pg_type.typname),
// of type category `category` (pg_type.typcategory) and type modifier
// `typmod` (-1 for none). date: D 8; smallint, integer, bigint, real, double
// precision: N with the binary precision as width (16, 32, 64, 24, 53);
// numeric(p,s): N p, or the digit of s with width p + 1; numeric without
// precision: the system precision (_PRECIS decimals, 18 digits); boolean: the
// logical type L 1; timestamps and times: A wide enough for their ISO text;
// character types: A of their length (columnTextWidth when they have none), D
// when the name before its first "." is FECHA, DATE or FEC; uuid, inet,
// cidr, macaddr: A of their longest text; everything else: A columnTextWidth.
ColumnKind columnKind(StrRef typeName, char category, int32_t typmod, StrRef columnName);
