// hostsync: keeps the workstation's hosts file in step with the database.
#include <unistd.h>

#include <climits>

#include "flow/hostswrite.h"
#include "core/messages.h"
#include "flow/runtime.h"
#include "data/login.h"

int main(int argc, char** argv) {
  // The first word of the command line is the program's absolute path: the
  // elevated second instance is started from it.
  static char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0 && argc > 0) {
    self[n] = '\0';
    argv[0] = self;
  }
  // The elevated instance shows no window: an administrator's process never
  // opens the user's display.
  if (!hostsElevatedRole(nullptr)) windowsStart();
  RunCode code = runtimeInit(static_cast<uint16_t>(argc), argv, systemInit, nullptr);
  if (code == 0) {
    code = mainRun(databaseLogin);
    if (isError(code)) showRunError(code);
  }
  runtimeShutdown();
  windowsStop();
  return exitStatus(code);
}
