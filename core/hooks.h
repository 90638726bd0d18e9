// Hook slots: the 40 routine slots through which subsystems plug into the evaluator.
#pragma once

#include <cstdint>

#include "core/strref.h"

// What a hook is asked. The fields a slot uses are fixed by its caller.
struct HookCall {
  StrRef name;     // the name or token the call is about
  StrRef value;    // a value handed in (assignments), else the empty string
  int32_t mode;    // the caller's mode (1 read, 5 assign for variables...)
  int32_t number;  // a number handed in (an index, a slot, a class)
};

// A hook that answers with a text pushes it on the TempStrStack and returns
// 0; 163 means "not mine, go on"; any other code is the answer.
using HookFn = RunCode (*)(const HookCall&);

constexpr uint16_t kHookSlots = 40;

// Slots with a fixed role.
namespace hook {
constexpr uint16_t SystemVariables = 0;  // names beginning with "_"
constexpr uint16_t ExternalRunner = 1;
constexpr uint16_t SystemArrays = 2;  // element references to "_" names
constexpr uint16_t HelpHandler = 22;
constexpr uint16_t F12Handler = 26;
constexpr uint16_t SqlChild = 27;
constexpr uint16_t RecordCount = 28;
constexpr uint16_t BraceRead = 29;
constexpr uint16_t BraceAssign = 30;
constexpr uint16_t TokenClass = 31;
constexpr uint16_t RichText = 32;
constexpr uint16_t RightClick = 34;
constexpr uint16_t Click = 35;
constexpr uint16_t ControlSize = 39;
}  // namespace hook

constexpr RunCode kHookNotMine = rc::BadInputData;

// Modes of the variable and reference hooks.
namespace hookmode {
constexpr int32_t Read = 1;
constexpr int32_t Assign = 5;
}  // namespace hookmode

// Fills (or with nullptr empties) a slot; 163 for a slot beyond 39.
RunCode hookSet(uint16_t slot, HookFn fn);
// The routine in a slot, nullptr when empty or beyond 39.
HookFn hookGet(uint16_t slot);
// Calls the routine in a slot; an empty slot answers 163 ("not mine").
RunCode hookCall(uint16_t slot, const HookCall& call);
// Empties every slot (shutdown, tests).
void hookClearAll();
