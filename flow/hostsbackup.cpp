// Backups of the hosts file: the previous content kept before each write, the check of a new text, restore.
#include "flow/hostsbackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/fdguard.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/userdirs.h"
#include "flow/hostspath.h"

namespace {

// "20261218T194531.123456789Z": UTC, so names sort as the times do.
constexpr size_t kStampLength = 26;

// Joins `reason` and `what` on the temp stack within a scope of its own; when the joined text
// cannot be had, the detail is `what` alone.
RunCode failed(RunCode code, const char* reason, StrRef what) {
  TempScope scope;
  StrRef detail = strConcat(strFromText(reason), what);
  return errorFail(code, area::Streams, strValid(detail) ? what : detail, true);
}

// True for an empty text too, so hostsCheckNew treats a missing or empty old file like one of only
// blanks.
bool onlyBlanks(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlankOrLineEnd); }

// Case is ignored, and the name must end or go on with a dot after the ninth letter: "LocalHost"
// and "localhost.localdomain" match, "localhosts" does not.
bool isLocalhostName(std::string_view name) {
  constexpr std::string_view kLocal = "localhost";
  if (name.size() < kLocal.size()) return false;
  for (size_t i = 0; i < kLocal.size(); ++i)
    if (lower(name[i]) != kLocal[i]) return false;
  return name.size() == kLocal.size() || name[kLocal.size()] == '.';
}

// Whether a line (its comment left out) names localhost after its address.
bool namesLocalhost(std::string_view line) {
  // Without a "#", find gives npos and substr keeps the whole line.
  line = line.substr(0, line.find('#'));
  bool address = true;
  for (size_t at = 0; at < line.size();) {
    while (at < line.size() && isBlankOrLineEnd(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !isBlankOrLineEnd(line[end])) ++end;
    if (end > at) {
      if (!address && isLocalhostName(line.substr(at, end - at))) return true;
      address = false;
    }
    at = end;
  }
  return false;
}

bool hasLocalhost(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // Either character ends a line; a CR LF pair only yields an extra empty line, which names
    // nothing.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    if (namesLocalhost(text.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

// The whole file at `path` into `out`; ENOENT leaves `out` empty and gives
// `missing` true.
RunCode readAll(const char* path, std::string& out, bool* missing) {
  out.clear();
  *missing = false;
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test below then refuses.
  FdGuard file(open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.isOpen()) {
    *missing = errno == ENOENT;
    return *missing ? 0 : rc::FileIo;
  }
  struct stat info;
  RunCode code = fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) ? 0 : rc::FileIo;
  if (code == 0 && static_cast<size_t>(info.st_size) > kHostsFileMax) code = rc::OutOfMemory;
  if (code == 0) out.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  while (code == 0 && got < out.size()) {
    ssize_t n = read(file.fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the size fstat gave means the file shrank; that fails rather than passing
    // a short text off as the whole content.
    if (n <= 0) code = rc::FileIo;
    if (n > 0) got += static_cast<size_t>(n);
  }
  return code;
}

// The length is compared first, so the fixed positions read after it lie inside the name. This
// also leaves out "." and ".." when a folder is listed.
bool isStamp(const char* name) {
  return std::strlen(name) == kStampLength && name[8] == 'T' && name[kStampLength - 1] == 'Z' &&
         isDigit(name[0]);
}

// The backups of a folder, newest first.
std::vector<std::string> listBackups(const char* folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir))
      if (isStamp(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  // The stamps have a fixed width with the largest unit first, so descending text order puts the
  // newest at index 0. Callers rely on that; a folder that cannot be opened gives an empty list.
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

// The folder zero-ended into `out`; false when it cannot be had.
bool folderOf(StrRef target, char (&out)[PATH_MAX]) {
  uint16_t mark = tempMark();
  StrRef folder = hostsBackupFolder(target);
  bool ok = strValid(folder) == 0 && folder.len < sizeof out;
  if (ok) {
    // The folder text lies on the temp stack, so it is copied out before the release below.
    std::memcpy(out, folder.ptr, folder.len);
    out[folder.len] = '\0';
  }
  tempRelease(mark);
  return ok;
}

// Writes a new backup of `content`; false when it cannot be made whole.
bool writeBackup(const char* folder, std::string_view content) {
  // Creating, removing and syncing all go through this descriptor, so they act on the same folder
  // even if its path changes meanwhile. A link as the last part of the path is refused.
  FdGuard dir(open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.isOpen()) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char day[20], name[40];
  std::strftime(day, sizeof day, "%Y%m%dT%H%M%S", &utc);
  FdGuard file;
  // O_EXCL never overwrites an existing backup: when the name is taken, the next nanosecond is
  // tried, up to 16 names. Any other error ends the loop at once. The modulo keeps the fraction at
  // nine digits, which the length test in isStamp needs.
  for (long step = 0; !file.isOpen() && step < 16; ++step) {
    std::snprintf(name, sizeof name, "%s.%09ldZ", day, (now.tv_nsec + step) % 1000000000L);
    file.reset(openat(dir.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen() && errno != EEXIST) break;
  }
  bool created = file.isOpen();
  bool ok = created && fdWriteAll(file.fd, content.data(), content.size()) && fsync(file.fd) == 0;
  // A write error may show only at close, so a failed close also makes the backup count as not
  // written.
  if (!file.close()) ok = false;
  // A partial file would be listed as the newest backup, so it is removed. Without `created`,
  // running out of free names would delete the existing backup that holds the last name tried.
  if (!ok && created) unlinkat(dir.fd, name, 0);
  // Makes the new directory entry durable as well; the result does not change the outcome.
  if (ok) fsync(dir.fd);
  return ok;
}

void pruneBackups(const char* folder) {
  std::vector<std::string> names = listBackups(folder);
  // With 12 backups, indexes 10 and 11, the two oldest, are removed. A failed unlink is ignored,
  // and the next prune meets that file again.
  for (size_t i = kBackupsKept; i < names.size(); ++i)
    unlink((std::string(folder) + "/" + names[i]).c_str());
}

// The file the target names, a link followed: the real path when it exists,
// else the absolute path.
bool realTarget(StrRef target, char (&out)[PATH_MAX]) {
  char given[PATH_MAX];
  if (strValid(target) || target.len == 0 || target.len >= sizeof given ||
      std::memchr(target.ptr, 0, target.len))
    return false;
  std::memcpy(given, target.ptr, target.len);
  given[target.len] = '\0';
  // realpath succeeds only for a path that exists; the steps below name a hosts file that is yet
  // to be created.
  if (realpath(given, out) != nullptr) return true;
  if (given[0] == '/') {
    std::strcpy(out, given);
    return true;
  }
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return false;
  int n = std::snprintf(out, sizeof out, "%s/%s", folder, given);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// The per-file folder name: the absolute path with "%" and "/" encoded.
std::string encodedName(const char* path) {
  // "%" is encoded too, so that different paths get different names here: "/a/b" becomes
  // "%2Fa%2Fb", while "/a%2Fb" becomes "%2Fa%252Fb".
  std::string name;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/')
      name += "%2F";
    else if (*at == '%')
      name += "%25";
    else
      name += *at;
  }
  return name;
}

}  // namespace

// Both rules only guard against losing what `old` had, so an empty `old`, as for a missing file,
// accepts any new text.
RunCode hostsCheckNew(std::string_view old, std::string_view next) {
  if (onlyBlanks(next) && !onlyBlanks(old))
    return failed(rc::BadInputData, "hosts: the new text is empty; the file was not written", kEmpty);
  if (hasLocalhost(old) && !hasLocalhost(next))
    return failed(rc::BadInputData, "hosts: the new text drops the localhost lines; the file was not written",
                  kEmpty);
  return 0;
}

StrRef hostsBackupFolder(StrRef target) {
  char real[PATH_MAX];
  if (!realTarget(target, real)) return strError(rc::BadInputData);
  std::string name = encodedName(real);
  // A longer folder name would be refused by the file system; the end is kept because it holds the
  // file's own name.
  if (name.size() > NAME_MAX) name = name.substr(name.size() - NAME_MAX);
  uint16_t mark = tempMark();
  if (hostsElevatedRole(nullptr)) {
    char folder[PATH_MAX];
    int n = std::snprintf(folder, sizeof folder, "%s/%s", kSystemBackups, name.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof folder) return strError(rc::BadInputData);
    if (!userMakeFolders(folder)) return strError(rc::FileIo);
    return tempResult(mark, strFromText(folder));
  }
  std::string sub = "backups/" + name;
  // `sub` is at most eight bytes longer than NAME_MAX, so the cast to 16 bits loses nothing.
  return tempResult(mark, userFolder(userDir::State, StrRef{sub.data(), static_cast<uint16_t>(sub.size())}));
}

RunCode hostsBackupBefore(StrRef target, std::string_view next) {
  char real[PATH_MAX];
  if (!realTarget(target, real)) return failed(rc::FileIo, "hosts backup: cannot name the file: ", target);
  std::string old;
  bool missing = false;
  if (RunCode code = readAll(real, old, &missing))
    return failed(code, "hosts backup: cannot read the file: ", target);
  // Checked before the folder is asked for, so a refused text creates no folder and no backup.
  RETURN_IF_ERROR(hostsCheckNew(old, next));
  if (missing) return 0;
  char folder[PATH_MAX];
  if (!folderOf(target, folder)) return failed(rc::FileIo, "hosts backup: no backup folder for ", target);
  std::vector<std::string> names = listBackups(folder);
  if (!names.empty()) {
    std::string newest;
    bool gone = false;
    // An equal newest backup is enough; another copy would push older, different versions out of
    // the kept set. If the newest cannot be read, a new one is written.
    if (readAll((std::string(folder) + "/" + names[0]).c_str(), newest, &gone) == 0 && !gone && newest == old)
      return 0;
  }
  if (!writeBackup(folder, old))
    return failed(rc::FileIo, "hosts backup: cannot write a backup in ", strFromText(folder));
  // Old backups go only after the new one is complete, so a failed write costs none of them.
  pruneBackups(folder);
  return 0;
}

RunCode hostsBackupRead(StrRef target, int n, std::string& out) {
  out.clear();
  char folder[PATH_MAX];
  if (!folderOf(target, folder)) return failed(rc::FileIo, "hosts backup: no backup folder for ", target);
  std::vector<std::string> names = listBackups(folder);
  // `n` below 1 is ruled out before the cast, which would turn a negative number into a huge one.
  // With no backups, even 1 is refused.
  if (n < 1 || static_cast<size_t>(n) > names.size()) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "restore: there is no backup %d (%zu kept) of ", n, names.size());
    return failed(rc::FileNotFound, reason, target);
  }
  std::string path = std::string(folder) + "/" + names[static_cast<size_t>(n - 1)];
  bool missing = false;
  RunCode code = readAll(path.c_str(), out, &missing);
  // The file was listed a moment ago but is gone now, for instance pruned by another run.
  if (code == 0 && missing) code = rc::FileNotFound;
  return code ? failed(code, "restore: cannot read ", strFromText(path.c_str())) : 0;
}

int hostsRestoreRequested() {
  uint16_t mark = tempMark();
  StrRef arguments = cmdArguments();
  std::string_view words = strValid(arguments) ? std::string_view() : arguments.view();
  constexpr std::string_view kWord = "--restore";
  int result = 0;
  for (size_t at = words.find(kWord); at != std::string_view::npos; at = words.find(kWord, at + 1)) {
    // The word must start the command line or follow a blank; a match inside another word is
    // passed over and the search goes on.
    if (at > 0 && words[at - 1] != ' ') continue;
    size_t end = at + kWord.size();
    if (end == words.size() || words[end] == ' ') {
      result = 1;
      break;
    }
    if (words[end] != '=') continue;
    int n = 0;
    size_t digit = end + 1;
    // Stops as soon as `n` passes kBackupsKept, so a long number cannot overflow: "999" stops at
    // 99 with a digit left and gives -1.
    while (digit < words.size() && isDigit(words[digit]) && n <= kBackupsKept)
      n = n * 10 + (words[digit++] - '0');
    bool ended = digit == words.size() || words[digit] == ' ';
    // "--restore=10" gives 10; "--restore=", "--restore=0", "--restore=11" and "--restore=3x" give
    // -1. The first matching word decides, later ones are not looked at.
    result = ended && digit > end + 1 && n >= 1 && n <= kBackupsKept ? n : -1;
    break;
  }
  tempRelease(mark);
  return result;
}
