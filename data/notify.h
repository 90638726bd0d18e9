// Notifications: listening on a channel of the current connection and waiting for what it sends.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Starts listening on `channel` on the current connection (LISTEN with the
// name quoted as an identifier). 0, or the code of sqlRun (162 without a
// connection or when the server refuses).
RunCode sqlListen(StrRef channel);

// How a wait ended.
enum class NotifyWait : uint8_t {
  Notified,  // a notification on the channel arrived (all waiting ones are consumed)
  TimedOut,  // the time ran out first
  Woken,     // `wakeFd` became readable (nothing is read from it)
  Lost,      // the connection is gone or there is none
};

// Waits, without polling, on the current connection's socket and on `wakeFd`
// (-1 for none) for at most `timeoutMs` milliseconds (-1: without limit).
// Notifications on other channels are consumed and ignored.
NotifyWait sqlWaitNotify(StrRef channel, int timeoutMs, int wakeFd);
