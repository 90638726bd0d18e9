// The execution context: the one owner of every long-lived structure.
#include "core/context.h"

#include "core/hooks.h"

namespace {

constexpr uint16_t kTempTag = 11;
constexpr uint16_t kArrayTag = 12;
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
  context.workBlock = BlockNew(kTempTag, kWorkBlockSize);
  if (context.workBlock == nullptr) return rc::OutOfMemory;
  RETURN_IF_ERROR(tempInit(kTempSlots, kTempBytes));
  RETURN_IF_ERROR(listInit(kListCount, kListStrings, kListText));
  auto* table = BlockNew(kArrayTag, kInitialArrays * sizeof(VarArray));
  if (table == nullptr) return rc::OutOfMemory;
  context.arrays = VarArrayTable{reinterpret_cast<VarArray*>(table), 8, kInitialArrays};
  return 0;
}

void contextRelease() {
  if (!context.prepared) return;
  // Owners that know their structures release them; any other owner makes
  // the registry free what is left at once.
  for (;;) {
    BlockReleaseResult left = BlockRelease(false);
    if (left.code == 0) break;
    RunCode released = 0;
    if (left.tag == 1) {
      released = listShutdown();
    } else if (left.tag == kTempTag) {
      released = tempShutdown();
      if (released == 0 && context.workBlock) released = BlockFree(kTempTag, context.workBlock);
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

uint8_t cancelRequest(uint8_t v) {
  if (v == 0 || v == 1) {
    context.cancel = v;
    return v;
  }
  if (v == 122) return context.cancel ? 122 : 0;
  return context.cancel;
}
