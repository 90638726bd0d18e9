// The lock that keeps one run at a time on a hosts file's read, rebuild and write.
#include "flow/hostslock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kLockFolder = "/run/lock";

// Opens an existing lock file, else creates it: a file made by another user
// in a shared folder can then still be opened.
int openLockFile(const char* name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fchmod(fd, 0644);  // readable by every user whatever the umask
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

bool hostsLockPath(StrRef path, char (&out)[PATH_MAX]) {
  char name[PATH_MAX], real[PATH_MAX], folder[PATH_MAX];
  if (!hostsPathZ(path, name)) return false;
  // A missing file is named by its path as given.
  const char* target = realpath(name, real) != nullptr ? real : name;
  struct stat info;
  int len;
  if (stat(kLockFolder, &info) == 0 && S_ISDIR(info.st_mode)) {
    char hex[2 * kHostsDigestSize + 1];
    hostsDigestHex(target, hex);
    len = std::snprintf(out, sizeof out, "%s/hostsync-%.24s.lock", kLockFolder, hex);
  } else {
    const char* base = nullptr;
    if (!hostsSplitPath(target, folder, &base)) return false;
    len = std::snprintf(out, sizeof out, "%s/.%s.lock", folder, base);
  }
  return len > 0 && static_cast<size_t>(len) < sizeof out;
}

RunCode hostsLock(StrRef path, FdGuard& lock) {
  char name[PATH_MAX];
  if (!hostsLockPath(path, name)) return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  for (;;) {
    FdGuard file(openLockFile(name));
    if (file.fd < 0) return hostsIoFailure(name, errno);
    struct stat held, named;
    if (fstat(file.fd, &held) != 0 || !S_ISREG(held.st_mode)) return hostsIoFailure(name, EINVAL);
    int locked;
    do {
      locked = flock(file.fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return hostsIoFailure(name, errno);
    if (stat(name, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      lock.reset(file.fd);
      file.fd = -1;
      return 0;
    }
  }
}
