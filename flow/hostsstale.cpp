// Stale temporary files: what a killed write left beside the hosts file, removed by the next run.
#include "flow/hostsstale.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/bytes.h"
#include "core/fdguard.h"
#include "core/log.h"
#include "core/tempstack.h"

namespace {

constexpr size_t kRandomPart = 6;  // mkostemp's "XXXXXX"

// Whether `entry` is "." + `base` + "." + six letters or digits.
bool isTemporaryName(const char* entry, const char* base) {
  size_t baseLen = std::strlen(base);
  // The exact length, checked first, keeps the later indexing inside the entry: for base "hosts"
  // it is 5 + 2 + 6 = 13, as in ".hosts.a1B2c3".
  if (std::strlen(entry) != baseLen + 2 + kRandomPart || entry[0] != '.') return false;
  if (std::strncmp(entry + 1, base, baseLen) != 0 || entry[1 + baseLen] != '.') return false;
  for (const char* at = entry + baseLen + 2; *at != '\0'; ++at)
    if (!isLetter(*at) && !isDigit(*at)) return false;
  return true;
}

}  // namespace

int hostsRemoveStale(StrRef target) {
  char given[PATH_MAX], real[PATH_MAX];
  if (strValid(target) || target.len == 0 || target.len >= sizeof given || std::memchr(target.ptr, 0, target.len))
    return 0;
  std::memcpy(given, target.ptr, target.len);
  given[target.len] = '\0';
  // Resolves links, so the scan covers the folder of the real file; a path that does not resolve
  // ends here with nothing removed.
  if (realpath(given, real) == nullptr) return 0;
  char* slash = std::strrchr(real, '/');
  if (slash == nullptr || slash[1] == '\0') return 0;
  *slash = '\0';
  // For "/hosts" the cut at the slash leaves an empty text, so the root is named explicitly.
  const char* folder = real[0] != '\0' ? real : "/";
  const char* base = slash + 1;
  FdGuard dir(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.isOpen()) return 0;
  // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
  // and dir.fd stays usable for fstatat and unlinkat.
  DIR* listing = fdopendir(dup(dir.fd));
  int removed = 0;
  time_t now = time(nullptr);
  while (listing != nullptr) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    if (!isTemporaryName(entry->d_name, base)) continue;
    struct stat info;
    // A matching name is not enough: links, other users' files and files no older than
    // kStaleSeconds stay, since a recent one may belong to a write still running.
    if (fstatat(dir.fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid() || now - info.st_mtime <= kStaleSeconds)
      continue;
    if (unlinkat(dir.fd, entry->d_name, 0) != 0) continue;
    ++removed;
    char line[PATH_MAX + 320];
    std::snprintf(line, sizeof line, "removed the temporary file of a killed run: %s/%s",
                  folder[1] != '\0' ? folder : "", entry->d_name);
    // Released on each pass, so many removals do not pile up on the temporary stack.
    uint16_t mark = tempMark();
    logWrite(strFromText(line));
    tempRelease(mark);
  }
  if (listing != nullptr) closedir(listing);
  return removed;
}
