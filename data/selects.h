// SELECT statements: the one place their text is put together.
#pragma once

#include <cstdint>

#include "core/strref.h"

// <lead>SELECT <columns> FROM "table"[ WHERE <condition>][ ORDER BY <order>]<tail>
// An empty condition or order leaves its clause out; `tail` ends the
// statement (";", " LIMIT 1;", " FOR UPDATE;").
struct SelectParts {
  StrRef lead;
  StrRef columns;
  StrRef condition;
  StrRef order;
  StrRef tail;
};

// The statement over the table of `file` (its name as a quoted identifier),
// pushed as one new string; an invalid part passes its code on.
StrRef selectStatement(uint16_t file, const SelectParts& parts);
