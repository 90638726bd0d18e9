// Descriptor-level input and output of the hosts writers: whole reads and writes, failures with their cause, the fault hook.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/fdguard.h"
#include "core/strref.h"

// A zero-terminated copy of a path; false for an invalid, empty or too long
// one, or one holding a zero byte.
bool hostsPathZ(StrRef path, char (&out)[PATH_MAX]);
// Splits a path into its folder ("." when it names none) and its last name;
// false when the name is empty, "." or "..".
bool hostsSplitPath(const char* path, char (&folder)[PATH_MAX], const char** name);

// The whole file behind `fd`, from its start, into `out`. False with errno
// set: EFBIG when it holds more than `max` bytes.
bool hostsReadFd(int fd, size_t max, std::string& out);
// The whole hosts text at `path` (a link followed) into `out`: 164 (the path
// in the detail) when it is missing, 145 (the path and the limit in the
// detail) above kHostsTextMax, else 131 with the cause; all recorded.
RunCode hostsReadText(StrRef path, std::string& out);

// Writes every byte at `offset` (-1: at the current position). False with
// errno set; a write that makes no progress without a cause is ENOSPC.
bool hostsWriteAt(int fd, std::string_view bytes, off_t offset);

// Records `code` (area Streams) with the line `before` + `path` + `after`
// added to the detail (the path alone when that cannot be made). Gives `code`.
RunCode hostsFail(RunCode code, StrRef before, StrRef path, StrRef after);
// 131 recorded, with the detail "PATH: CAUSE" (the system's text of `error`,
// such as "No space left on device").
RunCode hostsIoFailure(StrRef path, int error);
// The same for a zero-terminated path.
RunCode hostsIoFailure(const char* path, int error);

// Fault injection for tests: after `units` more units (a byte written by
// hostsWriteAt, or a step marked by hostsFaultStep) the process ends at once,
// as a kill would. A negative count turns it off (the default).
void hostsFaultAfter(long long units);
// Marks a step between two operations of a write as one unit.
void hostsFaultStep();

// The SHA-256 digest of a text, and the same as 64 lower-case hex digits.
inline constexpr size_t kHostsDigestSize = 32;
void hostsDigest(std::string_view text, unsigned char (&digest)[kHostsDigestSize]);
void hostsDigestHex(std::string_view text, char (&hex)[2 * kHostsDigestSize + 1]);
