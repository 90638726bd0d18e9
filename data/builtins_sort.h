// Sorted tables: the "SORT$" built-in function, its tables of fixed-length records and list sorting.
#pragma once

#include <cstdint>

#include "core/strref.h"

// A table is one registered block (tag 14) of records ordered by their first
// key-length bytes, compared as unsigned bytes. The caller keeps it through a
// 24-byte handle: the block's address (8 bytes) and capacity in bytes (4),
// then the key length, record length, record count, current position
// (0-based) and flags, 16 bits each, and 2 bytes of zeros.
constexpr uint16_t kSortHandleSize = 24;
// Tables never grow beyond this many bytes (145 past it).
constexpr uint32_t kSortMaxBytes = uint32_t{1} << 24;

namespace sortFlag {
constexpr uint16_t Unique = 1;         // an equal key is refused (status 5)
constexpr uint16_t Descending = 2;
constexpr uint16_t ZeroSeparated = 0x40;  // list sorting: items separated by zero bytes
constexpr uint16_t TrimRight = 0x80;      // list sorting: blanks trimmed off the right of each item
}  // namespace sortFlag

// Plugs the routine of "SORT$" into the function table (routines are
// process-wide; installing twice is harmless). By its first argument:
// - "NEW"; a; [b = a]; [flags = 0]: an empty table, key length the smaller
//   of a and b, record length the larger (0..65535 and 1..65535, else 163),
//   a block of 256 x a bytes; the value is the handle.
// - "ADD"; handle; record: the record padded with blanks to the record
//   length (163 when longer) inserted in order, before equal keys; the value
//   is the new handle. Status 5 with the handle unchanged for an equal key
//   of a unique table; 168 beyond 65535 records.
// - "MOVE"; handle; action word: the record-action word ("NXT", "PRV",
//   "BOT", else to the first; "NEXT", "PREVIOUS", "BOTTOM" too, in any case)
//   moves the position; leaving the table puts it on the last record with
//   status 2, as does an empty table. The status goes to _IER; the value is
//   the new handle.
// - "GET"; handle: the record at the position (empty when there is none).
// - "KILL"; handle: frees the table; the value is the empty text.
// - anything else; [flags]: sortList.
// A handle that is not 24 bytes, or whose block is not a live table of the
// registry with the size and counts it states, gives 147 and is never used.
void builtinsSortInstall();

// The items of a "," list (zero-separated with sortFlag::ZeroSeparated;
// commas inside quotes do not split), each padded with blanks to the
// longest, sorted by sortFlag::Descending and without duplicates by
// sortFlag::Unique, right-trimmed with sortFlag::TrimRight and joined with
// the separator; pushed. 145 when the table or the result does not fit.
StrRef sortList(StrRef list, uint16_t flags);
