// Start-up, the main flow and shutdown of a run.
#include "core/runtime.h"

#include <sys/random.h>

#include "core/cmdline.h"
#include "core/context.h"
#include "core/hostspath.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "files/wholefile.h"
#include "lang/builtins.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "ui/objcache.h"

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

}  // namespace

RunCode systemInit() {
  if (RunCode code = contextPrepare()) return code;
  builtinsInstall();
  return sysVarsCreate();
}

RunCode runtimeInit(uint16_t argCount, const char* const* args, InitHook init, HookFn variableHook) {
  if (init != nullptr)
    if (RunCode code = init()) return code;
  hookSet(0, variableHook);
  if (RunCode code = storeCommandLine(argCount, args)) return code;
  return storeRunNumber();
}

RunCode mainRun(ConnectFn connect) {
  uint16_t mark = tempMark();
  if (cmdFlag(4)) {
    RunCode code = copyFile(hostsPath(1), hostsPath(0), false);
    tempRelease(mark);
    return code;
  }
  // The connection, the hosts update and the disconnection come with the
  // data layer; without a connection step there is nothing to run.
  RunCode result = rc::FeatureRemoved;
  if (connect != nullptr) {
    StrRef credentials = readWholeFile("sqlusrprm.dat"_sr, 0, -1);
    if (strValid(credentials)) credentials = kEmpty;
    result = connect(credentials, 2, msgItem(90, 1));
  }
  tempRelease(mark);
  return result;
}

void runtimeShutdown() {
  // The connection slots, the file dictionary and the object cache are
  // process-wide but keep their memory in the context.
  sqlCloseAll();
  numFilesReset();
  cacheRelease();
  contextRelease();
}
