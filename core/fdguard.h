// File-descriptor guard: the descriptor is closed on every path out of a scope.
#pragma once

#include <unistd.h>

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
