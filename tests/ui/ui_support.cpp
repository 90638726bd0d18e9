// Shared fixture of the window-layer tests: the offscreen Qt backend and a clean window layer per test.
#include "ui_support.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "lang/variables.h"
#include "ui/geometry.h"
#include "ui/msgbox.h"
#include "ui/objcache.h"
#include "ui/platform/qt/platform_qt.h"
#include "ui/platform/qt/qtshared.h"
#include "ui/wincreate.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

// One application object for the whole test binary.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Must run before the install, since Qt reads the variable when the application object is
    // created. The final 0 keeps a value already set outside, so the tests can be run on another
    // Qt platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(platformQtInstall());
    MsgBoxInstall();
  }
  void TearDown() override { platformQtShutdown(); }
};

// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

ProcLog procLog;

void UiTest::SetUp() {
  RuntimeTest::SetUp();
  ASSERT_EQ(sysVarsCreate(), 0);
  ASSERT_NE(platform(), nullptr);
  procLog = ProcLog{};
}

void UiTest::TearDown() {
  if (const PlatformOps* ops = platform()) {
    while (WinHandle top = WinTop()) {
      ops->destroyWindow(top);
      // formLikeProc pops its window on destruction, but other procedures may not. A handle still
      // on top is popped here, or the loop would not end.
      if (WinTop() == top) WinPop(top);
    }
    ops->processEvents(false);
  }
  RuntimeTest::TearDown();
}

QWidget* widgetOf(WinHandle window) { return static_cast<QWidget*>(qtWidgetOf(window)); }

intptr_t formLikeProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case wm::SetFocus: ++procLog.setFocus; break;
    case wm::KillFocus: ++procLog.killFocus; break;
    case wm::KeyDown:
      ++procLog.keyDown;
      procLog.lastKey = wParam;
      if (wParam == vk::Escape) {
        WinClose(window);
        return 0;
      }
      break;
    case wm::Char: ++procLog.chars; break;
    case wm::Command:
      ++procLog.commands;
      procLog.lastCommand = wParam;
      return 0;
    case wm::Close: ++procLog.closes; break;
    case wm::Destroy:
      ++procLog.destroys;
      // WinPop returns true when the stack has become empty, so the quit is sent for the last
      // window and not for those above it.
      if (WinPop(window)) WinQuit(window);
      return 0;
    case wm::VScroll:
      ++procLog.vscrolls;
      WinScroll(window, sb::Vert, static_cast<int>(wParam & 0xFFFF));
      return 0;
    case wm::HScroll:
      ++procLog.hscrolls;
      WinScroll(window, sb::Horz, static_cast<int>(wParam & 0xFFFF));
      return 0;
    default: break;
  }
  return kPassOn;
}

void whenIdle(void (*action)()) { QTimer::singleShot(0, action); }

namespace {

bool terminalFont(FontDesc& font) {
  font = FontDesc{};
  font.height = 12;
  font.width = 8;
  font.weight = 400;
  std::strcpy(font.face, "Terminal");
  return true;
}

WinRect fixedWorkArea() { return WinRect{0, 0, 800, 600}; }

}  // namespace

// Copies the installed table and replaces two entries, so a platform must already be installed.
// previous_ has to stay declared before table_, which is initialised from it.
FixedScreen::FixedScreen() : previous_(platform()), table_(*previous_) {
  table_.oemFixedFont = terminalFont;
  table_.workArea = fixedWorkArea;
  platformInstall(&table_);
}

// The installed pointer refers to a member of this object, so the earlier table must be back
// before the object goes. Nested screens have to end in reverse order.
FixedScreen::~FixedScreen() { platformInstall(previous_); }
