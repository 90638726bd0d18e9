// External programs: starting a program with a verb, the elevated second instance, and waiting for it.
#include "flow/external.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/tempstack.h"

extern char** environ;

namespace {

constexpr size_t kWordsMax = 256;
constexpr size_t kBytesMax = 3 * 65536 + PATH_MAX;

// The zero-terminated words of the command being started. Static: the run
// starts one program at a time and the vector must not live on the heap.
struct CommandWords {
  char bytes[kBytesMax];
  size_t used;
  char* words[kWordsMax + 1];
  size_t count;
};
CommandWords gCommand;

// The program started last: its process and whether the helper stands
// between it and us (then 126 and 127 are the helper's own answers).
pid_t gChild = -1;
bool gThroughHelper = false;
char gHelperName[64];

void wordsReset() {
  gCommand.used = 0;
  gCommand.count = 0;
  gCommand.words[0] = nullptr;
}

bool wordAdd(const char* bytes, size_t len) {
  if (gCommand.count >= kWordsMax || gCommand.used + len + 1 > kBytesMax) return false;
  char* word = gCommand.bytes + gCommand.used;
  std::memcpy(word, bytes, len);
  word[len] = '\0';
  gCommand.used += len + 1;
  gCommand.words[gCommand.count++] = word;
  gCommand.words[gCommand.count] = nullptr;
  return true;
}

// Adds the blank-separated words of `text` (quotes group, and stay unless
// `unquote`); empty words are skipped. False when they do not fit.
bool wordsAddText(StrRef text, bool unquote) {
  uint16_t count = strItemCount(text, ' ');
  for (uint16_t n = 1; n <= count; ++n) {
    StrRef word = strItemSpan(text, ' ', n);
    if (strValid(word)) return false;
    if (word.len == 0) continue;
    if (unquote && word.len >= 2 && isQuote(word.ptr[0]) && word.ptr[word.len - 1] == word.ptr[0]) {
      word.ptr += 1;
      word.len -= 2;
    }
    if (std::memchr(word.ptr, '\0', word.len) || !wordAdd(word.ptr, word.len)) return false;
  }
  return true;
}

bool sameVerb(StrRef verb, StrRef name) {
  if (verb.len != name.len) return false;
  for (uint16_t i = 0; i < verb.len; ++i) {
    if (lower(verb.ptr[i]) != name.ptr[i]) return false;
  }
  return true;
}

// The program's absolute path, zero-terminated in `out`; false unless it
// names a program that can be run.
bool absoluteProgram(StrRef program, char (&out)[PATH_MAX]) {
  if (program.len == 0 || program.len >= PATH_MAX || std::memchr(program.ptr, '\0', program.len))
    return false;
  char given[PATH_MAX];
  std::memcpy(given, program.ptr, program.len);
  given[program.len] = '\0';
  if (given[0] == '/') {
    std::memcpy(out, given, program.len + 1);
  } else if (realpath(given, out) == nullptr) {
    return false;
  }
  return access(out, X_OK) == 0;
}

bool addHelper() {
  const char* named = std::getenv("HOSTSYNC_ELEVATE");
  StrRef helper = kDefaultElevationHelper;
  if (named != nullptr && named[0] != '\0') {
    if (std::strlen(named) > 0xFFFF) return false;
    helper = strFromText(named);
  }
  size_t before = gCommand.count;
  if (!wordsAddText(helper, true) || gCommand.count == before) return false;
  const char* first = gCommand.words[before];
  const char* slash = std::strrchr(first, '/');
  std::snprintf(gHelperName, sizeof gHelperName, "%s", slash ? slash + 1 : first);
  return true;
}

}  // namespace

RunCode runExternal(StrRef program, StrRef arguments, StrRef verb) {
  if (strValid(program) || strValid(arguments) || strValid(verb)) return rc::Undefined;
  bool elevate = sameVerb(verb, "runas"_sr);
  if (!elevate && verb.len != 0 && !sameVerb(verb, "open"_sr)) return rc::Undefined;
  wordsReset();
  if (elevate) {
    char path[PATH_MAX];
    if (!addHelper() || !absoluteProgram(program, path) || !wordAdd(path, std::strlen(path)))
      return rc::Undefined;
  } else if (program.len == 0 || std::memchr(program.ptr, '\0', program.len) ||
             !wordAdd(program.ptr, program.len)) {
    return rc::Undefined;
  }
  if (!wordsAddText(arguments, false)) return rc::Undefined;

  // Whatever is still buffered would otherwise reach the output twice or late.
  std::fflush(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, gCommand.words[0], nullptr, nullptr, gCommand.words, environ) != 0)
    return rc::Undefined;
  gChild = child;
  gThroughHelper = elevate;
  return 0;
}

RunCode runElevated(StrRef program, StrRef arguments, ElevationFallback fallback) {
  RunCode started = runExternal(program, arguments, "runas"_sr);
  if (started == 0 || fallback == nullptr) return started;
  uint16_t mark = tempMark();
  StrRef first = strValid(program) ? kEmpty : strItemSpan(program, ' ', 1);
  RunCode code = fallback(strValid(first) ? kEmpty : first) ? rc::FileNotFound : rc::PermissionDenied;
  tempRelease(mark);
  return code;
}

RunCode externalWait() {
  if (gChild < 0) return 0;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(gChild, &status, 0);
  } while (got < 0 && errno == EINTR);
  gChild = -1;
  if (got < 0) return errorRecord(rc::ChildExecError, area::ExecRunTime);
  char detail[160];
  if (!WIFEXITED(status)) {
    int number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::snprintf(detail, sizeof detail, "runExternal: ended by signal %d", number);
    return errorFail(rc::ChildExecError, area::ExecRunTime, strFromText(detail), true);
  }
  RunCode code = static_cast<RunCode>(WEXITSTATUS(status));
  if (!gThroughHelper) return code;
  if (code == 126) return rc::UserCanceled;
  if (code == 127) {
    std::snprintf(detail, sizeof detail, "runas: %s refused (not authorised or no agent)", gHelperName);
    return errorFail(rc::PermissionDenied, area::ExecRunTime, strFromText(detail), true);
  }
  if (isError(code)) {
    std::snprintf(detail, sizeof detail, "runas: the elevated instance gave %u", unsigned{code});
    errorFail(code, area::ExecRunTime, strFromText(detail), true);
  }
  return code;
}
