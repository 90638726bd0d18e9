// Programs run in a real pseudo-terminal: key bytes typed when the screen shows a text, the screen read back.
#include "support/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// Runs a program on a pseudo-terminal and plays a dialogue with it. ptyRun forks the child, and
// for each step collects output until the awaited text appears, then types the keys. Afterwards it
// goes on reading until the child ends or is killed, and drains what is left. All output gathers
// in one screen string, and once readSome has reported the end of the terminal nothing more is
// read.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads what the terminal has within `waitMs`; false at its end.
bool readSome(int fd, std::string& screen, int waitMs) {
  pollfd in{fd, POLLIN, 0};
  // A timeout or an interrupted poll is not the end of the terminal; the caller's deadline decides
  // whether to go on.
  if (poll(&in, 1, waitMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  // On Linux the master side fails with EIO once the child's side is closed, so an error counts as
  // the end just as zero does.
  if (n <= 0) return false;
  screen.append(buffer, static_cast<size_t>(n));
  return true;
}

// Never negative, because poll would take a negative timeout as waiting for ever.
int remaining(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyOutcome ptyRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& folder, const std::vector<PtyStep>& steps, int timeoutMs) {
  // execve wants writable char pointers, hence the copies. The pointer arrays are finished before
  // the fork, so the child has nothing to allocate.
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // _exit leaves without running the exit handlers and flushing the buffers inherited from the
    // test process. Status 98 means the folder could not be entered, 97 that the program could not
    // be started.
    if (chdir(folder.c_str()) != 0) _exit(98);
    execve(argp[0], argp.data(), envp.data());
    _exit(97);
  }
  PtyOutcome outcome{-1, {}, false};
  if (child < 0) return outcome;
  bool open = true;
  size_t seen = 0;
  for (const PtyStep& step : steps) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t found = std::string::npos;
    // The search comes before the read, so text already on the screen needs no wait, and an empty
    // `waitFor` matches at once.
    while (open && (found = outcome.screen.find(step.waitFor, seen)) == std::string::npos && remaining(end) > 0)
      open = readSome(master, outcome.screen, remaining(end));
    if (found == std::string::npos) {
      outcome.timedOut = true;
      break;
    }
    // Continues behind the match, so one appearance of a prompt cannot satisfy two steps.
    seen = found + step.waitFor.size();
    if (!step.keys.empty() && write(master, step.keys.data(), step.keys.size()) < 0) break;
  }
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && remaining(end) > 0) {
    if (open) {
      // Reading has to go on while waiting, since a child blocked on a full terminal would never
      // exit. The short slice lets waitpid notice the end soon.
      open = readSome(master, outcome.screen, 50);
    } else {
      // With the terminal closed no poll slows the loop, so it sleeps instead.
      usleep(10000);
    }
  }
  if (done == 0) {
    outcome.timedOut = true;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  // What the program wrote just before it ended.
  for (size_t before = 0; open && before != outcome.screen.size();) {
    before = outcome.screen.size();
    open = readSome(master, outcome.screen, 0);
  }
  close(master);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return outcome;
}

std::vector<std::string> environmentWithoutDisplay(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") env.push_back(entry);
  }
  // Added after the filter, so `extra` may name a display again.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}
