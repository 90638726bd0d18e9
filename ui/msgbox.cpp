// Message box: errors, warnings and questions in the platform's modal box.
#include "ui/msgbox.h"

#include <cstdio>

#include "core/log.h"
#include "core/messages.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "ui/platform/platform.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

struct BoxType {
  uint32_t flags;
  uint16_t caption;
};

constexpr BoxType kTypes[] = {{0x40, 14}, {0x30, 12}, {0x41, 14}, {0x10, 13},
                              {0x15, 12}, {0x44, 14}, {0x43, 14}};
constexpr BoxType kOther = {0x00, 14};
constexpr uint32_t kSystemModal = 0x1000;

// The no and yes letters of the first language item ("NY" by default).
void answerLetters(char& no, char& yes) {
  uint16_t mark = tempMark();
  StrRef letters = languageItem(langItem::Letters);
  if (strValid(letters) || letters.len < 2) letters = "NY"_sr;
  no = letters.ptr[0];
  yes = letters.ptr[1];
  tempRelease(mark);
}

void writeStandardError(StrRef caption, StrRef text) {
  std::fwrite(caption.ptr, 1, caption.len, stderr);
  std::fputs(": ", stderr);
  std::fwrite(text.ptr, 1, text.len, stderr);
  std::fputc('\n', stderr);
}

// Without a display and a terminal the error display writes the text itself.
RunCode errorDisplayBox(StrRef text, StrRef caption, int style) {
  if (platformOpen() == nullptr) return rc::ScreenEnviron;
  return MsgBox(text, caption, style) == msgbox::Failed ? rc::ScreenEnviron : 0;
}

}  // namespace

uint8_t MsgBox(StrRef text, StrRef caption, int type) {
  uint16_t mark = tempMark();
  if (strValid(text)) text = kEmpty;
  BoxType box = type >= 0 && type <= 6 ? kTypes[type] : kOther;
  if (strValid(caption) || caption.len == 0) caption = msgText(box.caption);
  if (strValid(caption)) caption = kEmpty;
  const PlatformOps* ops = platformOpen();
  if (ops == nullptr) {
    // Nobody can answer: keep the text where it can still be read.
    writeStandardError(caption, text);
    logWrite(text);
    platformRequire();
    tempRelease(mark);
    return msgbox::Failed;
  }
  WinHandle owner = WinTop();
  uint32_t flags = box.flags;
  if (owner == nullptr) {
    WinDiscardPosted();
    flags |= kSystemModal;
  }
  int pressed = ops->messageBox(owner, text, caption, flags);
  tempRelease(mark);
  char no, yes;
  answerLetters(no, yes);
  switch (pressed) {
    case answer::Ok:
    case answer::Yes:
    case answer::Retry: return static_cast<uint8_t>(yes);
    case answer::No: return static_cast<uint8_t>(no);
    case answer::Cancel:
    case answer::Abort:
    case answer::Ignore: return msgbox::CancelAnswer;
    default: return msgbox::Failed;
  }
}

void MsgBoxInstall() { setMessageBoxHandler(errorDisplayBox); }
