// Form build: the ScreenWin of a parsed form, its colours, labels, controls, initial values and "Ok" button.
#include "ui/formbuild.h"

#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/blocks.h"
#include "lang/evaluator.h"
#include "core/vararrays.h"
#include "lang/variables.h"
#include "ui/colours.h"
#include "ui/controls.h"
#include "ui/formparse.h"
#include "ui/formtext.h"
#include "ui/geometry.h"

namespace {

// Builds the runtime side of a form whose definition is already current: its value buffers,
// colours, labels, field controls, first values and button. ScreenWinCreate comes first, because
// it enters the new ScreenWin in the table and makes it current, and the label, control, callback
// and button steps work on that current form. FormInitialValues then passes each field's value
// through FieldStore, so defaults take the same path as typed input. ScreenWinFree releases the
// buffers and the table slot.
constexpr uint16_t kSystemColours = 16;  // item of list 0
constexpr uint16_t kLastValues = 7;      // item of list 9
constexpr uint16_t kEmptiedList = 38;
// Contains the FileField, Perform and Redisplay bits but neither Raw nor Always, so an initial
// value is formatted, and an unchanged one is not written again.
constexpr uint16_t kStoreInput = 0x76;

uint16_t cellWidth() { return sizeWidth(ScreenCellSize(0)); }
uint16_t cellHeight() { return sizeHeight(ScreenCellSize(0)); }

// A static text at a row and column: x half a cell left of the column, the
// text's width and a quarter cell, one cell high.
RunCode labelAt(WinHandle window, uint16_t row, uint16_t column, StrRef text, uint16_t alignment) {
  if (text.len == 0) return 0;
  int32_t cw = cellWidth();
  // The label starts half a cell early and gets a quarter cell of spare width: five characters at
  // cell width 8 take 42. A start left of the window is moved to 0.
  int32_t x = CellX(column) - cw / 2;
  int32_t width = int32_t{text.len} * cw + cw / 4;
  WinHandle label = LabelCreate(window, CellY(row), x < 0 ? 0 : x, width, cellHeight(), text, alignment,
                                FormLabelNumber(row, column));
  return label ? 0 : errorRecord(formcode::NoWindow, area::Screens);
}

}  // namespace

RunCode ScreenWinCreate(WinHandle window) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) return rc::BadInputData;
  uint16_t defNumber = ScreenDefCurrentNumber();
  uint16_t count = def->fieldCount;
  uint16_t keyLength = 0;  // forms here are bound to no file with keys
  // One block holds the record, its saved copy and then two tables with an entry per field.
  // Rounding up to 8 keeps the tables aligned: a record length of 45 puts them at 96, and three
  // fields make the size 108.
  uint32_t tablesAt = (2u * def->recordLength + 2u * keyLength + 7) & ~7u;
  uint32_t size = tablesAt + 2u * count * sizeof(uint16_t);
  uint8_t* block = BlockNew(blockTag::Screens, size ? size : 8);
  auto* win = reinterpret_cast<ScreenWin*>(BlockNew(blockTag::Screens, sizeof(ScreenWin)));
  // Either allocation can fail alone, so the one that succeeded is given back.
  if (block == nullptr || win == nullptr) {
    if (block) BlockFree(blockTag::Screens, block);
    if (win) BlockFree(blockTag::Screens, win);
    return errorRecord(rc::OutOfMemory, area::Screens);
  }
  *win = ScreenWin{};
  win->def = defNumber;
  win->file = def->file;
  win->cellSize = ScreenCellSize(0);
  win->currentField = 0;
  uint16_t mark = tempMark();
  int32_t key = strToInt(FormOption(*def, formopt::Index));
  tempRelease(mark);
  // Brings the key number into 1 to 65535, so 0 or a negative option selects key 1.
  win->keyNumber = static_cast<uint16_t>(key < 1 ? 1 : key > 0xFFFF ? 0xFFFF : key);
  win->viewMode = 0xFFFF;
  win->window = window;
  win->valueBlock = block;
  win->record = reinterpret_cast<char*>(block);
  win->saved = win->record + def->recordLength;
  win->key = win->saved + def->recordLength;
  win->keySaved = win->key + keyLength;
  win->keyLength = keyLength;
  // Blanks both the record and its saved copy, so they start out equal.
  std::memset(block, ' ', 2u * def->recordLength);
  win->listOf = reinterpret_cast<uint16_t*>(block + tablesAt);
  win->chooserOf = win->listOf + count;
  // Runs over both tables at once, since chooserOf begins right where listOf ends.
  for (uint16_t f = 0; f < 2 * count; ++f) win->listOf[f] = kNoList;

  // Starts as the append position; the loop replaces it with the lowest empty slot that
  // ScreenWinFree left behind.
  uint16_t number = arrayInfo(formtable::ScreenWins, kArrayCount);
  for (uint16_t n = 0; n < number; ++n) {
    if (ScreenWinAt(n) == nullptr) {
      number = n;
      break;
    }
  }
  if (RunCode code = arraySet(formtable::ScreenWins, number, &win, sizeof win)) {
    BlockFree(blockTag::Screens, block);
    BlockFree(blockTag::Screens, win);
    return errorRecord(code, area::Screens);
  }
  // Switched only once the table holds the window, so a failed build leaves the former form
  // current.
  formCurrentSet(number, defNumber);
  // KeyMapAction reads this variable, so the form's own key map applies from here on.
  sysIntSet(sysvar::KeyMap, static_cast<int16_t>(def->keyMap));
  return 0;
}

void ScreenWinFree(uint16_t number) {
  ScreenWin* win = ScreenWinAt(number);
  if (win == nullptr) return;
  // The record, key and table pointers all lie inside this block, and its address is in win, so it
  // has to go before win itself.
  BlockFree(blockTag::Screens, win->valueBlock);
  BlockFree(blockTag::Screens, win);
  uint16_t count = arrayInfo(formtable::ScreenWins, kArrayCount);
  // Window numbers are table positions, so a slot in the middle is only emptied and the others
  // keep their numbers. With windows 0, 1 and 2, freeing 1 leaves a gap; freeing 2 afterwards
  // removes both slots.
  if (number + 1 == count) {
    arrayDelete(formtable::ScreenWins, number);
    while ((count = arrayInfo(formtable::ScreenWins, kArrayCount)) > 0 && ScreenWinAt(count - 1) == nullptr)
      arrayDelete(formtable::ScreenWins, count - 1);
  } else {
    ScreenWin* none = nullptr;
    arraySet(formtable::ScreenWins, number, &none, sizeof none);
  }
}

RunCode FormColoursRead(ScreenDef& def) {
  uint16_t mark = tempMark();
  StrRef list = FormOption(def, formopt::ScrColors);
  if (strValid(list) || list.len == 0) list = listGet(list::Environment, kSystemColours);
  RunCode code = ColorPairsRead(list, def.colours);
  // Released only after the pairs are read, because the option text may lie on the temporary
  // stack.
  tempRelease(mark);
  if (isError(code)) errorRecord(code, area::Screens);
  return code;
}

StrRef FormTitleItem(StrRef title, uint16_t n) {
  if (RunCode code = strValid(title)) return strError(code);
  // Title items are split plainly: a quote in a title is only a quote.
  char sep = std::memchr(title.ptr, 0, title.len) ? '\0' : ',';
  uint16_t item = 1, start = 0;
  // Runs one step past the text so that the last item is closed too: item 2 of "Orders,Main" ends
  // at position 11. A number beyond the last item gives an empty text.
  for (uint32_t at = 0; at <= title.len; ++at) {
    if (at == title.len || title.ptr[at] == sep) {
      if (item == n) return strMake(title.ptr + start, static_cast<uint16_t>(at - start));
      ++item;
      start = static_cast<uint16_t>(at + 1);
    }
  }
  return strMake(title.ptr + title.len, 0);
}

int FormLabelNumber(uint16_t row, uint16_t column) {
  // Distinct for columns 1 to FormCols(): with 80 columns, row 2 column 80 adds 240 to the base
  // and row 3 column 1 adds 241.
  return int{FormCols()} * row + ctl::FirstLabel + column;
}

RunCode FormLabelsCreate(StrRef title, uint16_t flags) {
  ScreenWin* win = ScreenWinCurrent();
  ScreenDef* def = ScreenDefCurrent();
  if (win == nullptr || def == nullptr) return rc::BadInputData;
  StrRef header = FormTitleItem(title, 2);
  if (!strValid(header) && header.len) {
    // With "," separating the title, the header is one line; with zero bytes
    // it is a comma list of lines.
    bool lines = std::memchr(title.ptr, 0, title.len) != nullptr;
    uint16_t count = lines ? strItemCount(header, ',') : 1;
    for (uint16_t n = count; n >= 1; --n) {
      StrRef line = lines ? strItemSpan(header, ',', n) : header;
      RETURN_IF_ERROR(labelAt(win->window, n, 1, line, 0));
    }
  }
  // Flowing forms get their header lines but no field labels.
  if (flags & formflag::Flowing) return 0;
  for (uint16_t f = 1; f <= def->fieldCount; ++f) {
    const FieldDef& field = def->fields[f - 1];
    if (field.editPosition == kEditHidden) continue;
    StrRef text = FieldText(*def, field, FieldItem::Label);
    if (text.len == 0) continue;
    uint16_t row = field.labelRow ? field.labelRow : field.row;
    // Without a label column the text ends just before the field: column 20 and six characters
    // start at 14. The signed type lets a long label go below 1, where it is then set to column 1.
    int32_t column = field.labelColumn ? field.labelColumn : int32_t{field.column} - text.len;
    RETURN_IF_ERROR(labelAt(win->window, row, static_cast<uint16_t>(column < 1 ? 1 : column), text, 1));
  }
  return 0;
}

RunCode ScreenSetWin(uint16_t variant) {
  ScreenDef* def = ScreenDefCurrent();
  assertOrStop(def != nullptr && ScreenWinCurrent() != nullptr, "ScreenSetWin"_sr);
  def->layoutVariant = variant;
  // An odd variant creates no field controls here and empties the list instead.
  if (variant & 1) return listTrim(kEmptiedList, 0);
  for (uint16_t f = 1; f <= def->fieldCount; ++f) {
    // Fields of the group are left out; a groupFirst of 0 means the form has none.
    if (def->groupFirst && f >= def->groupFirst && f <= def->groupLast) continue;
    RETURN_IF_ERROR(FieldControlCreate(f));
  }
  return 0;
}

RunCode ScreenActionSet(FormActionFn action, FormChainFn chain, FormFinalFn final) {
  ScreenWin* win = ScreenWinCurrent();
  assertOrStop(win != nullptr, "ScreenActionSet"_sr);
  // Reports success although the callbacks stay as they were.
  if (win->state & winstate::NoCallbacks) return 0;
  win->action = action;
  win->chain = chain;
  win->final = final;
  return 0;
}

RunCode FormInitialValues(StrRef form) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) return rc::BadInputData;
  uint16_t mark = tempMark();
  StrRef text = FormApplySemicolons(form);
  if (RunCode code = strValid(text)) return code;
  StrRef fields = FormSplit(text).fields;
  bool quietDates = sysBit(sysvar::AuxStat, auxBit::KeepEmptyDates);
  // Holds for the whole loop and is put back below; errors therefore end the loop through result
  // instead of returning from inside it.
  sysBitSet(sysvar::AuxStat, auxBit::KeepEmptyDates, true);
  RunCode result = 0;
  uint16_t count = def->fieldCount;
  for (uint16_t f = 1; f <= count && result == 0; ++f) {
    // Frees each field's temporary strings before the next, so stack use does not grow with the
    // number of fields.
    uint16_t fieldMark = tempMark();
    StrRef item = FormStripRowCol(FormFieldItem(fields, f), nullptr);
    RunCode code = strValid(item);
    if (code == 0) {
      // A default in the form is evaluated as an expression; otherwise field f takes item f of the
      // last values, trimmed and unquoted.
      StrRef given = FormPart(item, formpart::Default);
      StrRef value = given.len ? EvalText(given)
                               : strUnquote(strTrim(strItemSpan(listGet(list::Language, kLastValues), ',', f),
                                                    kEmpty, trimSide::Both));
      code = FieldStore(kStoreInput, f, value);
    }
    // Only real errors stop the loop; lesser codes from FieldStore are dropped.
    if (isError(code)) result = code;
    tempRelease(fieldMark);
  }
  sysBitSet(sysvar::AuxStat, auxBit::KeepEmptyDates, quietDates);
  tempRelease(mark);
  return result;
}

RunCode FormOkButton() {
  ScreenWin* win = ScreenWinCurrent();
  const PlatformOps* ops = platform();
  if (win == nullptr) return rc::BadInputData;
  if (ops == nullptr) return platformRequire();
  // A second call finds the existing button and adds no duplicate.
  if (ops->getDlgItem(win->window, ctl::Ok)) return 0;
  int32_t y = CellBottomY(0) - cellHeight() / 2;
  WinHandle button = ButtonCreate(win->window, CellRightX(14), y < 0 ? 0 : y, CellsWidth(12), cellHeight(),
                                  "Ok"_sr, ctl::Ok);
  return button ? 0 : errorRecord(formcode::NoWindow, area::Screens);
}
