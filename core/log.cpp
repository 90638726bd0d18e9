// Log, trace and assertions: the application log, the trace mask and the stop on a failed check.
#include "core/log.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/fdguard.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/sysvars.h"
#include "core/userdirs.h"

namespace {

// Month names and digits must not follow a locale that a toolkit installed.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// "%Y-%m-%d %H:%M:%S " of the local time: a log kept for years sorts and
// reads without guessing the year.
uint16_t formatStamp(char* out, size_t capacity) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  size_t len = 0;
  if (locale_t locale = cLocale()) len = strftime_l(out, capacity, "%Y-%m-%d %H:%M:%S ", &local, locale);
  if (len == 0) len = std::strftime(out, capacity, "%Y-%m-%d %H:%M:%S ", &local);
  return static_cast<uint16_t>(len);
}

// The program's own name when the application names none.
StrRef programName() {
  const char* name = program_invocation_short_name;
  return name != nullptr && name[0] != '\0' ? strFromText(name) : "?"_sr;
}

// The account that runs the process when the environment names no user.
StrRef accountName() {
  static char name[64];
  if (name[0] == '\0') {
    const passwd* entry = getpwuid(geteuid());
    if (entry != nullptr && entry->pw_name != nullptr && std::strlen(entry->pw_name) < sizeof name)
      std::strcpy(name, entry->pw_name);
    else
      std::snprintf(name, sizeof name, "uid%lu", static_cast<unsigned long>(geteuid()));
  }
  return strFromText(name);
}

// The event text with every run of CR and LF inside it made " | ": one
// line per event, whatever a server message holds.
void addFolded(StrBuild& build, StrRef text) {
  for (uint16_t i = 0; i < text.len;) {
    char c = text.ptr[i];
    if (c != '\r' && c != '\n') {
      strBuildByte(build, c);
      ++i;
      continue;
    }
    while (i < text.len && (text.ptr[i] == '\r' || text.ptr[i] == '\n')) ++i;
    strBuildAdd(build, " | "_sr);
  }
}

// The last ":"-separated part of the application name text.
StrRef appPart(StrRef name) {
  uint16_t start = 0;
  for (uint16_t i = 0; i < name.len; ++i)
    if (name.ptr[i] == ':') start = static_cast<uint16_t>(i + 1);
  return StrRef{name.ptr + start, static_cast<uint16_t>(name.len - start)};
}

// Appends the pieces to a file in one write, so lines of concurrent runs do
// not interleave; false when the file cannot be opened.
bool appendTo(StrRef path, std::initializer_list<StrRef> pieces) {
  char name[PATH_MAX];
  if (path.len == 0 || path.len >= sizeof name || std::memchr(path.ptr, 0, path.len) != nullptr) return false;
  std::memcpy(name, path.ptr, path.len);
  name[path.len] = 0;
  iovec parts[8];
  int count = 0;
  for (StrRef piece : pieces)
    if (count < 8) parts[count++] = iovec{const_cast<char*>(piece.ptr), piece.len};
  // Log lines may name hosts, users and server messages: the user's alone.
  FdGuard file(open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600));
  if (!file.isOpen()) return false;
  struct stat info;
  if (fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077))
    fchmod(file.fd, 0600);
  [[maybe_unused]] ssize_t written = writev(file.fd, parts, count);
  return true;
}

}  // namespace

bool traceOn(RunCode code, uint16_t category) {
  uint16_t mask = static_cast<uint16_t>(sysInt(sysvar::Trace));
  if (mask == 0) return false;
  if (code >= rc::Completed && (mask & trace::Errors)) return true;
  return (mask & ~trace::Errors & category) != 0;
}

StrRef logLine(StrRef text) {
  uint16_t mark = tempMark();
  char event[24];
  if (RunCode code = strValid(text)) {
    int len = std::snprintf(event, sizeof event, "Error #%u", static_cast<unsigned>(code));
    text = StrRef{event, static_cast<uint16_t>(len)};
  }
  while (text.len > 0 && (text.ptr[text.len - 1] == '\r' || text.ptr[text.len - 1] == '\n')) --text.len;
  char stamp[64];
  uint16_t stampLen = formatStamp(stamp, sizeof stamp);
  StrRef app = appPart(listGet(list::Environment, env::AppName));
  StrRef user = listGet(list::Environment, env::UserName);
  StrRef parts[2] = {app.len ? app : programName(), user.len ? user : accountName()};
  StrBuild build = strBuildStart();
  strBuildAdd(build, StrRef{stamp, stampLen});
  strBuildAdd(build, listGet(list::Environment, env::HostText));
  for (StrRef part : parts) {
    strBuildByte(build, ' ');
    strBuildAdd(build, part);
  }
  if (text.len > 0) strBuildByte(build, ' ');
  addFolded(build, text);
  return tempResult(mark, strBuildEnd(build));
}

RunCode logWrite(StrRef text) {
  uint16_t mark = tempMark();
  StrRef line = logLine(text);
  StrRef path = logPath();
  // A log that cannot be opened (no state folder, or the system log for a
  // process without the rights) leaves the line on standard error, which a
  // unit's journal keeps.
  if (strValid(line) == 0 && (strValid(path) != 0 || !appendTo(path, {line, "\r\n"_sr})))
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.len), line.ptr);
  tempRelease(mark);
  return 0;
}

StrRef logPath() {
  uint16_t mark = tempMark();
  StrRef set = listGet(list::Language, lang9::LogPath);
  if (set.len > 0) return tempResult(mark, set);
  StrRef name = listGet(list::Environment, env::AppName);
  uint16_t codeLen = 0;
  while (codeLen < name.len && codeLen < 2 && name.ptr[codeLen] != ':') ++codeLen;
  StrBuild build = strBuildStart();
  strBuildAdd(build, StrRef{name.ptr, codeLen});
  strBuildAdd(build, "log.txt"_sr);
  StrRef file = strBuildEnd(build);
  if (RunCode code = strValid(file)) return tempResult(mark, strError(code));
  // No log without a state folder: never the working folder.
  StrRef path = userFile(userDir::State, file);
  return tempResult(mark, strValid(path) ? kEmpty : path);
}

void assertOrStop(bool condition, StrRef routine) {
  if (condition) return;
  if (strValid(routine)) routine = "?"_sr;
  // Beside the log, never in the working folder; plain calls only, the
  // run-time's state is not to be trusted here.
  char file[PATH_MAX];
  if (userFolderName(userDir::State, file, sizeof file - 16) && userMakeFolders(file)) {
    std::strcat(file, "/assertions.log");
    appendTo(strFromText(file), {"Assertion Fail:\r\n"_sr, routine, "\r\n"_sr});
  }
  if (MessageBoxFn show = messageBoxHandler()) {
    show(routine, "Assertion Fail:"_sr, msgStyle::Stop);
  } else {
    std::fprintf(stderr, "Assertion Fail: %.*s\n", static_cast<int>(routine.len), routine.ptr);
  }
  // The state is not to be trusted: no exit handlers, only the buffers flushed.
  std::fflush(nullptr);
  std::_Exit(255);
}
