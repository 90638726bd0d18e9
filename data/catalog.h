// Table structures from the catalog: the public tables as numbered files, their columns and indexes.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "data/connection.h"

// Declares each table and view of the schema public (at most 29, in the
// order they were made) as file 1, 2, ... and sets bit 8 of _AUXSTAT (names
// kept as written), in two queries whatever the number of tables. With
// sqlOpt::LoadColumns each also gets its fields (columnKind of each column,
// NOT NULL columns flagged) and keys (the plain columns of each index, at
// most five, as segments; unique indexes marked; the default key without
// any). A table whose record would pass 32767 characters, or that has no
// column, is left out with a log line; an index over an expression is left
// out with a log line. For each file whose name is a plain name of the
// language (letters, digits, "_", not beginning with a digit) `hook`, when
// given, runs "name=number"; other names get no variable, so that no table
// name can run as a statement. The catalog unreadable: 156 recorded in area
// LoadSqlStruct, 175 returned. A failing hook line (128 and above) stops the
// load with its code; the files declared so far stay.
RunCode loadSqlTables(uint16_t options, TableHook hook);
// The names of the public tables joined by commas, pushed; the empty text
// without a connection or when the query fails.
StrRef sqlTableList();
