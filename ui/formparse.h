// Form parsing: a form text and its options become a ScreenDef with fields, names, edit order and layout.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/formtypes.h"

// Parses `form` under the RunForm flags (formflag: Flowing, SizeFromFields)
// into a new ScreenDef, the next of the kind-4 table, and makes it the
// current one. Its options are the top of string list 31 while it parses and
// are popped before it returns; the ScreenDef keeps a copy with the FD$
// entry put in front when the options had none. Item 7 of list 9 (the last
// values) is emptied when the form name differs from item 6, which then
// receives it. With SizeFromFields FormGeometry takes the form's size and
// SCREENSIZE$ overrides.
// 0, or the first failing code: 163 (recorded with the item text in the
// error detail) for an item of more than five parts, an item of one part (a
// field reference: no file dictionary resolves it here), an item with
// neither label nor target, an empty type, or more than 80 fields; 181 for
// a V type whose variable is missing; 141 for a rich-text field while the
// rich-text hook is empty; 145 when the field table or the texts find no
// room or the record would pass 65535 bytes; the code of a failed label or
// type expression. On failure no ScreenDef is left and list 31 is as before.
RunCode AcceptWinSelect(StrRef form, uint16_t flags);

// Frees a ScreenDef's blocks and takes it out of the kind-4 table (the last
// entry is removed, an earlier one left empty).
void ScreenDefFree(uint16_t number);

// The form name: the first k characters of each visible label, k = 8 / the
// number of labels (at least 1), at most 8 characters; pushed.
StrRef FormNameOf(const StrRef* labels, uint16_t count);

// The record numbers that are current (kNoForm: none). For the form
// lifecycle only; everyone else uses ScreenWinMakeCurrent.
void formCurrentSet(uint16_t winNumber, uint16_t defNumber);
