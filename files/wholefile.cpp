// Whole-file helpers: reading, writing, copying, deleting and finding files by name.
#include "files/wholefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/fdguard.h"
#include "core/paths.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "core/blocks.h"

namespace {

// A step must fit the 16-bit length of the StrRef that the append path of copyFile builds from it.
// A file of 70000 bytes goes in steps of 32764, 32764 and 4472.
constexpr uint32_t kCopyStep = 32764;

using NameBuffer = char[kStreamNameMax + 1];

// A zero-terminated copy of a stream name; false for an invalid, empty or
// too long name, or one holding a zero byte.
bool copyName(StrRef name, NameBuffer& out) {
  // These are the name checks of streamOpen, repeated for the calls that go to the system
  // directly. The length limit leaves room for the terminator: 383 bytes fill 0 to 382 and the
  // zero goes to index 383.
  if (strValid(name) || name.len == 0 || name.len > kStreamNameMax || std::memchr(name.ptr, '\0', name.len))
    return false;
  std::memcpy(out, name.ptr, name.len);
  out[name.len] = '\0';
  return true;
}

bool hasWildcard(StrRef s) { return std::memchr(s.ptr, '*', s.len) || std::memchr(s.ptr, '?', s.len); }

// ENOTDIR means that a part of the path before the last is not a folder, so the named file cannot
// exist either.
RunCode removalCode(int error) {
  if (error == ENOENT || error == ENOTDIR) return rc::FileNotFound;
  if (error == EACCES || error == EPERM || error == EROFS) return rc::PermissionDenied;
  return rc::FileIo;
}

// lstat looks at a link itself, so a link to a folder is removed like a file while a real folder
// is refused. If lstat fails, unlink still runs and its errno picks the code.
RunCode unlinkFile(const char* path) {
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) return rc::FileIo;
  return unlink(path) == 0 ? 0 : removalCode(errno);
}

// umask has no form that only reads, so the mask is set to 0 and put back at once.
mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Replaces a file's content so that a failure leaves the old content whole:
// the new bytes go to a fresh file beside it that is renamed over it. Where a
// rename would change what the name means (hard links, another owner) or
// cannot be done, the file is overwritten in place instead, never emptied
// before the new bytes are there.
struct Replacement {
  // Open on the fresh file, or on the target itself when inPlace is set.
  FdGuard file;
  // When set, temp names no file, so nothing may be unlinked on abort.
  bool inPlace = false;
  bool hadOld = false;
  // Holds the old file's owner, mode and link count; commit uses it only when hadOld is set.
  struct stat old {};
  char path[PATH_MAX];
  char temp[PATH_MAX];
  // Bytes written so far, which is the length an overwritten file is cut to at commit.
  uint64_t written = 0;
};

// There is no O_TRUNC here: old bytes beyond the new ones stay until the commit cuts them off.
bool openInPlace(Replacement& r, const char* path) {
  r.inPlace = true;
  r.file.reset(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  return r.file.isOpen();
}

// Picks between the fresh file and overwriting in place, and opens the one chosen. A false result
// from the checks comes before anything is opened, so an abort afterwards has nothing to undo.
bool replaceBegin(Replacement& r, const char* name) {
  const char* target = name;
  char resolved[PATH_MAX];
  struct stat info;
  if (lstat(name, &info) == 0 && S_ISLNK(info.st_mode)) {
    // A link is followed to the file it names; a dangling one is written through.
    if (realpath(name, resolved) == nullptr) return openInPlace(r, name);
    // The rename must hit the file behind the link; aimed at the link, it would turn the link into
    // a plain file.
    target = resolved;
  }
  if (std::strlen(target) >= PATH_MAX) return false;
  std::strcpy(r.path, target);
  if (stat(r.path, &r.old) == 0) {
    r.hadOld = true;
    if (S_ISDIR(r.old.st_mode)) return false;
    // Devices and pipes cannot be swapped by a rename, and other hard links would keep the old
    // content. The owner test is skipped for root, who can give the new file the old owner.
    if (!S_ISREG(r.old.st_mode) || r.old.st_nlink > 1 || (geteuid() != 0 && r.old.st_uid != geteuid()))
      return openInPlace(r, r.path);
  } else if (errno != ENOENT) {
    return false;
  }
  // The fresh file goes in the same folder because a rename does not cross file systems.
  // "dir/a.txt" has folderLen 4 and gives "dir/.a.txt.XXXXXX"; a name without a slash gives
  // ".a.txt.XXXXXX". Cutting the base at 200 bytes keeps the longer name within usual file name
  // limits.
  const char* slash = std::strrchr(r.path, '/');
  int folderLen = slash ? static_cast<int>(slash - r.path + 1) : 0;
  const char* base = slash ? slash + 1 : r.path;
  int len = std::snprintf(r.temp, sizeof r.temp, "%.*s.%.200s.XXXXXX", folderLen, r.path, base);
  if (len < 0 || static_cast<size_t>(len) >= sizeof r.temp) return openInPlace(r, r.path);
  // mkostemp writes the chosen name back into r.temp, which the later rename and unlink rely on.
  r.file.reset(mkostemp(r.temp, O_CLOEXEC));
  if (!r.file.isOpen()) return openInPlace(r, r.path);
  return true;
}

bool replaceWrite(Replacement& r, const char* bytes, size_t n) {
  if (!fdWriteAll(r.file.fd, bytes, n)) return false;
  r.written += n;
  return true;
}

// Drops the fresh file and leaves the target as it was. In place there is nothing to take back:
// bytes already written stay.
void replaceAbort(Replacement& r) {
  if (!r.file.isOpen()) return;
  r.file.close();
  if (!r.inPlace) unlink(r.temp);
}

// The fallback when the new file cannot take the old one's place: its bytes
// are copied over the old file from the start, then the rest is cut off.
bool copyTempInPlace(Replacement& r) {
  FdGuard target(open(r.path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  // Writing left the position at the end of the fresh file, so without this rewind the loop would
  // read nothing.
  bool ok = target.isOpen() && lseek(r.file.fd, 0, SEEK_SET) == 0;
  char buffer[4096];
  while (ok) {
    ssize_t got = read(r.file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read of 0 is the end of the file and a success; a negative one is a failure.
      ok = got == 0;
      break;
    }
    ok = fdWriteAll(target.fd, buffer, static_cast<size_t>(got));
  }
  // The cut comes only after every byte is over. With 100 old and 40 new bytes, the first 40 are
  // overwritten and the length then drops to 40.
  if (ok) ok = ftruncate(target.fd, static_cast<off_t>(r.written)) == 0 && fsync(target.fd) == 0;
  if (!target.close()) ok = false;
  replaceAbort(r);
  return ok;
}

// Finishes a replacement: in place it cuts and syncs, otherwise it gives the fresh file the old
// owner and mode and renames it over the target. If owner, mode or rename fails, copyTempInPlace
// writes into the old file, which keeps its own owner and mode.
bool replaceCommit(Replacement& r) {
  if (r.inPlace) {
    bool ok = ftruncate(r.file.fd, static_cast<off_t>(r.written)) == 0 && fsync(r.file.fd) == 0;
    // close stands first so that it runs even when the cut or sync failed.
    return r.file.close() && ok;
  }
  bool placed = true;
  if (r.hadOld) {
    struct stat mine;
    if (fstat(r.file.fd, &mine) != 0) placed = false;
    // The owner is changed only when it differs, since an ordinary user is usually refused such a
    // change.
    if (placed && (mine.st_uid != r.old.st_uid || mine.st_gid != r.old.st_gid))
      placed = fchown(r.file.fd, r.old.st_uid, r.old.st_gid) == 0;
  }
  // After the owner: a change of owner clears the set-id bits.
  mode_t mode = r.hadOld ? (r.old.st_mode & 07777) : (0666 & ~currentUmask());
  // mkostemp makes files with mode 0600, so a new file needs its usual mode set here: with a umask
  // of 022 it becomes 0644.
  if (placed) placed = fchmod(r.file.fd, mode) == 0;
  // The data must reach the disk before the rename, or a crash could leave the name on a file with
  // missing content.
  if (fsync(r.file.fd) != 0) {
    replaceAbort(r);
    return false;
  }
  if (!placed || rename(r.temp, r.path) != 0) return copyTempInPlace(r);
  bool ok = r.file.close();
  // The new file already has its name here, so this step does not alter the result.
  fdSyncFolderOf(r.path);
  return ok;
}

// writeFile with offset -2.
int32_t replaceText(StrRef name, StrRef text) {
  NameBuffer path;
  if (!copyName(name, path)) return -1;
  Replacement r;
  // The chain stops at the first failing step, so a commit happens only after a complete write.
  bool ok = replaceBegin(r, path) && replaceWrite(r, text.ptr, text.len) && replaceCommit(r);
  if (!ok) {
    replaceAbort(r);
    errorDetail(rc::FileIo, name, true);
    return -1;
  }
  return text.len;
}

// Reads a whole file; `missingIsEmpty` turns a file that does not exist into
// the empty text, without any error detail.
StrRef readWhole(StrRef name, int64_t offset, int64_t count, bool missingIsEmpty) {
  if (RunCode code = strValid(name)) return strError(code);
  uint16_t mark = tempMark();
  // Opened quietly because a missing file may turn out to be no error; the detail is added below
  // once that is ruled out.
  RunCode opened = streamOpen(name, streamFlag::ReadOnly | streamFlag::Quiet);
  if (isError(opened)) {
    NameBuffer path;
    struct stat info;
    // streamOpen gives the same code for each failed read-only open, a folder or a refused one
    // included, so stat decides whether the file is really missing.
    if (missingIsEmpty && copyName(name, path) && stat(path, &info) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
      return tempResult(mark, kEmpty);
    errorDetail(opened, name, true);
    return strError(opened);
  }
  uint16_t stream = opened;
  int64_t size = streamSize(stream);
  if (offset < 0) offset = 0;
  // With size 100, offset 30 gives 70 bytes and offset 150 gives none. An unknown size (-1) also
  // gives none.
  if (count < 0) count = size > offset ? size - offset : 0;
  RunCode code = 0;
  // A text length has 16 bits, and this test must come before the casts below, which would cut a
  // larger count.
  if (count > 0xFFFF || static_cast<uint64_t>(count) > tempFree()) {
    code = errorRecord(rc::OutOfMemory, area::Streams);
  } else if (RunCode reserved = tempReserve(static_cast<uint16_t>(count), kNoFill)) {
    code = errorRecord(reserved, area::Streams);
  } else if (count > 0 && streamRead(stream, offset, static_cast<int32_t>(count), tempTopBytes(),
                                     static_cast<uint32_t>(count)) != count) {
    code = errorRecord(rc::DataOutBound, area::Streams);
  }
  // Closed before the code is looked at, so success and failure both free the entry.
  streamClose(stream);
  if (code) {
    tempRelease(mark);
    return strError(code);
  }
  return tempTop();
}

// Joins the lines of a pushed file text: trailing CR and LF removed, then
// every CR LF, every LF and (with `loneCr`) every lone CR becomes `sep`.
StrRef joinLines(uint16_t mark, StrRef text, StrRef sep, bool loneCr) {
  // A failed read arrives here as a text carrying its code, which is passed on unchanged.
  if (RunCode code = strValid(text)) return strError(code);
  if (RunCode code = strValid(sep)) {
    tempRelease(mark);
    return strError(code);
  }
  uint16_t end = text.len;
  while (end > 0 && (text.ptr[end - 1] == '\r' || text.ptr[end - 1] == '\n')) --end;
  StrBuild build = strBuildStart();
  // With "," as `sep`, the text a CR LF CR LF b LF first loses its last LF and then becomes
  // "a,,b": empty lines inside the text are kept.
  for (uint16_t i = 0; i < end; ++i) {
    char c = text.ptr[i];
    if (c == '\r' && i + 1 < end && text.ptr[i + 1] == '\n') {
      strBuildAdd(build, sep);
      // Steps over the LF of the pair, which would otherwise add a second separator.
      ++i;
    } else if (c == '\n' || (c == '\r' && loneCr)) {
      strBuildAdd(build, sep);
    } else {
      strBuildByte(build, c);
    }
  }
  return tempResult(mark, strBuildEnd(build));
}

}  // namespace

// A folder is refused by streamOpen and so counts as 0, like a missing file.
int64_t fileSizeByName(StrRef name) {
  RunCode opened = streamOpen(name, streamFlag::ReadOnly | streamFlag::Quiet);
  if (isError(opened)) return 0;
  int64_t size = streamSize(opened);
  streamClose(opened);
  return size < 0 ? 0 : size;
}

int32_t readFile(StrRef name, int64_t offset, int64_t count, char* buffer, uint32_t capacity) {
  RunCode opened = streamOpen(name, streamFlag::ReadOnly);
  if (isError(opened)) return -1;
  if (offset < 0) offset = 0;
  if (count < 0) {
    int64_t size = streamSize(opened);
    count = size > offset ? size - offset : 0;
  }
  int32_t got = -1;
  // `count` cannot be negative here, so the unsigned comparison holds. Nothing is read when the
  // bytes do not fit.
  if (static_cast<uint64_t>(count) <= capacity)
    got = streamRead(opened, offset, static_cast<int32_t>(count), buffer, capacity);
  streamClose(opened);
  return got;
}

StrRef readWholeFile(StrRef name, int64_t offset, int64_t count) {
  return readWhole(name, offset, count, false);
}

StrRef readFileJoined(StrRef name, StrRef separator) {
  // Marked before the file is pushed, so that the joined text takes the place of the raw one.
  uint16_t mark = tempMark();
  return joinLines(mark, readWholeFile(name, 0, -1), separator, true);
}

int32_t writeFile(StrRef name, int64_t offset, StrRef text) {
  // Checked before the open, which would otherwise create a missing file for a text that cannot be
  // written.
  if (strValid(text)) return -1;
  if (offset == -2) return replaceText(name, text);
  RunCode opened = streamOpen(name, streamFlag::ReadWrite);
  if (isError(opened)) return -1;
  int32_t written = streamWrite(opened, offset, text);
  // A failed close overrides the count, since bytes may not have reached the file.
  if (streamClose(opened) != 0) written = -1;
  return written;
}

RunCode writeFileChecked(StrRef name, int64_t offset, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  int32_t written = writeFile(name, offset, text);
  // A partial write counts as a failure too; an empty text passes with 0 equal to 0.
  if (written < 0 || static_cast<uint32_t>(written) != text.len)
    return errorRecord(rc::FileIo, area::Streams);
  return 0;
}

RunCode writePrivateFile(StrRef name, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  NameBuffer path;
  if (copyName(name, path)) {
    // O_EXCL makes this succeed only for a missing file. The empty file then is the old one for
    // replaceBegin, so the commit takes over 0600 instead of a mode from the umask. The guard's
    // block ends before the replacement starts.
    FdGuard created(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info;
    // Only a regular file of this user is narrowed, and links are left alone. A mode of 0644
    // becomes 0600, before the new text is written.
    if (!created.isOpen() && lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) != 0)
      chmod(path, info.st_mode & 0700);
  }
  return writeFileChecked(name, -2, text);
}

RunCode copyFile(StrRef source, StrRef target, bool append) {
  RunCode from = streamOpen(source, streamFlag::ReadOnly);
  if (isError(from)) return errorRecord(rc::FileIo, area::Streams);
  // The size is taken once and bounds the loop, so appending a file to itself ends after its
  // original length.
  int64_t size = streamSize(from);
  RunCode to = 0;
  Replacement r;
  bool ok = size >= 0;
  if (ok && append) {
    to = streamOpen(target, streamFlag::Append);
    ok = !isError(to);
  } else if (ok) {
    NameBuffer path;
    ok = copyName(target, path) && replaceBegin(r, path);
    if (!ok) errorDetail(rc::FileIo, target, true);
  }
  // Remembers that the target needs closing, committing or aborting, because `ok` may turn false
  // during the loop.
  bool opened = ok;
  // One buffer serves all calls, so two copies must not run at the same time.
  static char buffer[kCopyStep];
  for (int64_t left = size; ok && left > 0;) {
    int32_t step = static_cast<int32_t>(left < kCopyStep ? left : kCopyStep);
    ok = streamRead(from, kStreamHere, step, buffer, kCopyStep) == step;
    if (ok && append) ok = streamWriteAll(to, -1, StrRef{buffer, static_cast<uint16_t>(step)}) == step;
    if (ok && !append) ok = replaceWrite(r, buffer, static_cast<size_t>(step));
    left -= step;
  }
  streamClose(from);
  // A failed append leaves the steps already written at the target's end; a failed replacement is
  // aborted below instead.
  if (append && opened && streamClose(to) != 0) ok = false;
  if (!append && opened) {
    if (ok) {
      ok = replaceCommit(r);
    } else {
      replaceAbort(r);
    }
  }
  return ok ? 0 : errorRecord(rc::FileIo, area::Streams);
}

RunCode deleteFiles(StrRef pattern, bool withExtension) {
  if (RunCode code = strValid(pattern)) return code;
  if (pattern.len == 0) return rc::BadInputData;
  if (!hasWildcard(pattern)) return fileDelete(pattern);
  TempScope scope;
  StrRef folder = pathPart(pattern, pathBits::Drive | pathBits::Folder);
  StrRef names = pathPart(pattern, pathBits::Name | pathBits::Ext);
  if (RunCode code = strValid(folder) ? strValid(folder) : strValid(names)) return code;
  NameBuffer folderPath;
  if (folder.len == 0) {
    std::strcpy(folderPath, ".");
  } else if (!copyName(folder, folderPath)) {
    return rc::BadInputData;
  }
  DIR* dir = opendir(folderPath);
  if (dir == nullptr) return rc::FileNotFound;
  // Keeps the first failure while the loop goes on with the remaining entries.
  RunCode first = 0;
  while (struct dirent* entry = readdir(dir)) {
    StrRef entryName = strFromText(entry->d_name);
    if (strEquals(entryName, "."_sr) || strEquals(entryName, ".."_sr)) continue;
    // Texts made for one entry are released before the next, so a large folder does not fill the
    // temporary stack.
    uint16_t inner = tempMark();
    bool wanted = nameMatches(names, entryName);
    if (wanted && withExtension) {
      StrRef extension = pathPart(entryName, pathBits::Ext);
      wanted = strValid(extension) == 0 && extension.len > 0;
    }
    if (wanted) {
      StrRef full = folder.len ? pathJoin(folder, entryName) : entryName;
      NameBuffer path;
      RunCode code = 0;
      struct stat info;
      if (!copyName(full, path)) {
        code = rc::BadInputData;
      } else if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        code = 0;  // folders are not files of the pattern
      } else {
        code = unlinkFile(path);
      }
      if (code && !first) first = code;
    }
    tempRelease(inner);
  }
  closedir(dir);
  return first;
}

StrRef findInFolders(StrRef folders, StrRef name) {
  if (RunCode code = strValid(folders)) return strError(code);
  if (RunCode code = strValid(name)) return strError(code);
  uint16_t mark = tempMark();
  // stat follows links: a link to a file counts as found, a dangling one does not.
  auto isFile = [](StrRef candidate) {
    NameBuffer path;
    struct stat info;
    return copyName(candidate, path) && stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
  };
  if (isFile(name)) return tempResult(mark, name);
  StrRef file = pathPart(name, pathBits::Name | pathBits::Ext);
  if (RunCode code = strValid(file)) return strError(code);
  uint16_t count = strItemCount(folders, ',');
  // Items are numbered from 1. A name without a file part skips the search and gives the empty
  // text.
  for (uint16_t n = 1; n <= count && file.len > 0; ++n) {
    StrRef folder = strItemSpan(folders, ',', n);
    if (folder.len == 0) continue;
    uint16_t inner = tempMark();
    StrRef candidate = pathJoin(folder, file);
    // The candidate must still be on the stack when it becomes the result, so the release below is
    // only for misses.
    if (strValid(candidate) == 0 && isFile(candidate)) return tempResult(mark, candidate);
    tempRelease(inner);
  }
  return tempResult(mark, kEmpty);
}

StrRef fileReadAll(StrRef path, int64_t offset, uint32_t length) {
  if (RunCode code = strValid(path)) return strError(code);
  if (length > 0xFFFF) return strError(errorRecord(rc::OutOfMemory, area::Streams));
  // 65535 is taken as "to the end", so the longest length that can be asked for explicitly is
  // 65534.
  return readWhole(path, offset, length == 0xFFFF ? -1 : int64_t{length}, true);
}

StrRef fileReadText(StrRef path, StrRef lineSep) {
  uint16_t mark = tempMark();
  return joinLines(mark, fileReadAll(path, 0, 0xFFFF), lineSep, false);
}

RunCode fileDelete(StrRef path) {
  if (RunCode code = strValid(path)) return code;
  NameBuffer name;
  if (!copyName(path, name)) return rc::BadInputData;
  return unlinkFile(name);
}
