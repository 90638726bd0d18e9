// Key conditions: SQL literals of field values, comparisons, key and range conditions, key order.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Every routine pushes its SQL text as one new string on the temporary stack
// (mark / tempResult convention); an invalid input passes its code on. Field
// names are written as quoted identifiers and values as literals, so that no
// name or value can change the statement.

// Comparison modes: items of "=,>,>=,<,<=,<>,IS,IS NOT". Bit 1 marks the
// modes that include equality, bit 4 the less-than modes.
namespace cmpMode {
constexpr uint16_t Equal = 1, Greater = 2, GreaterEqual = 3, Less = 4, LessEqual = 5, NotEqual = 6;
constexpr uint16_t Is = 7, IsNot = 8;
}  // namespace cmpMode

enum class Connective { And, Or };

// The literal of a field's slice (cut at its first zero byte). Text types:
// trailing blanks removed; empty gives "NULL" (counted in `nullCount` when
// given), else sqlQuoteText. Types of "NLO123456789": trimmed; empty gives
// "NULL"; a plain number (sign, digits, one ".") is written as it is (but
// quoted for the logical type L), any other text quoted as a literal, so it
// can never become SQL.
StrRef fieldLiteral(StrRef value, char type, uint8_t* nullCount);
// "name" OP literal; a "NULL" literal compares with '' (texts), 0
// (numbers) or '0' (the logical type L). Widened to (... OR "name" IS NULL) when the mode includes
// equality and the value was NULL, or is a less-than mode and the value was
// not NULL: NULL orders first. An empty literal gives the empty text.
StrRef compareField(StrRef name, uint16_t mode, StrRef literal, char type);
// Joins two conditions; a side holding the other connective outside
// parentheses (and quotes) is put in parentheses. An empty side is dropped.
StrRef joinConditions(StrRef left, Connective connective, StrRef right);
// The condition of `keyValue` over the fields of key `key` of `file`,
// walking the fields while the value lasts. Mode 1: the fields' equalities
// joined by AND (a D or F field given fewer digits than its width matches
// every date that begins with them). Other modes: the lexicographic
// comparison a OP x OR (a = x AND b OP y) ..., where every field but the last
// reached drops the equality bit of the mode; when the first field is NOT
// NULL and has a value, the plain bound a >= x (a <= x for the less-than
// modes) is ANDed in front, so that an index scan can start there.
StrRef keyCondition(StrRef keyValue, uint16_t file, uint16_t key, uint16_t mode);
// The condition of a range read from `start` (mode 2 next, 4 previous, 3
// count) up to `limit` (an upper bound for modes with bit 2, else a lower
// one; none when empty or the single byte 0xFF), the fields both values share
// compared for equality, AND `extra`.
StrRef rangeCondition(uint16_t file, uint16_t key, StrRef start, StrRef limit, StrRef extra, uint16_t mode);
// The ORDER BY list: the named fields of the comma list `fields` when given
// (163 with the list as error detail for a name that is no field), else the
// key's fields (fields 1 to 3 for a key 1 made of field 1 alone). Ascending
// puts NULLS FIRST, descending DESC NULLS LAST; a NOT NULL field, or every
// field with bit 1 of _SYSCOMPAT, gets no NULLS clause (the order is the
// same, and the key's index can give it).
StrRef orderByKey(uint16_t file, uint16_t key, bool descending, StrRef fields);
// SELECT COUNT (*) FROM "table" [WHERE range condition in mode 3];
// key 0 counts under `extra` alone. 163 for a table that is no file.
StrRef countQuery(StrRef table, uint16_t key, StrRef start, StrRef limit, StrRef extra);
