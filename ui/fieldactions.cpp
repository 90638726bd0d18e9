// Field actions: action words and their results, the default actions, confirm and cancel, and choosers.
#include "ui/fieldactions.h"

#include "core/context.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/brackets.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "ui/choosers.h"
#include "ui/fieldflow.h"
#include "ui/fieldkeys.h"
#include "ui/platform/platform.h"
#include "ui/winstack.h"

namespace {

constexpr uint16_t kPendingList = 34;
constexpr uint16_t kTraceForms = 32;
constexpr uint16_t kDefaultDone = 24;    // confirm or cancel without a final callback
constexpr uint16_t kCloseDefault = 4;    // the close request's default result
constexpr uint16_t kMovesDone = 64;      // no field left, without a callback
constexpr uint16_t kLayout34 = 34;
constexpr uint16_t kStateNoCallbacks = winstate::NoCallbacks;

// The code shown during the outermost event, so that it is shown once.
uint16_t gEventDepth = 0;
// Holds just the latest code shown, and counts only while gEventDepth is above 0.
uint16_t gShown = 0;

ScreenDef* defOf(const ScreenWin& win) { return ScreenDefAt(win.def); }

// The final callback's answer for action `a`, or `fallback` without one.
uint16_t finalResult(uint16_t a, uint16_t fallback) {
  ScreenWin* win = ScreenWinCurrent();
  if (win && win->final) return win->final(a);
  return fallback;
}

// The validation failure of the current field, shown as 126.
void reportInvalid() { ActionShowOnce(rc::BadUserData); }

// Confirm: _LASTKEY 0, the SCRBACK copy of ON_CONFIRM$, then the final
// callback (or 24).
uint16_t confirm(uint16_t a) {
  ScreenWin* win = ScreenWinCurrent();
  // Text the current field refused (left by a click) is never confirmed.
  if (win && win->currentField && FieldTypedCheck(win->currentField)) {
    // The focus goes back to the refused field and 0 keeps the form open; neither ON_CONFIRM$ nor
    // the final callback has run yet.
    reportInvalid();
    FieldFocus(win->currentField);
    return 0;
  }
  // Set before the option is evaluated, so that both its line and the final callback see a
  // confirming key.
  sysIntSet(sysvar::LastKey, keycode::Enter);
  ScreenDef* def = win ? defOf(*win) : nullptr;
  RunCode code = 0;
  if (def) {
    uint16_t mark = tempMark();
    StrRef option = FormOption(*def, formopt::OnConfirm);
    if (strValid(option) == 0 && option.len > 0) {
      StrRef line = EvalText(option);
      if (strValid(line) == 0) {
        // For a line such as SCRBACK=X$ the name is X$. The copy is made only when that is a
        // string variable and the form has a record; otherwise the line has no effect and
        // confirming goes on.
        StrRef name = strItemSpan(line, '=', 2);
        if (strEquals(strItemSpan(line, '=', 1), "SCRBACK"_sr) && name.len > 0 &&
            varKind(name) == varkind::String && win->record) {
          code = varSet(name, StrRef{win->record, def->recordLength});
        }
      } else if (isError(strValid(line))) {
        // Only errors of the evaluation stop the confirm; a warning is dropped.
        code = strValid(line);
      }
    }
    tempRelease(mark);
  }
  // A code other than 0 is returned in place of the final callback's answer, so the callback does
  // not run after a failed copy.
  return code ? code : finalResult(a, kDefaultDone);
}

// Cancel: the ON_CANCEL$ line (only errors count), then as confirm's end.
uint16_t cancel(uint16_t a, uint16_t fallback) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = win ? defOf(*win) : nullptr;
  RunCode code = 0;
  if (def) {
    uint16_t mark = tempMark();
    StrRef line = FormOption(*def, formopt::OnCancel);
    if (strValid(line) == 0 && line.len > 0) code = EvalStatus(line);
    tempRelease(mark);
  }
  return code ? code : finalResult(a, fallback);
}

uint16_t moveNext() {
  ScreenWin* win = ScreenWinCurrent();
  uint16_t current = win->currentField;
  int next = FieldNext(current, +1);
  if (next != -1) {
    // Only the move is made here; with result 0 ScreenActionDefault then puts the focus on the new
    // current field.
    FieldMoveTo(static_cast<uint16_t>(next));
    return 0;
  }
  // No field left: a valid field confirms; an invalid one stays, shown.
  if (FieldValidate(current)) {
    // Sent as an action of its own, so the form's action callback can answer the invalid field
    // before the default report does.
    ScreenAction(action::ShowInvalid);
    return 0;
  }
  // The final callback receives Next here, not Record, and can tell running off the last field
  // from the Ok button.
  return confirm(action::Next);
}

void movePrevious() {
  ScreenWin* win = ScreenWinCurrent();
  int previous = FieldNext(win->currentField, -1);
  // Without an earlier field the current one simply stays.
  if (previous != -1) FieldMoveTo(static_cast<uint16_t>(previous));
}

// Puts the field's saved value back through FieldStore as if it were input, by way of the
// temporary stack. Without a current field there is nothing to restore.
RunCode restoreField() {
  ScreenWin* win = ScreenWinCurrent();
  if (win->currentField == 0) return 0;
  uint16_t mark = tempMark();
  RunCode code = tempPush(FieldSavedValue(*win, win->currentField));
  if (code == 0) code = FieldStore(storeflag::Input, win->currentField, tempTop());
  tempRelease(mark);
  return code;
}

// Help: the help hook gets HELP$ "," and the current field, the ScreenWin
// number, and the screen position of the current control (of the mouse
// pointer after a command) packed as x high, y low.
uint16_t help() {
  if (hookGet(hook::HelpHandler) == nullptr) return 0;
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = defOf(*win);
  if (def == nullptr) return 0;
  const PlatformOps* ops = platform();
  int32_t x = 0, y = 0;
  FieldDef* f = FormField(win->currentField);
  // A last key of Other means that a command, not a key, asked for help, so the pointer's position
  // is used. Without a platform or a control the position stays 0, 0.
  if (ops && sysInt(sysvar::LastKey) == keycode::Other) {
    ops->cursorPos(x, y);
  } else if (ops && f && f->control) {
    WinRect r = ops->windowRect(f->control);
    x = r.x;
    y = r.y;
  }
  uint16_t mark = tempMark();
  // With HELP$ set to TOPIC and field 3 current the hook gets "TOPIC,3".
  StrRef text = strFormat(1024, "%s,%i"_sr, {FormOption(*def, formopt::Help), win->currentField});
  RunCode code = 0;
  if (strValid(text) == 0) {
    HookCall call{text, kEmpty, static_cast<int32_t>(packPos(static_cast<uint32_t>(x), static_cast<uint32_t>(y))),
                  ScreenWinCurrentNumber()};
    code = hookCall(hook::HelpHandler, call);
  }
  tempRelease(mark);
  // Warnings and an unhandled answer become 0, so a help request changes nothing on the form
  // unless it fails with an error.
  return isError(code) && code != actionresult::NotHandled ? code : 0;
}

// Record actions other than confirm: Page Up and Page Down run the current
// field's PERFORM$ and redisplay its UPDFIELDS$ fields; anything else is left
// to the final callback (layout variant 0x20) or closes the form (124).
uint16_t recordAction(uint16_t a) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = defOf(*win);
  uint16_t lastKey = static_cast<uint16_t>(sysInt(sysvar::LastKey));
  FieldDef* f = FormField(win->currentField);
  if ((lastKey == keycode::PageUp || lastKey == keycode::PageDown) && def && f &&
      FieldText(*def, *f, FieldItem::UpdFields).len > 0) {
    // The bit marks the time in which PERFORM$ and the redisplay run. The block has no early
    // return, so it is cleared on each path; keep it that way.
    sysBitSet(sysvar::ScrStat, scrBit::Range, true);
    uint16_t mark = tempMark();
    StrRef line = ExpandBrackets(FieldText(*def, *f, FieldItem::Perform), 0, kEmpty);
    RunCode code = strValid(line);
    if (code == 0 && line.len > 0) code = EvalStatus(line);
    if (code < rc::FirstError) {
      // PERFORM$ may have switched or closed the form, so the definition and the field are fetched
      // again; the earlier pointers must not be used after it.
      ScreenDef* again = ScreenDefCurrent();
      FieldDef* same = FormField(ScreenWinCurrent() ? ScreenWinCurrent()->currentField : 0);
      code = again && same ? FieldRedisplay(FieldText(*again, *same, FieldItem::UpdFields)) : 0;
    }
    tempRelease(mark);
    sysBitSet(sysvar::ScrStat, scrBit::Range, false);
    return code;
  }
  // The test is for a bit, not for a value: variant 34 is 0x22 and passes as well.
  if (def && (def->layoutVariant & 0x20) && win->final) return win->final(a);
  return rc::UndefWarning;
}

// The close box: a key that did not confirm becomes Escape (unless a page
// key closed a variant-34 form), then as cancel with the default 4.
uint16_t closeRequest(uint16_t a) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = defOf(*win);
  uint16_t keyClass = KeyClass(static_cast<uint16_t>(sysInt(sysvar::LastKey)));
  if (!(keyClass & (keyclass::Confirms | keyclass::EndInput))) {
    bool keep = def && def->layoutVariant == kLayout34 && (keyClass & keyclass::Page);
    // Written before cancel runs, so the ON_CANCEL$ line and the final callback find Escape in
    // _LASTKEY.
    if (!keep) sysIntSet(sysvar::LastKey, keycode::Escape);
  }
  return cancel(a, kCloseDefault);
}

// The chooser of a field's "..." button; a non-empty choice is stored.
uint16_t chooser(uint16_t field) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = defOf(*win);
  // chooserOf is indexed from 0 by field - 1, so field 0 and numbers past the last field must be
  // turned away before it is read.
  if (def == nullptr || field == 0 || field > def->fieldCount || win->chooserOf == nullptr) return 0;
  uint16_t mark = tempMark();
  StrRef chosen;
  switch (win->chooserOf[field - 1]) {
    case chooserkind::File: chosen = FileChoose(true, 0, kEmpty); break;
    case chooserkind::Path: chosen = FolderChoose(kEmpty, kEmpty); break;
    case chooserkind::Color: chosen = ColorChoose(strTrim(FieldValue(*win, field), kEmpty, trimSide::Both)); break;
    case chooserkind::Font: chosen = FontChoose(); break;
    // This return leaves the function early and therefore has to release the mark itself.
    default: tempRelease(mark); return 0;
  }
  RunCode code = strValid(chosen);
  // An empty choice leaves the field as it was.
  if (code == 0 && chosen.len > 0) code = FieldStore(storeflag::Chosen, field, chosen);
  tempRelease(mark);
  return isError(code) ? code : 0;
}

// A pending assignment for this form (list 34, first byte the ScreenWin
// number): "value:names" stores the value in the current field and shows the
// named fields again.
uint16_t pendingAssignment() {
  if (listCount(kPendingList) == 0) return 0;
  TempScope scope;
  if (tempPush(listTop(kPendingList))) return rc::OutOfMemory;
  StrRef entry = tempTop();
  // An entry for another form stays on the list until that form gets the focus; only a matching
  // one is removed.
  if (entry.len == 0 || entry.at(0) != ScreenWinCurrentNumber()) return 0;
  listPop(kPendingList);
  // The first byte is the form number, so the text starts one further on. The length cannot fall
  // below 0 because empty entries returned above. The text still lies on the temporary stack,
  // which keeps it usable after listPop.
  StrRef rest{entry.ptr + 1, static_cast<uint16_t>(entry.len - 1)};
  RunCode code = 0;
  StrRef value = EvalText(strItemSpan(rest, ':', 1));
  // Looked up after the evaluation, which may have changed the current form.
  ScreenWin* win = ScreenWinCurrent();
  if (strValid(value) == 0 && win && win->currentField != 0) {
    code = FieldStore(storeflag::Input, win->currentField, value);
  } else if (isError(strValid(value))) {
    code = strValid(value);
  }
  // The named fields are shown again even when no value was stored, but not after an error.
  if (!isError(code)) code = FieldRedisplay(strItemSpan(rest, ':', 2));
  return isError(code) ? code : 0;
}

// The actions that run without an action callback.
uint16_t movesOnly(uint16_t a) {
  ScreenWin* win = ScreenWinCurrent();
  switch (actionNumber(a)) {
    case action::Next:
    case action::NextDown: {
      int next = FieldNext(win->currentField, +1);
      if (next == -1) {
        if (FieldValidate(win->currentField)) {
          reportInvalid();
          return 0;
        }
        return kMovesDone;
      }
      // The focus is set here because these moves do not pass through the end of
      // ScreenActionDefault; a refused move leaves it where it is.
      if (FieldMoveTo(static_cast<uint16_t>(next)) == 0) FieldFocus(static_cast<uint16_t>(next));
      return 0;
    }
    case action::Previous:
    case action::PreviousUp: {
      int previous = FieldNext(win->currentField, -1);
      if (previous != -1 && FieldMoveTo(static_cast<uint16_t>(previous)) == 0)
        FieldFocus(static_cast<uint16_t>(previous));
      return 0;
    }
    case action::Restore: return restoreField();
    case action::EndInput: return kMovesDone;
    case action::Cancel: cancelRequest(1); return 0;
    case action::ShowInvalid: reportInvalid(); return 0;
    default: return 0;
  }
}

}  // namespace

uint16_t ActionApplyClose(uint16_t result) {
  // Error codes are plain numbers, not sets of bits, so one that happens to contain the close bit
  // must not close the form.
  if (result >= rc::FirstError || !(result & actionresult::CloseBit)) return result;
  const PlatformOps* ops = platform();
  ScreenWin* win = ScreenWinCurrent();
  // The window is checked first, since a callback may already have destroyed it.
  if (ops && win && win->window && ops->isWindow(win->window)) ops->destroyWindow(win->window);
  // Clears bits 4, 8 and 16, which are used up by closing, and keeps the rest: the default results
  // 24 and 4 both become 0.
  return static_cast<uint16_t>(result & ~0x1C);
}

uint16_t ActionShowOnce(uint16_t code) {
  // Values below UserCanceled are action results, not messages. Within one event the codes 126,
  // 126, 163 show two messages; outside an event each call shows its code.
  if (code < rc::UserCanceled || (gEventDepth > 0 && code == gShown)) return code;
  // Noted before it is shown, so that an event set off by the message itself does not show the
  // same code again.
  gShown = code;
  showRunError(code);
  return code;
}

void ActionEventBegin() {
  // Each call needs its ActionEventEnd. Only the outermost begin forgets the code shown, so nested
  // events share one memory of it.
  if (gEventDepth++ == 0) gShown = 0;
}

void ActionEventEnd() {
  // The test keeps an unmatched end from wrapping the unsigned depth round to 65535.
  if (gEventDepth > 0) --gEventDepth;
}

uint16_t ScreenAction(uint16_t actionWord) {
  ScreenWin* win = ScreenWinCurrent();
  if (win == nullptr) return 0;
  if (win->action == nullptr || (win->state & kStateNoCallbacks)) return movesOnly(actionWord);
  // Taken before the callback, which may switch forms; the chain is told the form on which the
  // action began.
  uint16_t number = ScreenWinCurrentNumber();
  uint16_t result = win->action(actionWord);
  // Bit 2 is removed only from results that are sets of bits; done to an error code it would make
  // another one, 126 becoming 124.
  if (result < rc::UserCanceled) result &= static_cast<uint16_t>(~0x02);
  while (result == 0) {
    // The callback may have closed or switched the form, so it is looked up on each round. The
    // chain then names the next action word; -1, or a result other than 0, ends the loop.
    win = ScreenWinCurrent();
    if (win == nullptr || win->chain == nullptr || win->action == nullptr) break;
    int32_t next = win->chain(number, win->currentField, actionWord);
    if (next == -1) break;
    actionWord = static_cast<uint16_t>(next);
    result = win->action(actionWord);
    if (result < rc::UserCanceled) result &= static_cast<uint16_t>(~0x02);
  }
  // To the caller an action nobody handled is the same as one that needs nothing more.
  return result == actionresult::NotHandled ? 0 : result;
}

uint16_t ScreenActionWinDefault(uint16_t actionWord) {
  ScreenWin* win = ScreenWinCurrent();
  assertOrStop(win != nullptr, "ScreenActionWinDefault"_sr);
  switch (actionNumber(actionWord)) {
    case action::CloseWindow: {
      const PlatformOps* ops = platform();
      if (ops && win->window && ops->isWindow(win->window)) ops->destroyWindow(win->window);
      return 0;
    }
    case action::FirstFocus: {
      ScreenDef* def = defOf(*win);
      // The search starts behind beginField; when no field follows it, the search is repeated from
      // the start of the form.
      int first = FieldNext(def ? def->beginField : 0, +1);
      if (first == -1) first = FieldNext(0, +1);
      if (first > 0) {
        // Set directly, without FieldMoveTo, because no field is being left yet. The system
        // variable is set with it so that both name the same field before the focus arrives.
        win->currentField = static_cast<uint16_t>(first);
        sysIntSet(sysvar::CurEdFld, static_cast<int16_t>(first));
        FieldFocus(static_cast<uint16_t>(first));
      }
      return 0;
    }
    default: return actionresult::NotHandled;
  }
}

uint16_t ScreenActionDefault(uint16_t actionWord) {
  // The window actions are tried first, and only what they do not handle reaches the field actions
  // below.
  uint16_t result = ScreenActionWinDefault(actionWord);
  if (result != actionresult::NotHandled) return result;
  ScreenWin* win = ScreenWinCurrent();
  uint16_t a = actionNumber(actionWord), parameter = actionParameter(actionWord);
  switch (a) {
    case action::Help: result = help(); break;
    case action::Cancel: result = cancel(a, kDefaultDone); break;
    case action::Record:
      // recordAction gets the whole action word because it may hand it to the final callback;
      // confirm gets the number alone.
      result = parameter == action::ConfirmParameter ? confirm(a) : recordAction(actionWord);
      break;
    case action::CloseRequest: result = closeRequest(a); break;
    case action::ShowInvalid: reportInvalid(); result = 0; break;
    case action::Chooser: result = chooser(static_cast<uint16_t>(parameter + 1)); break;
    case action::FocusArrives: result = pendingAssignment(); break;
    case action::Next:
    case action::NextDown: result = moveNext(); break;
    case action::Previous:
    case action::PreviousUp: movePrevious(); result = 0; break;
    case action::Restore: result = restoreField(); break;
    case action::EndInput: result = confirm(a); break;
    default: return actionresult::NotHandled;
  }
  result &= 0xFFEF;
  // The action may have closed or switched the form, so the field to focus is read from the form
  // that is current now.
  win = ScreenWinCurrent();
  const PlatformOps* ops = platform();
  if (result == 0 && win && ops) {
    FieldDef* f = FormField(win->currentField);
    // This gives the focus to the field that moveNext or movePrevious chose. A control that
    // already has it is left alone, which avoids another round of focus events.
    if (f && f->control && ops->getFocus() != f->control) FieldFocus(win->currentField);
  }
  return result;
}

uint16_t FormWindowActivated(WinHandle form) {
  uint16_t tag = WinTag(form);
  uint16_t used = ScreenWinCurrentNumber();
  uint16_t traced = 0;
  uint16_t result = 0;
  if (tag == kNoFormTag) {
    if (used != kNoForm) {
      // A window without a tag is new: it is bound to the current ScreenWin before its first focus
      // event, which needs that form. With no current form there is nothing to bind and no event.
      WinPush(form, used);
      result = ScreenControlEvent(form, action::FirstFocus);
    }
  } else if (tag < 128) {
    traced = 1;
    used = tag;
    // A tag below 128 is the number of the window's own ScreenWin, which has to be current before
    // the event, since the actions work on the current form. If the switch fails, the event is
    // left out.
    if (ScreenWinMakeCurrent(tag) == 0) result = ScreenControlEvent(form, action::FocusArrives);
  } else {
    // Higher tags go to the trace as a code and start no event.
    traced = tag;
  }
  if (sysBit(sysvar::Trace, kTraceForms)) {
    uint16_t mark = tempMark();
    // The Result in this line is traced, not the event's result that is returned: 0 for a window
    // without a tag, 1 for a known form, otherwise the tag itself.
    StrRef line = strFormat(512, "InitialId: %i, Final: %i, Result: %i (%s)"_sr,
                            {tag, used == kNoForm ? -1 : used, traced, errorMessage(traced)});
    if (strValid(line) == 0) logWrite(line);
    tempRelease(mark);
  }
  return result;
}
