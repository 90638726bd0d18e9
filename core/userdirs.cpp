// Per-user folders: the configuration and state folders of the XDG base-directory rules, made private on use.
#include "core/userdirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/paths.h"
#include "core/tempstack.h"

namespace {

struct Base {
  const char* variable;
  const char* fallback;  // below the home folder
};
constexpr Base kBases[] = {{"XDG_CONFIG_HOME", ".config"}, {"XDG_STATE_HOME", ".local/state"}};

// A folder of the program's: a real folder of this user, closed to others
// (one that others could reach may hold what they put there).
RunCode ownFolder(const char* folder) {
  struct stat info;
  if (lstat(folder, &info) != 0) return rc::FileIo;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return rc::PermissionDenied;
  return 0;
}

}  // namespace

bool userFolderName(uint16_t which, char* out, size_t capacity) {
  if (which > userDir::State) return false;
  const Base& base = kBases[which];
  const char* set = std::getenv(base.variable);
  int n;
  if (set != nullptr && set[0] == '/') {
    n = std::snprintf(out, capacity, "%s/hostsync", set);
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* entry = getpwuid(geteuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return false;
    n = std::snprintf(out, capacity, "%s/%s/hostsync", home, base.fallback);
  }
  return n > 0 && static_cast<size_t>(n) < capacity;
}

bool userMakeFolders(char* path) {
  for (char* at = path + 1; *at != '\0'; ++at) {
    if (*at != '/') continue;
    *at = '\0';
    bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
    *at = '/';
    if (!made) return false;
  }
  return mkdir(path, 0700) == 0 || errno == EEXIST;
}

StrRef userFolder(uint16_t which, StrRef sub) {
  if (RunCode code = strValid(sub)) return strError(code);
  char folder[PATH_MAX];
  if (!userFolderName(which, folder, sizeof folder)) return strError(rc::BadInputData);
  size_t ownLen = std::strlen(folder);
  int n = std::snprintf(folder + ownLen, sizeof folder - ownLen, "%s%.*s", sub.len ? "/" : "",
                        static_cast<int>(sub.len), sub.ptr);
  if (n < 0 || static_cast<size_t>(n) >= sizeof folder - ownLen || std::memchr(sub.ptr, 0, sub.len))
    return strError(rc::BadInputData);
  if (!userMakeFolders(folder)) return strError(rc::FileIo);
  // The program's own folders, not the base the user may share: the
  // hostsync folder and the subfolder.
  char* subStart = folder + ownLen;
  if (sub.len > 0) {
    *subStart = '\0';
    RunCode code = ownFolder(folder);
    *subStart = '/';
    if (code) return strError(code);
  }
  if (RunCode code = ownFolder(folder)) return strError(code);
  uint16_t mark = tempMark();
  return tempResult(mark, strFromText(folder));
}

StrRef userFile(uint16_t which, StrRef name) {
  uint16_t mark = tempMark();
  StrRef folder = userFolder(which, kEmpty);
  if (RunCode code = strValid(folder)) return strError(code);
  return tempResult(mark, pathJoin(folder, name));
}
