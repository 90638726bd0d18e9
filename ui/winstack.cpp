// Window stack: the open top-level windows in opening order, their tags and show modes.
#include "ui/winstack.h"

#include "core/context.h"
#include "core/runcode.h"
#include "lang/variables.h"

namespace {

struct WinSlot {
  WinHandle window;
  uint16_t tag;
  uint16_t showMode;
};

struct WindowStack {
  uint16_t count = 0xFFFF;  // never used
  uint16_t order[kMaxWindows];
  WinSlot slots[kMaxWindows];
};

WindowStack stack;

// The first operation on a never-used stack clears it.
WindowStack& used() {
  if (stack.count == 0xFFFF) {
    stack.count = 0;
    for (uint16_t i = 0; i < kMaxWindows; ++i) {
      stack.order[i] = 0;
      stack.slots[i] = WinSlot{nullptr, 0, 0};
    }
  }
  return stack;
}

int slotOf(WinHandle window) {
  if (window == nullptr) return -1;
  WindowStack& s = used();
  for (uint16_t i = 0; i < kMaxWindows; ++i)
    if (s.slots[i].window == window) return i;
  return -1;
}

WinSlot* topSlot() {
  WindowStack& s = used();
  return s.count == 0 ? nullptr : &s.slots[s.order[s.count - 1]];
}

}  // namespace

WinHandle WinPush(WinHandle window, uint16_t tag) {
  contextOnRelease(WinStackReset);
  if (window == nullptr) return nullptr;
  WindowStack& s = used();
  if (int slot = slotOf(window); slot >= 0) {
    s.slots[slot].tag = tag;
    return window;
  }
  if (s.count >= kMaxWindows) return nullptr;
  for (uint16_t i = 0; i < kMaxWindows; ++i) {
    if (s.slots[i].window != nullptr) continue;
    s.slots[i] = WinSlot{window, tag, 0};
    s.order[s.count++] = i;
    return window;
  }
  return nullptr;
}

WinHandle WinTop() {
  WinSlot* top = topSlot();
  return top ? top->window : nullptr;
}

uint16_t WinTag(WinHandle window) {
  int slot = slotOf(window);
  return slot < 0 ? rc::BadInputData : used().slots[slot].tag;
}

uint16_t WinCount() { return used().count; }

bool WinPop(WinHandle window) {
  WindowStack& s = used();
  int slot = slotOf(window);
  // An untracked window (the stack was full when it opened) must not take
  // another window's entry with it.
  if (slot < 0) return s.count == 0;
  s.slots[slot] = WinSlot{nullptr, 0, 0};
  // Windows close in reverse order, so this is normally the top entry; the
  // search keeps the order right when one closes out of turn.
  for (uint16_t i = s.count; i-- > 0;) {
    if (s.order[i] != slot) continue;
    for (uint16_t j = i; j + 1 < s.count; ++j) s.order[j] = s.order[j + 1];
    --s.count;
    break;
  }
  if (s.count > 0 && !sysBit(sysvar::AuxStat, 0x4000)) WinEnable(WinTop(), 1);
  return s.count == 0;
}

void WinEnable(WinHandle window, uint16_t flags) {
  const PlatformOps* ops = platform();
  if (window == nullptr || ops == nullptr || !ops->isWindow(window)) return;
  bool enable = flags & 1;
  ops->enableWindow(window, enable);
  if (enable && !(flags & 2)) ops->setFocus(window);
}

void WinShow(int mode) {
  WinSlot* top = topSlot();
  if (top == nullptr) return;
  const PlatformOps* ops = platform();
  switch (mode) {
    case -1:
      if (ops && ops->isWindow(top->window)) {
        ops->showWindow(top->window, top->showMode == kShowMaximized ? sw::Maximized : sw::Normal);
        ops->updateWindow(top->window);
      }
      break;
    case 2:
      if (ops && ops->isWindow(top->window)) ops->showWindow(top->window, sw::Restore);
      break;
    case 1: top->showMode = 0; break;
    default: top->showMode = static_cast<uint16_t>(mode); break;
  }
}

uint16_t WinShowMode() {
  WinSlot* top = topSlot();
  return top ? top->showMode : 0;
}

void WinStackReset() { stack.count = 0xFFFF; }
