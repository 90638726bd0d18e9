// Form runs: RunForm, the build of a form window from a title and a form text, and its release.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"
#include "ui/platform/platform.h"

// Shows the form of `form` (title items: window title, header lines) modally
// and gives what was entered (formflag for `flags`; the system passes
// formflag::System). `action` replaces the default action callback; `final`
// decides confirmations and cancellations when given.
// Batch input: when _INHND names an open stream (above 0) that is not at its
// end, one line is read; a non-empty line is the result (last key 0, the line
// as values, code 0) and no window is shown.
// Without a display the code is 143 (written to standard error and the log).
// A form that cannot be built gives its code; its window and records are
// removed again. Otherwise the result is collected when _LASTKEY is not 0
// or flags carry formflag::CollectAlways (else the form is only released and
// the code is 0). _CUREDFLD is restored. The values and the condition are
// pushed above the caller's mark, values first.
FormResult RunForm(StrRef title, StrRef form, uint16_t flags, FormActionFn action = nullptr,
                   FormFinalFn final = nullptr);

// Builds the form window (the steps of RunForm between the batch input and
// the modal loop): the new form is current and `window` receives its window.
// The code of the first failing step: 143 without a display, 163 or 179 when
// the window cannot be made, 163 for six colour pairs, and the codes of the
// parse, the controls and the initial values. A failed build removes what it
// made (window, ScreenWin, ScreenDef) and makes the previous form current
// again, so that no window is left disabling the one below it.
RunCode FormBuild(StrRef title, StrRef form, uint16_t flags, FormActionFn action, FormFinalFn final,
                  WinHandle* window);
