// Writing the hosts file: the system file replaced, the copy for the elevated instance, its copy into place.
#include "flow/hostswrite.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/errors.h"
#include "flow/hostsbackup.h"
#include "flow/hostspath.h"
#include "flow/hostsstale.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/wholefile.h"
#include "core/blocks.h"

namespace {

constexpr const char* kLabelName = "security.selinux";

// A zero-terminated copy of a path; false for an invalid, empty or too long
// one, or one holding a zero byte.
bool pathCopy(StrRef path, char (&out)[PATH_MAX]) {
  if (strValid(path) || path.len == 0 || path.len >= PATH_MAX || std::memchr(path.ptr, '\0', path.len))
    return false;
  std::memcpy(out, path.ptr, path.len);
  out[path.len] = '\0';
  return true;
}

// Splits a path into its folder ("." when it names none) and its last name.
bool splitPath(const char* path, char (&folder)[PATH_MAX], const char** name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
    *name = path;
  } else {
    size_t len = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(folder, path, len);
    folder[len] = '\0';
    *name = slash + 1;
  }
  return (*name)[0] != '\0' && std::strcmp(*name, ".") != 0 && std::strcmp(*name, "..") != 0;
}

RunCode refuse(StrRef path, const char* reason) {
  uint16_t mark = tempMark();
  StrRef detail = strConcat(strFromText(reason), path);
  errorDetail(rc::PermissionDenied, strValid(detail) ? path : detail, true);
  tempRelease(mark);
  return errorRecord(rc::PermissionDenied, area::Streams);
}

RunCode ioFailure(StrRef path) {
  errorDetail(rc::FileIo, path, true);
  return errorRecord(rc::FileIo, area::Streams);
}

bool writeAll(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// A fresh file beside `name` in the folder `dir`, created exclusively and
// never through a link; its name goes to `temp`.
int createBeside(int dir, const char* name, char (&temp)[PATH_MAX]) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
      random = static_cast<uint32_t>(getpid() + attempt);
    int len = std::snprintf(temp, sizeof temp, ".%.200s.%08x", name, random);
    if (len < 0 || static_cast<size_t>(len) >= sizeof temp) return -1;
    int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Opens a folder that must not be a link itself (with O_DIRECTORY the
// system reports a link as "not a folder", so it is asked again).
int openFolder(const char* folder, bool* isLink) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  *isLink = fd < 0 && (errno == ELOOP || (lstat(folder, &info) == 0 && S_ISLNK(info.st_mode)));
  return fd;
}

// The file's SELinux label into `label`; its length, or 0 when it has none.
ssize_t readLabel(const char* path, char (&label)[256]) {
  ssize_t n = lgetxattr(path, kLabelName, label, sizeof label);
  return n > 0 ? n : 0;
}

}  // namespace

bool hostsWritable(StrRef path) {
  char name[PATH_MAX];
  if (!pathCopy(path, name)) return false;
  int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

RunCode hostsWriteSystem(StrRef path, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  char name[PATH_MAX];
  if (!pathCopy(path, name)) return ioFailure(strValid(path) ? kEmpty : path);
  // The rename gives the new file the folder's default label; the old
  // file's label is what the system's policy expects of the hosts file.
  char resolved[PATH_MAX];
  char label[256];
  ssize_t labelLen = realpath(name, resolved) ? readLabel(resolved, label) : 0;
  RETURN_IF_ERROR(writeFileChecked(path, -2, text));
  if (labelLen > 0) {
    char now[256];
    ssize_t nowLen = readLabel(resolved, now);
    if (nowLen != labelLen || std::memcmp(now, label, static_cast<size_t>(labelLen)) != 0)
      lsetxattr(resolved, kLabelName, label, static_cast<size_t>(labelLen), 0);
  }
  return 0;
}

RunCode hostsWriteCopy(StrRef path, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  char full[PATH_MAX], folder[PATH_MAX], temp[PATH_MAX];
  const char* name = nullptr;
  if (!pathCopy(path, full) || !splitPath(full, folder, &name))
    return ioFailure(strValid(path) ? kEmpty : path);
  bool isLink = false;
  int dir = openFolder(folder, &isLink);
  if (dir < 0) return isLink ? refuse(path, "hosts copy: folder is a link: ") : ioFailure(path);
  struct stat old;
  if (fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!S_ISREG(old.st_mode) || old.st_uid != geteuid())) {
    close(dir);
    return refuse(path, "hosts copy: name taken by another file: ");
  }
  int fd = createBeside(dir, name, temp);
  bool ok = fd >= 0 && fchmod(fd, 0600) == 0 && writeAll(fd, text.ptr, text.len) && fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok) ok = renameat(dir, temp, dir, name) == 0;
  if (!ok && fd >= 0) unlinkat(dir, temp, 0);
  if (ok) fsync(dir);
  close(dir);
  return ok ? 0 : ioFailure(path);
}

StrRef hostsReadCopy(StrRef path, uid_t owner) {
  char full[PATH_MAX], folder[PATH_MAX];
  const char* name = nullptr;
  if (!pathCopy(path, full) || !splitPath(full, folder, &name))
    return strError(ioFailure(strValid(path) ? kEmpty : path));
  bool isLink = false;
  int dir = openFolder(folder, &isLink);
  if (dir < 0) return strError(isLink ? refuse(path, "hosts copy: folder is a link: ") : ioFailure(path));
  struct stat info;
  if (fstat(dir, &info) != 0 || info.st_uid != owner) {
    close(dir);
    return strError(refuse(path, "hosts copy: folder of another user: "));
  }
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  int opened = errno;
  close(dir);
  if (fd < 0) return strError(opened == ELOOP ? refuse(path, "hosts copy: a link: ") : ioFailure(path));
  const char* reason = nullptr;
  if (fstat(fd, &info) != 0)
    reason = "";
  else if (!S_ISREG(info.st_mode))
    reason = "hosts copy: not a regular file: ";
  else if (info.st_uid != owner)
    reason = "hosts copy: file of another user: ";
  else if (info.st_nlink != 1)
    reason = "hosts copy: more than one link: ";
  else if (info.st_size > static_cast<off_t>(kHostsCopyMax))
    reason = "hosts copy: larger than 65535 bytes: ";
  if (reason != nullptr) {
    close(fd);
    return strError(reason[0] ? refuse(path, reason) : ioFailure(path));
  }
  uint16_t mark = tempMark();
  uint16_t size = static_cast<uint16_t>(info.st_size);
  bool ok = tempReserve(size, kNoFill) == 0;
  char* bytes = ok ? tempTopBytes() : nullptr;
  for (uint16_t got = 0; ok && got < size;) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) got = static_cast<uint16_t>(got + n);
  }
  char more;
  if (ok) ok = read(fd, &more, 1) == 0;  // it grew while being read
  close(fd);
  if (!ok) {
    tempRelease(mark);
    return strError(ioFailure(path));
  }
  return tempTop();
}

RunCode hostsConfirm() {
  uint16_t mark = tempMark();
  uid_t owner;
  bool elevated = hostsElevatedRole(&owner);
  StrRef line = cmdLine();
  StrRef target = kSystemHostsFile;
  if (elevated) {
    // No window for an administrator's process on the user's display.
    setMessageBoxHandler(nullptr);
    StrRef given =
        paramValue(line, "FILE"_sr, paramFlag::Unquote | paramFlag::PathValue | paramFlag::LowerRetry);
    if (strValid(given) == 0 && given.len > 0 && !strEquals(given, kSystemHostsFile)) {
      RunCode code = refuse(given, "confirm: the elevated instance writes only /etc/hosts, not ");
      tempRelease(mark);
      return code;
    }
  } else {
    target = hostsPath(0);
  }
  StrRef copy =
      paramValue(line, kCopySetting, paramFlag::Unquote | paramFlag::PathValue | paramFlag::LowerRetry);
  if (strValid(copy) == 0 && copy.len == 0) copy = hostsPath(1);
  RunCode code = strValid(target) ? strValid(target) : strValid(copy);
  StrRef text = code ? kEmpty : hostsReadCopy(copy, owner);
  if (code == 0) code = strValid(text);
  if (code == 0) hostsRemoveStale(target);
  if (code == 0) code = hostsBackupBefore(target, text.view());
  if (code == 0) code = hostsWriteSystem(target, text);
  tempRelease(mark);
  return code;
}
