// Record writes: inserts, updates and deletes of the current record, counts and the update statements.
#pragma once

#include <cstdint>

#include "core/strref.h"

// A row is named by the value of key 1 in the saved record (the row as it
// was read), so a record whose key fields were edited still updates its own
// row; a key 1 value shared by several rows is written through a cursor on
// the row equal to the saved record. Every write first asks writePermission.
// A failed write leaves both record halves as they were. Texts are pushed as
// one new string on the temporary stack (mark / tempResult convention); an
// invalid input passes its code on.

// Options of updateRecord, deleteRecord and updateByExpression.
namespace writeOpt {
constexpr uint16_t Reposition = 0x02;  // update: the written record becomes the saved one; delete: read on
constexpr uint16_t MayInsert = 0x04;   // updateByExpression: insert the row when no row was changed
}  // namespace writeOpt

// Options of relationalUpdate beside findOpt::Preset and findOpt::AtLeast
// (AtLeast also steps through a range while _SCRSTAT has its range bit).
namespace relOpt {
constexpr uint16_t Insert = writeOpt::MayInsert;  // a record not found is inserted
constexpr uint16_t Walk = 0x08;                   // no update: the procedure runs on each record of the range
constexpr uint16_t Delete = Insert | Walk;        // both: a record found is deleted
}  // namespace relOpt

// 0 when writing is allowed; 175 (Permission Denied, table name as error
// detail) when _SAFE has 0x100 without 0x400.
RunCode writePermission(StrRef table);

// ---- Writers on a table name
// INSERT INTO "table" VALUES (values);  the statement's code (184 for a key
// that exists).
RunCode insertValues(StrRef table, StrRef values);
// UPDATE ONLY "table" SET setList WHERE condition;  `changed` (optional)
// receives the rows changed. An empty set list gives 0 without a query; an
// empty condition gives 163 without one (never every row).
RunCode updateWhere(StrRef table, StrRef setList, StrRef condition, uint32_t* changed);
// DELETE FROM ONLY "table" WHERE (equality of keyValue over key `key`);
// 163 without a query for a table that is no file, a bad key or an empty
// condition.
RunCode deleteWhere(StrRef table, uint16_t key, StrRef keyValue);

// ---- Statement parts of the current record
// The VALUES list: the literals of the fields up to the last one before the
// trailing run of fields named NUL, NULL, OTHER or AVOID (the server gives
// those their defaults), joined by ",".
StrRef valuesList(uint16_t file);
// The SET list "name" = literal, joined by ",", of every field, or with
// `changedOnly` of the fields whose current value differs from the saved one.
StrRef setList(uint16_t file, bool changedOnly);

// ---- Record writes (file 0: _CURFIL; 168 for no such file, 169 before it
// was opened). An update or delete of a saved record whose key 1 was read
// with a replaced character or cut to its width sends nothing and gives 163
// with the table named in the detail: that key would name another row, or
// none.
// Inserts the current record: the statement's code.
RunCode insertRecord(uint16_t file);
// Writes the changed fields of the current record into the row of the saved
// record's key 1 value; 0 without a query when nothing changed. With
// writeOpt::Reposition the current record becomes the saved one (and is
// found again among the rows sharing its current key value).
RunCode updateRecord(uint16_t file, uint16_t options);
// Deletes the row of the saved record's key 1 value. With
// writeOpt::Reposition the first record at or after it along the current key
// is read (its status, 2 after the last record, is the file's last status).
RunCode deleteRecord(uint16_t file, uint16_t options);

// ---- Counts
// The rows of the file's table whose key `key` lies from `start` to `limit`
// (key 0 or empty values: unbounded) and that satisfy `expression`
// translated to SQL (empty: every row), into `count`. The code of the
// translation or of a bad file; a failed count query gives 0 rows with its
// error recorded.
RunCode countRecords(uint16_t file, uint16_t key, StrRef start, StrRef limit, StrRef expression,
                     int64_t* count);

// ---- Update statements
// Sets, on the rows whose key `key` equals `keyValue`, the SET list that
// `expression` evaluates to (then bracket-expanded). With writeOpt::MayInsert
// and no row changed, a record holding only the key value is inserted
// (_RELRES 4) and the update runs once more on it. Codes below 128 give 0.
RunCode updateByExpression(uint16_t file, uint16_t key, StrRef keyValue, uint16_t options, StrRef expression);
// The relational read-and-update statement from file `source` to file
// `target` by relation `relation` (the key expression is named in item
// source - 1 of string list 4: "<target>R<relation>K" followed by the key
// number is the name of the expression). Finds, inserts, updates or deletes
// the target record and runs `procedure` (a procedure line) on it, steps
// through a range when asked; _RELRES tells what happened (0 read, 4
// inserted, 12 deleted, 2 stepped through a range). 163 without a key
// expression; the status of the last read, or a code of 128 and above.
RunCode relationalUpdate(uint16_t source, uint16_t target, uint16_t relation, uint16_t options,
                         StrRef procedure);
