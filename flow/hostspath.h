// Hosts-file paths: the system hosts file and the temporary copy handed to the elevated instance.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "core/strref.h"

namespace hostsFile {
constexpr uint16_t System = 0;  // the hosts file itself
constexpr uint16_t Copy = 1;    // the temporary copy
}  // namespace hostsFile

// Path 0: the command-line setting "FILE" read as a path (case kept, "/"
// inside it allowed, quotes removed), else "/etc/hosts".
// Path 1: the temporary folder joined with the file name of path 0. When the
// folder is the shared fallback (TMPDIR or "/tmp", not "TEMP" and not the
// user's private runtime folder), a private subfolder "hostsync-<uid>" of it
// is used instead, created with mode 0700 when missing. In the elevated role
// (effective user root, PKEXEC_UID or SUDO_UID set) <uid> is the invoking
// user's and the subfolder is never created. 175 (recorded, the folder in the
// error detail) when that subfolder is a link, not a folder, another user's,
// or open to others; 163 for another `which` or a path 0 without file name.
// Pushed on the stack.
StrRef hostsPath(uint16_t which);

// True in the elevated role: effective user root, started by a helper that
// names the invoking user in PKEXEC_UID or SUDO_UID (decimal). `invoker`
// receives that user, or else the effective user.
bool hostsElevatedRole(uid_t* invoker);
