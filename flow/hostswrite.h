// Writing the hosts file: the system file replaced, the copy for the elevated instance, its copy into place.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/strref.h"
#include "flow/hostspath.h"

// The one file the elevated role writes; never a path named by its arguments.
inline constexpr StrRef kSystemHostsFile = "/etc/hosts"_sr;
// The setting, appended to the elevated instance's arguments, that names the
// temporary copy: the elevation helper resets the environment, so the
// instance cannot find the copy through TEMP.
inline constexpr StrRef kCopySetting = "HOSTSCOPY"_sr;
// The setting beside it with the digest (hostsDigestHex) of the hosts text
// the copy was built from.
inline constexpr StrRef kDigestSetting = "HOSTSHASH"_sr;
// The code of a hosts file that changed after its text was read.
inline constexpr RunCode kHostsChanged = rc::FileExist;

// Whether this user can write the hosts file at `path` (a link followed)
// now: the file opens for writing and its folder takes a new file (the
// replacement, or the journal of an in-place write). Nothing is created or
// changed.
bool hostsWritable(StrRef path);

// Replaces the content of the hosts file at `path` (a link is followed to the
// file it names): a new file in the same folder with the old one's owner and
// mode, flushed and renamed over it, the folder flushed; where a rename
// cannot work (a bind-mounted file, another file system, several links, a
// file of another owner) it is written in place through a journal
// (hostsWriteInPlace). The SELinux label, where there is one, is kept. 0, or
// 131 (recorded, the path and the cause in the error detail) with the old
// content whole; 145 (recorded) for a text above kHostsTextMax.
RunCode hostsWriteSystem(StrRef path, std::string_view text);

// Writes the temporary copy at `path`: a new file of mode 0600 renamed into
// place, never through a link. 175 (recorded, the path in the detail) when
// the folder is a link or the name is taken by anything but a regular file of
// this user; 131 (recorded, the cause in the detail) when the write fails;
// 145 above kHostsTextMax. Nothing changes on failure.
RunCode hostsWriteCopy(StrRef path, std::string_view text);

// The content of the temporary copy into `out`. The file and its folder
// must belong to `owner` and not be links, the file be a regular file with
// one link and at most kHostsTextMax bytes; the checks hold for the very
// file read. 131 (recorded) when it is missing or cannot be read; 175
// (recorded, the reason and the path in the detail) when a check fails.
RunCode hostsReadCopy(StrRef path, uid_t owner, std::string& out);

// The "confirm" run: the temporary copy (the HOSTSCOPY setting, else hosts
// path 1) read with hostsReadCopy for the invoking user and written over the
// hosts file with hostsWriteSystem, after an unfinished in-place write of it
// is repaired. With the HOSTSHASH setting the hosts file must still hold the
// text of that digest: else kHostsChanged (recorded, the path in the
// detail) and nothing is written. In the elevated role the hosts file is
// always the system one: a FILE setting naming another gives 175 before
// anything is read; no message box is shown then either. The code of the
// first failing step, else 0.
RunCode hostsConfirm();
