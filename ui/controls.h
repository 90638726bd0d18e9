// Controls of a form: creation, fonts and texts, drop-down lists, window procedures, colours and painting.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/colours.h"
#include "ui/formtypes.h"
#include "ui/platform/platform.h"

// Every operation that needs the platform answers 143 (or nullptr / 0xFFFF)
// without a backend.

// ---- Creation (ui/controls.cpp)

// Subclass kinds.
namespace subclass {
constexpr int Edit = 1, List = 2, CheckBox = 3, RichLinks = 4, RichEdit = 5;
}  // namespace subclass

constexpr uint16_t kDropDownLists = 80;

// Creates the control of field `field` of the current form at its row and
// column (edit box, check box, drop-down list or rich-text box by type), its
// chooser button when FLDBUTTONS$ names one, and records both in the
// ScreenWin. 179 when the control or the chooser button cannot be made; 0
// for a hidden field, which gets none.
RunCode FieldControlCreate(uint16_t field);
// The style of field `field`'s control by type and editability.
uint32_t FieldControlStyle(const FieldDef& field);
// Width in pixels of a control w cells wide: w cells less half a cell for
// every ten cells after the first ten (a remainder of 6 to 9 counts as ten),
// at least 15.
int32_t FieldControlWidth(uint16_t cells, uint16_t cellWidth);
// The chooser kind an FLDBUTTONS$ item names (chooserkind), kNoList for none.
uint16_t ChooserKindOf(StrRef item);

// Installs the procedure of the kind (nothing with _COMPAT bit 512); 163 for
// a null control or an unknown kind.
RunCode ControlSubclass(WinHandle control, int kind);
// Flag 1: the screen font, else the system font; otherwise the system font.
// 163 for a null control, 179 when no font is available.
RunCode ControlSetFont(WinHandle control, int flag);
// The window text, pushed; 163 for a null control, 179 when it cannot be read.
StrRef ControlText(WinHandle control);
// Sets the window text; 163 for a null control or an invalid text, 179 when
// the platform refuses.
RunCode ControlSetText(WinHandle control, StrRef text);

// A drop-down list at a row and column of the form with the unquoted comma
// items of `choices`: the first free entry n of the 80-entry table, control
// number 3500 + n. The entry, or 0xFFFF when the table is full or the list
// cannot be made. `dropDown` false makes a list the user cannot type into.
uint16_t ListCreate(WinHandle parent, uint16_t row, uint16_t column, StrRef choices, bool dropDown);
// Destroys the list of an entry and frees the entry (nothing for a free one).
void ListDestroy(uint16_t entry);
// The handle of an entry, nullptr when free.
WinHandle ListHandle(uint16_t entry);
// The text of item `start`, or with -1 the texts of all items joined with a
// zero byte; pushed. 163 for a free entry or an item that is not there.
StrRef ListSelectedText(uint16_t entry, int32_t start);
// Frees every entry whose list is gone (tests, shutdown).
void ListTableReset();

// A push button (owner-drawn when _ADMSTAT bit 16 is set) with the screen
// or system font; nullptr when it cannot be made.
WinHandle ButtonCreate(WinHandle parent, int32_t x, int32_t y, int32_t width, int32_t height, StrRef caption,
                       int controlNumber);
// A static text (flag 1 right-aligned, 2 centred); a control of that number
// already there is replaced. nullptr when it cannot be made.
WinHandle LabelCreate(WinHandle parent, int32_t y, int32_t x, int32_t width, int32_t height, StrRef text,
                      uint16_t flags, int controlNumber);
// Replaces field `field`'s rich-text box by a new one in the same place with
// the same number and `text`: mode 0 with a client edge and link
// notifications (subclass 4), mode 2 without the edge and with the rich-text
// procedure (subclass 5). 163 for a field without a control, 179 when the
// new box cannot be made.
RunCode RichEditRecreate(uint16_t field, StrRef text, int mode);

// ---- Window procedures (ui/controls_procs.cpp)

// The window procedure of every form window.
intptr_t FormWindowProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The action word a clicked control number stands for (1110, 1500 to 1949,
// 3000 to 3020, 3100, 3101, 3600 to 3799, 3800 up), 0 for a control whose
// click is a change of its value.
uint16_t CommandActionOf(int controlNumber);
// Called once, after the form window's first paint (for pictures of forms);
// nullptr for none. Receives the form window.
using FormPaintedFn = void (*)(WinHandle form);
void FormPaintedSet(FormPaintedFn fn);

// ---- Colours and painting (ui/controls_paint.cpp)

// The colour pair of control `control` for colour kind `kind` (0 labels, 1
// edit boxes, 2 buttons, 257 read-only fields): the system list's pair when
// no form owns it; type O fields by their value; else the form's table for
// the control number, unset parts from the form's pair for the kind, an
// unset foreground the contrast of the background.
ColourPair ControlPair(WinHandle control, uint16_t kind);
// Answers a colour request: sets the text (and background) colour of `dc`
// and gives the brush of the background, or nullptr when neither is set.
GdiHandle ControlColours(PaintDc dc, WinHandle control, uint16_t kind);
// Draws an owner-drawn button: kind-2 colours (foreground washed when
// disabled), a raised edge (sunken while pressed), the text centred.
void ButtonDraw(const DrawItemInfo& item);
// One line of text in an area of `areaSize` (packed) placed by alignment,
// transparent, coloured unless `colour` is -1; 172 when the text cannot be
// drawn, 163 for an invalid text.
RunCode PaintText(PaintDc dc, uint32_t areaSize, StrRef text, int64_t colour, uint16_t alignment);
// A raised edge (sunken with flag 1) around the area at x, y of `size`, then
// the text aligned by flags / 256.
RunCode PaintFrame(PaintDc dc, int32_t x, int32_t y, uint32_t size, StrRef text, int64_t colour,
                   uint16_t flags);
// A popup message window: the client area gray, the text centred in white.
RunCode PaintPopup(WinHandle window, PaintDc dc, StrRef text);
