// File descriptors: a guard that closes on every path out of a scope, a
// write of all bytes and the flush of a folder.
#include "core/fdguard.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

bool fdWriteAll(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

void fdSyncFolder(const char* folder) {
  FdGuard dir(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.isOpen()) fsync(dir.fd);
}

const char* fdSplitPath(const char* path, char (&folder)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
    return path;
  }
  size_t len = slash == path ? 1 : static_cast<size_t>(slash - path);
  std::memcpy(folder, path, len);
  folder[len] = '\0';
  return slash + 1;
}

void fdSyncFolderOf(const char* path) {
  char folder[PATH_MAX];
  fdSplitPath(path, folder);
  fdSyncFolder(folder);
}
