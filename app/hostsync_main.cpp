// hostsync: keeps the workstation's hosts file in step with the database.
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "core/messages.h"
#include "core/runtime.h"

int main(int argc, char** argv) {
  // The first word of the command line is the program's absolute path: the
  // elevated second instance is started from it.
  static char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0 && argc > 0) {
    self[n] = '\0';
    argv[0] = self;
  }
  RunCode code = runtimeInit(static_cast<uint16_t>(argc), argv, systemInit, nullptr);
  if (code == 0) {
    code = mainRun(nullptr);
    if (isError(code)) showRunError(code);
  }
  runtimeShutdown();
  return exitStatus(code);
}
