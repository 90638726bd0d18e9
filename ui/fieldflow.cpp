// Field flow: the edit order, validation, storing and reading back values, and the events of form controls.
#include "ui/fieldflow.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/records.h"
#include "lang/formatting.h"
#include "lang/brackets.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/fieldactions.h"
#include "ui/fieldkeys.h"
#include "ui/platform/platform.h"
#include "ui/wincreate.h"

namespace {

// Moves values between form controls, the window's record and file fields, and decides which field
// may take the focus. Control events enter through ScreenControlEvent. When a field is left,
// FieldReadBack converts the control's content and FieldStore writes it, running the field's
// PERFORM$ line if asked. When a field is entered, the one being left is checked first, and only
// then do currentField and CurEdFld change together. Commit keys read the field back before their
// action runs, so the action sees the new value. Evaluated lines can change the current form, so
// it is looked up again after them.
bool isEditable(const FieldDef& f) { return (f.flags & fieldflag::Editable) != 0; }

// The bit is read at each call, so showing and reading back an 'L' field agree only while the
// setting stays the same; with the bit clear the field is handled as text.
bool shownAsCheckBox(const FieldDef& f) { return f.type == 'L' && sysBit(sysvar::AuxStat, auxBit::CheckBoxes); }

// Every LF not already after a CR becomes CR LF (an LF that opens the text
// stays), for the window text of a control; pushed.
StrRef withCrLf(StrRef text) {
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < text.len; ++i) {
    // The source text decides, not the built one: a LF b CR LF becomes a CR LF b CR LF, so
    // existing pairs are not doubled.
    if (text.at(i) == '\n' && i > 0 && text.at(i - 1) != '\r') strBuildByte(build, '\r');
    strBuildByte(build, text.ptr[i]);
  }
  return tempResult(mark, strBuildEnd(build));
}

// The text of the selected item of field `field`'s drop-down list (empty
// when none is selected), pushed.
StrRef listSelection(const ScreenWin& win, uint16_t field) {
  const PlatformOps* ops = platform();
  uint16_t entry = win.listOf ? win.listOf[field - 1] : kNoList;
  WinHandle combo = entry == kNoList ? nullptr : ListHandle(entry);
  if (ops == nullptr || combo == nullptr) return strError(rc::BadInputData);
  int32_t index = ops->comboSelected(combo);
  // No selection is a valid, empty value, unlike a missing list above, which is an error.
  if (index < 0) return tempPush(kEmpty) ? strError(rc::OutOfMemory) : tempTop();
  return ListSelectedText(entry, index);
}

// Shows a field's display text in its control.
void showInControl(const FieldDef& f, uint16_t field, StrRef display, StrRef stored) {
  const PlatformOps* ops = platform();
  if (ops == nullptr || f.control == nullptr || f.editPosition == kEditHidden) return;
  if (shownAsCheckBox(f)) {
    // Only the lowest bit counts: a stored 1 checks the box, 0 clears it.
    ops->setChecked(f.control, (strToInt(stored) & 1) != 0);
    return;
  }
  if (f.type == 'R') {
    ScreenWin* win = ScreenWinCurrent();
    RichEditRecreate(field, display, win && win->viewMode != 0xFFFF ? 2 : 0);
    return;
  }
  uint16_t mark = tempMark();
  ControlSetText(f.control, withCrLf(display));
  tempRelease(mark);
}

bool isDigitType(char type) { return type == 'N' || (type >= '1' && type <= '9'); }

// The refusal of FieldTypedCheck for the text `typed` of field `f`.
RunCode typedRefusal(const FieldDef& f, StrRef typed) {
  // Only types 'D' and 'F' can be refused; any other text passes and is left to the later
  // conversion.
  if ((f.type != 'D' && f.type != 'F') || inputDateValid(typed)) return 0;
  uint16_t mark = tempMark();
  StrRef detail = strConcat("Fecha no v\xe1lida: "_sr, strTrim(typed, kEmpty, trimSide::Both));
  // The refusal stands even if the detail text could not be built; it is then reported with an
  // empty detail.
  errorDetail(rc::BadUserData, strValid(detail) ? kEmpty : detail, false);
  tempRelease(mark);
  return rc::BadUserData;
}

// Runs a field's PERFORM$ item, bracket-expanded, as a procedure line.
RunCode runPerform(StrRef item) {
  if (item.len == 0) return 0;
  uint16_t mark = tempMark();
  StrRef line = ExpandBrackets(item, 0, kEmpty);
  RunCode code = strValid(line);
  if (code == 0) code = EvalStatus(line);
  tempRelease(mark);
  return code;
}

}  // namespace

// Gives the field `step` places from `current` in the edit order, or -1 when there is none. If
// fields 1, 2, 3 have edit positions 2, 1, 3, the order is 2, 1, 3, so one step on from field 2 is
// field 1. Field 0 stands before the first, so a step of 1 from it gives field 2.
int FieldNext(int current, int step) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr || def->fields == nullptr) return -1;
  uint16_t count = def->fieldCount < kMaxFormFields ? def->fieldCount : kMaxFormFields;
  int low = 1, high = count;
  bool inGroup = def->groupFirst != 0 && def->groupLast >= def->groupFirst && current >= def->groupFirst &&
                 current <= def->groupLast;
  // Inside a group the same bounds limit both the field numbers and the edit positions, so a group
  // field whose position lies outside the group's range is not reached.
  if (inGroup) {
    low = def->groupFirst;
    high = def->groupLast < count ? def->groupLast : count;
  }
  // The field at each edit position; a later field takes a position over.
  uint16_t byPosition[kMaxFormFields + 1] = {};
  for (int f = low; f <= high; ++f) {
    int position = def->fields[f - 1].editPosition;
    if (position == kEditNone || position < low || position > high) continue;
    byPosition[position] = static_cast<uint16_t>(f);
  }
  uint16_t order[kMaxFormFields];
  int length = 0, at = -1;
  for (int p = low; p <= high; ++p) {
    if (byPosition[p] == 0) continue;
    if (byPosition[p] == current) at = length;
    order[length++] = byPosition[p];
  }
  // A current field without a place in the order has no neighbours; 0 is exempt because it means
  // that no field is current yet.
  if (current != 0 && at < 0) return -1;
  int next = at + step;
  if (next < 0 || next >= length) {
    // Only a group wraps around: leaving its end goes to its first field and leaving its start
    // goes to its last, with the Wrapped bit telling others that it happened. Outside a group the
    // end of the order is reported as -1.
    if (!inGroup || length == 0) return -1;
    next = next < 0 ? length - 1 : 0;
    sysBitSet(sysvar::ScrStat, scrBit::Wrapped, true);
  }
  return order[next];
}

// Evaluates the field's Alarm item as a condition that must be true. A missing form, field or item
// counts as valid, and the message for a failure is left in the error detail.
RunCode FieldValidate(uint16_t field) {
  ScreenDef* def = ScreenDefCurrent();
  FieldDef* f = FormField(field);
  if (def == nullptr || f == nullptr) return 0;
  StrRef item = FieldText(*def, *f, FieldItem::Alarm);
  if (item.len == 0) return 0;
  TempScope scope;
  RunCode result = EvalCondition(item);
  // From 122 up the result is a failure of the evaluation itself and is passed on; below that, 1
  // means true and anything else is treated as false.
  if (result >= rc::UserCanceled) {
    StrRef message = errorMessage(result);
    errorDetail(result, strValid(message) ? kEmpty : message, false);
    return result;
  }
  if (result == 1) return 0;
  // False: a leading quoted text that stands alone is the message.
  StrRef detail = kEmpty;
  ScanState s = ScanFirst(item);
  // The operator test tells a message from a comparison: in "A"=X$ the quoted text is an operand,
  // so the detail stays empty.
  if (s.code < rc::FirstError && s.flags == tokenClass::String && s.op == 0) {
    StrRef text = EvalText(scanToken(s));
    if (strValid(text) == 0) text = labelText(text);
    if (strValid(text) == 0) text = ExpandBrackets(text, 0, kEmpty);
    if (strValid(text) == 0) detail = text;
  }
  errorDetail(rc::BadUserData, detail, false);
  return rc::BadUserData;
}

RunCode FieldStore(uint16_t flags, uint16_t field, StrRef value) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = ScreenDefCurrent();
  FieldDef* f = FormField(field);
  if (win == nullptr || def == nullptr || f == nullptr) return rc::BadInputData;
  if (f->status) return f->status;
  if (RunCode c = strValid(value)) return c;
  TempScope scope;
  StrRef display = value;
  // Unless a raw value meets a Format field, the value is turned into display text and back, so
  // what is stored matches what reading that display text would give.
  if (!((flags & storeflag::Raw) && (f->flags & fieldflag::Format))) {
    display = storedToDisplay(f->type, value, f->storedLength);
    if (strValid(display) == 0) value = inputToStored(f->type, display, f->inputLength);
    if (RunCode c = strValid(display) ? strValid(display) : strValid(value)) return c;
  }
  if (f->type != 'F') display = strTrim(display, kEmpty, trimSide::Right);
  StrRef stored = storeValue(f->type, value, f->storedLength);
  if (RunCode c = strValid(display) ? strValid(display) : strValid(stored)) return c;
  showInControl(*f, field, display, value);
  // An unchanged value stops here, after the control was refreshed, so the record, the file field
  // and the PERFORM$ line are left alone. The Always flag forces the full store.
  if (!(flags & storeflag::Always) && strEquals(FieldValue(*win, field), stored)) return 0;
  // The sum is taken in 32 bits, so offset 65530 with length 10 gives 65540 and fails the test
  // instead of wrapping to 4.
  if (win->record && uint32_t{f->offset} + f->storedLength <= def->recordLength) {
    uint16_t n = stored.len < f->storedLength ? stored.len : f->storedLength;
    std::memcpy(win->record + f->offset, stored.ptr, n);
    // The rest of the field is blanked so that no bytes of a longer old value remain: AB in a
    // field of 5 is stored with three blanks after it.
    std::memset(win->record + f->offset + n, ' ', f->storedLength - n);
  }
  RunCode code = 0;
  // The bit must be set both by the caller and in the field's own flags; the same holds for
  // Perform and Redisplay below.
  if (flags & f->flags & storeflag::FileField) {
    code = setField(f->file, f->fileField, value);
    if (isError(code)) return code;
    code = 0;
  }
  if ((flags & f->flags & storeflag::Perform) || (flags & f->flags & storeflag::Redisplay)) {
    code = runPerform(FieldText(*def, *f, FieldItem::Perform));
    if (code < rc::FirstError && (flags & storeflag::Redisplay)) {
      // The PERFORM$ line may have opened other forms: look the field up again.
      ScreenDef* again = ScreenDefCurrent();
      FieldDef* stillThere = FormField(field);
      if (again && stillThere) code = FieldRedisplay(FieldText(*again, *stillThere, FieldItem::UpdFields));
    }
  }
  return code;
}

// Shows and stores again each field in a list of names separated by commas or semicolons. The
// window and definition are fetched anew for each name, so the loop ends when no form is current
// any longer.
RunCode FieldRedisplay(StrRef names) {
  if (RunCode c = strValid(names)) return c;
  if (names.len == 0) return 0;
  uint16_t mark = tempMark();
  StrRef list = strTranslate(names, ";"_sr, ","_sr);
  if (RunCode c = strValid(list)) return c;
  RunCode code = 0;
  for (uint16_t i = 1, count = strItemCount(list, ','); i <= count && code == 0; ++i) {
    uint16_t itemMark = tempMark();
    StrRef name = strTrim(strItemSpan(list, ',', i), kEmpty, trimSide::Both);
    ScreenWin* win = ScreenWinCurrent();
    ScreenDef* def = ScreenDefCurrent();
    if (strValid(name) || win == nullptr || def == nullptr) break;
    uint16_t field = FormFieldByName(*def, name);
    // Names are tried first; an unmatched entry that starts with a digit is then taken as a field
    // number, so 3 means field 3 if the form has that many.
    if (field == 0 && name.len > 0 && isDigit(name.at(0))) {
      int32_t number = strToInt(name);
      if (number >= 1 && number <= def->fieldCount) field = static_cast<uint16_t>(number);
    }
    if (field != 0) {
      StrRef value = FieldValue(*win, field);
      code = tempPush(value);
      if (code == 0) code = FieldStore(storeflag::Show, field, tempTop());
      // Results below the first error code do not stop the list; an error does, through the loop
      // condition.
      if (code < rc::FirstError) code = 0;
    }
    tempRelease(itemMark);
  }
  tempRelease(mark);
  return code;
}

RunCode FieldTypedCheck(uint16_t field) {
  FieldDef* f = FormField(field);
  if (f == nullptr || f->control == nullptr || f->status || (f->type != 'D' && f->type != 'F')) return 0;
  uint16_t mark = tempMark();
  StrRef text = ControlText(f->control);
  RunCode code = strValid(text) ? 0 : typedRefusal(*f, text);
  tempRelease(mark);
  return code;
}

RunCode FieldReadBack(int control) { return FieldReadBack(control, nullptr); }

RunCode FieldReadBack(int control, bool* shortened) {
  bool isField = control >= ctl::FirstField && control < ctl::FieldEnd;
  bool isList = control >= ctl::FirstList && control < ctl::ListEnd;
  if (!isField && !isList) return 0;
  // After Escape the typed text is dropped and the stored value stays as it was.
  if (sysInt(sysvar::LastKey) == keycode::Escape) return 0;
  if (ScreenWinCurrent() == nullptr) return 0;
  uint16_t field = FormFieldOfControl(control);
  FieldDef* f = FormField(field);
  if (f == nullptr) return 0;
  TempScope scope;
  StrRef value;
  if (isList) {
    value = listSelection(*ScreenWinCurrent(), field);
  } else if (f->status) {
    value = strError(f->status);
  } else if (shownAsCheckBox(*f)) {
    const PlatformOps* ops = platform();
    value = ops && f->control && ops->isChecked(f->control) ? "1"_sr : "0"_sr;
  } else {
    StrRef text = ControlText(f->control);
    if (strValid(text) == 0) {
      // Checked on the typed text before conversion, so a refused date never reaches FieldStore
      // and the old value is kept.
      if (RunCode refused = typedRefusal(*f, text)) return refused;
      if (shortened) *shortened = isDigitType(f->type) && numberInputDrops(text);
    }
    value = strValid(text) ? text : inputToStored(f->type, text, f->inputLength);
  }
  RunCode code = strValid(value);
  if (code == 0) {
    code = FieldStore(isList ? storeflag::Chosen : storeflag::Input, field, value);
  } else if (code == rc::UndefWarning) {
    code = 0;
  }
  return code;
}

RunCode FieldMoveTo(uint16_t field) {
  ScreenWin* win = ScreenWinCurrent();
  if (win == nullptr || FormField(field) == nullptr) return rc::BadInputData;
  uint16_t current = win->currentField;
  // Only a move to a higher field number validates: from 3 to 5 field 3 is checked, from 3 to 2 it
  // is not, so the user can go back from an invalid field.
  if (current != 0 && field > current) {
    if (RunCode code = FieldValidate(current)) {
      ScreenAction(action::ShowInvalid);
      return code;
    }
  }
  // Validation evaluates the form's own condition text, so the window pointer from above is not
  // relied on afterwards.
  win = ScreenWinCurrent();
  if (win == nullptr) return rc::BadInputData;
  win->currentField = field;
  sysIntSet(sysvar::CurEdFld, static_cast<int16_t>(field));
  return 0;
}

void FieldFocus(uint16_t field) {
  const PlatformOps* ops = platform();
  FieldDef* f = FormField(field);
  if (ops == nullptr || f == nullptr || f->control == nullptr || !ops->isWindow(f->control)) return;
  // The focus is set only when it is elsewhere, which spares a needless round of focus events; the
  // text is selected either way.
  if (ops->getFocus() != f->control) ops->setFocus(f->control);
  ops->selectText(f->control, 0, -1);
}

namespace {

uint16_t focusArrives(WinHandle control, int controlNumber) {
  if (controlNumber == 0) return ActionApplyClose(ScreenAction(action::FocusArrives));
  ScreenWin* win = ScreenWinCurrent();
  uint16_t current = win->currentField;
  if (current != 0 && !(win->state & winstate::NoCallbacks)) {
    FieldDef* currentDef = FormField(current);
    // Focus returning to the current field is not a move, so it is not checked. This also lets the
    // focus go back after a refusal without a second check.
    if (currentDef && currentDef->control != control) {
      // The typed text is checked before the stored value, because leaving the field did not store
      // refused text and the condition would judge the old value.
      RunCode code = FieldTypedCheck(current);
      if (code == 0) code = FieldValidate(current);
      if (code) {
        if (code != rc::BadUserData) return code;
        ScreenAction(action::ShowInvalid);
        // The move is refused: the focus goes back to the field being left.
        FieldFocus(current);
        return code;
      }
    }
  }
  uint16_t field = FormFieldOfControl(controlNumber);
  FieldDef* target = FormField(field);
  if (target == nullptr || !isEditable(*target)) return 0;
  const PlatformOps* ops = platform();
  if (ops && control) {
    if (ops->getFocus() != control) ops->setFocus(control);
    ops->selectText(control, 0, -1);
  }
  win = ScreenWinCurrent();
  if (win == nullptr) return 0;
  // Typing must land where the user can see it.
  WinScrollToShow(win->window, control);
  win->currentField = field;
  sysIntSet(sysvar::CurEdFld, static_cast<int16_t>(field));
  return ActionApplyClose(ScreenAction(action::FieldEntered));
}

}  // namespace

uint16_t ScreenControlEvent(WinHandle control, uint16_t eventWord) {
  ScreenWin* win = ScreenWinCurrent();
  if (win == nullptr) return 0;
  const PlatformOps* ops = platform();
  // Number 0 stands for the form itself, and focusArrives then runs the form's own focus action
  // instead of entering a field.
  int controlNumber = control == nullptr || control == win->window || ops == nullptr ? 0 : ops->getDlgCtrlId(control);
  uint16_t lastKey = static_cast<uint16_t>(sysInt(sysvar::LastKey));
  // Brackets the whole event so that a code shown by a nested step is not shown again at the end;
  // each path must reach ActionEventEnd.
  ActionEventBegin();
  uint16_t result = 0;
  if (eventWord == action::FocusArrives) {
    result = focusArrives(control, controlNumber);
  } else if (eventWord == action::FocusLeaves) {
    // With a commit key the key event itself reads the field back, so leaving does not store it a
    // second time.
    if (!KeyIsCommit(lastKey)) result = FieldReadBack(controlNumber);
    // Refused text is reported where it would be used: when another field
    // takes the focus or the form is confirmed.
    if (result == rc::BadUserData) result = 0;
  } else {
    bool shortened = false;
    RunCode readBack = KeyIsCommit(lastKey) ? FieldReadBack(controlNumber, &shortened) : 0;
    if (readBack == rc::BadUserData) {
      // Refused text: shown, and the field keeps the focus (a box takes it).
      result = ActionShowOnce(readBack);
      FieldFocus(FormFieldOfControl(controlNumber));
    } else if (readBack) {
      result = readBack;
    } else if (shortened) {
      // The user sees what the number became before the key acts on it.
      FieldFocus(FormFieldOfControl(controlNumber));
    } else {
      result = ActionApplyClose(ScreenAction(eventWord));
    }
  }
  // Results from 122 up are reported here; one already shown during this event stays silent.
  if (result >= rc::UserCanceled) ActionShowOnce(result);
  ActionEventEnd();
  return result;
}
