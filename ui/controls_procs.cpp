// Window procedures: the form window's and those of edit boxes, check boxes, drop-down lists and rich text.
#include "core/errors.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "core/hooks.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/wincreate.h"
#include "ui/winloop.h"
#include "ui/winstack.h"

namespace {

constexpr uint32_t kFormPrivate = 0x88E0;    // wParam * 256 + 23 as an action word
constexpr uint32_t kEditPrivate = 0x88E1;    // action 18 of an edit box
constexpr uint32_t kFormPainted = 0x88E2;    // the first paint is over
constexpr uint32_t kLinkEvents = 0x04000000u;
// Stored as the last key before an action that a control's notification starts, so that an earlier
// key is not taken for its cause.
constexpr uint16_t kNoKey = 4;

// The procedure each kind replaced (the platform's controls have none of
// their own: messages then go on to the control).
WinProc previous[6];

FormPaintedFn paintedFn = nullptr;
WinHandle painted = nullptr;  // the form whose first paint was reported

// Set while the system itself changes a control's text, so that the change
// is not taken for the user's.
bool settingText = false;

// Answers kPassOn when no earlier procedure is known for the kind; the caller hands that value on
// as its own answer or, as editProc does for a click, runs the default handling itself.
intptr_t passOn(int kind, WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (previous[kind] != nullptr) return previous[kind](window, message, wParam, lParam);
  return kPassOn;
}

uint16_t fieldOf(WinHandle control) {
  const PlatformOps* ops = platform();
  return ops ? FormFieldOfControl(ops->getDlgCtrlId(control)) : 0;
}

// A number of 0 asks for the control's own number; another number goes to the hook unchanged, as
// the field number does on a right click.
HookCall controlCall(WinHandle control, int32_t number, int32_t mode) {
  const PlatformOps* ops = platform();
  return HookCall{kEmpty, kEmpty, mode, ops && number == 0 ? ops->getDlgCtrlId(control) : number};
}

intptr_t editProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const PlatformOps* ops = platform();
  switch (message) {
    case wm::SetFocus:
      // Only this one result swallows the focus message; after others the control takes the focus
      // as usual.
      if (ScreenControlEvent(window, action::FocusArrives) == rc::BadUserData) return 0;
      break;
    case wm::KillFocus:
      ScreenControlEvent(window, action::FocusLeaves);
      break;
    case wm::KeyDown:
    case wm::KeyUp:
    case wm::Char:
      if (FieldEditKey(window, message, wParam)) return 0;
      break;
    case wm::LButtonUp: {
      // The control handles the click first, so the hook sees its state afterwards. That is why
      // the default handling is called here and kPassOn is not returned, which would make the
      // control handle the same click again.
      intptr_t result = passOn(subclass::Edit, window, message, wParam, lParam);
      if (result == kPassOn && ops) result = ops->callDefault(window, message, wParam, lParam);
      if (hookGet(hook::Click)) hookCall(hook::Click, controlCall(window, 0, 0));
      return result == kPassOn ? 0 : result;
    }
    case wm::RButtonDown: {
      if (hookGet(hook::RightClick) == nullptr) break;
      uint16_t field = fieldOf(window);
      const FieldDef* def = FormField(field);
      int32_t cw = sizeWidth(ScreenCellSize(0)), ch = sizeHeight(ScreenCellSize(0));
      // Turns the click's pixels into cells and adds the field's place: column 5, cells 8 wide and
      // x = 20 give 5 + 2 = 7. A cell size of zero adds nothing, which avoids the division.
      int32_t column = (def ? def->column : 1) + (cw ? static_cast<int32_t>(lParam & 0xFFFF) / cw : 0);
      int32_t row = (def ? def->row : 1) + (ch ? static_cast<int32_t>((lParam >> 16) & 0xFFFF) / ch : 0);
      // Row and column travel in one number, row in the high half: row 3, column 7 give 196615. A
      // hook answer of 0 keeps the click from the control.
      if (hookCall(hook::RightClick, controlCall(window, field, row << 16 | (column & 0xFFFF))) == 0)
        return 0;
      break;
    }
    case kEditPrivate:
      ScreenControlEvent(window, action::Private18);
      return 0;
    default:
      break;
  }
  return passOn(subclass::Edit, window, message, wParam, lParam);
}

// Ticks or clears a check box; a ticked box shows the word of a logical yes.
void toggle(WinHandle box) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return;
  uint16_t mark = tempMark();
  // The flag covers the mark as well as the text, so a click notification raised by either change
  // does not lead to FieldReadBack in commandMessage.
  settingText = true;
  if (ops->isChecked(box)) {
    ops->setChecked(box, false);
    ops->setText(box, kEmpty);
  } else {
    ops->setChecked(box, true);
    const FieldDef* field = FormField(fieldOf(box));
    StrRef word = storedToDisplay('L', "1"_sr, field ? field->storedLength : 1);
    ops->setText(box, strValid(word) ? kEmpty : word);
  }
  settingText = false;
  tempRelease(mark);
}

intptr_t checkBoxProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case wm::KillFocus:
      ScreenControlEvent(window, action::FocusLeaves);
      break;
    case wm::KeyDown:
      if (wParam == vk::Return || wParam == vk::Escape || wParam == vk::Tab) {
        uint16_t code = KeyCodeOf(static_cast<uint16_t>(wParam));
        // The key is recorded before the event because the actions read _LASTKEY. These three keys
        // end here even when no action is mapped to them.
        sysIntSet(sysvar::LastKey, static_cast<int16_t>(code));
        if (uint16_t word = KeyMapAction(code)) ScreenControlEvent(window, word);
        return 0;
      }
      if (wParam == vk::Space) toggle(window);
      break;
    case wm::LButtonDown:
      toggle(window);
      break;
    default:
      break;
  }
  return passOn(subclass::CheckBox, window, message, wParam, lParam);
}

intptr_t listProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == wm::Command && (wParam >> 16) == notify::SelChange && !settingText) {
    ScreenControlEvent(window, action::FocusLeaves);
    const PlatformOps* ops = platform();
    // The form is looked up after the event, which may have closed or switched it, and the focus
    // moves only to a window that still exists.
    if (ScreenWin* win = ScreenWinCurrent(); ops && win && ops->isWindow(win->window))
      ops->setFocus(win->window);
  }
  return passOn(subclass::List, window, message, wParam, lParam);
}

// The control's text to the rich-text hook.
void richTextHook(WinHandle control) {
  if (hookGet(hook::RichText) == nullptr) return;
  uint16_t mark = tempMark();
  StrRef text = ControlText(control);
  if (strValid(text) == 0) hookCall(hook::RichText, HookCall{text, kEmpty, 0, 0});
  tempRelease(mark);
}

intptr_t richEditProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == wm::SetFocus) richTextHook(window);
  return passOn(subclass::RichEdit, window, message, wParam, lParam);
}

WinProc procOf(int kind) {
  switch (kind) {
    case subclass::Edit:
      return editProc;
    case subclass::List:
      return listProc;
    case subclass::CheckBox:
      return checkBoxProc;
    case subclass::RichEdit:
      return richEditProc;
    default:
      return nullptr;
  }
}

// The notification is in the high half of wParam and the control number in the low half; lParam is
// the control's handle, and where it is null the form window stands in for it. Notifications not
// listed get kPassOn.
intptr_t commandMessage(WinHandle window, uintptr_t wParam, intptr_t lParam) {
  const PlatformOps* ops = platform();
  uint16_t notification = static_cast<uint16_t>(wParam >> 16);
  int id = static_cast<int>(wParam & 0xFFFF);
  auto* control = reinterpret_cast<WinHandle>(lParam);
  switch (notification) {
    case notify::DblClick:
      // A double click acts as the Ok button: the command is sent back to this window with Ok's
      // number and a zero notification half.
      if (ops)
        ops->sendMessage(window, wm::Command, ctl::Ok,
                         reinterpret_cast<intptr_t>(ops->getDlgItem(window, ctl::Ok)));
      return 0;
    case notify::SelEndOk:
      sysIntSet(sysvar::LastKey, kNoKey);
      ScreenControlEvent(control ? control : window, action::ListConfirmed);
      return 0;
    case notify::Clicked:
      if (uint16_t word = CommandActionOf(id)) {
        sysIntSet(sysvar::LastKey, kNoKey);
        // A number without an action word belongs to a control whose value changed, so the value
        // is read back into its field, unless the system itself is changing the control.
        ScreenControlEvent(control ? control : window, word);
      } else if (!settingText) {
        FieldReadBack(id);
      }
      return 0;
    default:
      return kPassOn;
  }
}

}  // namespace

RunCode ControlSubclass(WinHandle control, int kind) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  if (control == nullptr || kind < subclass::Edit || kind > subclass::RichEdit) return rc::BadInputData;
  if (sysBit(sysvar::Compat, compatBit::NoSubclass)) return 0;
  if (kind == subclass::RichLinks) {
    // The bit is added to the present mask, so notifications already asked for stay on.
    ops->setEventMask(control, ops->eventMask(control) | kLinkEvents);
    return 0;
  }
  WinProc before = ops->setWindowProc(control, procOf(kind));
  // One slot serves all controls of a kind. The kind's own procedure must never be stored in it:
  // for a control subclassed twice, passOn would then call that procedure from within itself
  // without end.
  if (before != nullptr && before != procOf(kind)) previous[kind] = before;
  return 0;
}

RunCode ControlSetText(WinHandle control, StrRef text) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  if (control == nullptr) return rc::BadInputData;
  if (RunCode code = strValid(text)) return code == rc::Undefined ? rc::BadInputData : code;
  // The flag is up only during the call, since notifications sent meanwhile would look like the
  // user's changes.
  settingText = true;
  bool done = ops->setText(control, text);
  settingText = false;
  return done ? 0 : formcode::NoWindow;
}

uint16_t CommandActionOf(int n) {
  if (n == ctl::Cancel) return action::Cancel;
  // The offsets make each range start at parameter 0: 1500 + 36 = 1536 = 6 * 256 gives 0 and 1699
  // gives 199; below, 1700 + 92 = 1792 gives 0 and 1949 gives 249.
  if (n >= 1500 && n <= 1699) return action::word(16, static_cast<uint16_t>((n + 36) % 256));
  if (n >= 1700 && n <= 1949) return action::word(15, static_cast<uint16_t>((n + 92) % 256));
  if (n >= 3000 && n <= 3020) return action::word(action::Record, static_cast<uint16_t>(n - 3000));
  if (n == ctl::Ok) return action::word(action::Record, action::ConfirmParameter);
  if (n == ctl::Ok + 1) return action::word(action::Record, 101);
  if (n >= 3600 && n <= 3649) return action::word(43, static_cast<uint16_t>(n - 3600));
  if (n >= 3650 && n <= 3799) return action::word(44, static_cast<uint16_t>(n - 3650));
  // The parameter counts from 0 while fields count from 1; ScreenActionDefault adds the 1 back, so
  // the button FirstChooser + 4 opens the chooser of field 5.
  if (n >= ctl::FirstChooser)
    return action::word(action::Chooser, static_cast<uint16_t>((n - ctl::FirstChooser) % 256));
  return 0;
}

void FormPaintedSet(FormPaintedFn fn) {
  paintedFn = fn;
  // Forgetting the reported form lets the new function hear of a form that was painted before it
  // was set.
  painted = nullptr;
}

// An answer of kPassOn leaves the message to the default handling; any other value is the final
// answer to it.
intptr_t FormWindowProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const PlatformOps* ops = platform();
  switch (message) {
    case wm::Command:
      return commandMessage(window, wParam, lParam);
    case wm::HScroll:
    case wm::VScroll:
      WinScroll(window, message == wm::VScroll ? sb::Vert : sb::Horz, static_cast<int>(wParam & 0xFFFF));
      return 0;
    case wm::Close:
      // The window goes (default handling) only when the close request says so.
      return ScreenControlEvent(window, action::CloseRequest) != 0 ? kPassOn : 0;
    case wm::Destroy:
      if (WinPop(window)) WinQuit(window);
      return 0;
    case wm::Size:
      // The hook gets the packed new size as its number, and its answer becomes the answer to the
      // message.
      if (sysBit(sysvar::AdmStat, admBit::Resizable) && hookGet(hook::ControlSize))
        return hookCall(hook::ControlSize, HookCall{kEmpty, kEmpty, 0, static_cast<int32_t>(lParam)});
      break;
    case wm::SetFocus:
      FormWindowActivated(window);
      break;
    case wm::DrawItem:
      if (lParam) ButtonDraw(*reinterpret_cast<const DrawItemInfo*>(lParam));
      return 1;
    case wm::Notify: {
      const auto* info = reinterpret_cast<const NotifyInfo*>(lParam);
      // A link reports several mouse messages; acting on the button's release alone gives one hook
      // call per click.
      if (info && info->code == notify::Link && info->mouseMessage == wm::LButtonUp) {
        richTextHook(info->control);
        return 0;
      }
      break;
    }
    case wm::KeyDown:
      if (wParam == vk::Escape) {
        WinClose(window);
        return 0;
      }
      break;
    case wm::CtlColorEdit:
    case wm::CtlColorBtn:
    case wm::CtlColorStatic: {
      auto* control = reinterpret_cast<WinHandle>(lParam);
      uint16_t kind = message == wm::CtlColorEdit ? 1 : message == wm::CtlColorBtn ? 2 : 0;
      if (message == wm::CtlColorStatic && ops) {
        int id = ops->getDlgCtrlId(control);
        // Read-only edit boxes ask for their colours as static texts do, so the control number
        // tells them from labels and selects the washed edit colours.
        if (id >= ctl::FirstField && id < ctl::ReadOnlyEnd) kind = 1 | kWashed;
      }
      return reinterpret_cast<intptr_t>(ControlColours(reinterpret_cast<PaintDc>(wParam), control, kind));
    }
    case wm::Paint:
      if (paintedFn && painted != window) {
        // The form is noted before the message is posted, so more paints in the meantime post
        // nothing. Posting, instead of calling, lets the default painting finish first.
        painted = window;
        WinPost(window, kFormPainted, 0, 0);
      }
      break;
    case kFormPainted:
      // Checked again because the function may have been taken away while the message was waiting.
      if (paintedFn) paintedFn(window);
      return 0;
    case kFormPrivate:
      // The action number 23 fills the low byte and wParam the byte above it: wParam 2 gives 535.
      ScreenControlEvent(window, static_cast<uint16_t>(wParam * 256 + 23));
      return 0;
    default:
      break;
  }
  return kPassOn;
}
