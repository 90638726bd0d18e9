// The lock that keeps one run at a time on a hosts file's read, rebuild and write.
#pragma once

#include "core/strref.h"
#include "flow/hostsio.h"

// The lock file of the hosts file at `path`, zero-terminated: in /run/lock
// when that folder exists ("hostsync-" and the start of the digest of the
// file's real path), else ".NAME.lock" beside the file. The same for every
// user and for the elevated instance. False for an unusable path.
bool hostsLockPath(StrRef path, char (&out)[PATH_MAX]);

// Takes the exclusive lock of the hosts file at `path`, waiting while
// another run holds it; `lock` keeps it until it goes out of scope. The lock
// file is opened without following a link (created readable by all when
// missing) and, once locked, must still be the file its name shows (a run
// that removed or replaced it meanwhile makes this one try again). 131
// (recorded, the lock file and the cause in the detail) when it cannot be
// opened or locked.
RunCode hostsLock(StrRef path, FdGuard& lock);
