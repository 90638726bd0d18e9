// Start-up, the main flow and shutdown of a run.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "core/hooks.h"

// Prepares the context, installs the built-in functions and creates the
// system variables; 124 when the context is already prepared (nothing is
// created twice).
RunCode systemInit();

using InitHook = RunCode (*)();
// argCount 65535: args[0] is the whole command-line text. Otherwise `args`
// is the process vector, stored as the program path (quoted when it holds a
// blank) and the arguments, joined with one blank. The init hook runs first and a nonzero
// code from it ends the initialisation; the variable hook becomes hook 0.
RunCode runtimeInit(uint16_t argCount, const char* const* args, InitHook init, HookFn variableHook);

// The connection step: credentials text, login options, login form title.
using ConnectFn = RunCode (*)(StrRef credentials, uint16_t options, StrRef title);
// The main flow: the "confirm" copy, or login, hosts update and disconnect.
RunCode mainRun(ConnectFn connect);

// Closes the database connections and the open streams and releases what
// initialisation and the run created, so that systemInit starts afresh; the
// outcome is not reported.
void runtimeShutdown();

// POSIX keeps 8 bits of an exit status: codes of 256 and above become 255.
constexpr int exitStatus(RunCode code) { return code < 256 ? code : 255; }
