// Whole-file helpers: reading, writing, copying, deleting and finding files by name.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Names follow the rules of streamOpen (1 to 383 bytes, no zero byte). Texts
// are pushed as one new string on the temporary stack (mark / tempResult
// convention); zero bytes inside files are data.

// Size in bytes, or 0 when the file cannot be opened (no error detail).
int64_t fileSizeByName(StrRef name);

// Reads `count` bytes from `offset` (count -1: up to the end) into `buffer`.
// Gives the bytes read, or -1 when the file cannot be opened, the bytes do not
// fit `capacity` or the read comes up short.
int32_t readFile(StrRef name, int64_t offset, int64_t count, char* buffer, uint32_t capacity);

// The file's bytes from `offset` (count -1: up to the end; an offset beyond
// the end then gives the empty text). 164 with the name in the error detail
// when the file cannot be opened; 145 for more than 65535 bytes or more than
// the stack can take; 168 for a short read (145 and 168 recorded).
StrRef readWholeFile(StrRef name, int64_t offset, int64_t count);

// readWholeFile (name, 0, -1) with trailing CR and LF removed and every line
// end (CR LF, LF or a lone CR) replaced by `separator`.
StrRef readFileJoined(StrRef name, StrRef separator);

// Offset -2 replaces the content: the text goes to a new file in the same
// folder that is renamed over the old one (keeping its mode and owner), so a
// failure leaves the old file whole; a file that cannot be replaced that way
// (more than one link, another owner, a folder without write access, a
// rename the file system refuses) is overwritten in place from its start and
// then cut to the new length, never emptied first. Any other offset opens the
// file for reading and writing, creating it when missing, and writes there
// (-1: at the end). Gives the bytes written, or -1.
int32_t writeFile(StrRef name, int64_t offset, StrRef text);
// writeFile giving 0, or 131 (recorded, the name in the error detail) when not
// every byte was written; an invalid text passes its code on.
RunCode writeFileChecked(StrRef name, int64_t offset, StrRef text);

// writeFileChecked with offset -2 for a file of the user's alone: a missing
// file is made first with mode 0600, an existing one of this user loses the
// group's and others' bits; the replacement keeps the mode.
RunCode writePrivateFile(StrRef name, StrRef text);

// Copies `source` over `target` (replacing it as writeFile with -2 does) or
// at its end with `append`, in steps of 32764 bytes. The source is opened
// first, so a missing source leaves the target untouched. 0, or 131 (recorded)
// when either file cannot be opened or a step fails.
RunCode copyFile(StrRef source, StrRef target, bool append);

// A name without "*" or "?" is deleted directly; otherwise every file of the
// pattern's folder whose name matches the pattern (nameMatches), and, with
// `withExtension`, has an extension. Folders are never removed. Gives 0, or
// the first failure after trying all: 164 missing file or folder, 175 no
// permission, 131 other failures; 163 for an empty pattern.
RunCode deleteFiles(StrRef pattern, bool withExtension);

// The first existing file (not a folder) among `name` itself and the file
// part of `name` joined to each folder of the comma list `folders`, in order;
// the empty text when none exists.
StrRef findInFolders(StrRef folders, StrRef name);

// The file's bytes from `offset`; `length` 65535 means up to the end. A
// missing file reads as empty; one that exists but cannot be read gives 164.
// Otherwise as readWholeFile: 145 for a length above 65535 or the stack's
// free room, 168 for a short read.
StrRef fileReadAll(StrRef path, int64_t offset, uint32_t length);
// The whole file (fileReadAll), trailing CR and LF removed, every CR LF and
// every remaining LF replaced by `lineSep` (a lone CR stays).
StrRef fileReadText(StrRef path, StrRef lineSep);
// Removes one file: 0, or 164 missing, 175 no permission, 131 otherwise (a
// folder included); 163 for a bad name.
RunCode fileDelete(StrRef path);
