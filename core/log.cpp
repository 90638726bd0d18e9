// Log, trace and assertions: the application log, the trace mask and the stop on a failed check.
#include "core/log.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/lists.h"
#include "core/messages.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/sysvars.h"

namespace {

// Month names and digits must not follow a locale that a toolkit installed.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// "%b %d %H:%M:%S " of the local time, the day's leading zero made a blank.
uint16_t formatStamp(char* out, size_t capacity) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  size_t len = 0;
  if (locale_t locale = cLocale()) len = strftime_l(out, capacity, "%b %d %H:%M:%S ", &local, locale);
  if (len == 0) len = std::strftime(out, capacity, "%b %d %H:%M:%S ", &local);
  if (len > 4 && out[4] == '0') out[4] = ' ';
  return static_cast<uint16_t>(len);
}

// The last ":"-separated part of the application name text.
StrRef appPart(StrRef name) {
  uint16_t start = 0;
  for (uint16_t i = 0; i < name.len; ++i)
    if (name.ptr[i] == ':') start = static_cast<uint16_t>(i + 1);
  return StrRef{name.ptr + start, static_cast<uint16_t>(name.len - start)};
}

// Appends the pieces to a file in one write, so lines of concurrent runs do
// not interleave; failures are silent.
void appendTo(StrRef path, std::initializer_list<StrRef> pieces) {
  char name[PATH_MAX];
  if (path.len == 0 || path.len >= sizeof name || std::memchr(path.ptr, 0, path.len) != nullptr) return;
  std::memcpy(name, path.ptr, path.len);
  name[path.len] = 0;
  iovec parts[8];
  int count = 0;
  for (StrRef piece : pieces)
    if (count < 8) parts[count++] = iovec{const_cast<char*>(piece.ptr), piece.len};
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = writev(fd, parts, count);
  close(fd);
}

// `text` with every run of CR and LF made " | ", pushed.
StrRef foldLineEnds(StrRef text) {
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < text.len; ++i) {
    if (text.ptr[i] != '\r' && text.ptr[i] != '\n') {
      strBuildByte(build, text.ptr[i]);
      continue;
    }
    while (i + 1 < text.len && (text.ptr[i + 1] == '\r' || text.ptr[i + 1] == '\n')) ++i;
    strBuildAdd(build, " | "_sr);
  }
  return strBuildEnd(build);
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
  StrRef parts[3] = {app.len ? app : "?"_sr, user.len ? user : "none"_sr, text};
  StrBuild build = strBuildStart();
  strBuildAdd(build, StrRef{stamp, stampLen});
  strBuildAdd(build, listGet(list::Environment, env::HostText));
  for (StrRef part : parts) {
    if (part.len == 0) continue;
    strBuildByte(build, ' ');
    strBuildAdd(build, part);
  }
  StrRef line = strBuildEnd(build);
  if (strValid(line) == 0 && strFindAny(line, 0, "\r\n"_sr, true) != kNotFound) line = foldLineEnds(line);
  return tempResult(mark, line);
}

RunCode logWrite(StrRef text) {
  uint16_t mark = tempMark();
  StrRef line = logLine(text);
  StrRef path = logPath();
  if (strValid(line) == 0 && strValid(path) == 0 && path.len > 0) appendTo(path, {line, "\r\n"_sr});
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
  return tempResult(mark, strBuildEnd(build));
}

void assertOrStop(bool condition, StrRef routine) {
  if (condition) return;
  if (strValid(routine)) routine = "?"_sr;
  appendTo("assertions.log"_sr, {"Assertion Fail:\r\n"_sr, routine, "\r\n"_sr});
  if (MessageBoxFn show = messageBoxHandler()) {
    show(routine, "Assertion Fail:"_sr, msgStyle::Stop);
  } else {
    std::fprintf(stderr, "Assertion Fail: %.*s\n", static_cast<int>(routine.len), routine.ptr);
  }
  // The state is not to be trusted: no exit handlers, only the buffers flushed.
  std::fflush(nullptr);
  std::_Exit(255);
}
