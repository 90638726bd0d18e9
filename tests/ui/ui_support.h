// Shared fixture of the window-layer tests: the offscreen Qt backend and a clean window layer per test.
#pragma once

#include <QWidget>

#include "support/test_support.h"
#include "ui/platform/platform.h"

// A runtime with system variables, an empty window stack and message queue,
// unset screen cells and the Qt backend installed; windows left open are
// destroyed afterwards.
class UiTest : public RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The widget behind a handle.
QWidget* widgetOf(WinHandle window);
// A procedure that behaves as a form window's does on close: it pops the
// window on destruction and quits when the stack became empty; Escape on the
// window closes it. Counts what it saw.
struct ProcLog {
  int setFocus, killFocus, keyDown, chars, commands, closes, destroys, vscrolls, hscrolls;
  uintptr_t lastKey, lastCommand;
};
extern ProcLog procLog;
intptr_t formLikeProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs `action` once the next nested or modal loop is running.
void whenIdle(void (*action)());

// The Qt table with a fixed screen (800 x 600 at 0, 0) and a fixed font
// (Terminal 12 x 8, so cells of 9 x 20), for exact geometry; installed for
// the life of the object.
class FixedScreen {
 public:
  FixedScreen();
  ~FixedScreen();

 private:
  const PlatformOps* previous_;
  PlatformOps table_;
};
