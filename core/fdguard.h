// File descriptors: a guard that closes on every path out of a scope, a
// write of all bytes and the flush of a folder.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstddef>

struct FdGuard {
  int fd = -1;

  FdGuard() = default;
  explicit FdGuard(int opened) : fd(opened) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() { close(); }

  bool isOpen() const { return fd >= 0; }
  // Takes `opened` in place of what is held, which is closed first.
  void reset(int opened) {
    close();
    fd = opened;
  }
  // Closes now; false when the close failed (for a written file, a lost write).
  // A guard that holds nothing closes successfully.
  bool close() {
    int held = fd;
    fd = -1;
    return held < 0 || ::close(held) == 0;
  }
};

// Writes all `n` bytes, again after an interruption or a short write; false
// at the first failure (what was written stays written).
bool fdWriteAll(int fd, const char* bytes, size_t n);
// Flushes the folder `folder` itself, so that a rename or a new name in it
// lasts; failures are silent (the data were flushed already).
void fdSyncFolder(const char* folder);
// The folder part of `path` into `folder` ("." without a slash, "/" for a
// name at the root); gives the name part (after the last slash).
const char* fdSplitPath(const char* path, char (&folder)[PATH_MAX]);
// fdSyncFolder on the folder that holds `path`.
void fdSyncFolderOf(const char* path);
