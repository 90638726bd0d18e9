// Table structures from the catalog: the public tables as numbered files, their columns and indexes.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "data/connection.h"

// Declares each table of the schema public (at most 29, in catalog order) as
// file 1, 2, ... and sets bit 8 of _AUXSTAT (names kept as written). With
// sqlOpt::LoadColumns each also gets its fields and keys. For each table
// whose name is a plain name of the language (letters, digits, "_", not
// beginning with a digit) `hook`, when given, runs "name=number"; other
// names get no variable, so that no table name can run as a statement. The
// catalog unreadable: 156 recorded in area LoadSqlStruct, 175 returned. The
// first failing step (column load, key load, hook line of 128 and above)
// stops the load with its code; the files declared so far stay.
RunCode loadSqlTables(uint16_t options, TableHook hook);
// Adds the columns of `table` (schema public, in column order) as fields of
// the most recently declared file: date D 8; smallint, integer, bigint,
// decimal, numeric, real, double precision, serial, bigserial N with the
// precision as width, or the scale as a digit type of width precision + 1;
// character and every other type A with the maximum length as width (0 when
// there is none), D when the name before its first "." is FECHA, DATE or FEC.
// No column visible: 175 with "Loading struct for " and the name as detail.
RunCode loadSqlColumns(StrRef table);
// Registers the indexes of `table` as keys of the most recently declared file
// (the columns of each index definition, at most five, as segments), or,
// without any index, default keys up to that file. A column name that is no
// field (an expression): 163 with the name as detail.
RunCode loadSqlKeys(StrRef table);
// The names of the public tables joined by commas, pushed; the empty text
// without a connection or when the query fails.
StrRef sqlTableList();
