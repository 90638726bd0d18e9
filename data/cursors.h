// Cursors and transactions: writes aimed at one row among several that share a key value.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The cursor table has 30 entries (cursor names "curs_0" to "curs_29"), each
// free or holding the number of the file whose cursor it is; it is made on
// the first opening and freed when the connection is closed. One transaction
// spans the open cursors: START TRANSACTION is sent by the opening of the
// first, COMMIT by the closing of the last. A statement that fails inside the
// transaction leaves it failed on the server: the closing of the last cursor
// then ends it with ROLLBACK (no CLOSE or COMMIT is sent), and a connection
// found lost is re-established, so the next statement runs on a usable
// connection with no transaction open.

constexpr uint16_t kCursorEntries = 30;
constexpr uint16_t kNoCursor = 0xFFFF;

// The write that cursorWrite applies under the cursor.
using CursorWriter = RunCode (*)(uint16_t entry);

// Opens a cursor over the rows of `table` whose key `key` equals `keyValue`,
// in key order, FOR UPDATE. The entry number (0 to 29); kNoCursor when every
// entry is taken; 145 when the table cannot be made; 163 for a table that is
// no file; the code of START TRANSACTION or DECLARE (the entry freed again).
RunCode cursorOpen(StrRef table, StrRef keyValue, uint16_t key);
// FETCH from the cursor: flags with 0x10 NEXT (PRIOR with 0x04 too), without
// it LAST (FIRST with 0x04). 0 with the row kept in a slot, 2 when no row
// came, 168 for an entry not open, or the statement's code. The server moves
// a FOR UPDATE cursor forward only: LAST and PRIOR fail (162) and fail the
// transaction with them.
RunCode cursorFetch(uint16_t entry, uint16_t flags);
// Moves the cursor from the row fetched last onto the row equal to the saved
// record of its file. 0 when it stands there; 2 when the rows ran out (the
// saved record as it was); the code of a failed fetch or row.
RunCode cursorSeekSaved(uint16_t entry);
// DELETE, or UPDATE with the SET list of the changed fields (0 without a
// query when none changed), WHERE CURRENT OF the cursor: the statement's code.
RunCode cursorDelete(uint16_t entry);
RunCode cursorUpdate(uint16_t entry);
// Frees the entry and closes the cursor; the last open cursor commits (or,
// after a failure inside the transaction, rolls back). 0 or the code of CLOSE
// or COMMIT; 168 for an entry not open.
RunCode cursorClose(uint16_t entry);
// One transaction around one write: opens a cursor on the rows of `file`
// whose key `key` equals `keyValue`, fetches the first, seeks the saved
// record, runs `write` there and closes the cursor (always, once opened).
// The first failure (2 when the saved record's row is gone), else the write's
// code. 175 without a query when writing is refused.
RunCode cursorWrite(uint16_t file, uint16_t key, StrRef keyValue, CursorWriter write);

// Frees the cursor table (every entry free afterwards). Run by sqlDisconnect.
void cursorTableRelease();
