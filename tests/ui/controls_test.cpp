// Controls: styles, sizes and command words as tables; colours, subclassing, scrolling and painting live.
#include "ui/controls.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "ui/colours.h"
#include "ui/fieldedit.h"
#include "ui/formbuild.h"
#include "ui/formparse.h"
#include "ui/formrun.h"
#include "ui/formtypes.h"
#include "ui/geometry.h"
#include "ui/winloop.h"
#include "ui/winstack.h"
#include "ui_support.h"

namespace {

// Builds forms from their textual description on the platform layer and checks the Qt widgets that
// result. Tests of layout and colour use `build`, which creates the window without running it, and
// look controls up by number. Tests of keys and closing use runWith, which enters the modal loop
// and acts once a field has the focus. SetUp clears the current form and the remembered geometry,
// and TearDown releases each form still on the stack before the runtime underneath goes away.
class ControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Window classes live for the process: an application name of our own
    // keeps the form windows' class apart from other tests' windows.
    ASSERT_EQ(listSet(list::Environment, env::AppName, "FormTests"_sr), 0);
    formCurrentSet(kNoForm, kNoForm);
    FormGeometryClear();
  }
  void TearDown() override {
    while (ScreenWinCurrent() || ScreenDefCurrent()) FormRelease();
    UiTest::TearDown();
  }
  // Leaves the new form as the current one, to be released in TearDown. The window stays null when
  // the build fails, so callers assert on it before using it.
  WinHandle build(const char* form, uint16_t flags = formflag::System) {
    WinHandle window = nullptr;
    EXPECT_CODE(FormBuild(kEmpty, strFromText(form), flags, nullptr, nullptr, &window), 0) << form;
    return window;
  }
  // Gives null for a number the form has no control for, which the chooser test relies on.
  QWidget* control(WinHandle window, int id) { return widgetOf(platform()->getDlgItem(window, id)); }
  // As a member it exists before SetUp runs and until TearDown has finished.
  FixedScreen screen;
};

// Runs `action` inside the modal loop once the form has focused a field,
// and runs the form; a form still open after 20 s is destroyed. Both timers
// end with the run.
RunCode runWith(const char* form, std::function<void()> action) {
  QTimer poll, watchdog;
  // The captured references stay valid because RunForm returns before the timers and `action` go
  // out of scope.
  QObject::connect(&poll, &QTimer::timeout, [&poll, &action] {
    ScreenWin* win = ScreenWinCurrent();
    if (!win || win->currentField == 0) return;
    // Stopped before the action, so that an action which processes events itself is not started a
    // second time.
    poll.stop();
    action();
  });
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    // Destroying the window ends the modal loop, so a form that does not close fails the test
    // instead of hanging it.
    if (ScreenWin* win = ScreenWinCurrent(); win && platform()->isWindow(win->window)) {
      ADD_FAILURE() << "the form is still open";
      platform()->destroyWindow(win->window);
    }
  });
  poll.start(10);
  watchdog.start(20000);
  // Only the code is kept, so whatever the run pushed on the temporary stack is dropped again.
  uint16_t mark = tempMark();
  RunCode code = RunForm(kEmpty, strFromText(form), formflag::System).code;
  tempRelease(mark);
  return code;
}

// Types A, N and L gain 0x08000000 when they are not editable, while R does not carry it. A
// read-only N also loses the 2, going from 0x50010082 to 0x58010080, but a read-only L shown as a
// check box keeps it.
TEST_F(ControlsTest, StylesByTypeAndEditability) {
  struct Case {
    char type;
    bool editable, checkBoxes;
    uint32_t style;
  } cases[] = {
      {'A', true, false, 0x50010080},  {'A', false, false, 0x58010080}, {'P', true, false, 0x500100A0},
      {'N', true, false, 0x50010082},  {'N', false, false, 0x58010080},  // disabled numbers are left-aligned
      {'3', true, false, 0x50010082},  {'L', true, false, 0x50010082},  {'L', true, true, 0x50010082},
      {'L', false, true, 0x58010082},  {'S', true, false, 0x50210002},  {'D', true, false, 0x50010080},
      {'R', false, false, 0x50010880}, {'Z', true, false, 0x50010080},
  };
  for (const Case& c : cases) {
    // The check box mode is a bit of a system variable and not part of the field, so it is set
    // anew for each case.
    sysBitSet(sysvar::AuxStat, 16, c.checkBoxes);
    FieldDef field{};
    field.type = c.type;
    field.flags = c.editable ? fieldflag::Editable : 0;
    EXPECT_EQ(FieldControlStyle(field), c.style) << c.type << c.editable << c.checkBoxes;
  }
  sysBitSet(sysvar::AuxStat, 16, false);
}

// Covers three small mappings: cells to pixels, control numbers to command words, and chooser
// names to kinds.
TEST_F(ControlsTest, WidthsCommandsAndChoosers) {
  struct Width {
    uint16_t cells, width;
  } widths[] = {{20, 176}, {10, 90}, {16, 140}, {15, 135}, {5, 49}, {1, 15}, {0, 15}};
  // At 9 pixels a cell, 10 and 15 cells are exact multiples (90, 135), 5 cells get 4 more (45 + 4
  // = 49), and 16 and 20 get 4 less (144 - 4 = 140, 180 - 4 = 176). No cells are as wide as one.
  for (const Width& w : widths) EXPECT_EQ(FieldControlWidth(w.cells, 9), w.width) << w.cells;

  struct Command {
    int control;
    uint16_t word;
  } commands[] = {
      {1110, 21},
      {1500, 16},
      {1699, 16 | 199 << 8},
      {1701, 15 | 1 << 8},
      {3000, 25},
      {3020, 25 | 20 << 8},
      {3100, 25 | 100 << 8},
      {3101, 25 | 101 << 8},
      {3600, 43},
      {3650, 44},
      {3800, 50},
      {3802, 50 | 2 << 8},
      {2000, 0},
      {3500, 0},
      {1000, 0},
      {3021, 0},
  };
  // The low byte is the action and the high byte the distance from the start of the number range:
  // 1699 is 199 past 1500, so the word is 16 | 199 << 8. Zero means no command, as for 3021, which
  // falls in the gap between 3020 and 3100.
  for (const Command& c : commands) EXPECT_EQ(CommandActionOf(c.control), c.word) << c.control;

  EXPECT_EQ(ChooserKindOf("FILE"_sr), chooserkind::File);
  // A leading blank and the letter case do not matter.
  EXPECT_EQ(ChooserKindOf(" path"_sr), chooserkind::Path);
  EXPECT_EQ(ChooserKindOf("COLOR"_sr), chooserkind::Color);
  EXPECT_EQ(ChooserKindOf("FONT"_sr), chooserkind::Font);
  EXPECT_EQ(ChooserKindOf(""_sr), kNoList);
  EXPECT_EQ(ChooserKindOf("DISK"_sr), kNoList);
}

TEST_F(ControlsTest, ChooserButtonBesideItsField) {
  // The list has one entry per field. The empty first entry gives "Folder:" no button, and PATH
  // belongs to the second field.
  WinHandle window = build("'Folder:':'A20','File:':'A20' /FLDBUTTONS$=',PATH'");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(control(window, 3800), nullptr);
  // Buttons count from 3800 and fields from 2000 in the same order, so 3801 goes with edit 2001.
  auto* button = qobject_cast<QPushButton*>(control(window, 3801));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "...");
  QRect edit = control(window, 2001)->geometry();
  EXPECT_EQ(button->geometry(), QRect(edit.x() + edit.width() + 4, edit.y(), 18, 20));
  EXPECT_EQ(ScreenWinCurrent()->chooserOf[1], chooserkind::Path);
  EXPECT_EQ(ScreenWinCurrent()->chooserOf[0], kNoList);
}

// The three pairs colour labels, fields and buttons in that order. NOEDIT makes the second field
// read-only, so that plain and washed colours can be compared within one form.
TEST_F(ControlsTest, FormColoursReachTheControls) {
  WinHandle window = build(
      "'Name:':'A10'::'x','Code:':'A5'::'y','Ok:':'O1'::1 /NOEDIT$=_SCRF2$ "
      "SCRCOLORS$='white;blue,black;yellow,red;green'");
  ASSERT_NE(window, nullptr);
  const PlatformOps* ops = platform();
  WinHandle label = ops->getDlgItem(window, FormLabelNumber(1, 1));
  WinHandle edit = ops->getDlgItem(window, 2000);
  WinHandle readOnly = ops->getDlgItem(window, 2001);
  WinHandle ok = ops->getDlgItem(window, ctl::Ok);
  auto pairOf = [](WinHandle c, uint16_t kind) {
    ColourPair p = ControlPair(c, kind);
    return std::to_string(p.foreground) + ";" + std::to_string(p.background);
  };
  EXPECT_EQ(pairOf(label, 0), "0;1");
  EXPECT_EQ(pairOf(edit, 1), "10;4");
  EXPECT_EQ(pairOf(ok, 2), "3;2");
  EXPECT_EQ(pairOf(ops->getDlgItem(window, 2002), 1 | kWashed), "12;4");  // type O: set, so lightseagreen

  ops->invalidate(edit);
  ops->invalidate(readOnly);
  auto colour = [](QColor c) { return colourRgb(c.red(), c.green(), c.blue()); };
  EXPECT_EQ(colour(widgetOf(edit)->palette().color(QPalette::Base)), ColorNamed(4));
  // The read-only field has the same yellow background as the editable one, but washed out.
  EXPECT_EQ(colour(widgetOf(readOnly)->palette().color(QPalette::Base)), ColorWash(ColorNamed(4)));
  // The form's own background is the blue of the label pair.
  EXPECT_EQ(colour(widgetOf(window)->palette().color(QPalette::Window)), ColorNamed(1));
}

TEST_F(ControlsTest, OwnerDrawnButtonsPaintTheirColours) {
  // The bit is set only around the build, yet the button is painted later, so owner drawing must
  // be settled when the button is created.
  sysBitSet(sysvar::AdmStat, 16, true);
  WinHandle window = build("'Name:':'A10' /SCRCOLORS$=',,white;red'");
  sysBitSet(sysvar::AdmStat, 16, false);
  ASSERT_NE(window, nullptr);
  QWidget* ok = control(window, ctl::Ok);
  ASSERT_NE(ok, nullptr);
  QImage image = ok->grab().toImage();
  // Near the left edge, to sample the background and not the caption.
  QColor inside = image.pixelColor(3, image.height() / 2);
  EXPECT_EQ(colourRgb(inside.red(), inside.green(), inside.blue()), ColorNamed(3));
}

TEST_F(ControlsTest, PopupPaintsWhiteOnGray) {
  WinHandle window = build("'Name:':'A10'");
  ASSERT_NE(window, nullptr);
  WinHandle popup = LabelCreate(window, 0, 0, 120, 40, "WWWW"_sr, 0, 4000);
  ASSERT_NE(popup, nullptr);
  // Only the paint message is handled, with the paint device arriving in wParam; everything else
  // is passed on.
  platform()->setWindowProc(popup, [](WinHandle w, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
    if (message != wm::Paint) return kPassOn;
    PaintPopup(w, reinterpret_cast<PaintDc>(wParam), "WWWW"_sr);
    return 0;
  });
  QImage image = widgetOf(popup)->grab().toImage();
  QColor corner = image.pixelColor(1, 1);
  EXPECT_NE(corner, QColor(Qt::white));
  int white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) white += image.pixelColor(x, y) == QColor(Qt::white);
  // Only pure white pixels are counted, so smoothed letter edges do not help. With a corner that
  // is not white, more than ten of them show that the text was drawn.
  EXPECT_GT(white, 10);
  // A text that carries a code must return that code without drawing, since there is no device
  // here.
  EXPECT_CODE(PaintText(nullptr, 0, strError(rc::OutOfMemory), -1, 0), rc::OutOfMemory);
}

// Creating a label under a number already in use destroys the old window, so a lookup by number
// finds only the new one and handles kept from before are dead.
TEST_F(ControlsTest, LabelsReplaceTheirNumber) {
  WinHandle window = build("'Name:':'A10'");
  ASSERT_NE(window, nullptr);
  int id = FormLabelNumber(1, 1);
  WinHandle first = platform()->getDlgItem(window, id);
  WinHandle second = LabelCreate(window, 0, 0, 50, 20, "Other"_sr, 0, id);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(platform()->isWindow(first));
  EXPECT_EQ(platform()->getDlgItem(window, id), second);
}

TEST_F(ControlsTest, RichTextBoxIsRecreatedInPlace) {
  // The hook only reports success, which lets the build go on to create the rich text control.
  hookSet(hook::RichText, [](const HookCall&) -> RunCode { return 0; });
  WinHandle window = build("'Sitio web:':'R20'");
  ASSERT_NE(window, nullptr);
  WinHandle before = FormField(1)->control;
  ASSERT_NE(qobject_cast<QTextEdit*>(widgetOf(before)), nullptr);
  EXPECT_TRUE(platform()->eventMask(before) & 0x04000000u);
  QRect place = widgetOf(before)->geometry();
  ASSERT_CODE(RichEditRecreate(1, "texto"_sr, 2), 0);
  // The handle is fetched again because recreation replaces the window; its place and its number
  // 2000 stay the same.
  WinHandle after = FormField(1)->control;
  EXPECT_NE(after, before);
  EXPECT_EQ(widgetOf(after)->geometry(), place);
  EXPECT_EQ(platform()->getDlgCtrlId(after), 2000);
  EXPECT_EQ(qobject_cast<QTextEdit*>(widgetOf(after))->toPlainText(), "texto");
  hookSet(hook::RichText, nullptr);
}

TEST_F(ControlsTest, EachScrollMessageMovesOnce) {
  // The second field sits at row 60, far enough down to give the window a scroll range.
  WinHandle window = build("'a':'A5','b'/ROW60:'A5'");
  ASSERT_NE(window, nullptr);
  const PlatformOps* ops = platform();
  int32_t minimum = 0, maximum = 0, position = 0, track = 0;
  ASSERT_TRUE(ops->scrollInfo(window, sb::Vert, minimum, maximum, position, track));
  // Leaves room for two steps of 2, so the positions below are not cut off at the end of the
  // range.
  ASSERT_GT(maximum, 4);
  ops->sendMessage(window, wm::VScroll, sb::LineDown, 0);
  ops->scrollInfo(window, sb::Vert, minimum, maximum, position, track);
  // One line down is 2 units; a position of 4 here would mean that the message was handled twice.
  EXPECT_EQ(position, 2);
  ops->sendMessage(window, wm::VScroll, sb::LineDown, 0);
  ops->scrollInfo(window, sb::Vert, minimum, maximum, position, track);
  EXPECT_EQ(position, 4);
}

// Escape arrives as a key message and the close box through Qt, but both must end the run with
// UserCanceled. The window count shows that each run released its own form.
TEST_F(ControlsTest, EscapeAndTheCloseBoxLeaveUnconfirmed) {
  RunCode escape = runWith("'Nick:':'A20'", [] {
    platform()->sendMessage(ScreenWinCurrent()->window, wm::KeyDown, vk::Escape, 0);
  });
  EXPECT_EQ(escape, rc::UserCanceled);
  RunCode closed = runWith("'Nick:':'A20'", [] { widgetOf(ScreenWinCurrent()->window)->close(); });
  EXPECT_EQ(closed, rc::UserCanceled);
  EXPECT_EQ(WinCount(), 0);
}

TEST_F(ControlsTest, WithoutSubclassingOnlyClicksReachTheForm) {
  // With this bit set the form does not see the keys typed into its fields, so Enter cannot
  // confirm it.
  sysBitSet(sysvar::Compat, 512, true);
  bool stayed = false;
  RunCode code = runWith("'Nick:':'A20'", [&stayed] {
    QWidget* edit = widgetOf(FormField(1)->control);
    QTest::keyClicks(edit, "ana");
    QTest::keyClick(edit, Qt::Key_Return);  // the platform's own Enter: nothing happens
    // Recorded inside the loop, because the window is gone once the run has returned.
    stayed = platform()->isWindow(ScreenWinCurrent()->window);
    // The click on Ok still reaches the form and ends the run with code 0.
    QTest::mouseClick(widgetOf(platform()->getDlgItem(ScreenWinCurrent()->window, ctl::Ok)), Qt::LeftButton);
  });
  sysBitSet(sysvar::Compat, 512, false);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(code, 0);
}

}  // namespace
