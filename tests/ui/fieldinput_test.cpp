// Field input on real forms: keys typed into the offscreen form windows that RunForm shows.
#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/strconvert.h"
#include "core/tempstack.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "ui/fieldedit.h"
#include "ui/fieldkeys.h"
#include "ui/formtypes.h"
#include "ui/formrun.h"
#include "ui/winstack.h"
#include "ui_support.h"

namespace {

// What a form run gave, copied out of the stack.
struct Outcome {
  uint16_t lastKey;
  std::string values;
  std::string condition;
  RunCode code;
};

std::function<void()> script;
std::string boxText;
int boxesSeen = 0;

// The edit box that holds the focus once the form window is active.
QLineEdit* focusedEdit() {
  for (int i = 0; i < 200; ++i) {
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) return edit;
    QTest::qWait(10);
  }
  return nullptr;
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QLineEdit* edit = focusedEdit();
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, k, modifiers);
}

void type(const char* s) {
  QLineEdit* edit = focusedEdit();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, QString::fromLatin1(s));
}

// The text of the edit box that has the focus now.
std::string focusedText() {
  QLineEdit* edit = focusedEdit();
  return edit ? edit->text().toLatin1().toStdString() : std::string("<no edit>");
}

// The next message box is read and dismissed with Enter.
void expectBox() {
  whenIdle([] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    boxText = box->text().toLatin1().toStdString();
    ++boxesSeen;
    QTest::keyClick(box, Qt::Key_Return);
  });
}

class FieldInputTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    boxText.clear();
    boxesSeen = 0;
  }

  // Runs the form while `steps` type into it; a form still open afterwards
  // is a failure and is closed.
  Outcome run(const std::string& form, std::function<void()> steps, const std::string& title = "Prueba") {
    script = [steps] {
      steps();
      if (WinHandle top = WinTop()) {
        ADD_FAILURE() << "the form is still open";
        platform()->destroyWindow(top);
      }
    };
    whenIdle([] { script(); });
    uint16_t mark = tempMark();
    FormResult r = RunForm(sref(title), sref(form), formflag::System);
    Outcome o{r.lastKey, text(r.values), text(r.condition), r.code};
    EXPECT_EQ(tempMark(), mark + 2);
    tempRelease(mark);
    return o;
  }
  static std::string loginForm(const char* defaults) {
    uint16_t mark = tempMark();
    std::string form = text(strFormat(1024, msgText(91), {defaults, defaults, defaults, defaults}));
    tempRelease(mark);
    return form;
  }
  static int number(const char* expression) { return EvalInteger(strFromText(expression)); }
};

TEST_F(FieldInputTest, LoginFormFilledAndConfirmedWithEnter) {
  Outcome o = run(loginForm(""), [] {
    type("db.local");
    key(Qt::Key_Tab);
    type("ventas");
    key(Qt::Key_Return);  // Enter moves on like Tab
    type("admin");
    key(Qt::Key_Tab);
    type("secreto");
    key(Qt::Key_Tab);
    type("Y");  // a logical field takes the language's letters
    key(Qt::Key_Return);  // the last field: confirms
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.lastKey, 0);
  EXPECT_EQ(o.values, "'db.local','ventas','admin','secreto','1'");
  EXPECT_EQ(o.condition, "");
  EXPECT_EQ(sysInt(sysvar::LastKey), 0);
}

// "Recordar (S/N):" takes the form's own letters, the built-in ones and
// digits; anything else is no answer.
TEST_F(FieldInputTest, TheRememberFieldTakesTheFormsLetters) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"S", "1"}, {"s", "1"}, {"Y", "1"}, {"1", "1"}, {"N", "0"}, {"0", "0"}, {"x", ""}};
  for (const Case& c : cases) {
    const char* typed = c.typed;
    Outcome o = run(loginForm(""), [typed] {
      for (int field = 1; field < 5; ++field) key(Qt::Key_Tab);
      type(typed);
      key(Qt::Key_Return);
    });
    EXPECT_CODE(o.code, 0);
    EXPECT_EQ(o.values, std::string("'','','','','") + c.stored + "'") << typed;
  }
}

TEST_F(FieldInputTest, EscapeLeavesUnconfirmedAndLastValuesComeBack) {
  std::string form = loginForm("");
  Outcome first = run(form, [] {
    type("uno");
    for (int i = 0; i < 4; ++i) key(Qt::Key_Tab);
    key(Qt::Key_Return);
  });
  ASSERT_CODE(first.code, 0);
  ASSERT_EQ(first.values, "'uno','','','',''");

  Outcome escaped = run(form, [] {
    EXPECT_EQ(focusedText(), "uno");  // the last confirmed values are the defaults
    type("dos");
    key(Qt::Key_Escape);
  });
  EXPECT_CODE(escaped.code, rc::UserCanceled);
  EXPECT_EQ(escaped.lastKey, 3);
  EXPECT_EQ(escaped.values, "");
  EXPECT_EQ(text(listGet(list::Language, 7)), first.values);  // unchanged

  Outcome again = run(form, [] {
    EXPECT_EQ(focusedText(), "uno");
    for (int i = 0; i < 5; ++i) key(Qt::Key_Return);
  });
  EXPECT_CODE(again.code, 0);
  EXPECT_EQ(again.values, first.values);
}

TEST_F(FieldInputTest, TabAndShiftTabFollowTheEditOrder) {
  Outcome o = run("'A:':'A5','B:':'A5','C:':'A5' /NOEDIT$=_SCRF2$", [] {
    type("a");
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);
    key(Qt::Key_Up);  // nothing before the first field
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);
    key(Qt::Key_Tab);  // field 2 is read-only
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 3);
    type("c");
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);
    EXPECT_EQ(focusedText(), "a");
    key(Qt::Key_Down);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 3);
    key(Qt::Key_Down);  // Down on the last field confirms like Enter
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'a','','c'");
}

TEST_F(FieldInputTest, FailingAlarmRefusesTheMoveAndShowsItsMessage) {
  ASSERT_CODE(EvalStatus("OK=0"_sr), 0);
  Outcome o = run("'A:':'A5','B:':'A5' /ALARM$=\"'Falta el dato';OK>0\"", [] {
    type("x");
    expectBox();
    key(Qt::Key_Tab);
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(boxText, "Falta el dato");
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);  // still on the first field
    EXPECT_EQ(focusedText(), "x");
    // A click into the second field is refused the same way.
    expectBox();
    QTest::mouseClick(widgetOf(FormField(2)->control), Qt::LeftButton);
    EXPECT_EQ(boxesSeen, 2);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);
    EXPECT_EQ(focusedText(), "x");
    ASSERT_CODE(EvalStatus("OK=1"_sr), 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 2);
    EXPECT_EQ(boxesSeen, 2);  // no new message
    type("y");
    key(Qt::Key_Return);
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'x','y'");
}

// A date field refuses text that names no date, whether it is left by a
// key, by a click into another field or confirmed; the field keeps the focus
// and the text, and the message names it. Nothing becomes today's date.
TEST_F(FieldInputTest, DateFieldsRefuseTextThatNamesNoDate) {
  std::vector<std::string> seen;
  Outcome o = run("'Desde:':'D8','Nota:':'A5'", [&seen] {
    for (const char* bad : {"31-02-24", "zz", "2024.1.1"}) {
      focusedEdit()->selectAll();
      type(bad);
      expectBox();
      key(Qt::Key_Tab);
      seen.push_back(boxText);
      EXPECT_EQ(sysInt(sysvar::CurEdFld), 1) << bad;
      EXPECT_EQ(focusedText(), bad);
      expectBox();
      QTest::mouseClick(widgetOf(FormField(2)->control), Qt::LeftButton);
      EXPECT_EQ(sysInt(sysvar::CurEdFld), 1) << bad;
      EXPECT_EQ(focusedText(), bad);
      expectBox();
      key(Qt::Key_Down, Qt::NoModifier);
      EXPECT_EQ(sysInt(sysvar::CurEdFld), 1) << bad;
    }
    EXPECT_EQ(boxesSeen, 9);
    focusedEdit()->selectAll();
    type("31-12-24");
    key(Qt::Key_Tab);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 2);
    key(Qt::Key_Return);
  });
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_NE(seen[i].find(i == 0 ? "31-02-24" : i == 1 ? "zz" : "2024.1.1"), std::string::npos) << seen[i];
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'20241231',''");
}

// Letters in a number field are read as the language reads numbers, and the
// field shows the number kept before a key moves on or confirms.
TEST_F(FieldInputTest, NumberFieldsShowWhatTypedTextBecameBeforeGoingOn) {
  std::string shown, shownEmpty;
  Outcome o = run("'Cantidad:':'N5','Otra:':'N5'", [&] {
    type("12abc");
    key(Qt::Key_Tab);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 1);
    shown = focusedText();
    key(Qt::Key_Tab);
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 2);
    type("abc");
    key(Qt::Key_Return);
    EXPECT_NE(WinTop(), nullptr);  // not confirmed yet
    shownEmpty = focusedText();
    key(Qt::Key_Return);
  });
  EXPECT_EQ(shown, "   12");
  EXPECT_EQ(shownEmpty, "");
  EXPECT_EQ(boxesSeen, 0);
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'   12',''");
}

TEST_F(FieldInputTest, FailingAlarmOnTheLastFieldKeepsTheFormOpen) {
  ASSERT_CODE(EvalStatus("OK=0"_sr), 0);
  Outcome o = run("'A:':'A5' /ALARM$=\"'Falta el dato';OK>0\"", [] {
    type("x");
    expectBox();
    key(Qt::Key_Return);
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_NE(WinTop(), nullptr);
    ASSERT_CODE(EvalStatus("OK=1"_sr), 0);
    key(Qt::Key_Return);
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'x'");
}

TEST_F(FieldInputTest, PageDownConfirmsAndF3Cancels) {
  Outcome down = run("'A:':'A5','B:':'A5'", [] {
    type("x");
    key(Qt::Key_PageDown);
  });
  EXPECT_CODE(down.code, 0);
  EXPECT_EQ(down.lastKey, 29);
  EXPECT_EQ(down.values, "'x',''");  // the typed text was stored first

  Outcome f3 = run("'A:':'A5','B:':'A5'", [] {
    type("y");
    key(Qt::Key_F3);
  });
  EXPECT_CODE(f3.code, rc::UserCanceled);
  EXPECT_EQ(f3.lastKey, 13);
}

TEST_F(FieldInputTest, ValueWithAQuoteComesBackInDoubleQuotes) {
  Outcome o = run("'Nick:':'A20'", [] {
    type("o'neil");
    key(Qt::Key_Return);
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "\"o'neil\"");
}

TEST_F(FieldInputTest, F2RestoresAndPerformRunsOnChange) {
  ASSERT_CODE(EvalStatus("RUNS=0"_sr), 0);
  Outcome o = run("'A:':'A5'::'old','B:':'A5' /PERFORM$=\"RUNS=RUNS+1\"", [] {
    EXPECT_EQ(focusedText(), "old");
    type("new");  // appended to the selected text: it replaces it
    key(Qt::Key_Tab);
    EXPECT_EQ(number("RUNS"), 2);  // the initial value and the change
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab);  // unchanged: no action
    EXPECT_EQ(number("RUNS"), 2);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    type("zzz");
    key(Qt::Key_F2);  // the saved record (blank: nothing was loaded) comes back
    EXPECT_EQ(focusedText(), "");
    EXPECT_EQ(number("RUNS"), 3);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'',''");
}

TEST_F(FieldInputTest, CtrlBracketCollectsTypedText) {
  ASSERT_EQ(listTrim(kTypedTextList, 0), 0);
  Outcome o = run("'A:':'A5'", [] {
    key(Qt::Key_BracketRight, Qt::ControlModifier);
    type("abc");
    key(Qt::Key_Return);  // the control character ends the text, the key goes to the box
    EXPECT_EQ(text(listTop(kTypedTextList)), "abc");
    EXPECT_EQ(focusedText(), "");  // nothing reached the edit box
    type("z");
    key(Qt::Key_Return);
  });
  EXPECT_CODE(o.code, 0);
  EXPECT_EQ(o.values, "'z'");
  EXPECT_EQ(listCount(kTypedTextList), 1);
}

TEST_F(FieldInputTest, CloseBoxLeavesUnconfirmed) {
  Outcome o = run("'A:':'A5'", [] {
    type("x");
    widgetOf(WinTop())->close();
  });
  EXPECT_CODE(o.code, rc::UserCanceled);
  EXPECT_EQ(o.lastKey, 3);
}

// Clicks the "..." button of field 1 and answers its chooser with `answer`.
void chooseFor(void (*answer)()) {
  ASSERT_NE(focusedEdit(), nullptr);  // the form is up
  QWidget* button = widgetOf(platform()->getDlgItem(WinTop(), ctl::FirstChooser));
  ASSERT_NE(button, nullptr);
  whenIdle(answer);
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(FieldInputTest, ChoosersStoreWhatWasChosen) {
  Outcome cancelled = run("'Carpeta:':'A20' /FLDBUTTONS$=PATH", [] {
    type("/previo");
    chooseFor([] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(text(FieldValue(*ScreenWinCurrent(), 1)), "/previo             ");  // unchanged
    key(Qt::Key_Return);
  });
  EXPECT_CODE(cancelled.code, 0);
  EXPECT_EQ(cancelled.values, "'/previo'");

  Outcome coloured = run("'Color:':'A6'::'ff0000' /FLDBUTTONS$=COLOR", [] {
    chooseFor([] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));  // starts at the field's value
      dialog->setCurrentColor(QColor(0, 0x80, 0xff));
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(focusedText(), "0080ff");
    key(Qt::Key_Return);
  });
  EXPECT_CODE(coloured.code, 0);
  EXPECT_EQ(coloured.values, "'0080ff'");
}

TEST_F(FieldInputTest, FirstFocusGoesToBeginFieldAndIsTraced) {
  char folder[] = "/tmp/hs-fieldinput-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string logFile = std::string(folder) + "/log.txt";
  ASSERT_EQ(listSet(list::Language, 10, sref(logFile)), 0);
  ASSERT_EQ(sysIntSet(sysvar::Trace, 32), 0);
  Outcome o = run("'A:':'A5','B:':'A5','C:':'A5' /BEGINFLD%=2", [] {
    type("b");
    EXPECT_EQ(sysInt(sysvar::CurEdFld), 2);
    EXPECT_EQ(WinTag(WinTop()), ScreenWinCurrentNumber());  // the window shows this form now
    key(Qt::Key_Return);
    key(Qt::Key_Return);
  });
  ASSERT_EQ(sysIntSet(sysvar::Trace, 1), 0);
  EXPECT_EQ(o.values, "'','b',''");
  std::ifstream in(logFile, std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(logged.find("InitialId: 65535, Final: 0, Result: 0 (Proceso Completado Satisfactoriamente)"),
            std::string::npos)
      << logged;
  std::filesystem::remove_all(folder);
}

TEST_F(FieldInputTest, ConfirmAndCancelHandlers) {
  ASSERT_CODE(EvalStatus("GONE=0;BUF$=''"_sr), 0);
  const char* form = "'A:':'A3','B:':'A2' /ON_CONFIRM$=\"'SCRBACK=BUF$'\" /ON_CANCEL$=\"GONE=GONE+1\"";
  Outcome confirmed = run(form, [] {
    type("ab");
    key(Qt::Key_Tab);
    type("c");
    key(Qt::Key_Return);
  });
  EXPECT_CODE(confirmed.code, 0);
  uint16_t mark = tempMark();
  EXPECT_EQ(text(EvalText("BUF$"_sr)), "ab c ");  // the whole record buffer
  tempRelease(mark);
  EXPECT_EQ(number("GONE"), 0);

  Outcome cancelled = run(form, [] { key(Qt::Key_Escape); });
  EXPECT_CODE(cancelled.code, rc::UserCanceled);
  EXPECT_EQ(number("GONE"), 1);
}

// The key state and the typed text belong to the run: a released context
// leaves none of it to the next.
TEST_F(FieldInputTest, ReleasingTheContextEndsTheTypedText) {
  FieldEditKey(nullptr, wm::Char, 29);  // Ctrl+] starts a typed text
  FieldEditKey(nullptr, wm::Char, 'a');
  ASSERT_TRUE(KeyState() & keystate::Collecting);
  ASSERT_EQ(text(FieldTypedText()), "a");
  contextRelease();
  ASSERT_CODE(contextPrepare(), 0);
  ASSERT_CODE(sysVarsCreate(), 0);
  EXPECT_FALSE(KeyState() & keystate::Collecting);
  EXPECT_EQ(text(FieldTypedText()), "");
}

}  // namespace
