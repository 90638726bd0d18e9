// Translation of conditions: expressions of the language as SQL conditions over a numbered file's table.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Texts are pushed as one new string on the temporary stack (mark /
// tempResult convention); an invalid input passes its code on.
//
// Operators are numbered as in the evaluator (1 "*" ... 20 "@@") and map to
// the SQL items of "*,/,!,%,\xf7,+,-,=,>,<,=,>=,<=,<>,AND,OR,OR,AND,OR,OR": "=="
// is "=", "&" and "&&" are AND, "|", "@", "||" and "@@" are OR. A term runs
// from the start, or from after "&&", "||" or "@@", up to the next of them.

// The SQL condition of `expression` over the table of `file` (1 to the file
// count), pushed. With bit 256 of _AUXSTAT the expression is given back
// unchanged (the application writes SQL itself). Otherwise:
// - a term is kept when it begins with a field reference of `file` (NAME.3,
//   NAME{3}, or a file name for the number), written as the column's quoted
//   identifier, or with a parenthesised group whose own translation is not
//   empty; any other term is left out together with its connective, so the
//   result never begins or ends with one (all terms left out: empty text);
// - the operand after a comparison is a value, evaluated now (runs joined by
//   arithmetic operators as one expression, as the language binds them): a
//   number as its decimal text, a text as a literal (sqlPatternLiteral);
// - a field compared with "<" or "<=" also matches NULL, so does "==" with
//   zero and "==" with the empty text (NULL is the empty value); any other
//   empty text is the word NULL;
// - "==" with a text holding "*" becomes ILIKE with "*" as "%".
// Failures, each recorded in area ExpExec with the expression as the error
// detail: 147 for what cannot be translated (arithmetic on a field, a
// second expression after ";" or ",", an operand that cannot be evaluated);
// the evaluator's own codes (129 unbalanced parentheses...); 168 for a file
// number that is no file.
StrRef exprToSql(uint16_t file, StrRef expression);

// When `condition` ends with `quotedField` followed by the SQL item of `op`
// between blanks (for example "\"QTY\" = "), that ending becomes
// "(\"QTY\" IS NULL OR \"QTY\" = ": the caller then owes one ")". Pushes the
// condition, rewritten or as it was; `widened` says which.
StrRef widenIsNull(StrRef condition, StrRef quotedField, uint16_t op, bool* widened);

// The SQL literal of a text operand (sqlQuoteText). With `op` 11 ("==") and a
// "*" in the text, trailing blanks are removed, "%", "_" and "\" are escaped
// so that they match themselves, and each "*" becomes "%": the caller then
// writes ILIKE in place of "=" (`pattern` true).
StrRef sqlPatternLiteral(StrRef text, uint16_t op, bool* pattern);

// The SQL item of operator `op` (1 to 20); the empty text for any other.
StrRef sqlOperatorItem(uint16_t op);
