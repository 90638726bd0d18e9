// Programs run in a real pseudo-terminal: key bytes typed when the screen shows a text, the screen read back.
#pragma once

#include <string>
#include <vector>

// One step of a dialogue: wait until the screen (since the previous step's
// text) shows `waitFor` (empty: no wait), then type `keys`.
struct PtyStep {
  std::string waitFor;
  std::string keys;
};

struct PtyOutcome {
  int status;          // the exit status, or minus the signal (-9 when it had to be killed)
  std::string screen;  // everything the program wrote to the terminal
  bool timedOut;       // a step's text did not come, or the program did not end
};

// Runs `argv` (argv[0] a path) in `folder` with exactly `env` as its
// environment, its standard input, output and error on the terminal. Each
// wait and the end are bounded by `timeoutMs`.
PtyOutcome ptyRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& folder, const std::vector<PtyStep>& steps, int timeoutMs = 10000);

// The environment of the test process without the variables that name a
// display, plus `extra`.
std::vector<std::string> environmentWithoutDisplay(const std::vector<std::string>& extra = {});
