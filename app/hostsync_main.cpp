// hostsync: keeps the workstation's hosts file in step with the database.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/messages.h"
#include "data/login.h"
#include "flow/hostswrite.h"
#include "flow/langload.h"
#include "flow/options.h"
#include "flow/runtime.h"
#include "flow/windows.h"

int main(int argc, char** argv) {
  OptionsResult options = optionsRead(argc, argv);
  switch (options.action) {
    case OptionsAction::Help: std::fputs(optionsUsage(), stdout); return 0;
    case OptionsAction::Version: std::printf("hostsync %s\n", optionsVersion()); return 0;
    case OptionsAction::Bad:
      std::fprintf(stderr, "hostsync: %s (see hostsync --help)\n", options.problem.c_str());
      return rc::BadCommandLine;
    case OptionsAction::Run: break;
  }
  // The first word of the command line is the program's absolute path: the
  // elevated second instance is started from it.
  static char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    options.words[0] = self;
  }
  std::vector<const char*> words;
  for (const std::string& word : options.words) words.push_back(word.c_str());
  // The elevated instance shows no window: an administrator's process never
  // opens the user's display.
  if (!hostsElevatedRole(nullptr)) windowsStart();
  RunCode code = runtimeInit(static_cast<uint16_t>(words.size()), words.data(), systemInit, nullptr);
  // Without the English text (or room for it) the built-in Spanish messages stand.
  if (code == 0) langLoadForLocale();
  if (code == 0) {
    code = mainRun(databaseLogin);
    if (isError(code)) showRunError(code);
  }
  runtimeShutdown();
  windowsStop();
  return exitStatus(code);
}
