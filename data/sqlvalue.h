// SQL values: cells of kept results, scalar queries, literals, identifiers and server texts.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Texts are pushed as one new string on the temporary stack (mark /
// tempResult convention); an invalid input passes its code on.

// The text of cell (row, column) of the slot's result (kCurrentSlot: the
// current one; another slot below 8 becomes current). A NULL cell reads as
// the empty text. No result, no such cell or a bad slot: "PGgetvalue row:N,
// col:N" is appended to the error detail and the result carries 163; a cell
// longer than 65535 bytes carries 146. Cells arrive as UTF-8 and are made
// Latin-1 here, kReplacementByte standing for what Latin-1 lacks.
StrRef sqlValue(uint32_t row, uint16_t column, uint16_t slot);
// Whether cell (row, column) of the slot's result (kCurrentSlot: the current
// one; another slot becomes current) is exactly the Latin-1
// `text` in UTF-8 (with `blanksAside`, trailing blanks of both left out);
// false for no such cell. Tells a value that came back whole from one that
// was cut or had a character replaced.
bool sqlCellEquals(uint32_t row, uint16_t column, uint16_t slot, StrRef text, bool blanksAside);
// The number of the column called `name` in the slot's result, 65535 when
// there is none (or no result).
uint16_t sqlColumn(StrRef name, uint16_t slot);
// Runs `query` in a spare slot and gives cell (0, 0) read as a whole number
// (the nearest integer); 0 when the query fails or finds no row. The result
// is released and _SQLSTK restored afterwards.
int64_t sqlScalar(StrRef query);

// The SQL literal of a text value, so that the server stores it unchanged:
// 'text' when it holds no quote character (a backslash is an ordinary byte
// there: the connection keeps standard_conforming_strings on), otherwise
// E'...' with each backslash doubled and ' and " written as \x27 and \x22.
// A zero byte cannot be stored in a text column: 163.
StrRef sqlQuoteText(StrRef text);
// The SQL identifier of a table, column or index name: in double quotes,
// each " doubled, so quotes, blanks, upper case and Latin-1 letters stay the
// name's own. An empty name or one with a zero byte: 163.
StrRef sqlQuoteIdent(StrRef name);

// A message of the server or the client library as a detail text: trailing
// CR and LF removed, two-byte UTF-8 sequences of the Latin range (0xC2 x,
// 0xC3 x) made one Latin-1 byte. A null message gives the empty text.
StrRef sqlServerText(const char* message);
