// Rows read ahead: one query serves a run of next (or previous) reads along a unique key.
#pragma once

#include <cstdint>

#include "core/strref.h"

// A walk along a unique key of NOT NULL fields asks for a batch of rows in
// key order instead of one; the following reads of the walk are served from
// it while nothing else happened: no other statement ran (every statement
// drops the batch first), the current record still holds the key value of
// the row served last, that value stands for its row exactly (no cut, no
// trailing blank, no replaced character), and the batch is at most one
// second old. So each read gives the row its own query would give.

// The number of rows the next fetch of a walk on (file, key, descending)
// asks for: 16, growing while walks use up their batches.
uint16_t readAheadSize(uint16_t file, uint16_t key, bool descending);
// Keeps the result of `slot` (rows of `file` along `key`, row 0 loaded into
// the record) for the reads that follow.
void readAheadKeep(uint16_t file, uint16_t key, bool descending, uint16_t slot);
// Loads the next kept row into both halves of the record when the read
// continues the kept rows; whether it did.
bool readAheadServe(uint16_t file, uint16_t key, bool descending);
// Releases the kept rows (their slot's result); nothing kept afterwards.
void readAheadDrop();
