// Status window: a small topmost box that says what a long step is doing.
#pragma once

#include "core/strref.h"
#include "ui/platform/platform.h"

// Closes a status window already shown, then shows the text (lines
// separated by CR) in a frameless topmost window centred on the screen and
// paints it at once: white text centred on gray. Without a display nothing
// is shown and the result is 0 (the window only informs); 163 for an
// invalid text.
RunCode statusPopupShow(StrRef text);
// Destroys the status window (hides it when it cannot be destroyed).
void statusPopupClose();
// The status window, nullptr when none is shown (tests).
WinHandle statusPopupWindow();
