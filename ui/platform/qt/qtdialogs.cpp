// Qt backend: the message box and the file, folder, colour and font choosers.
#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <cstring>

#include "ui/platform/qt/qtshared.h"

namespace {

// Runs modal Qt dialogs for a message, a file, a folder, a colour and a font, and turns each
// outcome into plain integers and caller-owned buffers. Text comes in as Latin-1 and goes back out
// the same way, through copyOut for the path and font choosers. Those choosers give 1 for a
// choice, 0 for a cancelled dialog and -1 when the buffer is missing or too small. The functions
// reach the rest of the program through the table that qtFillDialogOps fills.
QString latin1(StrRef text) { return text.ptr ? QString::fromLatin1(text.ptr, text.len) : QString(); }

QWidget* ownerWidget(WinHandle owner) { return static_cast<QWidget*>(qtWidgetOf(owner)); }

// The low hex digit of the flags picks the buttons and the next one the icon: 0x34 is a warning
// (0x30) with Yes and No (0x4). Unlisted values fall back to no icon and a lone OK.
int messageBox(WinHandle owner, StrRef text, StrRef caption, uint32_t flags) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case 0x10: icon = QMessageBox::Critical; break;
    case 0x20: icon = QMessageBox::Question; break;
    case 0x30: icon = QMessageBox::Warning; break;
    case 0x40: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons;
  switch (flags & 0x0F) {
    case 0x1: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case 0x2: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case 0x3: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case 0x4: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case 0x5: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: buttons = QMessageBox::Ok; break;
  }
  QMessageBox box(icon, latin1(caption), latin1(text), buttons, ownerWidget(owner));
  box.setTextFormat(Qt::PlainText);
  // With no owner there is no window to be modal to, so the box blocks the whole application, as
  // it does when 0x1000 asks for that.
  if ((flags & 0x1000) || owner == nullptr) box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // exec can end without a button on record; that counts as Cancel, even when the box showed no
  // Cancel button.
  if (clicked == nullptr) return answer::Cancel;
  switch (box.standardButton(clicked)) {
    case QMessageBox::Ok: return answer::Ok;
    case QMessageBox::Cancel: return answer::Cancel;
    case QMessageBox::Abort: return answer::Abort;
    case QMessageBox::Retry: return answer::Retry;
    case QMessageBox::Ignore: return answer::Ignore;
    case QMessageBox::Yes: return answer::Yes;
    case QMessageBox::No: return answer::No;
    default: return answer::Failed;
  }
}

// "description (patterns)" entries from zero-separated description and
// pattern pairs. "*.*" means every file here, as it does where these filters
// come from; patterns separated by ";" become blank-separated.
QStringList nameFilters(StrRef filter) {
  // The split relies on latin1 keeping embedded zeros. "Text", zero, "*.txt;*.csv", zero splits
  // into three parts, gives "Text (*.txt *.csv)", and the unpaired empty tail is dropped by the
  // loop condition.
  QStringList parts = latin1(filter).split(QChar(0));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == "*.*") pattern = "*";
    }
    if (parts[i].isEmpty() && patterns.isEmpty()) continue;
    filters << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

// Writes the bytes and two zeros, and gives the index of the second zero, where a following string
// starts. "ab" at 0 needs capacity 4 and gives 3; "c" written at 3 then replaces that zero, so a
// list ends in a double zero. On -1 nothing was written.
int copyOut(const QByteArray& bytes, char* buffer, uint32_t capacity, uint32_t at) {
  if (at + static_cast<uint32_t>(bytes.size()) + 2 > capacity) return -1;
  std::memcpy(buffer + at, bytes.constData(), static_cast<size_t>(bytes.size()));
  buffer[at + bytes.size()] = 0;
  buffer[at + bytes.size() + 1] = 0;
  return static_cast<int>(at + bytes.size() + 1);
}

// The buffer is both input and output: it brings the suggested name and takes the result. A
// cancelled dialog leaves that name in place, because clearing waits until something is chosen.
int fileDialog(const FileDialogDesc& desc, char* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity < 2) return -1;
  // Ends the text within the buffer before it is read as a C string.
  buffer[capacity - 1] = 0;
  QString initial = QString::fromLatin1(buffer);
  QFileDialog dialog(nullptr, latin1(desc.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(desc.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (desc.save)
    dialog.setFileMode(QFileDialog::AnyFile);
  else
    dialog.setFileMode(desc.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QStringList filters = nameFilters(desc.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (desc.defaultExt.len > 0) dialog.setDefaultSuffix(latin1(desc.defaultExt));
  // A wildcard name is a filter where these dialogs come from; only a real
  // name is preselected.
  if (!initial.isEmpty() && !initial.contains('*') && !initial.contains('?')) {
    QFileInfo info(initial);
    if (info.isAbsolute() || initial.contains('/')) dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return 0;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return 0;
  std::memset(buffer, 0, capacity);
  if (!desc.multiple || chosen.size() == 1)
    return copyOut(chosen.first().toLatin1(), buffer, capacity, 0) < 0 ? -1 : 1;
  // The folder, then each name.
  int at = copyOut(QFileInfo(chosen.first()).absolutePath().toLatin1(), buffer, capacity, 0);
  for (const QString& path : chosen) {
    // A failed copy must stop here, since -1 cast to an unsigned position would be a huge offset.
    if (at < 0) return -1;
    at = copyOut(QFileInfo(path).fileName().toLatin1(), buffer, capacity, static_cast<uint32_t>(at));
  }
  return at < 0 ? -1 : 1;
}

int folderDialog(WinHandle owner, StrRef title, StrRef initial, char* buffer, int32_t capacity) {
  // The capacity is signed here, so this test also keeps negative values from the unsigned cast
  // below.
  if (buffer == nullptr || capacity < 2) return -1;
  QFileDialog dialog(ownerWidget(owner), latin1(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (initial.len > 0) dialog.setDirectory(latin1(initial));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  QByteArray path = dialog.selectedFiles().first().toLatin1();
  if (path.isEmpty()) return 0;
  return copyOut(path, buffer, static_cast<uint32_t>(capacity), 0) < 0 ? -1 : 1;
}

// Colours are packed with red in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
// fromQt is the inverse and drops alpha.
QColor toQt(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }
uint32_t fromQt(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

int colourDialog(uint32_t& colour, uint32_t customColours[16]) {
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, toQt(customColours[i]));
  QColorDialog dialog(toQt(colour));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  int result = dialog.exec();
  // The custom colours are stored back even after a cancel, while `colour` changes only when the
  // dialog is accepted.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
    customColours[i] = fromQt(QColorDialog::customColor(i));
  if (result != QDialog::Accepted) return 0;
  colour = fromQt(dialog.selectedColor());
  return 1;
}

// Gives back just the family name; the size and style picked in the dialog are dropped, and the
// incoming text of `face` is not used as a preselection.
int fontDialog(char* face, int32_t capacity) {
  if (face == nullptr || capacity < 2) return -1;
  QFontDialog dialog(QFont(), nullptr);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return 0;
  QByteArray name = dialog.selectedFont().family().toLatin1();
  return copyOut(name, face, static_cast<uint32_t>(capacity), 0) < 0 ? -1 : 1;
}

}  // namespace

void qtFillDialogOps(PlatformOps& ops) {
  ops.messageBox = messageBox;
  ops.fileDialog = fileDialog;
  ops.folderDialog = folderDialog;
  ops.colourDialog = colourDialog;
  ops.fontDialog = fontDialog;
}
