// Message box, choosers, status window, and the screens without a display.
#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "ui/choosers.h"
#include "ui/msgbox.h"
#include "ui/platform/qt/platform_qt.h"
#include "ui/statuspopup.h"
#include "ui/wincreate.h"
#include "ui/winloop.h"
#include "ui/winstack.h"
#include "ui_support.h"

namespace {

using DialogsTest = UiTest;

// Gives null both when no dialog is modal and when the modal one is of another class, so a dialog
// of the wrong kind looks the same as none.
template <typename T>
T* modal() {
  return qobject_cast<T*>(QApplication::activeModalWidget());
}

// What the last dialog showed.
QString seenCaption;
QString seenText;
// These three are written only by the callback of pressOnBox. A box answered by a callback of its
// own leaves the values of the box before it.
Qt::WindowModality seenModality;

// Has to be called before the code that opens the box, because that call blocks until the box is
// answered and the key can only come from the idle callback. The callback captures nothing, so the
// key travels in a static; a second call made before the first callback ran would replace its key.
void pressOnBox(Qt::Key key) {
  static Qt::Key pending;
  pending = key;
  whenIdle([] {
    QMessageBox* box = modal<QMessageBox>();
    ASSERT_NE(box, nullptr);
    // Everything is read before the key is sent, since the key ends the dialog.
    seenCaption = box->windowTitle();
    seenText = box->text();
    seenModality = box->windowModality();
    QTest::keyClick(box, pending);
  });
}

TEST_F(DialogsTest, MessageBoxAnswersByKey) {
  // Enter answers 'Y' even for types without a Yes button, such as Info and RetryCancel, and
  // Escape answers 3 for the types that can be cancelled.
  struct Case {
    int type;
    Qt::Key key;
    uint8_t answer;
  } cases[] = {
      {msgbox::YesNo, Qt::Key_N, 'N'},          {msgbox::YesNo, Qt::Key_Y, 'Y'},
      {msgbox::OkCancel, Qt::Key_Escape, 3},    {msgbox::Info, Qt::Key_Return, 'Y'},
      {msgbox::YesNoCancel, Qt::Key_Escape, 3}, {msgbox::RetryCancel, Qt::Key_Return, 'Y'},
      {msgbox::RetryCancel, Qt::Key_Escape, 3},
  };
  for (const Case& c : cases) {
    pressOnBox(c.key);
    EXPECT_EQ(MsgBox("Question?"_sr, "Caption"_sr, c.type), c.answer) << c.type;
    EXPECT_EQ(seenCaption, "Caption");
  }
  // Seven boxes in a row must leave nothing behind on the temp stack.
  EXPECT_EQ(tempMark(), 0);
}

TEST_F(DialogsTest, MessageBoxDefaultsLettersAndOwner) {
  // Empty caption: the type's message; the language's letters answer.
  ASSERT_EQ(listSet(list::Environment, 0, "NS\0,NO,SI"_sr), 0);
  // The key is still Y, but the answer is the 'S' of the SI set above: the key picks the button
  // and the list supplies the letter.
  pressOnBox(Qt::Key_Y);
  EXPECT_EQ(MsgBox("Texto \xf3"_sr, ""_sr, msgbox::YesNo), 'S');
  EXPECT_EQ(seenCaption, QString::fromLatin1("Solicitud de Informaci\xf3n"));
  // The byte f3 is an accented o in Latin-1, so this fails if the text is taken for UTF-8 on its
  // way into Qt.
  EXPECT_EQ(seenText, QString::fromLatin1("Texto \xf3"));

  // No window open: posted messages are dropped and the box is modal for all.
  WinPost(nullptr, wm::User, 0, 0);
  pressOnBox(Qt::Key_Return);
  MsgBox("x"_sr, ""_sr, msgbox::Warning);
  EXPECT_EQ(WinQueued(), 0);
  EXPECT_EQ(seenModality, Qt::ApplicationModal);
  EXPECT_EQ(seenCaption, "Mensaje Informativo");

  // With a window open the box belongs to it and the queue stays.
  WinHandle window = WinCreate("Owner"_sr, 0xFFFF, ""_sr, ws::Caption, 0, 0, 100, 100, formLikeProc);
  ASSERT_NE(window, nullptr);
  WinPost(window, wm::User, 0, 0);
  static QWidget* owner;
  // A static outlives the test body, so it is cleared here to keep a repeated run from passing on
  // an old pointer.
  owner = nullptr;
  whenIdle([] {
    // The parent is read while the box still exists; after the key there may be no box left to
    // ask.
    owner = modal<QMessageBox>()->parentWidget();
    QTest::keyClick(modal<QMessageBox>(), Qt::Key_Return);
  });
  MsgBox("x"_sr, ""_sr, msgbox::Stop);
  EXPECT_EQ(owner, widgetOf(window));
  // This is the message posted to the window just before the box opened, still waiting after the
  // box has closed.
  EXPECT_EQ(WinQueued(), 1);
}

TEST_F(DialogsTest, ErrorDisplayUsesTheMessageBox) {
  // showRunError blocks in the same kind of box as MsgBox, so the key must be arranged first.
  pressOnBox(Qt::Key_Return);
  showRunError(rc::BadInputData);
  EXPECT_EQ(seenCaption, "Alerta de Mensaje Fatal");
  EXPECT_FALSE(seenText.isEmpty());
}

TEST_F(DialogsTest, ColourChooserKeepsColourAndCustomColours) {
  static QColor shown;
  whenIdle([] {
    QColorDialog* dialog = modal<QColorDialog>();
    ASSERT_NE(dialog, nullptr);
    shown = dialog->currentColor();
    // Blue goes into Qt's first custom slot while the chooser is open, as if the user had defined
    // it there.
    QColorDialog::setCustomColor(0, QColor(0, 0, 255));
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  // The six hex digits are red, green and blue: ff0000 starts the dialog at 255, 0, 0 and comes
  // back unchanged on Enter.
  EXPECT_EQ(text(ColorChoose("ff0000"_sr)), "ff0000");
  EXPECT_EQ(shown, QColor(255, 0, 0));

  // The process keeps its own 16 colours from one chooser to the next.
  QColorDialog::setCustomColor(0, QColor(0, 255, 0));
  static QColor custom;
  whenIdle([] {
    custom = QColorDialog::customColor(0);
    QTest::keyClick(modal<QColorDialog>(), Qt::Key_Escape);
  });
  EXPECT_EQ(text(ColorChoose("00ff00"_sr)), "");
  EXPECT_EQ(custom, QColor(0, 0, 255));
}

std::string currentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) ? folder : "";
}

TEST_F(DialogsTest, FileChooserDefaultsForNoKind) {
  static QString title;
  static QStringList filters;
  static QString name;
  whenIdle([] {
    QFileDialog* dialog = modal<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  // A chooser can move the working directory of the process, so the folder is compared before and
  // after.
  std::string before = currentFolder();
  EXPECT_EQ(text(FileChoose(true, 0, ""_sr)), "");
  EXPECT_EQ(title, QString::fromLatin1("Seleccione su opci\xf3n"));
  EXPECT_EQ(filters, QStringList{"Todos (*.*) (*)"});
  EXPECT_EQ(currentFolder(), before);
  EXPECT_EQ(tempMark(), 1);  // the (empty) result alone
}

TEST_F(DialogsTest, FileChooserRemembersThePathOfAKind) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/winlayer_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  static std::string wanted;
  // The file is never created: the chooser has to accept a name that does not exist yet, and rmdir
  // at the end works only on an empty folder.
  wanted = std::string(folder) + "/notes.TXT";
  static QStringList filters;
  whenIdle([] {
    QFileDialog* dialog = modal<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    // This is the object name Qt's own file dialog gives its name box; a native dialog would have
    // no such child.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(wanted));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(text(FileChoose(true, 8, "Texts"_sr)), wanted);
  EXPECT_EQ(filters, (QStringList{"Ficheros de Texto (*.TXT) (*.TXT)", "Todos (*.*) (*)"}));
  // The paths of all kinds share one comma-separated item. Kind 8 is the eighth entry, so seven
  // commas stand before the path.
  EXPECT_EQ(text(listGet(list::Language, 14)), ",,,,,,," + wanted);
  rmdir(folder);
}

TEST_F(DialogsTest, FolderAndFontChoosers) {
  static QString start;
  whenIdle([] {
    QFileDialog* dialog = modal<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    start = dialog->directory().absolutePath();
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(text(FolderChoose("/tmp"_sr, ""_sr)), "/tmp");
  EXPECT_EQ(start, "/tmp");

  whenIdle([] { QTest::keyClick(modal<QFontDialog>(), Qt::Key_Escape); });
  EXPECT_EQ(text(FontChoose()), "");
  whenIdle([] { static_cast<QDialog*>(modal<QFontDialog>())->accept(); });
  // The default font depends on the system, so the test asks only for some result and not for a
  // certain name.
  EXPECT_FALSE(text(FontChoose()).empty());
}

TEST_F(DialogsTest, StatusWindowIsCentredTopmostAndPainted) {
  FixedScreen screen;
  ASSERT_CODE(statusPopupShow("Updating Hosts Addresses..."_sr), 0);
  WinHandle popup = statusPopupWindow();
  ASSERT_NE(popup, nullptr);
  QWidget* widget = widgetOf(popup);
  // The text has 27 characters: (27 + 4) * 9 gives a width of 279, and one line plus 3 at 20
  // pixels each gives a height of 80.
  EXPECT_EQ(widget->size(), QSize(9 * (27 + 4), 20 * (1 + 3)));
  EXPECT_EQ(widget->pos(), QPoint((800 - 279) / 2, (600 - 80) / 2));
  EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(widget->isVisible());
  QImage image = widget->grab().toImage();
  EXPECT_EQ(image.pixelColor(3, 3), QColor(128, 128, 128));
  EXPECT_EQ(WinTop(), nullptr);  // not a form: not on the stack

  // The carriage return separates lines, so two lines make the window 20 * (2 + 3) = 100 high.
  ASSERT_CODE(statusPopupShow("a\rlonger second line"_sr), 0);  // replaces the first
  EXPECT_FALSE(platform()->isWindow(popup));
  EXPECT_EQ(widgetOf(statusPopupWindow())->height(), 20 * (2 + 3));
  // The longer line has 18 characters, which would give (18 + 4) * 9 = 198, just under the minimum
  // of 200 on a screen 800 wide.
  EXPECT_EQ(widgetOf(statusPopupWindow())->width(), 800 / 4);  // at least a quarter of the screen
  statusPopupClose();
  EXPECT_EQ(statusPopupWindow(), nullptr);
}

TEST_F(DialogsTest, WithoutADisplayScreensAnswer143) {
  // The current platform table is kept so that it can be installed again before the checks, and so
  // before the fixture's teardown.
  const PlatformOps* qt = platform();
  platformInstall(nullptr);
  // Clears the recorded error, so the code checked below can only come from the calls made here.
  errorRecord(0, 0);
  testing::internal::CaptureStderr();
  uint8_t answer = MsgBox("Lost text"_sr, "Caption"_sr, msgbox::Info);
  RunCode failure = 0;
  WinHandle window =
      ScreenCreateWin(FormWindowSpec{5, 0, ""_sr, false, 0xFFFF, 0xFFFF, 0xFFFF, formLikeProc}, &failure);
  StrRef chosen = FileChoose(false, 0, ""_sr);
  RunCode popup = statusPopupShow("x"_sr);
  std::string written = testing::internal::GetCapturedStderr();
  platformInstall(qt);
  EXPECT_EQ(answer, msgbox::Failed);
  EXPECT_EQ(window, nullptr);
  EXPECT_CODE(failure, rc::ScreenEnviron);
  // A string result can carry an error code in place of text, and strValid brings it out.
  EXPECT_CODE(strValid(chosen), rc::ScreenEnviron);
  EXPECT_CODE(popup, 0);  // the status window only informs
  EXPECT_CODE(errorLast().code, rc::ScreenEnviron);
  EXPECT_NE(written.find("Caption: Lost text"), std::string::npos) << written;
  EXPECT_NE(written.find("Pantalla"), std::string::npos) << written;
  // The failed chooser's result takes no place on the temp stack, unlike the empty text of a
  // cancelled one, which counts as 1.
  EXPECT_EQ(tempMark(), 0);
}

// Saves and restores the display variables around a test.
class DisplayEnvironment {
 public:
  // Also unsets the variables, so a test starts without any display whatever the environment it
  // was launched from.
  DisplayEnvironment() {
    for (int i = 0; i < 4; ++i) {
      const char* value = std::getenv(kNames[i]);
      // Remembered apart from the value, because a variable set to the empty string must come back
      // empty and not unset.
      had_[i] = value != nullptr;
      if (value) saved_[i] = value;
      unsetenv(kNames[i]);
    }
  }
  ~DisplayEnvironment() {
    for (int i = 0; i < 4; ++i) {
      if (had_[i])
        setenv(kNames[i], saved_[i].c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[4] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                            "XDG_RUNTIME_DIR"};
  bool had_[4];
  std::string saved_[4];
};

TEST(DisplayTest, OnlyAnOpenableDisplayIsUsed) {
  DisplayEnvironment keep;
  EXPECT_FALSE(platformQtDisplayAvailable());
  setenv("DISPLAY", ":9876", 1);  // nothing listens there
  EXPECT_FALSE(platformQtDisplayAvailable());
  setenv("DISPLAY", "garbage", 1);
  EXPECT_FALSE(platformQtDisplayAvailable());
  setenv("WAYLAND_DISPLAY", "wayland-77", 1);
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_FALSE(platformQtDisplayAvailable());
  setenv("QT_QPA_PLATFORM", "xcb", 1);  // names X11, which is not there
  EXPECT_FALSE(platformQtDisplayAvailable());
  // The offscreen platform needs no display server, so it is usable although the display variables
  // still name unreachable ones.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_TRUE(platformQtDisplayAvailable());
  // A list counts when any entry can start; unknown or unreachable ones
  // never reach Qt, which would end the process.
  struct Case {
    const char* platforms;
    bool usable;
  } cases[] = {{"bogus", false},          {"bogus;offscreen", true}, {"wayland;xcb", false},
               {"xcb;minimal", true},     {";;", false},             {"OFFSCREEN:fontconfig", true},
               {"eglfs;linuxfb", false},  {"", false}};
  // The unreachable DISPLAY and Wayland values set above still stand, so "wayland;xcb" fails while
  // "xcb;minimal" passes on its second entry. "OFFSCREEN:fontconfig" shows that case does not
  // matter and that the part after the colon is not taken for the name.
  for (const Case& c : cases) {
    setenv("QT_QPA_PLATFORM", c.platforms, 1);
    EXPECT_EQ(platformQtDisplayAvailable(), c.usable) << c.platforms;
  }
}

}  // namespace
