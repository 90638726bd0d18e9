// External programs: starting a program with a verb, the elevated second instance, and waiting for it.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The elevation helper when HOSTSYNC_ELEVATE is not set.
inline constexpr StrRef kDefaultElevationHelper = "pkexec"_sr;

// Starts `program` with `arguments` split into words as the command line is
// (blanks outside quotes separate them, the quotes stay in the words). Verb
// "runas": through the elevation helper (the words of HOSTSYNC_ELEVATE,
// default "pkexec"), given the program's absolute path first; verb "" or
// "open": the program itself (searched in PATH when it names no folder).
// Returns at once: 0 when the program (or the helper) was started, 65535
// when it cannot be started, for another verb, or (runas) for a program that
// cannot be found and run. Only the last started program is kept for externalWait.
RunCode runExternal(StrRef program, StrRef arguments, StrRef verb);

// Called by runElevated with the first word of the program when the helper
// cannot be started; nonzero means it found something to report.
using ElevationFallback = RunCode (*)(StrRef program);
// runExternal with the verb "runas". When that fails and a fallback is
// given: 164 when the fallback returns nonzero, 175 otherwise; without a
// fallback 65535.
RunCode runElevated(StrRef program, StrRef arguments, ElevationFallback fallback);

// Waits for the program the last runExternal started and gives its outcome:
// its exit status; through the helper, 126 (prompt dismissed) gives 122 and
// 127 (not authorised, no agent) gives 175, both recorded with the detail
// "runas:" and the helper's name. A program killed by a signal gives 167
// (recorded). 0 when nothing was started.
RunCode externalWait();
