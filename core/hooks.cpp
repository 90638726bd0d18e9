// Hook slots: the 40 routine slots through which subsystems plug into the evaluator.
#include "core/hooks.h"

namespace {

// Process-wide like the routines they hold; filled at start-up.
HookFn slots[kHookSlots];

}  // namespace

RunCode hookSet(uint16_t slot, HookFn fn) {
  if (slot >= kHookSlots) return rc::BadInputData;
  slots[slot] = fn;
  return 0;
}

HookFn hookGet(uint16_t slot) { return slot < kHookSlots ? slots[slot] : nullptr; }

RunCode hookCall(uint16_t slot, const HookCall& call) {
  HookFn fn = hookGet(slot);
  return fn ? fn(call) : kHookNotMine;
}

void hookClearAll() {
  for (HookFn& fn : slots) fn = nullptr;
}
