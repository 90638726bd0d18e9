// Field flow: the edit order, validation, storing and reading back values, and the events of form controls.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"

// All of these work on the current form (ScreenWinCurrent); without one they
// do nothing and give 0 (FieldStore gives 163).

// Flags of FieldStore.
namespace storeflag {
constexpr uint16_t Raw = 0x01;       // with the field's Format flag: stored without display formatting
constexpr uint16_t FileField = 0x10; // with the field's FormFile flag: also written to the file field
constexpr uint16_t Perform = 0x20;   // run the field's PERFORM$ item
constexpr uint16_t Redisplay = 0x40; // ... and show its UPDFIELDS$ fields again
constexpr uint16_t Always = 0x80;    // store even when the value did not change
constexpr uint16_t Input = 0x76;     // what the user typed
constexpr uint16_t Show = 0x74;      // show a field again
constexpr uint16_t Chosen = 0x676;   // a chooser's or a drop-down list's result
}  // namespace storeflag

// The field after (step +1) or before (step -1) `current` in the edit order
// of its range: the BOUNDS$ group when `current` lies in it, else all
// fields. Only fields with an edit position inside the range take part, the
// later of two with the same position. `current` 0 stands before the first.
// -1 when `current` is not in the order or the move leaves the range; inside
// a group the move wraps instead and sets _SCRSTAT bit 16.
int FieldNext(int current, int step);

// Runs the field's ALARM$ item: 0 when it is empty or its last value is not
// zero. False gives 126 with the item's leading quoted text (evaluated,
// translated, bracket-expanded) as the error detail, else an empty detail;
// a code of 122 and above is the result with its errorMessage as detail.
RunCode FieldValidate(uint16_t field);

// Stores `value` in field `field` (storeflag) and shows it in the field's
// control: formatted for display and read back unless Raw applies, shown
// (unless hidden), written to the current record buffer unless unchanged
// (Always stores anyway), to the bound file field with FileField, then
// PERFORM$ and the UPDFIELDS$ redisplay. The field's parse code, the code of
// an invalid value, 168 for a value that does not fit, 163 for a bad field,
// or the code (128 and above) of PERFORM$.
RunCode FieldStore(uint16_t flags, uint16_t field, StrRef value);
// Stores (storeflag::Show) the current values of the fields named in a list
// (",", or ";" read as ","; names of FD$, or field numbers).
RunCode FieldRedisplay(StrRef names);

// Reads a field control (2000 to 2999) or drop-down list (3500 to 3599) back
// into its field, unless _LASTKEY is 3: the control's text as stored input,
// "1"/"0" for a check box, the selected item of a list (stored with
// storeflag::Chosen). A value carrying 124 is ignored. Other controls: 0.
// Typed text that FieldTypedCheck refuses is not stored (126).
RunCode FieldReadBack(int control);
// The same; `shortened` tells whether number input lost typed bytes on the
// way (the field then shows what was kept).
RunCode FieldReadBack(int control, bool* shortened);
// Refuses what was typed into field `field`'s edit box when its type cannot
// hold it without inventing a value: a date field's text that names no
// date. 126 with the reason as error detail; otherwise 0.
RunCode FieldTypedCheck(uint16_t field);

// Makes `field` current after a move: a forward move (to a higher number)
// is refused when the current field does not validate, and action 30 then
// reports it. 0 on success, 126 (or the validation's code) when refused.
RunCode FieldMoveTo(uint16_t field);
// Gives the field's control the focus (when it lacks it) and selects its text.
void FieldFocus(uint16_t field);

// One event of a form control (or the form window, control number 0):
// 91 focus arrives (validating the field being left), 92 focus leaves (read
// back unless the last key committed), any other action word (read back
// after a commit key, then ScreenAction with the close bit applied). Gives
// the action result; a result of 122 and above has been shown.
uint16_t ScreenControlEvent(WinHandle control, uint16_t eventWord);
