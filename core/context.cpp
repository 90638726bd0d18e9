// The execution context: the one owner of every long-lived structure.
#include "core/context.h"

#include <algorithm>
#include <cassert>

#include "core/hooks.h"

namespace {

constexpr uint16_t kWorkBlockSize = 240;
constexpr uint16_t kInitialArrays = 26;

ExecContext context;

}  // namespace

ExecContext& currentContext() { return context; }

RunCode contextPrepare() {
  if (context.prepared) return rc::UndefWarning;
  context = ExecContext{};
  if (RunCode code = blockRegistryInit(kRegistryStep)) return code;
  context.prepared = true;
  // The screen's size in cells starts unset (0xFFFF).
  context.screenPlace[0][0] = context.screenPlace[0][1] = -1;
  context.workBlock = BlockNew(blockTag::Temp, kWorkBlockSize);
  if (context.workBlock == nullptr) return rc::OutOfMemory;
  RETURN_IF_ERROR(tempInit(kTempSlots, kTempBytes));
  RETURN_IF_ERROR(listInit(kListCount, kListStrings, kListText));
  auto* table = BlockNew(blockTag::Arrays, kInitialArrays * sizeof(VarArray));
  if (table == nullptr) return rc::OutOfMemory;
  context.arrays = VarArrayTable{reinterpret_cast<VarArray*>(table), 8, kInitialArrays};
  return 0;
}

void contextRelease() {
  if (!context.prepared) return;
  // A reset may register again (it uses its subsystem): run a copy.
  ContextReset resets[kContextResets];
  uint8_t count = context.resetCount;
  std::copy(context.resets, context.resets + count, resets);
  context.resetCount = 0;
  while (count > 0) resets[--count]();
  context.resetCount = 0;
  // Owners that know their structures release them; any other owner makes
  // the registry free what is left at once.
  for (;;) {
    BlockReleaseResult left = BlockRelease(false);
    if (left.code == 0) break;
    RunCode released = 0;
    if (left.tag == blockTag::Lists) {
      released = listShutdown();
    } else if (left.tag == blockTag::Temp) {
      released = tempShutdown();
      if (released == 0 && context.workBlock) released = BlockFree(blockTag::Temp, context.workBlock);
      context.workBlock = nullptr;
    } else {
      break;
    }
    if (released != 0) break;
  }
  BlockRelease(true);
  hookClearAll();
  context = ExecContext{};
}

bool contextOnRelease(ContextReset reset) {
  if (!context.prepared) return true;
  for (uint8_t i = 0; i < context.resetCount; ++i)
    if (context.resets[i] == reset) return true;
  assert(context.resetCount < kContextResets && "the list of context resets is full");
  if (context.resetCount == kContextResets) return false;
  context.resets[context.resetCount++] = reset;
  return true;
}

uint8_t cancelRequest(uint8_t v) {
  if (v == 0 || v == 1) {
    context.cancel = v;
    return v;
  }
  if (v == 122) return context.cancel ? 122 : 0;
  return context.cancel;
}
