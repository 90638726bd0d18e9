// Files of older installations: per-user files found in the working folder, moved to the user's folders.
#include "flow/userfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/paths.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/userdirs.h"
#include "data/updates.h"
#include "files/wholefile.h"

namespace {

struct Legacy {
  const char* name;
  uint16_t folder;
};
// The log first: the lines about the other moves go to the log's new place.
constexpr Legacy kLegacyFiles[] = {
    {"log.txt", userDir::State},       {"sqlusrprm.dat", userDir::Config}, {"sqladmprm.dat", userDir::Config},
    {"slqusrpr2.dat", userDir::Config}, {"config.txt", userDir::Config},    {"hostsconfig.txt", userDir::Config},
};

void logMove(const char* what, const char* name, StrRef target) {
  uint16_t mark = tempMark();
  char head[96];
  std::snprintf(head, sizeof head, "%s ./%s ", what, name);
  logWrite(strConcat(strFromText(head), target));
  tempRelease(mark);
}

// A rename, or across file systems a copy and a removal.
bool moveFile(const char* name, StrRef target) {
  char to[PATH_MAX];
  if (target.len >= sizeof to) return false;
  std::memcpy(to, target.ptr, target.len);
  to[target.len] = '\0';
  if (rename(name, to) == 0) return true;
  if (errno != EXDEV) return false;
  if (copyFile(strFromText(name), target, false) != 0) return false;
  return unlink(name) == 0;
}

// "<host>.<database>.update_??.sql": the name of a marker.
bool isMarkerName(const char* name) {
  constexpr size_t kScript = 13;  // "update_" + two bytes + ".sql"
  size_t len = std::strlen(name);
  if (len < kScript + 3 || name[len - kScript - 1] != '.') return false;
  const char* script = name + len - kScript;
  return std::strncmp(script, "update_", 7) == 0 && std::strcmp(script + 9, ".sql") == 0;
}

}  // namespace

int userMarkersAdopt() {
  uint16_t mark = tempMark();
  StrRef data = folderOf(pathKind::Data);
  StrRef folder = strValid(data) ? data : strZ(data);
  DIR* dir = strValid(folder) ? nullptr : opendir(folder.ptr);
  StrRef markers = kEmpty;
  int copied = 0;
  while (dir != nullptr) {
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (!isMarkerName(entry->d_name)) continue;
    uint16_t inner = tempMark();
    StrRef source = pathJoin(data, strFromText(entry->d_name));
    StrRef zeroEnded = strValid(source) ? source : strZ(source);
    struct stat info;
    bool regular = strValid(zeroEnded) == 0 && lstat(zeroEnded.ptr, &info) == 0 && S_ISREG(info.st_mode);
    tempRelease(inner);
    if (!regular) continue;
    // The marker folder is made only when there is something to put there.
    if (markers.len == 0) markers = sqlUpdateMarkerFolder();
    if (strValid(markers)) break;
    inner = tempMark();
    StrRef target = pathJoin(markers, strFromText(entry->d_name));
    source = pathJoin(data, strFromText(entry->d_name));
    if (strValid(target) == 0 && fileExists(target) == rc::FileNotFound && copyFile(source, target, false) == 0)
      ++copied;
    tempRelease(inner);
  }
  if (dir != nullptr) closedir(dir);
  if (copied > 0) {
    char head[64];
    std::snprintf(head, sizeof head, "copied %d markers of update scripts from ", copied);
    logWrite(strConcat(strFromText(head), data));
  }
  tempRelease(mark);
  return copied;
}

int userFilesAdopt() {
  int moved = 0;
  for (const Legacy& file : kLegacyFiles) {
    struct stat here;
    if (lstat(file.name, &here) != 0 || !S_ISREG(here.st_mode) || here.st_uid != geteuid()) continue;
    uint16_t mark = tempMark();
    StrRef target = userFile(file.folder, strFromText(file.name));
    StrRef zeroEnded = strValid(target) ? target : strZ(target);
    struct stat there;
    if (strValid(zeroEnded) != 0) {
      // No user folder: the file stays and the run reads nothing there.
    } else if (stat(zeroEnded.ptr, &there) == 0) {
      // Started from the user's folder itself, or an older copy beside a newer one.
      if (there.st_ino != here.st_ino || there.st_dev != here.st_dev)
        logMove("kept (the user's folder has one already):", file.name, target);
    } else if (moveFile(file.name, target)) {
      chmod(zeroEnded.ptr, 0600);
      logMove("moved", file.name, target);
      ++moved;
    }
    tempRelease(mark);
  }
  return moved;
}
