// Form build and RunForm on real offscreen windows: layout in pixels, keys, results, failures.
#include "ui/formrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "files/streams.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/fieldedit.h"
#include "ui/formbuild.h"
#include "ui/formparse.h"
#include "ui/formtypes.h"
#include "ui/geometry.h"
#include "ui/winloop.h"
#include "ui/winstack.h"
#include "ui_support.h"

namespace {

// Forms on a fixed 800 x 600 screen with 9 x 20 cells.
class FormRunTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Window classes live for the process: an application name of our own
    // keeps the form windows' class apart from other tests' windows.
    ASSERT_EQ(listSet(list::Environment, env::AppName, "FormTests"_sr), 0);
    formCurrentSet(kNoForm, kNoForm);
    FormGeometryClear();
    FormPaintedSet(nullptr);
  }
  void TearDown() override {
    FormPaintedSet(nullptr);
    while (ScreenWinCurrent() || ScreenDefCurrent()) FormRelease();
    UiTest::TearDown();
  }
  FixedScreen screen;
};

// What the next runForm does once its form's first field holds the focus.
std::function<void()> pending;
void whenReady(std::function<void()> action) { pending = std::move(action); }

QWidget* fieldWidget(uint16_t field) {
  FieldDef* f = FormField(field);
  return f ? widgetOf(f->control) : nullptr;
}

QWidget* control(WinHandle window, int id) {
  const PlatformOps* ops = platform();
  return widgetOf(ops->getDlgItem(window, id));
}

struct FormRun {
  uint16_t lastKey;
  std::string values, condition;
  RunCode code;
};

// Runs the form; the action given to whenReady runs once the form is up. A
// form still open after 20 s is destroyed with a failure, so that no test
// hangs. Both timers end with the run.
FormRun runForm(const std::string& form, StrRef title = kEmpty, uint16_t flags = formflag::System) {
  QTimer poll, watchdog;
  QObject::connect(&poll, &QTimer::timeout, [&poll] {
    ScreenWin* win = ScreenWinCurrent();
    if (!win || win->currentField == 0) return;
    poll.stop();
    if (auto action = std::move(pending)) action();
  });
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (ScreenWin* win = ScreenWinCurrent(); win && platform()->isWindow(win->window)) {
      ADD_FAILURE() << "the form is still open";
      platform()->destroyWindow(win->window);
    }
  });
  if (pending) poll.start(10);
  watchdog.start(20000);
  uint16_t mark = tempMark();
  FormResult r = RunForm(title, sref(form), flags);
  FormRun run{r.lastKey, text(r.values), text(r.condition), r.code};
  tempRelease(mark);
  pending = nullptr;
  return run;
}

TEST_F(FormRunTest, NicknameFormInPixels) {
  WinHandle window = nullptr;
  ASSERT_CODE(FormBuild(kEmpty, "'Nick:':'A20'"_sr, formflag::System, nullptr, nullptr, &window), 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FormCols(), 25);
  EXPECT_EQ(FormRows(), 1);
  const PlatformOps* ops = platform();
  WinRect client = ops->clientRect(window);
  EXPECT_EQ(client.width, 29 * 9);  // cols + left + right
  EXPECT_EQ(client.height, 4 * 20);
  EXPECT_EQ(widgetOf(window)->windowTitle(), "");
  // The window system shows an empty title as the application's name.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "");

  auto* label = qobject_cast<QLabel*>(control(window, 25 * 1 + 4300 + 1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Nick:");
  EXPECT_EQ(label->geometry(), QRect(15, 21, 47, 20));  // half a cell left of column 1
  EXPECT_TRUE(label->alignment() & Qt::AlignRight);

  auto* edit = qobject_cast<QLineEdit*>(control(window, 2000));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->geometry(), QRect(62, 21, 176, 20));
  EXPECT_EQ(edit->maxLength(), 20);
  EXPECT_TRUE(edit->isEnabled());

  auto* ok = qobject_cast<QPushButton*>(control(window, ctl::Ok));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "Ok");
  EXPECT_EQ(ok->geometry(), QRect(109, 51, 108, 20));  // right-aligned, in the bottom margin

  EXPECT_EQ(sysInt(sysvar::LastKey), 4);
  ScreenWin* win = ScreenWinCurrent();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->window, window);
  EXPECT_EQ(win->viewMode, 0xFFFF);
  EXPECT_EQ(win->keyNumber, 1);
  EXPECT_EQ(text(FieldValue(*win, 1)), std::string(20, ' '));
}

TEST_F(FormRunTest, TitleItemsAndHeaderLines) {
  WinHandle window = nullptr;
  StrRef title = strMake("Alta\0Primera,Segunda", 20);
  ASSERT_CODE(FormBuild(title, "'{4,}Nombre:':'A10'"_sr, formflag::System, nullptr, nullptr, &window), 0);
  EXPECT_EQ(widgetOf(window)->windowTitle(), "Alta");
  int cols = FormCols();
  auto* first = qobject_cast<QLabel*>(control(window, cols * 1 + 4300 + 1));
  auto* second = qobject_cast<QLabel*>(control(window, cols * 2 + 4300 + 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->text(), "Primera");
  EXPECT_EQ(second->text(), "Segunda");
  EXPECT_EQ(FormField(1)->row, 4);

  uint16_t mark = tempMark();
  EXPECT_EQ(text(FormTitleItem("Uno,Dos,Tres"_sr, 2)), "Dos");  // with "," the header is item 2 alone
  tempRelease(mark);
}

TEST_F(FormRunTest, EnterOnTheLastFieldConfirms) {
  whenReady([] {
    QWidget* edit = fieldWidget(1);
    QTest::keyClicks(edit, "ana");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  FormRun run = runForm("'Nick:':'A20'");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.lastKey, 0);
  EXPECT_EQ(run.values, "'ana'");
  EXPECT_EQ(run.condition, "");
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(ScreenWinCurrent(), nullptr);
  EXPECT_EQ(text(listGet(list::Language, 7)), "'ana'");

  // Shown again with no default, the form starts with what was confirmed;
  // Escape leaves it unconfirmed and keeps the last values.
  std::string shown;
  whenReady([&shown] {
    shown = qobject_cast<QLineEdit*>(fieldWidget(1))->text().toStdString();
    QTest::keyClick(fieldWidget(1), Qt::Key_Escape);
  });
  run = runForm("'Nick:':'A20'");
  EXPECT_EQ(shown, "ana");
  EXPECT_EQ(run.code, rc::UserCanceled);
  EXPECT_EQ(run.values, "");
  EXPECT_EQ(text(listGet(list::Language, 7)), "'ana'");
}

// Keys that find no field to move to leave the field as it was entered:
// its text selected, so typing replaces it.
TEST_F(FormRunTest, UpOnTheFirstFieldKeepsTheSelection) {
  whenReady([] {
    QWidget* edit = fieldWidget(1);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClicks(edit, "Q");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  FormRun run = runForm("'Nick:':'A20'::'a'");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.values, "'Q'");
}

// A form taller than the screen scrolls: whichever field takes the focus,
// by Tab, Shift+Tab or Page keys' moves, lies inside the visible area.
TEST_F(FormRunTest, TheFocusedFieldIsAlwaysVisible) {
  std::string form;
  for (int i = 1; i <= 60; ++i) form += (i > 1 ? "," : "") + ("'F" + std::to_string(i) + ":':'A5'");
  std::vector<int> hidden;
  std::string typedInto;
  whenReady([&] {
    auto visible = [&](int field) {
      QWidget* edit = fieldWidget(static_cast<uint16_t>(field));
      QRect area = edit->geometry();
      bool inside = QApplication::focusWidget() == edit && area.top() >= 0 &&
                    area.bottom() < edit->parentWidget()->height();
      if (!inside) hidden.push_back(field);
    };
    visible(1);
    for (int field = 2; field <= 60; ++field) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visible(field);
    }
    QTest::keyClicks(QApplication::focusWidget(), "last");
    for (int field = 59; field >= 1; --field) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      visible(field);
    }
    typedInto = qobject_cast<QLineEdit*>(fieldWidget(60))->text().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  runForm(form);
  EXPECT_EQ(hidden, std::vector<int>{});
  EXPECT_EQ(typedInto, "last");
}

TEST_F(FormRunTest, DefaultsAndDisabledFields) {
  std::string first, second;
  bool firstEnabled = true, secondRight = false;
  whenReady([&] {
    auto* one = qobject_cast<QLineEdit*>(fieldWidget(1));
    auto* two = qobject_cast<QLineEdit*>(fieldWidget(2));
    first = one->text().toStdString();
    second = two->text().toStdString();
    firstEnabled = one->isEnabled();
    secondRight = (two->alignment() & Qt::AlignRight) != 0;
    QTest::keyClick(two, Qt::Key_Return);
  });
  FormRun run = runForm("'Server:':'A10'::'srv1','Port:':'N5'::5432 /NOEDIT$=_SCRF1$");
  EXPECT_EQ(first, "srv1");
  EXPECT_FALSE(firstEnabled);
  EXPECT_TRUE(secondRight);
  EXPECT_EQ(second, " 5432");  // a number shows right-aligned in its width
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.values, "'srv1',' 5432'");
}

TEST_F(FormRunTest, WithoutADisplayFormsFailWith143) {
  const PlatformOps* ops = platform();
  platformInstall(nullptr);
  FormRun run = runForm("'Nick:':'A20'");
  platformInstall(ops);
  EXPECT_EQ(run.code, rc::ScreenEnviron);
  // The run's end shows the error with what to give instead.
  EXPECT_EQ(text(errorDetailText()),
            "no display and no terminal: give the connection settings or remembered credentials");
  EXPECT_EQ(ScreenDefCurrent(), nullptr);
}

TEST_F(FormRunTest, BatchInputAnswersWithoutAWindow) {
  const char* path = "formrun_batch.txt";
  FILE* file = std::fopen(path, "wb");
  std::fputs("'juan'\n", file);
  std::fclose(file);
  RunCode stream = streamOpen(strFromText(path), streamFlag::ReadOnly);
  ASSERT_LT(stream, 40);
  sysIntSet(sysvar::InHnd, static_cast<int16_t>(stream));
  FormRun run = runForm("'Nick:':'A20'");
  sysIntSet(sysvar::InHnd, 0);
  streamClose(stream);
  std::remove(path);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.values, "'juan'");
  EXPECT_EQ(WinCount(), 0);
}

TEST_F(FormRunTest, AFailedBuildLeavesNothingBehind) {
  struct Case {
    std::string form;
    RunCode code;
  } cases[] = {
      {"'a':'A1' /SCRCOLORS$='1;2,1;2,1;2,1;2,1;2,1;2'", rc::BadInputData},  // six colour pairs
      {"'a':'A1':T:'x':V:6", rc::BadInputData},
      {"'a':'A1'::'x'+1", rc::TypeMismatch},  // the default fails
  };
  for (const Case& c : cases) {
    errorRecord(0, 0);
    FormRun run = runForm(c.form);
    EXPECT_EQ(run.code, c.code) << c.form;
    EXPECT_EQ(WinCount(), 0) << c.form;
    EXPECT_EQ(ScreenWinCurrent(), nullptr) << c.form;
    EXPECT_EQ(ScreenDefCurrent(), nullptr) << c.form;
  }
}

TEST_F(FormRunTest, TheFirstPaintCanBePictured) {
  static QString picture = QDir::temp().filePath("formrun_shot.png");
  QFile::remove(picture);
  FormPaintedSet([](WinHandle form) {
    widgetOf(form)->grab().save(picture, "PNG");
    WinClose(form);
  });
  FormRun run = runForm("'Nick:':'A20'::'ana'");
  EXPECT_EQ(run.code, rc::UserCanceled);
  EXPECT_TRUE(QFile::exists(picture));
  QImage image(picture);
  EXPECT_EQ(image.width(), 29 * 9);
  QFile::remove(picture);
}

TEST_F(FormRunTest, CheckBoxToggles) {
  sysBitSet(sysvar::AuxStat, 16, true);
  whenReady([] {
    auto* box = qobject_cast<QCheckBox*>(fieldWidget(2));
    ASSERT_NE(box, nullptr);
    QTest::keyClick(fieldWidget(1), Qt::Key_Tab);
    EXPECT_EQ(ScreenWinCurrent()->currentField, 2);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Return);  // the key map's action: next field, none left: confirm
  });
  FormRun run = runForm("'Name:':'A5'::'x','Remember:':'L1'");
  sysBitSet(sysvar::AuxStat, 16, false);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.values, "'x','1'");
}

TEST_F(FormRunTest, DropDownListDoubleClickConfirms) {
  whenReady([] {
    auto* combo = qobject_cast<QComboBox*>(fieldWidget(1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    ScreenWin* win = ScreenWinCurrent();
    uint16_t entry = win->listOf[0];
    EXPECT_EQ(platform()->getDlgCtrlId(FormField(1)->control), 3500 + entry);
    uint16_t mark = tempMark();
    EXPECT_EQ(text(ListSelectedText(entry, -1)), std::string("red\0green\0blue", 14));
    tempRelease(mark);
    combo->setCurrentIndex(1);
    platform()->sendMessage(win->window, wm::Command, uintptr_t{notify::DblClick} << 16 | (3500u + entry),
                            reinterpret_cast<intptr_t>(FormField(1)->control));
  });
  FormRun run = runForm("'Colour:':'S10' /MENU$=\"'red,green,blue'\"");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.values, "'green'");
  EXPECT_EQ(ListHandle(0), nullptr);  // the form's lists are gone with it
}

}  // namespace
