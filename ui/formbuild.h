// Form build: the ScreenWin of a parsed form, its colours, labels, controls, initial values and "Ok" button.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"
#include "ui/platform/platform.h"

// Creates the ScreenWin of the current ScreenDef for `window`: blank record
// buffers, key buffers, per-field tables at 0xFFFF, INDEX% as key number (at
// least 1), view mode 0xFFFF; it takes the next number of the kind-5 table
// and becomes current, and _KEYMAP follows the form. 163 without a current
// ScreenDef, 145 when its blocks find no room.
RunCode ScreenWinCreate(WinHandle window);
// Frees a ScreenWin's blocks and takes it out of the kind-5 table.
void ScreenWinFree(uint16_t number);

// The form's colour pairs from SCRCOLORS$, else the system colour list (item
// 16 of list 0). 163 for more than five pairs (pairs left unset).
RunCode FormColoursRead(ScreenDef& def);

// The labels of the current form: the header lines of item 2 of `title`
// (items separated by a zero byte when the title holds one, else by ","),
// from the last to the first at row n, column 1, then, unless flags carry
// formflag::Flowing, one right-aligned label per shown field. 179 when a
// label cannot be made.
RunCode FormLabelsCreate(StrRef title, uint16_t flags);
// Item `n` of a title (1 the window title, 2 the header list): a view.
StrRef FormTitleItem(StrRef title, uint16_t n);
// A label's control number: cols * row + 4300 + column.
int FormLabelNumber(uint16_t row, uint16_t column);

// Creates the controls of the current form for layout variant `variant`
// (stored in the ScreenDef): a variant with bit 1 only empties list 38;
// otherwise every field outside the BOUNDS$ group gets its control. Stops at
// the first failure (179). Without a current form the assertion stops the
// process.
RunCode ScreenSetWin(uint16_t variant);
// Stores the callbacks in the current ScreenWin unless its state carries
// winstate::NoCallbacks. Without a current form the assertion stops the
// process.
RunCode ScreenActionSet(FormActionFn action, FormChainFn chain, FormFinalFn final);

// The initial value of every field, with _AUXSTAT bit 64 set meanwhile: its
// default part evaluated as a text, or when that is empty its item of the
// last values (item 7 of list 9) unquoted and trimmed, stored with flags
// 0x76. Stops at the first error, which it gives.
RunCode FormInitialValues(StrRef form);
// The "Ok" button (3100), unless the form has one: 12 cells wide and one high,
// right-aligned at column cols - 14, centred in the bottom margin. 179 when it
// cannot be made.
RunCode FormOkButton();
