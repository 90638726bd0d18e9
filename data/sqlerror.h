// Running SQL texts: the one routine every statement goes through, its result codes and trace.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Runs one SQL text (it may hold several statements) on the current
// connection and maps the outcome:
//   0 a command succeeded, or a query found rows: with fewer than two rows
//     they are kept in the lowest slot of the connection (sqlConnectionSlot),
//     with more in a spare slot (sqlFreeSlot result mode); `slot` 0..7 forces
//     the slot. The slot keeping them becomes current (_SQLSTK).
//   2 a query found no row (nothing kept, slots unchanged).
//   139 unreadable answer; 163 empty query, a server notice status, or a
//   text holding a zero byte (never sent cut short); 168 rows but no slot
//   to keep them, or a `slot` (or _SQLSTK) that is not a slot;
//   162 no connection (area SQLCONNECT, detail "Try to access SQL without
//   previous connection") or a failed statement; 184 for SQLSTATE 23505 and
//   42710; 65535 a failure without SQLSTATE or without any answer. Failed
//   statements are recorded in area SQLEXEC and append the server message
//   and the query text to the error detail, each as a line.
// `count`, when given, receives the affected rows of a command, the rows of
// a query, else 0. With _TRACE bit 1 a code of 120 and above, with bit 4
// every text, is logged as "sqlError: CODE (DETAIL). QUERY".
RunCode sqlError(StrRef query, uint16_t slot, uint32_t* count);
// sqlError with automatic slot choice and no count.
RunCode sqlRun(StrRef query);
