// Writing a hosts file in place, safe against a crash or a full disk through a journal of its old content.
#include "flow/hostsjournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/fdguard.h"
#include "core/log.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "flow/hostsio.h"
#include "flow/hostslimits.h"

namespace {

// The journal: this line, the old and the new length (8 bytes each, least
// significant first), the digests of the old and the new text, the old text.
constexpr std::string_view kMagic = "hostsync journal 1\n";
constexpr size_t kHeaderSize = kMagic.size() + 16 + 2 * kHostsDigestSize;

struct JournalNames {
  char folder[PATH_MAX];
  char journal[PATH_MAX];
  char temp[PATH_MAX];  // the journal while it is written
};

bool journalNames(const char* path, JournalNames& names) {
  const char* base = nullptr;
  if (!hostsSplitPath(path, names.folder, &base)) return false;
  int len = std::snprintf(names.journal, sizeof names.journal, "%s/.%s.hostsync-journal", names.folder, base);
  constexpr std::string_view kTempEnd = ".new";
  if (len <= 0 || static_cast<size_t>(len) + kTempEnd.size() >= sizeof names.temp) return false;
  std::memcpy(names.temp, names.journal, static_cast<size_t>(len));
  std::memcpy(names.temp + len, kTempEnd.data(), kTempEnd.size() + 1);
  return true;
}

void putLength(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t getLength(const char* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::string journalHeader(std::string_view old, std::string_view text) {
  unsigned char digest[kHostsDigestSize];
  std::string header(kMagic);
  putLength(header, old.size());
  putLength(header, text.size());
  hostsDigest(old, digest);
  header.append(reinterpret_cast<const char*>(digest), sizeof digest);
  hostsDigest(text, digest);
  header.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return header;
}

// The journal is written under another name and renamed: it exists only
// whole and flushed. False with errno set; nothing is left behind then.
bool writeJournal(const JournalNames& names, std::string_view old, std::string_view text) {
  FdGuard file(open(names.temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  bool ok = file.fd >= 0 && hostsWriteAt(file.fd, journalHeader(old, text), -1) &&
            hostsWriteAt(file.fd, old, -1) && fsync(file.fd) == 0;
  if (ok) ok = rename(names.temp, names.journal) == 0;
  if (!ok) {
    int error = errno;
    if (file.fd >= 0) unlink(names.temp);
    errno = error;
    return false;
  }
  fdSyncFolder(names.folder);
  return true;
}

void removeJournal(const JournalNames& names) {
  unlink(names.journal);
  fdSyncFolder(names.folder);
}

// Makes room for a longer text before any old byte is overwritten, so that a
// full disk cannot stop the overwrite half-way. Where the file system cannot
// reserve, the tail is written first. 0, or the cause.
int reserveSpace(int fd, size_t oldSize, std::string_view text) {
  if (text.size() <= oldSize) return 0;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  if (!hostsWriteAt(fd, text.substr(oldSize), static_cast<off_t>(oldSize)) || fsync(fd) != 0) return errno;
  return 0;
}

bool putBack(int fd, std::string_view old) {
  return hostsWriteAt(fd, old, 0) && ftruncate(fd, static_cast<off_t>(old.size())) == 0 && fsync(fd) == 0;
}

RunCode damagedJournal(const char* journal) {
  return hostsFail(rc::FileIo, "damaged journal, kept: "_sr, strFromText(journal), kEmpty);
}

}  // namespace

RunCode hostsWriteInPlace(const char* path, int fd, std::string_view text) {
  JournalNames names;
  if (!journalNames(path, names)) return hostsIoFailure(path, EINVAL);
  std::string old;
  if (!hostsReadFd(fd, kHostsTextMax, old)) {
    if (errno != EFBIG) return hostsIoFailure(path, errno);
    return hostsFail(rc::OutOfMemory, "hosts: the file passes 64 MiB: "_sr, strFromText(path), kEmpty);
  }
  if (!writeJournal(names, old, text)) return hostsIoFailure(names.journal, errno);
  hostsFaultStep();
  if (int error = reserveSpace(fd, old.size(), text)) {
    // Only the reserved tail may have been added.
    if (ftruncate(fd, static_cast<off_t>(old.size())) == 0 && fsync(fd) == 0) removeJournal(names);
    return hostsIoFailure(path, error);
  }
  hostsFaultStep();
  bool ok = hostsWriteAt(fd, text, 0);
  if (ok && text.size() < old.size()) {
    hostsFaultStep();
    ok = ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  }
  if (ok) {
    hostsFaultStep();
    ok = fsync(fd) == 0;
  }
  if (!ok) {
    int error = errno;
    // When even that fails, the journal stays for the next run.
    if (putBack(fd, old)) removeJournal(names);
    return hostsIoFailure(path, error);
  }
  hostsFaultStep();
  removeJournal(names);
  return 0;
}

RunCode hostsRepair(StrRef path) {
  char name[PATH_MAX], real[PATH_MAX];
  if (!hostsPathZ(path, name)) return hostsIoFailure(strValid(path) ? kEmpty : path, EINVAL);
  const char* target = realpath(name, real) != nullptr ? real : name;
  JournalNames names;
  if (!journalNames(target, names)) return hostsIoFailure(path, EINVAL);
  FdGuard journal(open(names.journal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (journal.fd < 0) {
    int error = errno;
    if (error == ENOENT) unlink(names.temp);  // a journal that was never finished
    return error == ENOENT || error == ENOTDIR || error == EACCES ? 0 : hostsIoFailure(names.journal, error);
  }
  struct stat info;
  if (fstat(journal.fd, &info) != 0) return hostsIoFailure(names.journal, errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return 0;
  std::string content;
  if (!hostsReadFd(journal.fd, kHeaderSize + kHostsTextMax, content)) return hostsIoFailure(names.journal, errno);
  if (content.size() < kHeaderSize || content.compare(0, kMagic.size(), kMagic) != 0 ||
      getLength(content.data() + kMagic.size()) != content.size() - kHeaderSize)
    return damagedJournal(names.journal);
  std::string_view old = std::string_view(content).substr(kHeaderSize);
  uint64_t newSize = getLength(content.data() + kMagic.size() + 8);
  const char* oldDigest = content.data() + kMagic.size() + 16;
  const char* newDigest = oldDigest + kHostsDigestSize;
  unsigned char digest[kHostsDigestSize];
  hostsDigest(old, digest);
  if (std::memcmp(digest, oldDigest, sizeof digest) != 0) return damagedJournal(names.journal);

  FdGuard file(open(target, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  std::string current;
  if (file.fd < 0 || !hostsReadFd(file.fd, kHostsTextMax, current)) return hostsIoFailure(target, errno);
  hostsDigest(current, digest);
  if (current.size() != newSize || std::memcmp(digest, newDigest, sizeof digest) != 0) {
    if (!putBack(file.fd, old)) return hostsIoFailure(target, errno);
    TempScope scope;
    logWrite(strConcat("hosts file given its old text back from the journal of an unfinished write: "_sr,
                       strFromText(target)));
  }
  removeJournal(names);
  return 0;
}
