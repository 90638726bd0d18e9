// Per-user folders: the configuration and state folders of the XDG base-directory rules, made private on use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strref.h"

namespace userDir {
constexpr uint16_t Config = 0;  // $XDG_CONFIG_HOME/hostsync: credentials, nickname, key
constexpr uint16_t State = 1;   // $XDG_STATE_HOME/hostsync: log, update markers, backups
}  // namespace userDir

// The folder `which` of the running user, with `sub` (empty, or a relative
// name) below it: $XDG_CONFIG_HOME/hostsync or $XDG_STATE_HOME/hostsync,
// where a variable counts only when it holds an absolute path, else
// ~/.config/hostsync or ~/.local/state/hostsync (the home from HOME, else
// the user database). Missing folders are made with mode 0700. Pushed; 163
// when no home can be named or the path is too long; 175 when a folder of
// the program's (hostsync and `sub`) is a link, not a folder, another user's
// or open to group or others; 131 when it cannot be made.
// Nothing is recorded: the log itself finds its folder here.
StrRef userFolder(uint16_t which, StrRef sub);

// The path of the folder `which` ("<base>/hostsync") into `out`, zero-ended;
// nothing is made or checked. False when no home can be named or it does
// not fit.
bool userFolderName(uint16_t which, char* out, size_t capacity);

// Makes every missing folder of the zero-ended absolute `path`, each with
// mode 0700. False when one cannot be made.
bool userMakeFolders(char* path);

// userFolder(which, "") joined with the file name `name`. Pushed; the codes
// of userFolder.
StrRef userFile(uint16_t which, StrRef name);
