// Form records: lookup of the open forms, their fields, values and options.
#include "ui/formtypes.h"

#include <cstring>

#include "core/params.h"
#include "core/tempstack.h"
#include "lang/definitions.h"
#include "core/vararrays.h"
#include "lang/variables.h"

namespace {

// Both are kept as numbers and looked up at each use, so a record that has left its table reads as
// no current form instead of through an old pointer.
uint16_t currentWin = kNoForm;
uint16_t currentDef = kNoForm;  // the form parsed last, until its window makes another current

// The table entry holds the bytes of a pointer, not the record. An entry of any other length, such
// as an empty one, counts as no record. The bytes are copied out because a text need not be
// aligned for a pointer.
template <typename T>
T* recordAt(uint16_t table, uint16_t number) {
  StrRef bytes = arrayGet(table, number);
  if (bytes.len != sizeof(T*)) return nullptr;
  T* record;
  std::memcpy(&record, bytes.ptr, sizeof record);
  return record;
}

StrRef viewOf(const ScreenDef& def, TextSpan span) {
  // A span must end inside the value block: offset 90 with length 10 fits a block of 100 bytes,
  // length 11 gives an empty text.
  if (def.valueBlock == nullptr || span.len == 0 || span.offset + span.len > def.valueSize) return kEmpty;
  return strMake(reinterpret_cast<const char*>(def.valueBlock) + span.offset, span.len);
}

// Takes the layout from the window's own ScreenDef, not the current one, so it also works for a
// form in the background. The result views the buffer directly and changes with it.
StrRef bufferField(const ScreenWin& win, const char* buffer, uint16_t field) {
  const ScreenDef* def = ScreenDefAt(win.def);
  if (def == nullptr || buffer == nullptr || field == 0 || field > def->fieldCount) return kEmpty;
  const FieldDef& f = def->fields[field - 1];
  if (uint32_t{f.offset} + f.storedLength > def->recordLength) return kEmpty;
  return strMake(buffer + f.offset, f.storedLength);
}

}  // namespace

// Sets both numbers unchecked and leaves _KEYMAP alone. ScreenWinMakeCurrent is the checked way;
// this one is also needed for states it can't express, such as a parsed form without a window or
// no form at all.
void formCurrentSet(uint16_t winNumber, uint16_t defNumber) {
  currentWin = winNumber;
  currentDef = defNumber;
}

ScreenWin* ScreenWinAt(uint16_t number) { return recordAt<ScreenWin>(formtable::ScreenWins, number); }

ScreenDef* ScreenDefAt(uint16_t number) { return recordAt<ScreenDef>(formtable::ScreenDefs, number); }

ScreenWin* ScreenWinCurrent() { return currentWin == kNoForm ? nullptr : ScreenWinAt(currentWin); }

uint16_t ScreenWinCurrentNumber() { return ScreenWinCurrent() ? currentWin : kNoForm; }

ScreenDef* ScreenDefCurrent() { return currentDef == kNoForm ? nullptr : ScreenDefAt(currentDef); }

uint16_t ScreenDefCurrentNumber() { return ScreenDefCurrent() ? currentDef : kNoForm; }

uint16_t ScreenWinOfWindow(WinHandle window) {
  // Without this test a ScreenWin whose window is still null would match.
  if (window == nullptr) return kNoForm;
  for (uint16_t n = 0, count = arrayInfo(formtable::ScreenWins, kArrayCount); n < count; ++n) {
    ScreenWin* win = ScreenWinAt(n);
    if (win && win->window == window) return n;
  }
  return kNoForm;
}

RunCode ScreenWinMakeCurrent(uint16_t number) {
  ScreenWin* next = ScreenWinAt(number);
  // An unknown number changes nothing: the form that was current stays so.
  if (next == nullptr) return rc::BadInputData;
  // The bound file's key would be kept in the leaving form's key buffer
  // here; forms of this system are bound to no file.
  currentWin = number;
  // The two numbers must move together, because FormField and FormFieldOfControl take fields from
  // the current ScreenDef and lists from the current ScreenWin.
  currentDef = next->def;
  if (ScreenDef* def = ScreenDefAt(next->def)) sysIntSet(sysvar::KeyMap, static_cast<int16_t>(def->keyMap));
  return 0;
}

FieldDef* FormField(uint16_t field) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr || field == 0 || field > def->fieldCount) return nullptr;
  return &def->fields[field - 1];
}

// Field and chooser numbers are plain offsets: 2000 and 3800 both mean field 1. Numbers between
// the ranges, such as the "Ok" button's 3100, give 0.
uint16_t FormFieldOfControl(int control) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = ScreenDefCurrent();
  if (win == nullptr || def == nullptr) return 0;
  int field = 0;
  if (control >= ctl::FirstField && control < ctl::FieldEnd) {
    field = control - (ctl::FirstField - 1);
  } else if (control >= ctl::FirstList && control < ctl::ListEnd) {
    // List numbers follow the drop-down table and not the fields, so the owner is searched for:
    // control 3502 belongs to field 5 when listOf[4] is 2.
    for (uint16_t f = 1; f <= def->fieldCount; ++f)
      if (win->listOf && win->listOf[f - 1] == control - ctl::FirstList) return f;
    return 0;
  } else if (control >= ctl::FirstChooser) {
    field = control - (ctl::FirstChooser - 1);
  }
  // Checked against the real field count, so a control number past the last field, or a label
  // number that falls through to the chooser case, gives 0.
  return field >= 1 && field <= def->fieldCount ? static_cast<uint16_t>(field) : 0;
}

uint16_t FormFieldByName(const ScreenDef& def, StrRef name) {
  if (strValid(name) || name.len == 0) return 0;
  // With duplicate names the lowest field number is found.
  for (uint16_t f = 1; f <= def.fieldCount; ++f)
    if (strEquals(FieldText(def, def.fields[f - 1], FieldItem::Name), name)) return f;
  return 0;
}

StrRef FieldText(const ScreenDef& def, const FieldDef& field, FieldItem which) {
  // Count is the size of the items array, not an item; reading it would run past the end.
  if (which >= FieldItem::Count) return kEmpty;
  return viewOf(def, field.items[static_cast<int>(which)]);
}

StrRef FieldValue(const ScreenWin& win, uint16_t field) { return bufferField(win, win.record, field); }

StrRef FieldSavedValue(const ScreenWin& win, uint16_t field) { return bufferField(win, win.saved, field); }

StrRef FormOption(const ScreenDef& def, uint16_t paramNumber) {
  // Taken before the name is fetched, so that both results below are left at this mark. A
  // parameter without a name gives an empty text and no search of the options.
  uint16_t mark = tempMark();
  StrRef name = paramName(paramNumber);
  if (RunCode code = strValid(name)) return strError(code);
  if (name.len == 0) return tempResult(mark, kEmpty);
  return tempResult(mark, paramValue(def.options, name, paramFlag::Unquote | paramFlag::Clean));
}
