// Writing the hosts file: the system file replaced, the copy for the elevated instance, its copy into place.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "flow/hostspath.h"
#include "core/strref.h"

// The most a temporary copy may hold.
constexpr uint32_t kHostsCopyMax = 65535;
// The one file the elevated role writes; never a path named by its arguments.
inline constexpr StrRef kSystemHostsFile = "/etc/hosts"_sr;
// The setting, appended to the elevated instance's arguments, that names the
// temporary copy: the elevation helper resets the environment, so the
// instance cannot find the copy through TEMP.
inline constexpr StrRef kCopySetting = "HOSTSCOPY"_sr;

// Whether `path` (a link followed) can be opened for writing now. Nothing is
// created or changed.
bool hostsWritable(StrRef path);

// Replaces the content of the hosts file at `path` (a link is followed to the
// file it names): a new file in the same folder with the old one's owner and
// mode, flushed and renamed over it, the folder flushed; where a rename
// cannot work (a bind-mounted file, another file system, several links) the
// file is overwritten from its start and then cut, never emptied first. The
// SELinux label, where there is one, is kept. 0, or 131 (recorded, the path
// in the error detail) with the old content whole.
RunCode hostsWriteSystem(StrRef path, StrRef text);

// Writes the temporary copy at `path`: a new file of mode 0600 renamed into
// place, never through a link. 175 (recorded, the path in the detail) when
// the folder is a link or the name is taken by anything but a regular file of
// this user; 131 (recorded) when the write fails. Nothing changes on failure.
RunCode hostsWriteCopy(StrRef path, StrRef text);

// The content of the temporary copy, pushed. The file and its folder must
// belong to `owner` and not be links, the file be a regular file with one
// link and at most 65535 bytes; the checks hold for the very file read.
// 131 (recorded) when it is missing or cannot be read; 175 (recorded, the
// reason and the path in the detail) when a check fails.
StrRef hostsReadCopy(StrRef path, uid_t owner);

// The "confirm" run: the temporary copy (the HOSTSCOPY setting, else hosts
// path 1) read with hostsReadCopy for the invoking user and written over the
// hosts file with hostsWriteSystem. In the elevated role the hosts file is
// always the system one: a FILE setting naming another gives 175 before
// anything is read; no message box is shown then either. The code of the
// first failing step, else 0.
RunCode hostsConfirm();
