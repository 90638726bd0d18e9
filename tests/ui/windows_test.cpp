// Window stack, window creation and placement, form windows, scrolling and the message loop.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "lang/variables.h"
#include "ui/colours.h"
#include "ui/geometry.h"
#include "ui/wincreate.h"
#include "ui/winloop.h"
#include "ui/winstack.h"
#include "ui_support.h"

namespace {

using WindowStackTest = UiTest;

// Gives a distinct non-null handle for each n with no window behind it, 0x1000 + 32 = 0x1020 for
// fake(2), so the stack can be filled without creating widgets.
WinHandle fake(uintptr_t n) { return reinterpret_cast<WinHandle>(0x1000 + 16 * n); }

// The literal 31 and 32 rely on kMaxWindows being 32. WinPop's result says whether the stack is
// now empty, not whether the window was found: popping the tracked fake(31) gives false because
// others remain.
TEST_F(WindowStackTest, LimitsTagsAndOrder) {
  EXPECT_EQ(WinTop(), nullptr);  // never used yet
  EXPECT_EQ(WinCount(), 0);
  for (uintptr_t n = 0; n < kMaxWindows; ++n) ASSERT_EQ(WinPush(fake(n), kNoFormTag), fake(n)) << n;
  EXPECT_EQ(WinPush(fake(32), kNoFormTag), nullptr);  // the 33rd
  EXPECT_EQ(WinTop(), fake(31));
  EXPECT_EQ(WinCount(), kMaxWindows);

  EXPECT_EQ(WinPush(fake(31), 7), fake(31));  // a known window only changes its tag
  EXPECT_EQ(WinTag(fake(31)), 7);
  EXPECT_EQ(WinCount(), kMaxWindows);
  EXPECT_EQ(WinTag(fake(32)), rc::BadInputData);

  EXPECT_FALSE(WinPop(fake(32)));  // untracked: nothing else leaves with it
  EXPECT_EQ(WinCount(), kMaxWindows);
  EXPECT_FALSE(WinPop(fake(31)));
  EXPECT_EQ(WinTop(), fake(30));
  EXPECT_EQ(WinPush(fake(40), 1), fake(40));  // takes the freed slot, on top
  EXPECT_EQ(WinTop(), fake(40));
  // These leave from the bottom up while fake(40) stays on top, so a window need not be the top
  // one to be popped. The pop after the loop removes the last entry and is the one that returns
  // true.
  for (uintptr_t n = 0; n <= 30; ++n) WinPop(fake(n));
  EXPECT_TRUE(WinPop(fake(40)));
  EXPECT_EQ(WinTop(), nullptr);
}

TEST_F(WindowStackTest, ShowModes) {
  WinPush(fake(1), 0);
  WinShow(kShowMaximized);
  EXPECT_EQ(WinShowMode(), kShowMaximized);
  WinShow(1);
  EXPECT_EQ(WinShowMode(), 0);
}

constexpr uint32_t kModal = ws::Popup | ws::Caption | ws::SysMenu | ws::Modal;

// Goes through WinCreate, so the window lands on the stack and the one below becomes its owner.
// formLikeProc counts its messages in procLog, which the tests read afterwards.
WinHandle openWindow(int32_t x = 10, int32_t y = 20, uint32_t style = kModal) {
  return WinCreate("TestWin"_sr, kNoColour, "title"_sr, style, x, y, 200, 100, formLikeProc);
}

using WindowsTest = UiTest;

// Destroying the second window sends its procedure the destroy message; the procedure pops it, and
// the pop enables the first window again. The count of 1 shows that the owner was not destroyed
// along with it.
TEST_F(WindowsTest, CreatedWindowsArePushedAndTheOneBelowDisabled) {
  const PlatformOps& ops = *platform();
  WinHandle first = openWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(WinTop(), first);
  EXPECT_EQ(WinTag(first), kNoFormTag);
  WinHandle second = openWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(ops.isWindowEnabled(first));
  EXPECT_EQ(widgetOf(second)->parentWidget(), widgetOf(first));  // owned by the window below
  ops.destroyWindow(second);
  EXPECT_EQ(WinTop(), first);
  EXPECT_TRUE(ops.isWindowEnabled(first));  // re-enabled by the pop
  EXPECT_EQ(procLog.destroys, 1);
}

TEST_F(WindowsTest, TheThirtyThirdWindowIsRefused) {
  const PlatformOps& ops = *platform();
  for (uint16_t n = 0; n < kMaxWindows; ++n) ASSERT_NE(openWindow(), nullptr) << n;
  WinHandle top = WinTop();
  EXPECT_EQ(openWindow(), nullptr);
  EXPECT_EQ(WinTop(), top);
  EXPECT_EQ(WinCount(), kMaxWindows);
  EXPECT_TRUE(ops.isWindowEnabled(top));  // disabled for the refused window, enabled again
}

// The colour number is appended to the class name, "Tinted" and 3 giving "Tinted3", so one name
// can serve several backgrounds. Classes last for the whole process, so another test that
// registers a plain "Tinted" would upset the second check. The size 0xFFFF asks for the default.
TEST_F(WindowsTest, ColouredClassesHaveTheirOwnName) {
  const PlatformOps& ops = *platform();
  WinHandle window = WinCreate("Tinted"_sr, 3, ""_sr, ws::Caption, 0, 0, 0xFFFF, 0xFFFF, formLikeProc);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ops.classRegistered("Tinted3"_sr));
  EXPECT_FALSE(ops.classRegistered("Tinted"_sr));
  EXPECT_EQ(widgetOf(window)->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(widgetOf(window)->width(), 640);  // the default size
}

// The centred form takes (800 - 378) / 2 = 211 and (600 - 260) / 2 = 170. The right margin is not
// part of this width, unlike in FormClientSize.
TEST_F(WindowsTest, PlacementCentresThenCascades) {
  FixedScreen screen;
  int16_t form[7] = {40, 10, 2, 1, 2, 2, 0};
  for (int field = 0; field < 7; ++field)
    currentContext().screenPlace[geom::FormGeometry][field] = form[field];
  // No window: the form (cols + left by rows + top + bottom cells) centred.
  uint32_t centred = WinPlace(0);
  EXPECT_EQ(posX(centred), (800 - 42 * 9) / 2);
  EXPECT_EQ(posY(centred), (600 - 13 * 20) / 2);

  ASSERT_NE(openWindow(10, 20), nullptr);
  struct Step {
    uint16_t x, y;
  } steps[] = {{110, 80}, {210, 140}, {310, 200}, {410, 260}, {110, 80}};  // the fourth passes half the width
  // No window is created between the calls, so WinPlace itself moves on by 100 and 60 from the top
  // window at 10, 20. The step to 410 lies beyond 400, and the next call starts again at 110, 80.
  // The call after the loop is therefore the second step, 210, with 800 added.
  for (const Step& step : steps) {
    uint32_t place = WinPlace(0);
    EXPECT_EQ(posX(place), step.x);
    EXPECT_EQ(posY(place), step.y);
  }
  EXPECT_EQ(posX(WinPlace(placeFlag::ScreenRight)), 800 + 200);  // from the screen width
}

// The form leaves 800 - 792 = 8 pixels free across, less than one 9-pixel cell, and none down, so
// the window grows to the full screen and sits at its origin.
TEST_F(WindowsTest, FormWindowWithinOneCellOfTheScreenTakesIt) {
  FixedScreen screen;
  int16_t form[7] = {84, 27, 2, 1, 2, 2, 0};  // 88 x 30 cells: 792 x 600 pixels
  for (int field = 0; field < 7; ++field)
    currentContext().screenPlace[geom::FormGeometry][field] = form[field];
  // Starts as a non-zero value, so the 0 checked later proves that the call wrote it.
  RunCode failure = 1;
  WinHandle window = ScreenCreateWin(
      FormWindowSpec{5, 0, "Form"_sr, false, 0xFFFF, 0xFFFF, kNoColour, formLikeProc}, &failure);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(failure, 0);
  QWidget* widget = widgetOf(window);
  EXPECT_EQ(widget->size(), QSize(800, 600));
  EXPECT_EQ(widget->pos(), QPoint(0, 0));
  EXPECT_EQ(widget->windowTitle(), "Form");
}

TEST_F(WindowsTest, FormWindowLargerThanTheScreenScrolls) {
  FixedScreen screen;
  int16_t form[7] = {196, 17, 2, 1, 2, 2, 0};  // 200 x 20 cells: 1800 x 400 pixels
  for (int field = 0; field < 7; ++field)
    currentContext().screenPlace[geom::FormGeometry][field] = form[field];
  RunCode failure = 1;
  WinHandle window =
      ScreenCreateWin(FormWindowSpec{5, 0, ""_sr, false, 0xFFFF, 0xFFFF, kNoColour, formLikeProc}, &failure);
  ASSERT_NE(window, nullptr);
  const PlatformOps& ops = *platform();
  QWidget* widget = widgetOf(window);
  EXPECT_EQ(widget->size(), QSize(800, 400 + 24));  // the screen's width, 24 more for the bar
  int32_t minimum, maximum, position, track;
  ASSERT_TRUE(ops.scrollInfo(window, sb::Horz, minimum, maximum, position, track));
  WinRect client = ops.clientRect(window);
  // The bar's 24 pixels count as content here: the range is what remains of 1800 + 24 once the
  // visible width is taken off.
  EXPECT_EQ(maximum, 1800 + 24 - client.width);
  ASSERT_TRUE(ops.scrollInfo(window, sb::Vert, minimum, maximum, position, track));
  EXPECT_GT(maximum, 0);

  // A control in the content moves with the view, once per scroll message.
  WindowDesc label{"STATIC"_sr, "x"_sr, ws::Child | ws::Visible, 0, 10, 100, 50, 20, window, 4301};
  WinHandle child = ops.createWindow(label);
  ASSERT_NE(child, nullptr);
  // A line moves 2 pixels and a page 20: 0, 2, 22, then back to 20. LineUp at 0 stays at 0. The
  // last entry copies the vertical maximum read just above, before the loop reads the scroll
  // values again.
  struct Step {
    int request;
    int32_t position;
  } steps[] = {{sb::LineDown, 2}, {sb::PageDown, 22}, {sb::LineUp, 20},
               {sb::Top, 0},      {sb::LineUp, 0},    {sb::Bottom, maximum}};
  for (const Step& step : steps) {
    ops.sendMessage(window, wm::VScroll, static_cast<uintptr_t>(step.request), 0);
    ops.scrollInfo(window, sb::Vert, minimum, maximum, position, track);
    EXPECT_EQ(position, step.position) << step.request;
    // The child was created at y = 100, so its place must be 100 less the scroll position; a view
    // moved twice for one message would show here.
    EXPECT_EQ(widgetOf(child)->y(), 100 - step.position) << step.request;
  }
  // The bar itself sends one message per action.
  int before = procLog.vscrolls;
  // Index 1 has to be the vertical bar, or the vscrolls count would not move. This depends on the
  // order in which the backend creates its two bars.
  QScrollBar* bar = widget->findChildren<QScrollBar*>()[1];
  // The loop left the view at the bottom, so the bar has a real distance to travel.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(procLog.vscrolls, before + 1);
  ops.scrollInfo(window, sb::Vert, minimum, maximum, position, track);
  EXPECT_EQ(position, 0);
}

// Kind 20 is refused, yet the same number with bit 0x80 set gives a window. The failure code
// starts at 0 so that the error has to come from the call.
TEST_F(WindowsTest, UnknownKindsFail) {
  RunCode failure = 0;
  EXPECT_EQ(ScreenCreateWin(FormWindowSpec{20, 0, "x"_sr, false, 0xFFFF, 0xFFFF, kNoColour, formLikeProc},
                            &failure),
            nullptr);
  EXPECT_CODE(failure, rc::BadInputData);
  EXPECT_NE(
      ScreenCreateWin(FormWindowSpec{20 | 0x80, 0, "x"_sr, false, 0xFFFF, 0xFFFF, kNoColour, formLikeProc},
                      &failure),
      nullptr);
}

using LoopTest = UiTest;

// WinClose queues a message instead of closing at once, hence the count of 1 before the loop runs.
// The loop delivers the close, which the procedure passes on; destruction follows, the pop empties
// the stack, and the procedure's quit ends the loop.
TEST_F(LoopTest, DestroyingTheLastWindowEndsTheLoopAndTheDrainEmptiesTheQueue) {
  WinHandle window = openWindow();
  ASSERT_NE(window, nullptr);
  WinClose(nullptr);  // the top window
  EXPECT_EQ(WinQueued(), 1);
  WinRunModal(window);
  EXPECT_EQ(procLog.closes, 1);
  EXPECT_EQ(procLog.destroys, 1);
  EXPECT_EQ(WinTop(), nullptr);
  EXPECT_EQ(WinQueued(), 0);  // the quit message did not stay behind
  EXPECT_FALSE(platform()->isWindow(window));
}

TEST_F(LoopTest, EscapeOnTheWindowClosesItThroughTheLoop) {
  WinHandle window = openWindow();
  ASSERT_NE(window, nullptr);
  // whenIdle takes a plain function pointer, so the lambda cannot capture the window and reads it
  // from a static. The action is set before WinRunModal, which does not return until the window is
  // gone.
  static QWidget* target;
  target = widgetOf(window);
  whenIdle([] {
    target->activateWindow();
    // Focus arrives with activation, which can take a few events, so the key waits for it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(target));
    EXPECT_EQ(QApplication::focusWidget(), target);  // a new window holds the focus itself
    QTest::keyClick(target, Qt::Key_Escape);
  });
  WinRunModal(window);
  EXPECT_EQ(procLog.lastKey, vk::Escape);
  EXPECT_EQ(procLog.destroys, 1);
  EXPECT_EQ(WinTop(), nullptr);
}

// The order matters: the quit is queued before the second loop starts, so that loop ends with its
// window still alive. The close after it lets the third loop destroy the upper window, which
// leaves the lower one on top and enabled.
TEST_F(LoopTest, LoopLeavesWhenTheWindowIsNoLongerOnTopOrAtAQuit) {
  WinHandle below = openWindow();
  WinHandle above = openWindow();
  ASSERT_NE(above, nullptr);
  WinRunModal(below);  // not the top window: returns at once
  EXPECT_TRUE(platform()->isWindow(below));
  WinQuit(nullptr);
  WinRunModal(above);  // a quit only ends the loop
  EXPECT_TRUE(platform()->isWindow(above));
  EXPECT_EQ(WinQueued(), 0);
  WinClose(above);
  WinRunModalAndRestore(below, above);
  EXPECT_EQ(WinTop(), below);
  EXPECT_TRUE(platform()->isWindowEnabled(below));
}

// Returning 0 marks the close message as handled, so the default handling that would destroy the
// window does not run. The window is still open at the end and is left to the fixture's tear-down.
TEST_F(LoopTest, CloseRequestRefusedByTheProcedureKeepsTheWindow) {
  WinHandle window = WinCreate("Keeper"_sr, kNoColour, ""_sr, kModal, 0, 0, 100, 100,
                               [](WinHandle, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
                                 return message == wm::Close ? 0 : kPassOn;
                               });
  ASSERT_NE(window, nullptr);
  widgetOf(window)->show();
  widgetOf(window)->close();  // the close box
  EXPECT_TRUE(platform()->isWindow(window));
  EXPECT_TRUE(widgetOf(window)->isVisible());
}

// Controls: their events reach their procedures as messages.
struct EditLog {
  int enters, characters, focusIn, focusOut;
};
// The base fixture resets procLog but not this log, so a test that uses it must clear it first.
EditLog editLog;

// Shows the three ways a procedure can treat a key: swallow it with 0, run the control's own
// handling early through callDefault and then return 0, or pass it on. Passing B on after
// callDefault would type it twice.
intptr_t editProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case wm::SetFocus: ++editLog.focusIn; break;
    case wm::KillFocus: ++editLog.focusOut; break;
    case wm::KeyDown:
      if (wParam == vk::Return) {
        ++editLog.enters;
        return 0;  // consumed: the control never sees it
      }
      if (wParam == 'B') {
        platform()->callDefault(window, message, wParam, lParam);  // the control types it now
        return 0;
      }
      break;
    case wm::Char: ++editLog.characters; break;
    default: break;
  }
  return kPassOn;
}

// One form carries an edit, a button and a check box, and events from all three end in two logs:
// editLog through the edit's own procedure and procLog through the form's. The steps build on each
// other, as the command counts run on from the start of the test.
TEST_F(LoopTest, ControlMessagesAndSubclassing) {
  const PlatformOps& ops = *platform();
  editLog = EditLog{};
  WinHandle form = openWindow();
  ASSERT_NE(form, nullptr);
  WinHandle edit =
      ops.createWindow(WindowDesc{"EDIT"_sr, ""_sr, 0x50010080, ws::ExClientEdge, 5, 5, 100, 20, form, 2000});
  WinHandle button =
      ops.createWindow(WindowDesc{"BUTTON"_sr, "Ok"_sr, 0x50010000, 0, 5, 40, 80, 20, form, 3100});
  WinHandle check =
      ops.createWindow(WindowDesc{"BUTTON"_sr, ""_sr, 0x50010082, 0, 5, 70, 80, 20, form, 2001});
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ops.getDlgItem(form, 3100), button);
  EXPECT_EQ(ops.getDlgCtrlId(edit), 2000);
  EXPECT_EQ(ops.getParent(edit), form);
  EXPECT_EQ(ops.getParent(form), nullptr);
  // The result is the procedure that was set before, and a fresh control has none.
  EXPECT_EQ(ops.setWindowProc(edit, editProc), nullptr);
  ops.showWindow(form, sw::Normal);
  ASSERT_TRUE(QTest::qWaitForWindowActive(widgetOf(form)));

  auto* line = static_cast<QLineEdit*>(widgetOf(edit));
  ops.setFocus(edit);
  EXPECT_EQ(ops.getFocus(), edit);
  QTest::keyClicks(line, "aB");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(line->text(), "aB");  // typed once each, the default handling of B not repeated
  EXPECT_EQ(editLog.enters, 1);
  EXPECT_GE(editLog.characters, 2);
  ops.limitText(edit, 3);
  ASSERT_TRUE(ops.setText(edit, "\xe1\xe9\xed\xf3"_sr));  // Latin-1 in, cut to the limit
  char buffer[16];
  // The returned length leaves out the terminating null. Four letters of one Latin-1 byte each,
  // cut to the limit of 3, give 3.
  EXPECT_EQ(ops.getText(edit, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "\xe1\xe9\xed");

  QTest::mouseClick(widgetOf(button), Qt::LeftButton);
  // Exactly 1 also proves that the typing and the setText above sent the form no command.
  EXPECT_EQ(procLog.commands, 1);
  // The notification sits above bit 16 and the control's number in the low 16 bits.
  EXPECT_EQ(procLog.lastCommand, (uintptr_t{notify::Clicked} << 16) | 3100);

  // A plain check box changes only when the program ticks it.
  QTest::mouseClick(widgetOf(check), Qt::LeftButton, {}, QPoint(6, 10));  // on the box
  EXPECT_FALSE(ops.isChecked(check));
  EXPECT_EQ(procLog.lastCommand, 2001u);
  ops.setChecked(check, true);
  EXPECT_TRUE(ops.isChecked(check));

  // Taking the focus away from the edit is what makes its procedure see the focus loss checked
  // next.
  ops.setFocus(button);
  EXPECT_GE(editLog.focusOut, 1);
  ops.destroyWindow(form);
  EXPECT_FALSE(ops.isWindow(edit));  // children go with their window
}

// Answers a label's colour request in two ways: the text colour is set on the paint context that
// arrives in wParam, while the background is the brush returned as the message's result. Other
// messages are passed on.
intptr_t colouringProc(WinHandle, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message != wm::CtlColorStatic) return kPassOn;
  PaintDc dc = reinterpret_cast<PaintDc>(wParam);
  platform()->setTextColour(dc, colourRgb(255, 255, 255));
  return reinterpret_cast<intptr_t>(BrushOf(colourRgb(0, 0, 255)));
}

TEST_F(LoopTest, ColourRequestsColourTheControl) {
  const PlatformOps& ops = *platform();
  WinHandle form = WinCreate("Colouring"_sr, kNoColour, ""_sr, kModal, 0, 0, 200, 100, colouringProc);
  ASSERT_NE(form, nullptr);
  WinHandle label =
      ops.createWindow(WindowDesc{"STATIC"_sr, "Nick:"_sr, 0x50000002, 0, 5, 5, 60, 20, form, 4306});
  ASSERT_NE(label, nullptr);
  widgetOf(form)->show();
  // No events are processed between this call and the palette checks, so the colours must be in
  // place by the time it returns.
  ops.invalidate(label);
  QPalette palette = widgetOf(label)->palette();
  EXPECT_EQ(palette.color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(palette.color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_TRUE(static_cast<QLabel*>(widgetOf(label))->alignment() & Qt::AlignRight);
}

}  // namespace
