// Fuzz target: the login sources: credential texts and files, the sealed password, the parameter file and settings.
//
// Input: two bytes of flags (low byte first), a first text, a zero byte, then
// a second text. The first text is read as a credential text, becomes the
// credential file that the login form shows and the parameter file of a
// short credential text; the second is a password item to open (and, with
// flag 1, a password sealed and opened again, which must give it back) and
// the command line of the run, whose "sqlhost", "database", "user" and
// "passw" settings are a login source of their own. Nothing connects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/cmdline.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "data/credentials.h"
#include "data/login.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"
#include "lang/definitions.h"

namespace {

constexpr uint16_t kSealAndOpen = 1;
constexpr StrRef kCredentialFile = "sqlusrprm.dat"_sr;
constexpr StrRef kParameterFile = "sqlparams.dat"_sr;

// A fixed key in the scratch folder, so that sealed items in the corpus open
// in every run.
bool writeKey() {
  uint16_t mark = tempMark();
  StrRef path = credentialKeyPath();
  std::string file = strValid(path) ? std::string() : std::string(path.ptr, path.len);
  tempRelease(mark);
  if (file.empty()) return false;
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  unsigned char key[32];
  std::memset(key, 0x2A, sizeof key);
  bool written = fd >= 0 && write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key);
  if (fd >= 0) close(fd);
  return written;
}

// The credential text of four values reads back as the same four values
// (a password that looks protected is opened on reading, so it is left out).
void roundTrip(const Credentials& values) {
  uint16_t mark = tempMark();
  bool looksProtected = values.password.len >= kProtectedMarker.len &&
                        std::memcmp(values.password.ptr, kProtectedMarker.ptr, kProtectedMarker.len) == 0;
  StrRef password = looksProtected ? kEmpty : values.password;
  StrRef text = credentialsText(values.host, values.database, values.user, password);
  if (strValid(text) == 0) {
    Credentials again;
    if (credentialsRead(text, again) == 0 &&
        (!strEquals(again.host, values.host) || !strEquals(again.database, values.database) ||
         !strEquals(again.user, values.user) || !strEquals(again.password, password)))
      __builtin_trap();
  } else if (tempMark() != mark) {
    __builtin_trap();
  }
  tempRelease(mark);
}

void credentialSources(StrRef text) {
  uint16_t mark = tempMark();
  Credentials values;
  RunCode code = credentialsRead(text, values);
  if (code == 0 ? tempMark() != mark + 4 : tempMark() != mark) __builtin_trap();
  if (code == 0) roundTrip(values);
  tempRelease(mark);
  fuzzCheckResult(mark, credentialsMasked(text));
  fuzzCheckResult(mark, loginFormText(text));
  fuzzScratchWrite(std::string(kCredentialFile.ptr, kCredentialFile.len), text);
  fuzzCheckResult(mark, loginDialogSpec(kCredentialFile));
  // A short credential text names a parameter file.
  fuzzScratchWrite(std::string(kParameterFile.ptr, kParameterFile.len), text);
  if (paramBlockLoad(kParameterFile, 0) == 0) {
    for (StrRef name : {"sqlhost"_sr, "database"_sr, "user"_sr, "passw"_sr}) fuzzCheckResult(mark, paramGet(name));
    paramBlockPop();
  }
}

void passwordItem(StrRef item, uint16_t flags) {
  uint16_t mark = tempMark();
  bool opened = false;
  fuzzCheckResult(mark, passwordOpen(item, &opened));
  if (!(flags & kSealAndOpen)) return;
  StrRef sealed = passwordProtect(item);
  if (strValid(sealed) == 0) {
    StrRef clear = passwordOpen(sealed, &opened);
    if (!opened || !strEquals(clear, item)) __builtin_trap();
  }
  tempRelease(mark);
}

void settingSources(StrRef line) {
  uint16_t mark = tempMark();
  StrRef built = cmdLineBuild(line);
  bool stored = strValid(built) == 0 && listSet(list::Environment, env::CommandLine, built) == 0;
  tempRelease(mark);
  if (stored)
    for (StrRef name : {"sqlhost"_sr, "database"_sr, "user"_sr, "passw"_sr}) fuzzCheckResult(mark, cmdSetting(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!fuzzInputSplit(data, size, &input)) return 0;
  fuzzScratch();
  {
    FuzzRun run;
    static const bool keyed = run.ready && writeKey();
    if (run.ready && keyed) {
      credentialSources(input.first);
      passwordItem(input.second, input.flags);
      settingSources(input.second);
    }
  }
  fuzzScratchClear();
  return 0;
}
