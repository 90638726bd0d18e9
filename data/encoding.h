// Texts between the system and the server: Latin-1 inside, UTF-8 on the connection.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The connection speaks UTF-8, which every server encoding converts to, so
// that no stored character can fail a query; each value is made Latin-1 on
// its own as it is read.

// Stands for a character that Latin-1 cannot hold (and for a byte that is not
// part of valid UTF-8).
constexpr char kReplacementByte = '?';

// `len` bytes of UTF-8 as Latin-1, pushed; 146 when the result would pass
// 65535 bytes.
StrRef latin1FromUtf8(const char* bytes, uint32_t len);
// A Latin-1 text as zero-terminated UTF-8, pushed; a result longer than a
// string of the stack goes to a buffer of the process instead, which the next
// such call reuses. 145 (nullptr) when there is no room on the stack.
const char* utf8Z(StrRef text, RunCode& code);
