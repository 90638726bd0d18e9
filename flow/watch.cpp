// Watch mode: after a normal run, stays connected and rebuilds the hosts file whenever the table "hosts" changes.
#include "flow/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "core/backoff.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/notify.h"
#include "lang/formatting.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr Millis kRebuildSpacing{1000};
constexpr Millis kFirstBackoff{500};
constexpr Millis kLongestBackoff{30000};
constexpr StrRef kRebuildFailed = "watch: rebuild failed with [%i], the hosts file is unchanged"_sr;

// Signals arrive as bytes on a pipe, so the wait can poll for them beside the
// server's socket. Handlers (not blocked signals) keep the elevation helper
// and other children free of an inherited signal mask.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
  errno = saved;
}

bool installSignals() {
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  return true;
}

void restoreSignals() {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) std::signal(number, SIG_DFL);
}

// Reads the waiting signals: whether one asks to stop; `rebuild` is set by SIGHUP.
bool stopRequested(bool& rebuild) {
  bool stop = false;
  unsigned char byte;
  while (read(signalPipe[0], &byte, 1) == 1) {
    if (byte == SIGHUP)
      rebuild = true;
    else
      stop = true;
  }
  return stop;
}

Millis checkInterval() {
  const char* text = std::getenv("HOSTSYNC_WATCH_CHECK");
  long seconds = text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : 60;
  return Millis(std::clamp(seconds, 1L, 86400L) * 1000);
}

void logEvent(StrRef format, RunCode code) {
  uint16_t mark = tempMark();
  logWrite(formatText(format, {code}));
  tempRelease(mark);
}

// Waits `delay` unless a signal comes; whether watching should stop.
bool sleepOrStop(Millis delay, bool& rebuild) {
  pollfd watched{signalPipe[0], POLLIN, 0};
  int ready = poll(&watched, 1, static_cast<int>(delay.count()));
  return ready > 0 && stopRequested(rebuild);
}

// Opens the lost connection again and listens on it; whether to stop.
bool reconnect(bool& rebuild) {
  for (uint32_t attempt = 0;; ++attempt) {
    if (sqlReconnect() == 0 && sqlListen(kHostsChannel) == 0) {
      logEvent("watch: connected again, rebuilding"_sr, 0);
      rebuild = true;
      return false;
    }
    if (sleepOrStop(backoffDelay(attempt, kFirstBackoff, kLongestBackoff), rebuild)) return true;
  }
}

}  // namespace

RunCode watchHosts(RebuildFn rebuild, RunCode first) {
  if (!installSignals()) return errorRecord(rc::FileIo, area::Streams);
  if (isError(first)) logEvent(kRebuildFailed, first);
  Millis interval = checkInterval();
  bool pending = false;
  bool stop = false;
  if (sqlListen(kHostsChannel) != 0) stop = reconnect(pending);
  Clock::time_point lastRebuild = Clock::now();
  while (!stop) {
    Clock::time_point now = Clock::now();
    Clock::time_point due = pending ? lastRebuild + kRebuildSpacing : lastRebuild + interval;
    if (now >= due) {
      RunCode code = rebuild();
      if (isError(code)) logEvent(kRebuildFailed, code);
      lastRebuild = Clock::now();
      pending = false;
      continue;
    }
    int wait = static_cast<int>(std::chrono::duration_cast<Millis>(due - now).count()) + 1;
    switch (sqlWaitNotify(kHostsChannel, wait, signalPipe[0])) {
      case NotifyWait::Notified:
        pending = true;
        break;
      case NotifyWait::Woken:
        stop = stopRequested(pending);
        break;
      case NotifyWait::Lost:
        logEvent("watch: connection lost"_sr, 0);
        stop = reconnect(pending);
        break;
      case NotifyWait::TimedOut:
        break;
    }
  }
  restoreSignals();
  return 0;
}
