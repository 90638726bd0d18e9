// Opening and closing numbered files: open modes, the first read and the open-configuration stack.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The open-configuration stack: string list 33, one mode byte per file.
constexpr uint16_t kOpenConfigList = 33;

// Opens `file` with `mode` (openMode bits): a mode of exactly 2 (write)
// becomes 1 when _SAFE has 0x100 without 0x400; the record buffer is made
// (blank), the access state reset and the mode kept. With openMode::ReadFirst
// the first record is read; a read refused by the server (162) while bit 1
// of _SYSCOMPAT is clear is tried once more with that bit set (no NULLS
// clauses), the first error forgotten. 0, or the code of 128 and above of the
// buffer or the read; 168 for a number that is no file.
RunCode openFile(uint16_t file, uint8_t mode);
// When the file is open: ends its duplicate walk, releases the result of
// slot 0 and resets its access state. 0.
RunCode closeFile(uint16_t file);
// From the highest file down to 1: opens each file with its byte of `modes`
// when that is not 0, else closes it. The first failure stops, the file's
// name appended to the error detail.
RunCode applyOpenModes(StrRef modes);
// "RESTORE" pops the stack and applies the configuration below (all files
// closed when it held one entry; 141 with the text as detail when empty).
// Otherwise a comma list of "file[;mode]" (file a number or a name); a
// missing mode is 1, for the last item 0, and the last item's mode gains
// openMode::ReadFirst; files not named get 0. The configuration is pushed
// and applied. 166 with the file text as detail for a file that does not
// exist (nothing pushed).
RunCode openFilesStatement(StrRef text);
