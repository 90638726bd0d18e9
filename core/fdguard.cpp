// File descriptors: a guard that closes on every path out of a scope, and a
// write of all bytes.
#include "core/fdguard.h"

#include <cerrno>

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
