// Notifications: listening on a channel of the current connection and waiting for what it sends.
#include "data/notify.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/connection.h"
#include "data/sqlerror.h"
#include "data/sqlvalue.h"

namespace {

// Consumes every waiting notification; whether one was on `channel`.
bool drainNotifications(PGconn* connection, StrRef channel) {
  bool seen = false;
  while (PGnotify* note = PQnotifies(connection)) {
    // Channel names are compared by length and bytes, so case counts. The loop runs on after a
    // match, which empties the queue and drops notifications for other channels.
    size_t length = std::strlen(note->relname);
    if (length == channel.len && std::memcmp(note->relname, channel.ptr, length) == 0) seen = true;
    PQfreemem(note);
  }
  return seen;
}

}  // namespace

RunCode sqlListen(StrRef channel) {
  uint16_t mark = tempMark();
  StrRef name = sqlQuoteIdent(channel);
  RunCode code = strValid(name);
  if (code == 0) {
    StrRef statement = strConcat("LISTEN "_sr, name);
    code = strValid(statement) ? strValid(statement) : sqlRun(statement);
  }
  tempRelease(mark);
  return code;
}

NotifyWait sqlWaitNotify(StrRef channel, int timeoutMs, int wakeFd) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout waits without limit: the deadline is then unused, because `left` stays -1
  // for poll.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    PGconn* connection = sqlCurrentConnection();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) return NotifyWait::Lost;
    // Notifications that came with an earlier answer are already buffered.
    if (drainNotifications(connection, channel)) return NotifyWait::Notified;
    int socket = PQsocket(connection);
    if (socket < 0) return NotifyWait::Lost;
    pollfd watched[2] = {{socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int left = -1;
    if (timeoutMs >= 0) {
      // Recomputed each round, so signals and unrelated traffic don't lengthen the wait: with 5000
      // ms given and 1200 ms gone, poll gets 3800. Past the deadline it gets 0 and only checks.
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = remaining > 0 ? static_cast<int>(remaining) : 0;
    }
    int ready = poll(watched, wakeFd >= 0 ? 2 : 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return NotifyWait::Lost;
    if (ready == 0) return NotifyWait::TimedOut;
    // Tested before the socket, so a wake wins when both are ready; unread server data stays for
    // the next call. A closed writing end counts as a wake too.
    if (wakeFd >= 0 && (watched[1].revents & (POLLIN | POLLHUP))) return NotifyWait::Woken;
    if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      PQconsumeInput(connection);
      return NotifyWait::Lost;
    }
    // Moves the socket's data into libpq's buffer, where the next round's drain finds it;
    // otherwise poll would keep returning at once.
    if (PQconsumeInput(connection) == 0) return NotifyWait::Lost;
  }
}
