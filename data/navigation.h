// Keyed navigation: first, last, next, previous, reload and find along a key, and the duplicate walk.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Statuses of the reads (also kept as the file's last status): 0 a record
// was read; 1 a record whose key differs from the value searched, nothing
// before the current key, or the end of a duplicate walk; 2 nothing found
// (end of file); 3 the record was cleared for a new entry. Codes of 128 and
// above are errors (the record is then cleared).
namespace readStatus {
constexpr RunCode Read = 0;
constexpr RunCode Other = 1;
constexpr RunCode NotFound = 2;
constexpr RunCode Cleared = 3;
}  // namespace readStatus

// Read flags (the low byte of a record action).
namespace readFlag {
constexpr uint16_t New = 0x01;
constexpr uint16_t Reload = 0x00;
constexpr uint16_t AtLeast = 0x02;  // reload: greater or equal instead of equal
constexpr uint16_t Backward = 0x04;  // with Next: the previous record; with Last: the first
constexpr uint16_t Next = 0x10;
constexpr uint16_t Previous = 0x14;
constexpr uint16_t Last = 0x20;
constexpr uint16_t First = 0x24;
}  // namespace readFlag

// Options of findRecord and selectByKey.
namespace findOpt {
constexpr uint16_t Preset = 0x01;   // not found: clear the record, put the value into the key fields
constexpr uint16_t AtLeast = 0x02;  // the first record whose key is at least the value
}  // namespace findOpt

// The query of a read with `flags` for `keyValue` as the current key value
// of `file` (its current key), pushed: one row ordered by the key, NULLs
// first. `extra` (an SQL condition) and `limit` (a key value bound) apply to
// next and previous reads. The empty text when the current key is 0.
StrRef navigationQuery(uint16_t file, uint16_t flags, StrRef keyValue, StrRef extra, StrRef limit);

// Reads along the file's current key (file 0: _CURFIL) by `flags`, from the
// current record's key value, and loads the row into both halves of the
// record. A previous-read after a read that found nothing reads the last
// record. Rows sharing a key value are visited one by one (the duplicate
// walk). 168 for no such file or key, 169 before the file was opened.
RunCode readRecord(uint16_t file, uint16_t flags, StrRef extra, StrRef limit);
// Finds `keyValue` along key `key` (kKeepKey: the current key; otherwise it
// becomes current): equal, or at least with findOpt::AtLeast. Status 1 when
// the record found does not begin with the value.
RunCode findRecord(uint16_t file, uint16_t key, StrRef keyValue, uint16_t options);
// The query of findRecord for the file called `table`, its row left in its
// slot and no record touched. 2 without a query for an empty condition
// without findOpt::AtLeast; 163 for a table that is no file.
RunCode selectByKey(StrRef table, uint16_t key, StrRef keyValue, uint16_t options);
// The navigation query for `keyValue` as the current key value (no extra, no
// limit), its row left in its slot: 0, 2 when nothing is found (1 for a
// previous-read), or a code.
RunCode selectNext(StrRef table, StrRef keyValue, uint16_t flags);

// ---- The duplicate walk
// Whether `keyValue` occurs in more than one row (false while a walk is on,
// or for an empty value).
bool hasDuplicates(uint16_t file, uint16_t key, StrRef keyValue);
// Starts a walk over the rows equal to `keyValue` (ascending by the key):
// with a non-zero low byte of `flags` on the first row, with bit 0x04 on the
// last. 141 with the detail "sqlMultiRead: key=" and the value when fewer
// than two rows come back; a query failure (122 and above) as it is.
RunCode sqlMultiRead(uint16_t file, StrRef keyValue, uint16_t flags);
// Moves the walk one row back (flags bit 0x04) or on. 0 when it stands on a
// row; 1 when it passed an end, or `flags` lack 0x10 (the walk is ended).
RunCode stepDuplicates(uint16_t file, uint16_t flags);
// Releases the walk's rows; no walk afterwards.
void endDuplicateWalk(uint16_t file);
// After a write: walks the rows of the current record's key value until the
// one equal to the saved record, loaded into the saved record. 0 when found;
// 2 (the saved record as it was) when the walk ends without it; a code.
RunCode relocateDuplicate(uint16_t file);
