// Terminal backend: message boxes on standard error, fonts and painting that draw nothing, installation.
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/tempstack.h"
#include "ui/platform/term/platform_term.h"
#include "ui/platform/term/termshared.h"

// Puts message boxes as questions on standard error, answers font and paint calls without drawing,
// reports the choosers as cancelled, and installs and removes the terminal backend. Both halves of
// the backend are filled into one static table, which platformTermInstall hands to the platform. A
// message box writes its line and then blocks in waitAnswer until a key decides it. Fonts and
// brushes are GdiObject handles: two static ones are shared, the others come from the heap and are
// freed by deleteObject.
struct GdiObject {
  bool font;
};

namespace {

PlatformOps table{};
bool installed = false;
GdiObject sharedFont{true}, grayBrush{false};

void fillRect(PaintDc, WinRect, GdiHandle) {}
void drawEdge(PaintDc, WinRect, bool) {}
bool textOut(PaintDc, int32_t, int32_t, StrRef) { return true; }
// Counts one cell per character, so a text of 5 measures 40 by 16; when strValid is true the width
// is 0 and the height stays.
uint32_t textExtent(PaintDc, StrRef text) {
  return packSize(static_cast<uint32_t>(strValid(text) ? 0 : text.len * kTermCellWidth), kTermCellHeight);
}
void setColour(PaintDc, uint32_t) {}
void setTransparent(PaintDc, bool) {}
void selectFont(PaintDc, GdiHandle) {}

bool oemFixedFont(FontDesc& font) {
  font = FontDesc{kTermCellHeight, kTermCellWidth, 400, false, false, {}};
  std::strcpy(font.face, "Terminal");
  return true;
}
GdiHandle systemFont() { return &sharedFont; }
GdiHandle createFont(const FontDesc&) { return new GdiObject{true}; }
GdiHandle createBrush(uint32_t) { return new GdiObject{false}; }
GdiHandle stockGrayBrush() { return &grayBrush; }
uint32_t sysColour(int which) {
  if (which == syscolour::Window) return 0xFFFFFFu;
  return which == syscolour::ButtonFace ? 0xF0F0F0u : 0;
}
// Frees only what createFont and createBrush allocated. The two shared objects are static and must
// not reach delete, and a kind other than objkind::Gdi is left alone.
void deleteObject(int kind, void* object) {
  auto* gdi = static_cast<GdiObject*>(object);
  if (kind == objkind::Gdi && gdi != &sharedFont && gdi != &grayBrush) delete gdi;
}

// Replaces the line ends of a box text by the terminal's.
std::string boxText(StrRef text) {
  std::string out;
  if (strValid(text) || text.ptr == nullptr) return out;
  for (uint16_t i = 0; i < text.len; ++i)
    if (text.ptr[i] != '\r') out += text.ptr[i];
  return out;
}

// Waits for an answer key: Enter (or y) gives `enter`, n gives `no` when
// the box has a No, Escape gives `escape`.
int waitAnswer(int enter, int no, int escape) {
  termRaw();
  for (;;) {
    TermKey key{};
    // No key came, as when a signal interrupts the wait: ask again. End of input arrives as
    // Escape, so the loop still ends.
    if (!termReadKey(key, -1)) continue;
    if (key.virtualKey == vk::Return || key.typed == 'y' || key.typed == 'Y' || key.typed == 's' || key.typed == 'S')
      return enter;
    if (no != 0 && (key.typed == 'n' || key.typed == 'N')) return no;
    if (key.virtualKey == vk::Escape) return escape;
  }
}

// The box's caption and text on standard error; the answer read from the
// terminal as the box's buttons allow (OK waits for Enter).
int messageBox(WinHandle, StrRef text, StrRef caption, uint32_t flags) {
  std::string line = "\n" + boxText(caption) + ": " + boxText(text) + "\n";
  int answer = answer::Ok;
  switch (flags & 0xF) {
    case 1:  // OK, Cancel
      termWriteError(line + "(Enter: OK, Esc: cancel) ");
      answer = waitAnswer(answer::Ok, 0, answer::Cancel);
      break;
    case 3:  // Yes, No, Cancel
      termWriteError(line + "(y/n, Esc: cancel) ");
      answer = waitAnswer(answer::Yes, answer::No, answer::Cancel);
      break;
    case 4:  // Yes, No
      termWriteError(line + "(y/n) ");
      // Without a Cancel button, Escape counts as No.
      answer = waitAnswer(answer::Yes, answer::No, answer::No);
      break;
    case 5:  // Retry, Cancel
      termWriteError(line + "(Enter: retry, Esc: cancel) ");
      answer = waitAnswer(answer::Retry, 0, answer::Cancel);
      break;
    default: {
      // The prompt is copied out and written before tempRelease undoes the mark, so nothing uses
      // it afterwards.
      uint16_t mark = tempMark();
      StrRef prompt = msgText(2);
      termWriteError(line + (strValid(prompt) ? std::string() : boxText(prompt)) + " ");
      tempRelease(mark);
      answer = waitAnswer(answer::Ok, 0, answer::Ok);
      break;
    }
  }
  termWriteError("\n");
  return answer;
}

// The choosers have no line form: they are cancelled.
int fileDialog(const FileDialogDesc&, char*, uint32_t) { return 0; }
int folderDialog(WinHandle, StrRef, StrRef, char*, int32_t) { return 0; }
int colourDialog(uint32_t&, uint32_t[16]) { return 0; }
int fontDialog(char*, int32_t) { return 0; }

}  // namespace

void termFillDialogOps(PlatformOps& ops) {
  ops.fillRect = fillRect;
  ops.drawEdge = drawEdge;
  ops.textOut = textOut;
  ops.textExtent = textExtent;
  ops.setTextColour = setColour;
  ops.setBackColour = setColour;
  ops.setTransparent = setTransparent;
  ops.selectFont = selectFont;
  ops.oemFixedFont = oemFixedFont;
  ops.systemFont = systemFont;
  ops.createFont = createFont;
  ops.createBrush = createBrush;
  ops.stockGrayBrush = stockGrayBrush;
  ops.sysColour = sysColour;
  ops.deleteObject = deleteObject;
  ops.messageBox = messageBox;
  ops.fileDialog = fileDialog;
  ops.folderDialog = folderDialog;
  ops.colourDialog = colourDialog;
  ops.fontDialog = fontDialog;
}

bool platformTermUsable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool platformTermInstall() {
  if (installed) return true;
  if (!platformTermUsable()) return false;
  // The table is static, so the address given to platformInstall outlives this call. Character
  // mode is not entered here: the first message box or the first processEvents with a visible form
  // does that.
  table = PlatformOps{};
  termFillWindowOps(table);
  termFillDialogOps(table);
  platformInstall(&table);
  installed = true;
  return true;
}

// Windows go first, while the backend is still installed, because destroying them runs their
// procedures with wm::Destroy and may write to the terminal. A second call does nothing.
void platformTermShutdown() {
  if (!installed) return;
  termWindowsShutdown();
  termRestore();
  platformInstall(nullptr);
  installed = false;
}
