// Hosts-file paths: the system hosts file and the temporary copy handed to the elevated instance.
#include "flow/hostspath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/errors.h"
#include "core/params.h"
#include "core/paths.h"
#include "core/tempstack.h"

namespace {

constexpr size_t kFolderMax = 4096;

bool sameText(StrRef s, const char* z) {
  return z != nullptr && z[0] != '\0' && strEquals(s, strFromText(z));
}

bool privateFolder(const char* path, uid_t owner) {
  struct stat info;
  return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner &&
         (info.st_mode & 077) == 0;
}

// The folder for the copy: "TEMP" and the private runtime folder as they
// are; the shared fallbacks through a subfolder of the user's own.
StrRef copyFolder() {
  uint16_t mark = tempMark();
  StrRef folder = tempFolder();
  if (RunCode code = strValid(folder)) return strError(code);
  uid_t owner;  // the copy belongs to the invoking user when elevated
  bool elevated = hostsElevatedRole(&owner);
  char path[kFolderMax];
  if (folder.len >= sizeof path) return tempResult(mark, strError(rc::BadInputData));
  std::memcpy(path, folder.ptr, folder.len);
  path[folder.len] = '\0';
  if (sameText(folder, std::getenv("TEMP"))) return tempResult(mark, folder);
  if (sameText(folder, std::getenv("XDG_RUNTIME_DIR")) && privateFolder(path, owner))
    return tempResult(mark, folder);

  char name[32];
  std::snprintf(name, sizeof name, "hostsync-%lu", static_cast<unsigned long>(owner));
  StrRef sub = pathJoin(folder, strFromText(name));
  if (RunCode code = strValid(sub)) return strError(code);
  if (sub.len >= sizeof path) return tempResult(mark, strError(rc::BadInputData));
  std::memcpy(path, sub.ptr, sub.len);
  path[sub.len] = '\0';
  struct stat info;
  if (lstat(path, &info) != 0 && errno == ENOENT) {
    if (elevated) return tempResult(mark, sub);  // never made by root for the user
    if (mkdir(path, 0700) == 0) chmod(path, 0700);
  }
  if (!privateFolder(path, owner)) {
    errorFail(rc::PermissionDenied, area::Streams, sub, true);
    tempRelease(mark);
    return strError(rc::PermissionDenied);
  }
  return tempResult(mark, sub);
}

}  // namespace

bool hostsElevatedRole(uid_t* invoker) {
  uid_t self = geteuid();
  if (invoker) *invoker = self;
  if (self != 0) return false;
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] < '0' || value[0] > '9') continue;
    char* end = nullptr;
    errno = 0;
    unsigned long uid = std::strtoul(value, &end, 10);
    if (*end != '\0' || errno != 0 || uid > 0xFFFFFFFEul) continue;
    if (invoker) *invoker = static_cast<uid_t>(uid);
    return true;
  }
  return false;
}

StrRef hostsPath(uint16_t which) {
  uint16_t mark = tempMark();
  // Read as a path: a command-line setting is otherwise cut at "/" and put in
  // upper case, which would silently turn to the system file.
  StrRef given =
      paramValue(cmdLine(), "FILE"_sr, paramFlag::Unquote | paramFlag::PathValue | paramFlag::LowerRetry);
  if (RunCode code = strValid(given)) return tempResult(mark, strError(code));
  StrRef system = given.len ? given : "/etc/hosts"_sr;
  if (which == hostsFile::System) return tempResult(mark, system);
  if (which != hostsFile::Copy) return tempResult(mark, strError(rc::BadInputData));
  StrRef name = pathPart(system, 4 | 8);
  if (RunCode code = strValid(name)) return tempResult(mark, strError(code));
  if (name.len == 0) return tempResult(mark, strError(rc::BadInputData));
  StrRef folder = copyFolder();
  if (RunCode code = strValid(folder)) return tempResult(mark, strError(code));
  return tempResult(mark, pathJoin(folder, name));
}
