// Message loop: the layer's posted messages, the pump and the modal loop of a form.
#include "ui/winloop.h"

#include "core/context.h"
#include "ui/winstack.h"

namespace {

struct Posted {
  WinHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// A ring of posted messages.
Posted queue[kPostedMessages];
uint16_t head = 0;
uint16_t queued = 0;

bool take(Posted& out) {
  if (queued == 0) return false;
  out = queue[head];
  head = static_cast<uint16_t>((head + 1) % kPostedMessages);
  --queued;
  return true;
}

void dispatch(const Posted& posted) {
  const PlatformOps* ops = platform();
  if (ops == nullptr || posted.window == nullptr || !ops->isWindow(posted.window)) return;
  ops->sendMessage(posted.window, posted.message, posted.wParam, posted.lParam);
}

// Dispatches the messages queued now (not those they post); true at a quit.
bool dispatchQueued() {
  for (uint16_t n = queued; n > 0; --n) {
    Posted posted;
    if (!take(posted)) break;
    if (posted.message == wm::Quit) return true;
    dispatch(posted);
  }
  return false;
}

}  // namespace

bool WinPost(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (queued >= kPostedMessages) return false;
  contextOnRelease(WinDiscardPosted);
  queue[(head + queued) % kPostedMessages] = Posted{window, message, wParam, lParam};
  ++queued;
  return true;
}

uint16_t WinPump() {
  if (const PlatformOps* ops = platform()) ops->processEvents(false);
  if (dispatchQueued()) return 1;
  return WinTop() == nullptr ? 1 : 0;
}

void WinRunModal(WinHandle window) {
  const PlatformOps* ops = platform();
  WinShow(-1);
  for (;;) {
    if (WinPump() != 0) break;
    if (window != nullptr && WinTop() != window) break;
    // Nothing of ours is waiting: let the platform wait a little for input
    // instead of spinning.
    if (ops != nullptr && queued == 0) ops->processEvents(true);
  }
  // The final drain: nothing of the form, a quit message included, stays
  // behind for the next loop. Bounded, in case procedures keep posting.
  if (ops != nullptr) ops->processEvents(false);
  for (int round = 0; queued > 0 && round < 64; ++round) {
    for (uint16_t n = queued; n > 0; --n) {
      Posted posted;
      if (!take(posted)) break;
      if (posted.message != wm::Quit) dispatch(posted);
    }
    if (ops != nullptr) ops->processEvents(false);
  }
}

void WinRunModalAndRestore(WinHandle previous, WinHandle form) {
  WinRunModal(form);
  WinEnable(previous, 1);
}

void WinClose(WinHandle window) {
  if (window == nullptr) window = WinTop();
  if (window == nullptr) return;
  WinPost(window, wm::Close, 0, 0);
}

void WinQuit(WinHandle window) { WinPost(window, wm::Quit, 0, 0); }

uint16_t WinQueued() { return queued; }

void WinDiscardPosted() {
  head = 0;
  queued = 0;
}
