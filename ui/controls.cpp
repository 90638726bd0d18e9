// Controls of a form: creation by field type, fonts and texts, drop-down lists, buttons, labels, rich text.
#include "ui/controls.h"

#include "core/bytes.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/variables.h"
#include "ui/fonts.h"
#include "ui/formtext.h"
#include "ui/geometry.h"

namespace {

// Creates, replaces and reads the native child controls of a form. FieldControlCreate works on the
// current window and screen definition: it derives style and size from the field, makes the
// control, stores its handle in the field and adds a chooser button where the field's button text
// names a chooser. Drop-down lists sit in a shared table and are known to callers by slot number,
// and a slot becomes free again once its window is gone. Other controls are reached by handle or
// control number. Creation needs a platform backend, and failures come back as codes, null handles
// or kNoList.
constexpr uint32_t kControlBase = ws::Child | ws::Visible | ws::TabStop;  // 0x50010000
constexpr uint32_t kEditStyle = kControlBase | ws::EditAutoHScroll;       // 0x50010080
constexpr uint32_t kListStyle = kControlBase | ws::VScroll;               // with the combo kind: 0x50210002
constexpr uint32_t kCheckBoxStyle = kControlBase | 0x80 | ws::ButtonCheckBox;  // 0x50010082

// A null slot is free. A filled one may hold a window that has since been destroyed, so the code
// asks isWindow before relying on it.
WinHandle lists[kDropDownLists];

uint16_t cellWidth() { return sizeWidth(ScreenCellSize(0)); }
uint16_t cellHeight() { return sizeHeight(ScreenCellSize(0)); }

// Where a control at a row and column starts: a quarter cell left of the
// column (at least 1).
int32_t controlX(uint16_t column) {
  int32_t x = CellX(column) - cellWidth() / 4;
  return x < 1 ? 1 : x;
}

WinHandle makeControl(StrRef className, StrRef text, uint32_t style, uint32_t exStyle, WinHandle parent,
                      int32_t x, int32_t y, int32_t width, int32_t height, int id) {
  const PlatformOps* ops = platform();
  // An invalid text is treated like a failed creation, so callers need only one null check for a
  // missing backend, a bad text and a refused window.
  if (ops == nullptr || strValid(text)) return nullptr;
  WindowDesc desc{};
  desc.className = className;
  desc.title = text;
  desc.style = style;
  desc.exStyle = exStyle;
  desc.x = x;
  desc.y = y;
  desc.width = width;
  desc.height = height;
  desc.parent = parent;
  desc.controlId = id;
  return ops->createWindow(desc);
}

bool numericType(char type) {
  return type == 'N' || type == 'L' || type == 'O' || (type >= '1' && type <= '9');
}

// A choice without its surrounding quotes, as a view.
StrRef unquoted(StrRef item) {
  // The length test stops a lone quote from counting as its own partner, and both ends must carry
  // the same quote. The result points into the item and lives no longer than it.
  if (item.len >= 2 && isQuote(item.ptr[0]) && item.ptr[item.len - 1] == item.ptr[0])
    return strMake(item.ptr + 1, static_cast<uint16_t>(item.len - 2));
  return item;
}

bool checkBoxField(const FieldDef& field) {
  // Both FieldControlStyle and FieldControlCreate ask here, so that the style and the window class
  // are chosen by the same rule.
  return field.type == 'L' && sysBit(sysvar::AuxStat, auxBit::CheckBoxes);
}

}  // namespace

uint32_t FieldControlStyle(const FieldDef& field) {
  bool editable = (field.flags & fieldflag::Editable) != 0;
  if (checkBoxField(field)) return kCheckBoxStyle | (editable ? 0 : ws::Disabled);
  if (field.type == 'S') return kListStyle | ws::ComboDropDown | (editable ? 0 : ws::Disabled);
  // A rich-text box is read-only rather than disabled, so that its links
  // still answer clicks.
  if (field.type == 'R') return kEditStyle | ws::EditReadOnly;
  uint32_t style = kEditStyle;
  if (field.type == 'P') style |= ws::EditPassword;
  // A numeric field is right-aligned only while it is editable; a disabled one keeps the default
  // alignment.
  if (!editable) {
    style |= ws::Disabled;
  } else if (numericType(field.type)) {
    style |= ws::EditRight;
  }
  return style;
}

int32_t FieldControlWidth(uint16_t cells, uint16_t cellWidth) {
  // Takes half a cell off for each ten cells beyond the first, with a remainder of 6 or more
  // counting as a further ten. With 8-pixel cells, 26 cells give 3 tens and 208 - 4 * 2 = 200.
  // Below 6 cells the factor is -1 and the control grows instead: 5 cells give 44.
  int32_t tens = cells / 10 + (cells % 10 >= 6 ? 1 : 0);
  int32_t width = int32_t{cells} * cellWidth - (cellWidth / 2) * (tens - 1);
  return width < 15 ? 15 : width;
}

uint16_t ChooserKindOf(StrRef item) {
  uint16_t mark = tempMark();
  StrRef word = strCase(strTrim(item, kEmpty, trimSide::Both), caseMode::Upper);
  // The position in this list is the chooser kind, so " file " gives 1 and "Font" gives 4;
  // reordering the words would change stored kinds. An invalid or unknown word ends as kNoList,
  // not 0.
  uint16_t kind = strValid(word) ? 0 : strItemFind("FILE,PATH,COLOR,FONT"_sr, word, ',');
  tempRelease(mark);
  return kind ? kind : kNoList;
}

RunCode FieldControlCreate(uint16_t number) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = ScreenDefCurrent();
  FieldDef* field = FormField(number);
  if (win == nullptr || def == nullptr || field == nullptr) return rc::BadInputData;
  // A hidden field counts as success without a control, and this holds even when no backend is
  // present.
  if (field->editPosition == kEditHidden) return 0;
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  int32_t cw = cellWidth(), ch = cellHeight();
  int32_t fontHeight = sizeHeight(ScreenCellSize(1));
  int32_t x = controlX(field->column), y = CellY(field->row);
  int32_t width = FieldControlWidth(field->width, static_cast<uint16_t>(cw));
  // The cell height is the upper limit, so that controls on neighbouring rows do not overlap: a
  // font height of 16 gives 24 in a 30-pixel cell but 20 in a 20-pixel one.
  int32_t height = fontHeight + 8 < ch ? fontHeight + 8 : ch;
  int id = fieldControlNumber(number);
  uint32_t style = FieldControlStyle(*field);
  WinHandle control = nullptr;
  if (field->type == 'S') {
    // ListCreate builds its own style and width, so the values worked out above do not reach the
    // list. That is why a field that is not editable is disabled separately below.
    uint16_t entry =
        ListCreate(win->window, field->row, field->column, FieldText(*def, *field, FieldItem::Menu), true);
    if (entry == kNoList) return errorRecord(formcode::NoWindow, area::Screens);
    // Field numbers count from 1, the window's arrays from 0.
    win->listOf[number - 1] = entry;
    control = ListHandle(entry);
    if (!(field->flags & fieldflag::Editable)) ops->enableWindow(control, false);
  } else if (checkBoxField(*field)) {
    // A check box is four cells wide and a full cell high, whatever the field's width.
    control = makeControl("BUTTON"_sr, kEmpty, style, 0, win->window, x, y, CellsWidth(4), ch, id);
    if (control) ControlSubclass(control, subclass::CheckBox);
  } else if (field->type == 'R') {
    // The normal view gets a border and the subclass for links; other views get neither.
    // RichEditRecreate makes the same choice from its mode.
    bool normalView = win->viewMode == 0xFFFF;
    control = makeControl("RICHEDIT50W"_sr, kEmpty, style, normalView ? ws::ExClientEdge : 0, win->window, x,
                          y, width, height, id);
    if (control) ControlSubclass(control, normalView ? subclass::RichLinks : subclass::RichEdit);
  } else {
    control = makeControl("EDIT"_sr, kEmpty, style, ws::ExClientEdge, win->window, x, y, width, height, id);
    if (control) {
      ops->limitText(control, field->inputLength);
      ControlSetFont(control, 1);
      ControlSubclass(control, subclass::Edit);
    }
  }
  if (control == nullptr) return errorRecord(formcode::NoWindow, area::Screens);
  field->control = control;
  // A password keeps its hidden characters in the control; as a value it is text.
  if (field->type == 'P') field->type = 'A';

  uint16_t kind = ChooserKindOf(FieldText(*def, *field, FieldItem::Buttons));
  if (kind != kNoList) {
    // The button sits half a cell to the right of the field's width. Its control number runs
    // parallel to the field number, with field 1 at ctl::FirstChooser, and the kind is noted only
    // once the button exists.
    WinHandle button = ButtonCreate(win->window, x + width + cw / 2, y, CellsWidth(2), ch, "..."_sr,
                                    ctl::FirstChooser - 1 + number);
    if (button == nullptr) return errorRecord(formcode::NoWindow, area::Screens);
    win->chooserOf[number - 1] = kind;
  }
  return 0;
}

RunCode ControlSetFont(WinHandle control, int flag) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  if (control == nullptr) return rc::BadInputData;
  GdiHandle font = nullptr;
  // Flag 1 asks for the screen font, packed with the face in the high byte and the style in the
  // low one. Any other flag, no screen font or a failed creation leads to the system font.
  if (flag == 1) {
    if (const FontRecord* screen = ScreenFont())
      font =
          FontCreate(screen->height, screen->width, static_cast<uint16_t>(screen->face << 8 | screen->style));
  }
  if (font == nullptr) font = ops->systemFont();
  if (font == nullptr) return formcode::NoWindow;
  ops->setFont(control, font);
  return 0;
}

StrRef ControlText(WinHandle control) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return strError(platformRequire());
  if (control == nullptr) return strError(rc::BadInputData);
  int32_t length = ops->textLength(control);
  if (length < 0) return strError(formcode::NoWindow);
  StrRef room = tempScratch();
  // One byte beyond the text is needed for the closing zero, so with 100 bytes of room a text of
  // 99 fits and one of 100 is refused.
  if (length >= room.len) return strError(rc::OutOfMemory);
  int32_t got = ops->getText(control, tempScratchBytes(), length + 1);
  if (got < 0) return strError(formcode::NoWindow);
  uint16_t mark = tempMark();
  // The count actually read is used, not the length asked for earlier. The text lies in scratch
  // space, so it is pushed before being handed out.
  return tempResult(mark, strMake(room.ptr, static_cast<uint16_t>(got)));
}

uint16_t ListCreate(WinHandle parent, uint16_t row, uint16_t column, StrRef choices, bool dropDown) {
  const PlatformOps* ops = platform();
  if (ops == nullptr || strValid(choices)) return kNoList;
  uint16_t entry = kNoList;
  for (uint16_t n = 0; n < kDropDownLists; ++n) {
    // Slots whose windows have vanished are cleared on the way, and the search stops at the first
    // free one.
    if (lists[n] != nullptr && !ops->isWindow(lists[n])) lists[n] = nullptr;
    if (lists[n] == nullptr) {
      entry = n;
      break;
    }
  }
  if (entry == kNoList) return kNoList;
  // The choices are walked twice: the window needs its width before it exists, and the items can
  // be added only afterwards. With 8-pixel cells and a longest choice of 3 characters, not
  // counting quotes, the width is 3 * 8 + 40 = 64.
  uint16_t longest = 0;
  StrRef item;
  for (FormWalk walk = FormWalkStart(choices, ','); FormWalkNext(walk, item);)
    if (unquoted(item).len > longest) longest = unquoted(item).len;
  int32_t width = int32_t{longest} * cellWidth() + 40;
  uint32_t style = kListStyle | (dropDown ? ws::ComboDropDown : ws::ComboDropDownList);
  WinHandle list = makeControl("COMBOBOX"_sr, kEmpty, style, 0, parent, controlX(column), CellY(row), width,
                               CellsHeight(5), ctl::FirstList + entry);
  if (list == nullptr) return kNoList;
  for (FormWalk walk = FormWalkStart(choices, ','); FormWalkNext(walk, item);)
    ops->comboAdd(list, unquoted(item));
  ControlSetFont(list, 1);
  ControlSubclass(list, subclass::List);
  contextOnRelease(ListTableReset);
  // Filled only after the window exists, so the earlier failure returns leave the slot free.
  lists[entry] = list;
  return entry;
}

void ListDestroy(uint16_t entry) {
  if (entry >= kDropDownLists || lists[entry] == nullptr) return;
  const PlatformOps* ops = platform();
  // The window may already have gone with its parent. The slot is emptied either way, so a second
  // call for the same entry does nothing.
  if (ops && ops->isWindow(lists[entry])) ops->destroyWindow(lists[entry]);
  lists[entry] = nullptr;
}

// The handle can belong to a destroyed window; ListSelectedText therefore checks it again.
WinHandle ListHandle(uint16_t entry) { return entry < kDropDownLists ? lists[entry] : nullptr; }

StrRef ListSelectedText(uint16_t entry, int32_t start) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return strError(platformRequire());
  WinHandle list = ListHandle(entry);
  if (list == nullptr || !ops->isWindow(list)) return strError(rc::BadInputData);
  uint16_t mark = tempMark();
  int32_t count = ops->comboCount(list);
  // A negative start takes the whole list, joined by zero bytes, and any other start takes that
  // one item. For A, B and C, -1 gives all three and 1 gives B. An empty list gives the empty text
  // for -1 but an error for 0.
  int32_t first = start < 0 ? 0 : start, last = start < 0 ? count - 1 : start;
  if (start >= count) return strError(rc::BadInputData);
  StrBuild build = strBuildStart();
  char text[1024];
  for (int32_t n = first; n <= last && build.code == 0; ++n) {
    int32_t length = ops->comboItemText(list, n, text, sizeof text);
    if (length < 0) {
      // The code is placed in the build rather than returned, so that strBuildEnd still closes it
      // and the result carries the error.
      build.code = rc::BadInputData;
      break;
    }
    if (n > first) strBuildByte(build, '\0');
    strBuildAdd(build, strMake(text, static_cast<uint16_t>(length)));
  }
  return tempResult(mark, strBuildEnd(build));
}

void ListTableReset() {
  const PlatformOps* ops = platform();
  // Slots with a living window are kept; only without a backend is the whole table cleared.
  for (WinHandle& list : lists)
    if (list && (ops == nullptr || !ops->isWindow(list))) list = nullptr;
}

WinHandle ButtonCreate(WinHandle parent, int32_t x, int32_t y, int32_t width, int32_t height, StrRef caption,
                       int controlNumber) {
  // The owner-draw setting is read at creation, so changing it later does not alter buttons
  // already made.
  uint32_t style = kControlBase | (sysBit(sysvar::AdmStat, admBit::OwnerDraw) ? ws::ButtonOwnerDraw : 0);
  WinHandle button = makeControl("BUTTON"_sr, caption, style, 0, parent, x, y, width, height, controlNumber);
  if (button) ControlSetFont(button, 1);
  return button;
}

WinHandle LabelCreate(WinHandle parent, int32_t y, int32_t x, int32_t width, int32_t height, StrRef text,
                      uint16_t flags, int controlNumber) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return nullptr;
  // Repeating the call for the same number replaces the label instead of stacking a second one.
  // The old control is gone even if the new one cannot be created.
  if (WinHandle old = ops->getDlgItem(parent, controlNumber)) ops->destroyWindow(old);
  // Right alignment wins when both bits are set, so flags 3 gives a right-aligned label.
  uint32_t style = ws::Child | ws::Visible | (flags & 1 ? ws::StaticRight : flags & 2 ? ws::StaticCentre : 0);
  // This function takes y before x, while makeControl takes x first.
  WinHandle label = makeControl("STATIC"_sr, text, style, 0, parent, x, y, width, height, controlNumber);
  if (label) ControlSetFont(label, 1);
  return label;
}

RunCode RichEditRecreate(uint16_t number, StrRef text, int mode) {
  const PlatformOps* ops = platform();
  if (ops == nullptr) return platformRequire();
  if (RunCode code = strValid(text)) return code;
  ScreenWin* win = ScreenWinCurrent();
  FieldDef* field = FormField(number);
  if (win == nullptr || field == nullptr || field->control == nullptr) return rc::BadInputData;
  // Position, size and control number must be read while the old box still exists. The rectangle
  // is in screen coordinates, but a child is placed relative to its parent, hence the conversion
  // in place.
  WinRect rect = ops->windowRect(field->control);
  ops->screenToClient(win->window, rect.x, rect.y);
  int id = ops->getDlgCtrlId(field->control);
  ops->destroyWindow(field->control);
  // Cleared at once, so that a failed creation does not leave the field with the handle of a
  // destroyed window.
  field->control = nullptr;
  WinHandle box =
      makeControl("RICHEDIT50W"_sr, text, FieldControlStyle(*field), mode == 0 ? ws::ExClientEdge : 0,
                  win->window, rect.x, rect.y, rect.width, rect.height, id);
  if (box == nullptr) return errorRecord(formcode::NoWindow, area::Screens);
  ControlSubclass(box, mode == 0 ? subclass::RichLinks : subclass::RichEdit);
  field->control = box;
  return 0;
}
