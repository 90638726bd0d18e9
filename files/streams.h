// Numbered streams: the table of open files through which all local file access goes.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Entries 0, 1 and 2 are standard input, output and error: set up on the first
// use of the table and never closed. Files take the lowest free entry from 3.
constexpr uint16_t kStreamCount = 40;
constexpr uint16_t kStreamNameMax = 383;

// Open flags.
namespace streamFlag {
constexpr uint16_t ReadWrite = 0x01;  // an existing file, created when missing
constexpr uint16_t Write = 0x02;      // the file is emptied
constexpr uint16_t Append = 0x04;
constexpr uint16_t ReadOnly = 0x08;
constexpr uint16_t Quiet = 0x40;  // no error detail on failure
}  // namespace streamFlag

// Offsets: kStreamHere (or its 16-bit form 0xFFFF) reads at the current
// position; for writes -1 is the end of the file and 0xFFFF the end when the
// size is known (the current position on the standard streams).
constexpr int64_t kStreamHere = -1;
constexpr int64_t kStreamHere16 = 0xFFFF;
// Count of a line read.
constexpr int32_t kStreamLine = -1;
// Count of a line read in pieces: a line longer than the room gives what
// fits and the stream stays just after it, so the next read goes on with
// the rest of the line; a reading loop always advances.
constexpr int32_t kStreamLinePiece = -2;
// Result of a failed read or write (the 0xFFFF of 16-bit callers).
constexpr int32_t kStreamFailed = -1;

// Opens `name` (1 to 383 bytes, no zero byte). The name "CON" is standard
// output when `flags` is exactly Write, else standard input. Gives the stream
// number, or: 163 for a bad name, 168 when no entry is free, 164 (ReadOnly)
// or 175 (otherwise) when the file cannot be opened; a failure adds the name
// as a new line of the error detail unless Quiet is given.
RunCode streamOpen(StrRef name, uint16_t flags);
// 0; 151 for a number that names no open stream; 131 when the close reports
// a failed write. Entries 0 to 2 stay open (0).
RunCode streamClose(uint16_t stream);
// Closes every file stream (not 0 to 2); for shutdown and tests.
void streamCloseAll();

// Size in bytes; -1 for the standard streams and bad numbers.
int64_t streamSize(uint16_t stream);
// Current position; -1 when unknown.
int64_t streamPosition(uint16_t stream);
// True at the end of the data, and for a number that names no open stream.
bool streamAtEnd(uint16_t stream);

// Reads at `offset` (kStreamHere: the current position) `count` bytes into
// `buffer`, or one line with count kStreamLine (or kStreamLinePiece). A line
// ends at CR LF, a lone CR or a lone LF; the result is the line without its
// end and the stream is left just after the end. Gives the bytes stored, or
// kStreamFailed for a bad stream or offset, a count above `capacity`, a read
// short of `count`, or, with kStreamLine, a line longer than `capacity` (the
// stream then stays at the line's start when it can be positioned).
int32_t streamRead(uint16_t stream, int64_t offset, int32_t count, char* buffer, uint32_t capacity);
// streamRead into a new temporary text; in line mode trailing Ctrl-Z bytes of
// a whole line are removed. A failed read gives 130 (recorded); a count, or a
// line read with kStreamLine, that the stack cannot take gives 145; with
// kStreamLinePiece the room is at most 65535 bytes.
StrRef streamReadText(uint16_t stream, int64_t offset, int32_t count);

// Writes `text` at `offset` (see the offsets above); gives the bytes written,
// or kStreamFailed for a bad stream, offset or text, or a failed flush.
int32_t streamWrite(uint16_t stream, int64_t offset, StrRef text);
// streamWrite that gives kStreamFailed unless every byte was written.
int32_t streamWriteAll(uint16_t stream, int64_t offset, StrRef text);
