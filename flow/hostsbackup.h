// Backups of the hosts file: the previous content kept before each write, the check of a new text, restore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strref.h"

// How many backups of one hosts file are kept.
constexpr int kBackupsKept = 10;
// The largest hosts file that is kept or restored.
constexpr size_t kHostsFileMax = size_t{64} << 20;
// The backups of the elevated instance (the system's, not a user's).
inline constexpr const char* kSystemBackups = "/var/lib/hostsync/backups";

// 0 when `next` may replace `old`; else 163 (recorded, the reason in the
// error detail): a text of only blanks and line ends over a file that had
// more, or one without a line naming "localhost" (or "localhost.<domain>")
// over a file that had such a line.
RunCode hostsCheckNew(std::string_view old, std::string_view next);

// Before the hosts file at `target` (a link followed) is replaced by
// `next`: its content is read and checked with hostsCheckNew, and kept as
// a new backup (unless it equals the newest one) in hostsBackupFolder;
// only the newest kBackupsKept stay. A missing file has nothing to keep.
// 0; the code of the check; 131 (recorded, the file in the detail) when
// the file cannot be read or the backup cannot be written, so that nothing
// is replaced without its copy; 145 for a file over kHostsFileMax.
RunCode hostsBackupBefore(StrRef target, std::string_view next);

// The backup folder of `target`: kSystemBackups in the elevated role, else
// "backups" in the user's state folder; below it one folder per hosts file,
// named by its absolute path ("/" written "%2F", "%" as "%25"). Made with
// mode 0700 when missing. Pushed; 131 or 175 when it cannot be had.
StrRef hostsBackupFolder(StrRef target);

// The content of backup `n` of `target` (1 the newest) into `out`. 0; 164
// (recorded, with a detail that says how many there are) when there is no
// such backup; 131 (recorded) when it cannot be read.
RunCode hostsBackupRead(StrRef target, int n, std::string& out);

// The "--restore" or "--restore=N" word of the command line: 0 when there
// is none, N (1 the newest), or -1 when N is not a number from 1 to
// kBackupsKept.
int hostsRestoreRequested();
