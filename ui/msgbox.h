// Message box: errors, warnings and questions in the platform's modal box.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Types: 0 OK (information), 1 OK (warning), 2 OK and Cancel, 3 OK (stop),
// 4 Retry and Cancel (stop), 5 Yes and No, 6 Yes, No and Cancel; others OK
// without an icon. An empty caption takes the type's default message.
namespace msgbox {
constexpr int Info = 0, Warning = 1, OkCancel = 2, Stop = 3, RetryCancel = 4, YesNo = 5, YesNoCancel = 6;
constexpr uint8_t CancelAnswer = 3;
constexpr uint8_t Failed = 255;
}  // namespace msgbox

// Shows the box owned by the top window; with no window open the layer's
// posted messages are discarded first and the box is system-modal. The
// answer: the "yes" letter for OK, Yes and Retry, the "no" letter for No (the
// first language item, "NY" by default), 3 for Cancel, Abort and Ignore, 255
// for a box that failed. Without a display the text goes to standard error
// and the log, 143 is recorded and the answer is 255.
uint8_t MsgBox(StrRef text, StrRef caption, int type);

// Makes MsgBox the error display's message box (core/messages.h).
void MsgBoxInstall();
