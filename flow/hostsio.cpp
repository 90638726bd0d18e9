// Descriptor-level input and output of the hosts writers: whole reads and writes, failures with their cause, the fault hook.
#include "flow/hostsio.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/fdguard.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "flow/hostslimits.h"

namespace {

// Negative means the hook is off. Written bytes and single steps draw on the same count.
long long faultBudget = -1;

// Ends the process once the budget is spent; gives how many of `wanted`
// units may still go (all of them when the hook is off).
size_t faultAllow(size_t wanted) {
  if (faultBudget < 0) return wanted;
  if (faultBudget == 0) _exit(137);
  // With 5 units left and 8 wanted, 5 go through and the next call ends the process, which leaves
  // a write cut off in the middle.
  size_t allowed = static_cast<unsigned long long>(faultBudget) < wanted ? static_cast<size_t>(faultBudget) : wanted;
  faultBudget -= static_cast<long long>(allowed);
  return allowed;
}

}  // namespace

// The length must leave room for the final zero, and a zero inside is refused because the system
// would take the path as ending there.
bool hostsPathZ(StrRef path, char (&out)[PATH_MAX]) {
  if (strValid(path) || path.len == 0 || path.len >= PATH_MAX || std::memchr(path.ptr, '\0', path.len))
    return false;
  std::memcpy(out, path.ptr, path.len);
  out[path.len] = '\0';
  return true;
}

bool hostsSplitPath(const char* path, char (&folder)[PATH_MAX], const char** name) {
  *name = fdSplitPath(path, folder);
  // Refuses a path whose last part cannot name a file of its own: empty, "." or "..".
  return (*name)[0] != '\0' && std::strcmp(*name, ".") != 0 && std::strcmp(*name, "..") != 0;
}

bool hostsReadFd(int fd, size_t max, std::string& out) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  if (info.st_size > static_cast<off_t>(max)) {
    // errno carries the reason, so hostsReadText can tell a file that is too large from a failed
    // read.
    errno = EFBIG;
    return false;
  }
  // One byte more than the size shows a file that grew while being read.
  out.resize(static_cast<size_t>(info.st_size) + 1);
  size_t got = 0;
  while (got < out.size()) {
    // Reads at explicit offsets, so the descriptor's own position neither matters nor moves.
    ssize_t n = pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
    // A full buffer means the file grew, so there is room for 4096 more bytes, but never beyond
    // max + 1. That one extra byte is what the test after the loop needs to see that the limit was
    // passed.
    if (got == out.size() && got <= max) out.resize(got + 4096 < max + 1 ? got + 4096 : max + 1);
  }
  if (got > max) {
    errno = EFBIG;
    return false;
  }
  out.resize(got);
  return true;
}

RunCode hostsReadText(StrRef path, std::string& out) {
  char name[PATH_MAX];
  if (!hostsPathZ(path, name)) return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  // O_NONBLOCK lets a FIFO be opened without waiting for a writer; the S_ISREG test then turns it
  // away.
  FdGuard file(open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return errorFail(rc::FileNotFound, area::Streams, path, true);
  }
  if (file.fd < 0) return hostsIoFailure(path, errno);
  struct stat info;
  if (fstat(file.fd, &info) != 0) return hostsIoFailure(path, errno);
  if (!S_ISREG(info.st_mode)) return hostsIoFailure(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  if (hostsReadFd(file.fd, kHostsTextMax, out)) return 0;
  if (errno != EFBIG) return hostsIoFailure(path, errno);
  return hostsFail(rc::OutOfMemory, "hosts: the file passes 64 MiB: "_sr, path, kEmpty);
}

bool hostsWriteAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    size_t step = faultAllow(bytes.size());
    // A negative offset writes at the descriptor's position; otherwise the offset moves on with
    // each partial write.
    ssize_t put = offset < 0 ? write(fd, bytes.data(), step) : pwrite(fd, bytes.data(), step, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      // Zero bytes written would repeat forever, so it counts as a full device, and errno is set
      // because the call itself gave no cause.
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
    if (offset >= 0) offset += put;
  }
  return true;
}


RunCode hostsFail(RunCode code, StrRef before, StrRef path, StrRef after) {
  TempScope scope;
  StrRef detail = strConcat(strConcat(before, path), after);
  // When the joined text cannot be had, the path alone is the detail.
  return errorFail(code, area::Streams, strValid(detail) ? path : detail, true);
}

RunCode hostsIoFailure(StrRef path, int error) {
  TempScope scope;
  StrRef cause = strFromText(std::strerror(error));
  // The colon is left out when there is no path to put before it.
  return hostsFail(rc::FileIo, kEmpty, path, path.len > 0 ? strConcat(": "_sr, cause) : cause);
}

RunCode hostsIoFailure(const char* path, int error) { return hostsIoFailure(strFromText(path), error); }

void hostsFaultAfter(long long units) { faultBudget = units; }

// Spends one unit on a step that writes no bytes, so a run can also be ended between writes.
void hostsFaultStep() { faultAllow(1); }

void hostsDigest(std::string_view text, unsigned char (&digest)[kHostsDigestSize]) {
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void hostsDigestHex(std::string_view text, char (&hex)[2 * kHostsDigestSize + 1]) {
  unsigned char digest[kHostsDigestSize];
  hostsDigest(text, digest);
  // The buffer holds two digits per digest byte and the final zero, the size sodium_bin2hex
  // requires.
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
}
