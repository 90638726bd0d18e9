// Start-up, the main flow and shutdown of a run.
#include "flow/runtime.h"

#include <sys/random.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/cmdline.h"
#include "core/context.h"
#include "core/errors.h"
#include "flow/external.h"
#include "flow/hostsbackup.h"
#include "flow/hostsdiff.h"
#include "flow/hostsio.h"
#include "flow/hostsjournal.h"
#include "flow/hostslock.h"
#include "flow/hostsstale.h"
#include "flow/userfiles.h"
#include "flow/watch.h"
#include "flow/hostspath.h"
#include "flow/hostsupdate.h"
#include "flow/hostswrite.h"
#include "flow/notifyinstall.h"
#include "flow/options.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/builtins_sort.h"
#include "core/log.h"
#include "data/connection.h"
#include "data/credentials.h"
#include "data/login.h"
#include "files/wholefile.h"
#include "lang/builtins.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "ui/loginform.h"

namespace {

// The command line as one text: the program path, then the arguments.
RunCode storeCommandLine(uint16_t argCount, const char* const* args) {
  uint16_t mark = tempMark();
  StrRef line = argCount == 0xFFFF ? cmdLineBuild(strFromText(args[0])) : cmdLineBuildArgs(argCount, args);
  RunCode code = strValid(line);
  if (code == 0) code = listSet(list::Environment, env::CommandLine, line);
  tempRelease(mark);
  return code;
}

RunCode storeRunNumber() {
  uint32_t number = 0;
  if (getrandom(&number, sizeof number, 0) != sizeof number) number = 0;
  uint16_t mark = tempMark();
  StrRef digits = WholeToText(number, true);
  RunCode code = strValid(digits);
  if (code == 0) code = listSet(list::Environment, env::RunNumber, digits);
  tempRelease(mark);
  return code;
}

// The login options of hostsync's connection: they also choose the file of
// the remembered credentials.
constexpr uint16_t kLoginOptions = 2;
// The elevated instance's log: never its working folder (under the elevation
// helper that is root's home).
constexpr StrRef kSystemLog = "/var/log/hostsync.log"_sr;

// The argument text of the elevated instance: "/confirm", the hosts file
// setting of this one when given, the copy's absolute path (its
// environment will be reset, so TEMP cannot tell it where the copy is) and
// the digest of the hosts text the copy was built from. It needs no
// password and no database settings, so it is given none.
StrRef elevatedArguments(StrRef copy, std::string_view current) {
  uint16_t mark = tempMark();
  StrRef absolute = copy;
  if (copy.len > 0 && copy.ptr[0] != '/') {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) return tempResult(mark, strError(rc::FileIo));
    absolute = pathJoin(strFromText(folder), copy);
  }
  StrRef quoted = strValid(absolute) ? absolute : strQuote(absolute, '\'');
  StrRef file = cmdSetting("FILE"_sr);
  StrRef fileQuoted = strValid(file) || file.len == 0 ? file : strQuote(file, '\'');
  if (RunCode code = strValid(quoted) ? strValid(quoted) : strValid(fileQuoted))
    return tempResult(mark, strError(code));
  char digest[2 * kHostsDigestSize + 1];
  hostsDigestHex(current, digest);
  StrBuild build = strBuildStart();
  auto addSetting = [&build](StrRef name, StrRef value) {
    strBuildAdd(build, " /"_sr);
    strBuildAdd(build, name);
    strBuildByte(build, ':');
    strBuildAdd(build, value);
  };
  strBuildAdd(build, "/confirm"_sr);
  if (fileQuoted.len > 0) addSetting("FILE"_sr, fileQuoted);
  addSetting(kCopySetting, quoted);
  addSetting(kDigestSetting, strFromText(digest));
  return tempResult(mark, strBuildEnd(build));
}

// The dry run's end: the diff on standard output; 1 when the file would change.
RunCode showHostsDiff(StrRef system, std::string_view current, std::string_view text) {
  std::string diff = hostsDiff(system.view(), current, text);
  std::fwrite(diff.data(), 1, diff.size(), stdout);
  std::fflush(stdout);
  return diff.empty() ? 0 : 1;
}

// Writes the hosts file where this user may, else hands the text to an
// elevated instance of the program through the temporary copy and waits
// for its outcome; `current` is what the text was made from.
RunCode writeHosts(StrRef system, std::string_view current, std::string_view text) {
  RETURN_IF_ERROR(hostsBackupBefore(system, text));
  if (hostsWritable(system)) return hostsWriteSystem(system, text);
  uint16_t mark = tempMark();
  StrRef copy = hostsPath(hostsFile::Copy);
  RunCode code = strValid(copy);
  // Without a fresh copy the elevated instance would put an old one in place.
  if (code == 0) code = hostsWriteCopy(copy, text);
  StrRef program = code ? kEmpty : cmdProgram(0);
  StrRef arguments = code ? kEmpty : elevatedArguments(copy, current);
  if (code == 0) code = strValid(program) ? strValid(program) : strValid(arguments);
  if (code == 0) code = runElevated(program, arguments, nullptr);
  if (code == 0) code = externalWait();
  tempRelease(mark);
  return code;
}

// Replaces the hosts text under the file's lock: an unfinished write
// repaired, then read, the new text made (rebuilt from the table, or with
// `backup` above 0 that backup), and written when it differs; a dry run of
// the rebuild shows the diff instead and touches nothing. When the elevated
// instance finds that the file changed after it was read (another program
// wrote it), the new text is made once more from the new content.
RunCode replaceHosts(int backup) {
  uint16_t mark = tempMark();
  StrRef system = hostsPath(hostsFile::System);
  RunCode code = strValid(system);
  bool dryRun = backup == 0 && optionsDryRun();
  FdGuard lock;
  if (code == 0) code = hostsLock(system, lock);
  if (code == 0 && !dryRun) code = hostsRepair(system);
  for (int round = 0; code == 0 && round < 2; ++round) {
    std::string current, text;
    code = hostsReadText(system, current);
    if (code == 0) code = backup > 0 ? hostsBackupRead(system, backup, text) : buildHostsText(current, text);
    if (code == 0 && dryRun) code = showHostsDiff(system, current, text);
    if (code != 0 || dryRun || text == current) break;
    code = writeHosts(system, current, text);
    if (code != kHostsChanged || round > 0) break;
    // Another program wrote the file meanwhile: its change is kept.
    code = 0;
    errorRecord(0, 0);
    errorDetail(0, kEmpty, false);
  }
  if (isError(code)) errorRecord(code, area::Streams);
  tempRelease(mark);
  return code;
}

// The hosts step of the main flow: the text rebuilt from the table.
RunCode updateHosts() { return replaceHosts(0); }

// "--restore[=N]": backup N of the hosts file (1 the newest) written back
// the way any new text is, with the same checks and hand-off.
RunCode restoreHosts(int n) {
  if (n < 0) return errorFail(rc::BadCommandLine, area::ExecRunTime, "--restore=N takes N from 1 to 10"_sr, true);
  RunCode code = replaceHosts(n);
  if (code == 0) logWrite("restore: the hosts file was put back from its backup"_sr);
  return code;
}

// Files of older installations into the user's folders, and what a killed
// write left beside the hosts file where this user may remove it (the
// elevated instance does the same in the system's folder).
void tidyUserFiles() {
  uint16_t mark = tempMark();
  userFilesAdopt();
  userMarkersAdopt();
  StrRef system = hostsPath(hostsFile::System);
  if (strValid(system) == 0) hostsRemoveStale(system);
  tempRelease(mark);
}

}  // namespace

RunCode systemInit() {
  if (RunCode code = contextPrepare()) return code;
  builtinsInstall();
  builtinsSortInstall();
  loginFormInstall(loginFormByWindow);
  return sysVarsCreate();
}

RunCode runtimeInit(uint16_t argCount, const char* const* args, InitHook init, HookFn variableHook) {
  if (init != nullptr)
    if (RunCode code = init()) return code;
  hookSet(hook::SystemVariables, variableHook);
  if (RunCode code = storeCommandLine(argCount, args)) return code;
  return storeRunNumber();
}

RunCode mainRun(ConnectFn connect) {
  uint16_t mark = tempMark();
  if (hostsElevatedRole(nullptr)) listSet(list::Language, lang9::LogPath, kSystemLog);
  if (cmdFlag(cmdFlagNo::Confirm)) {
    RunCode code = hostsConfirm();
    tempRelease(mark);
    return code;
  }
  if (connect == nullptr) return rc::FeatureRemoved;
  tidyUserFiles();
  if (int restore = hostsRestoreRequested()) {
    RunCode code = restoreHosts(restore);
    tempRelease(mark);
    return code;
  }
  // A missing or unreadable credentials file is no error: the login has
  // other sources.
  StrRef detail = errorDetailText();
  bool hadDetail = detail.len > 0;
  StrRef file = credentialFilePath(kLoginOptions);
  StrRef credentials = strValid(file) ? file : fileReadAll(file, 0, 0xFFFF);
  if (strValid(credentials)) {
    credentials = kEmpty;
    if (!hadDetail) errorDetail(0, kEmpty, false);
  }
  RunCode result = connect(credentials, kLoginOptions, msgItem(90, 1));
  tempRelease(mark);
  if (result != 0) return result;
  // A login that ends without a connection (its form closed some other
  // way) has nothing to update from.
  if (sqlCurrentConnection() == nullptr) return rc::UserCanceled;
  if (cmdFlag(cmdFlagNo::InstallNotify)) {
    result = installNotify();
  } else {
    result = updateHosts();
    if (cmdFlag(cmdFlagNo::Watch)) result = watchHosts(updateHosts, result);
  }
  sqlDisconnect();
  tempRelease(mark);
  return result;
}

// The connection slots, the file dictionary and the object cache go with
// the context: their resets are registered with it.
void runtimeShutdown() { contextRelease(); }
