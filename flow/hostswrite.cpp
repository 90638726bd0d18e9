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
#include "core/messages.h"
#include "core/params.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "flow/hostsbackup.h"
#include "flow/hostsio.h"
#include "flow/hostsjournal.h"
#include "flow/hostslimits.h"
#include "flow/hostspath.h"
#include "flow/hostsstale.h"

namespace {

constexpr const char* kLabelName = "security.selinux";

RunCode refuse(StrRef path, const char* reason) {
  return hostsFail(rc::PermissionDenied, strFromText(reason), path, kEmpty);
}

RunCode tooLarge(StrRef path) { return hostsFail(rc::OutOfMemory, kEmpty, path, ": text larger than 64 MiB"_sr); }

// A fresh file beside `name` in the folder `dir`, created exclusively and
// never through a link; its name goes to `temp`.
int createBeside(int dir, const char* name, char (&temp)[PATH_MAX]) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
      random = static_cast<uint32_t>(getpid() + attempt);
    // Six hex digits, as the stale-file sweep knows the names of killed writes.
    int len = std::snprintf(temp, sizeof temp, ".%.200s.%06x", name, random & 0xFFFFFFu);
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

// Writes `text` to a new file in `dir` that is renamed over `name`. With
// `old` (the file being replaced) it gets its owner and mode first. Gives 0,
// or the cause; nothing is left behind on failure. `renameFailed` tells
// whether only the rename failed (the file cannot be replaced that way).
int writeRenamed(int dir, const char* name, std::string_view text, const struct stat* old, mode_t mode,
                 bool* renameFailed) {
  char temp[PATH_MAX];
  *renameFailed = false;
  FdGuard file(createBeside(dir, name, temp));
  if (file.fd < 0) return errno;
  bool ok = true;
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid()))
    ok = fchown(file.fd, old->st_uid, old->st_gid) == 0;
  // After the owner: a change of owner clears the set-id bits.
  if (ok) ok = fchmod(file.fd, mode) == 0;
  if (ok) ok = hostsWriteAt(file.fd, text, -1) && fsync(file.fd) == 0;
  int error = errno;
  if (!file.close() && ok) {
    ok = false;
    error = errno;
  }
  if (ok && renameat(dir, temp, dir, name) != 0) {
    ok = false;
    error = errno;
    *renameFailed = true;
  }
  if (!ok) {
    unlinkat(dir, temp, 0);
    return error;
  }
  fsync(dir);
  return 0;
}

}  // namespace

bool hostsWritable(StrRef path) {
  char name[PATH_MAX], real[PATH_MAX], folder[PATH_MAX];
  const char* base = nullptr;
  if (!hostsPathZ(path, name)) return false;
  FdGuard file(open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return false;
  const char* target = realpath(name, real) != nullptr ? real : name;
  return hostsSplitPath(target, folder, &base) && faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

RunCode hostsWriteSystem(StrRef path, std::string_view text) {
  char name[PATH_MAX], real[PATH_MAX], folder[PATH_MAX];
  const char* base = nullptr;
  if (!hostsPathZ(path, name)) return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  if (text.size() > kHostsTextMax) return tooLarge(path);
  // A link is followed to the file it names.
  const char* target = realpath(name, real) != nullptr ? real : name;
  if (!hostsSplitPath(target, folder, &base)) return hostsIoFailure(path, EINVAL);
  struct stat old;
  bool hadOld = stat(target, &old) == 0;
  if (!hadOld && errno != ENOENT) return hostsIoFailure(path, errno);
  if (hadOld && !S_ISREG(old.st_mode)) return hostsIoFailure(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  // The rename gives the new file the folder's default label; the old
  // file's label is what the system's policy expects of the hosts file.
  char label[256];
  ssize_t labelLen = hadOld ? readLabel(target, label) : 0;
  bool isLink = false;
  FdGuard dir(openFolder(folder, &isLink));
  if (dir.fd < 0) return hostsIoFailure(path, errno);
  bool inPlace = hadOld && old.st_nlink > 1;
  if (!inPlace) {
    mode_t mode = hadOld ? (old.st_mode & 07777) : 0644;
    bool renameFailed = false;
    int error = writeRenamed(dir.fd, base, text, hadOld ? &old : nullptr, mode, &renameFailed);
    // A bind-mounted file or one on another file system cannot be renamed
    // over; a file of another owner cannot be given its owner back.
    if (error != 0 && !(hadOld && (renameFailed || error == EPERM || error == EACCES)))
      return hostsIoFailure(path, error);
    inPlace = error != 0;
  }
  if (inPlace) {
    FdGuard file(open(target, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return hostsIoFailure(path, errno);
    RETURN_IF_ERROR(hostsWriteInPlace(target, file.fd, text));
  }
  if (labelLen > 0) {
    char now[256];
    ssize_t nowLen = readLabel(target, now);
    if (nowLen != labelLen || std::memcmp(now, label, static_cast<size_t>(labelLen)) != 0)
      lsetxattr(target, kLabelName, label, static_cast<size_t>(labelLen), 0);
  }
  return 0;
}

RunCode hostsWriteCopy(StrRef path, std::string_view text) {
  char full[PATH_MAX], folder[PATH_MAX];
  const char* name = nullptr;
  if (!hostsPathZ(path, full) || !hostsSplitPath(full, folder, &name))
    return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  if (text.size() > kHostsTextMax) return tooLarge(path);
  bool isLink = false;
  FdGuard dir(openFolder(folder, &isLink));
  if (dir.fd < 0) return isLink ? refuse(path, "hosts copy: folder is a link: ") : hostsIoFailure(path, errno);
  struct stat old;
  if (fstatat(dir.fd, name, &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!S_ISREG(old.st_mode) || old.st_uid != geteuid()))
    return refuse(path, "hosts copy: name taken by another file: ");
  bool renameFailed = false;
  int error = writeRenamed(dir.fd, name, text, nullptr, 0600, &renameFailed);
  return error == 0 ? 0 : hostsIoFailure(path, error);
}

RunCode hostsReadCopy(StrRef path, uid_t owner, std::string& out) {
  char full[PATH_MAX], folder[PATH_MAX];
  const char* name = nullptr;
  if (!hostsPathZ(path, full) || !hostsSplitPath(full, folder, &name))
    return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  bool isLink = false;
  FdGuard dir(openFolder(folder, &isLink));
  if (dir.fd < 0) return isLink ? refuse(path, "hosts copy: folder is a link: ") : hostsIoFailure(path, errno);
  struct stat info;
  if (fstat(dir.fd, &info) != 0 || info.st_uid != owner) return refuse(path, "hosts copy: folder of another user: ");
  FdGuard file(openat(dir.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return errno == ELOOP ? refuse(path, "hosts copy: a link: ") : hostsIoFailure(path, errno);
  if (fstat(file.fd, &info) != 0) return hostsIoFailure(path, errno);
  if (!S_ISREG(info.st_mode)) return refuse(path, "hosts copy: not a regular file: ");
  if (info.st_uid != owner) return refuse(path, "hosts copy: file of another user: ");
  if (info.st_nlink != 1) return refuse(path, "hosts copy: more than one link: ");
  if (info.st_size > static_cast<off_t>(kHostsTextMax)) return refuse(path, "hosts copy: larger than 64 MiB: ");
  if (!hostsReadFd(file.fd, kHostsTextMax, out))
    return errno == EFBIG ? refuse(path, "hosts copy: larger than 64 MiB: ") : hostsIoFailure(path, errno);
  return 0;
}

namespace {

// Whether the hosts file still holds the text of the digest `expected`
// (hex digits, either case). 0, kHostsChanged, or the code of its read.
RunCode checkUnchanged(StrRef target, StrRef expected) {
  std::string current;
  RETURN_IF_ERROR(hostsReadText(target, current));
  char hex[2 * kHostsDigestSize + 1];
  hostsDigestHex(current, hex);
  if (expected.len == 2 * kHostsDigestSize && strncasecmp(hex, expected.ptr, expected.len) == 0) return 0;
  return hostsFail(kHostsChanged, "hosts file changed since its new text was built: "_sr, target, kEmpty);
}

}  // namespace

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
  StrRef digest = paramValue(line, kDigestSetting, paramFlag::Unquote);
  RunCode code = strValid(target) ? strValid(target) : strValid(copy);
  if (code == 0) code = strValid(digest);
  std::string text;
  if (code == 0) code = hostsReadCopy(copy, owner, text);
  if (code == 0) code = hostsRepair(target);
  if (code == 0 && digest.len > 0) code = checkUnchanged(target, digest);
  if (code == 0) hostsRemoveStale(target);
  if (code == 0) code = hostsBackupBefore(target, text);
  if (code == 0) code = hostsWriteSystem(target, text);
  tempRelease(mark);
  return code;
}
