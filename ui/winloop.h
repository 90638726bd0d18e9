// Message loop: the layer's posted messages, the pump and the modal loop of a form.
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

constexpr uint16_t kPostedMessages = 256;

// Queues a message for a window (wm::Quit ends loops and needs none); it is
// delivered by the next pump. False when the queue is full.
bool WinPost(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Dispatches every pending platform event and posted message without
// waiting; stops early at a quit message. 1 when a quit message was taken or
// no window is open, else 0.
uint16_t WinPump();
// Shows the top window and pumps until a quit message, an empty stack, or
// (when `window` is given) until `window` is no longer the top window; then
// takes and dispatches everything still queued, quit messages included. A
// quit message never ends the process.
void WinRunModal(WinHandle window);
// WinRunModal on the form, then enables and focuses the previous window.
void WinRunModalAndRestore(WinHandle previous, WinHandle form);
// Posts a close request to the window (nullptr: the top window); nothing
// when there is none.
void WinClose(WinHandle window);
// Posts a quit message.
void WinQuit(WinHandle window);
// Number of posted messages still queued.
uint16_t WinQueued();
// Drops every posted message (a message box with no window open does this).
void WinDiscardPosted();
