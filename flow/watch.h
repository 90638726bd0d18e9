// Watch mode: after a normal run, stays connected and rebuilds the hosts file whenever the table "hosts" changes.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The channel that the shipped trigger notifies (any trigger on it will do).
inline constexpr StrRef kHostsChannel = "hosts_changed"_sr;

// A rebuild of the hosts file; its code is logged, never the end of watching.
using RebuildFn = RunCode (*)();

// Listens on kHostsChannel and calls `rebuild` after each notification (a
// burst gives one rebuild, at most one a second), after SIGHUP, and every
// HOSTSYNC_WATCH_CHECK seconds (default 60) in case no trigger is installed.
// A lost connection is opened again with capped exponential backoff, then a
// full rebuild follows (notifications may have been missed). SIGTERM or
// SIGINT ends it with 0. `first`, the code of the run before, is logged when
// it is an error: watching goes on, the next change may mend it.
RunCode watchHosts(RebuildFn rebuild, RunCode first);
