// Field actions: action words and their results, the default actions, confirm and cancel, and choosers.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"

// An action word carries the action in its low byte and a parameter in its
// high byte. Results: 0 done; below 128 with bit 0x08 the form window closes
// (bits 0x04, 0x08 and 0x10 are then cleared); 128 and above a RunCode shown
// to the user; 163 "not handled", 0 at the end of the chain.
constexpr uint16_t actionNumber(uint16_t word) { return word & 0xFF; }
constexpr uint16_t actionParameter(uint16_t word) { return word >> 8; }

// Runs an action word through the current form's action callback and its
// chaining callback; without a callback (or with state flags 0x80) only the
// moves (1, 31, 2, 32), restore (20), end of input (22, result 64), cancel
// (21: the cancel request) and the report of action 30 run. 0 without a form.
uint16_t ScreenAction(uint16_t actionWord);
// The default action callback: ScreenActionWinDefault, then the built-in
// actions (help 19, restore 20, cancel 21, end of input 22, record actions
// 25 with confirm for parameter 100, close request 28, report 30, chooser 50,
// pending assignment 91, the moves 1, 31, 2, 32); 163 for the others. A
// move forward from a field that does not validate is refused and shown
// (action 30), on the last field too: the form then stays open (result 0).
// A result of 0 leaves the focus on the current field's control.
uint16_t ScreenActionDefault(uint16_t actionWord);
// 29 closes the form window, 95 focuses the first field of the edit order
// (from BEGINFLD%); both give 0, any other action 163. Stops the process
// (assertion) when no form is current.
uint16_t ScreenActionWinDefault(uint16_t actionWord);

// Applies the close bit to an action result: a result below 128 with 0x08
// destroys the current form's window and loses the bits 0x04, 0x08, 0x10.
uint16_t ActionApplyClose(uint16_t result);
// Shows action result `code` (122 and above) with showRunError unless it has
// been shown during the current event; gives `code`.
uint16_t ActionShowOnce(uint16_t code);
// Starts a new event for ActionShowOnce (outermost events only).
void ActionEventBegin();
void ActionEventEnd();

// The form window got the focus. The first time (tag 0xFFFF) the window is
// tagged with the current ScreenWin number and action 95 focuses the first
// field; later the window's form is made current again and action 91 runs.
// With _TRACE bit 32 each activation is logged. Gives the action result.
uint16_t FormWindowActivated(WinHandle form);
