// Form records: the parsed form, its fields, the open form window, and what a form run returns.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "ui/colours.h"
#include "ui/platform/platform.h"

// ---- Limits and fixed numbers

// A form holds at most 80 fields: edit positions run from 1 to 80 and 81
// marks a hidden field, so an 81st field could not be told from a hidden one.
constexpr uint16_t kMaxFormFields = 80;
constexpr uint16_t kEditNone = 0;     // edit position: shown, not editable
constexpr uint16_t kEditHidden = 81;  // edit position: no control at all
constexpr uint16_t kNoFormField = 0xFFFF;
constexpr uint16_t kNoForm = 0xFFFF;
constexpr uint16_t kNoList = 0xFFFF;  // per-field tables of a ScreenWin start so

// Codes of the form engine beyond the common ones.
namespace formcode {
constexpr RunCode NoWindow = 179;         // a window, chooser button or "Ok" button cannot be made
constexpr RunCode VariableMissing = 181;  // a V field's variable does not exist
}  // namespace formcode

// Variable arrays holding one pointer per record (the kind-4 and kind-5 tables).
namespace formtable {
constexpr uint16_t ScreenDefs = 4;
constexpr uint16_t ScreenWins = 5;
}  // namespace formtable

// Control numbers.
namespace ctl {
constexpr int Cancel = 1110;
constexpr int FirstField = 2000;   // field f is 1999 + f
constexpr int ReadOnlyEnd = 2500;  // field controls below this take read-only colours
constexpr int FieldEnd = 3000;
constexpr int Ok = 3100;
constexpr int FirstList = 3500;  // drop-down list n is 3500 + n
constexpr int ListEnd = 3600;
constexpr int FirstChooser = 3800;  // chooser button of field f is 3799 + f
constexpr int FirstLabel = 4300;    // label: cols * row + 4300 + column
}  // namespace ctl

constexpr int fieldControlNumber(uint16_t field) { return ctl::FirstField - 1 + field; }

// Field flags (FieldDef::flags).
namespace fieldflag {
constexpr uint16_t Format = 1;      // unless CLEAR$ says otherwise
constexpr uint16_t Bound = 2;       // bound to a file field
constexpr uint16_t Assign = 4;      // has an ASSIGN$ item
constexpr uint16_t FormFile = 16;   // its file is the form's file
constexpr uint16_t Perform = 32;    // has a PERFORM$ item
constexpr uint16_t UpdFields = 64;  // has an UPDFIELDS$ item
constexpr uint16_t Window = 256;    // has a WINDOWS$ item and a parameter of its name + "$"
constexpr uint16_t Editable = 512;
constexpr uint16_t Alarm = 1024;  // has an ALARM$ item
}  // namespace fieldflag

// Chooser kinds (ScreenWin::chooserOf).
namespace chooserkind {
constexpr uint16_t File = 1, Path = 2, Color = 3, Font = 4;
}  // namespace chooserkind

// Flags of RunForm.
namespace formflag {
constexpr uint16_t KeepMargins = 0x0001;
constexpr uint16_t Variant34 = 0x0020;
constexpr uint16_t SizeFromFields = 0x0040;
constexpr uint16_t Flowing = 0x0080;
constexpr uint16_t PlaceRight = 0x0100;
constexpr uint16_t KeepSize = 0x2000;
constexpr uint16_t CollectAlways = 0x4000;
constexpr uint16_t MantKind = 0x8000;
constexpr uint16_t System = 0x4040;  // what the system's own callers pass
}  // namespace formflag

// Action and event words handed to ScreenControlEvent and the callbacks (low
// byte the action, high byte a parameter).
namespace action {
constexpr uint16_t Next = 1, Previous = 2, NextDown = 31, PreviousUp = 32;
constexpr uint16_t Typed = 24;  // a Ctrl+] text was pushed on list 30
constexpr uint16_t Help = 19, Restore = 20, Cancel = 21, EndInput = 22, Record = 25;
constexpr uint16_t CloseRequest = 28, CloseWindow = 29, ShowInvalid = 30;
constexpr uint16_t Private18 = 18;  // private message 0x88E1 of an edit box
constexpr uint16_t FieldEntered = 38;
constexpr uint16_t Chooser = 50;
constexpr uint16_t FocusArrives = 91, FocusLeaves = 92, ListConfirmed = 94, FirstFocus = 95;
constexpr uint16_t ConfirmParameter = 100;
constexpr uint16_t word(uint16_t number, uint16_t parameter) {
  return static_cast<uint16_t>(parameter << 8 | number);
}
}  // namespace action

// Result bits of actions (values below 128).
namespace actionresult {
constexpr uint16_t CloseBit = 0x08;
constexpr uint16_t NotHandled = 163;
}  // namespace actionresult

// Parameter numbers of the options that forms read (names via paramName).
namespace formopt {
constexpr uint16_t Menu = 2, MaxIdsAttr = 8;
constexpr uint16_t ScreenSize = 11, Set = 12, Edit = 14, NoEdit = 15, Help = 19, Hidden = 21;
constexpr uint16_t RelOpt = 22, UnicNdx = 23, AutoNdx = 24, KeyMap = 25, ScrColors = 30;
constexpr uint16_t Bounds = 52, BeginFld = 57;
constexpr uint16_t Fd = 61, Alarm = 62, Assign = 63, FileDef = 65, Perform = 66, UpdFields = 67;
constexpr uint16_t Widths = 68, Types = 69, Windows = 70, Clear = 71, OnConfirm = 72, OnCancel = 73;
constexpr uint16_t FldButtons = 74, Ik1 = 76;
constexpr uint16_t Index = 104;
}  // namespace formopt

// ---- Records

// A span of text inside a ScreenDef's value block (length 0: empty).
struct TextSpan {
  uint32_t offset;
  uint16_t len;
};

// Which per-field option item a FieldDef keeps (FieldText).
// Label is the visible label text (after any position prefix).
enum class FieldItem : uint8_t {
  Name,
  Assign,
  Alarm,
  Perform,
  UpdFields,
  Windows,
  Menu,
  Buttons,
  Label,
  Count
};

struct FieldDef {
  RunCode status;        // parse code; a field with one is never stored
  uint16_t row, column;  // cells of FormGeometry, 1-based
  uint16_t storedLength;
  uint16_t inputLength;
  uint16_t width;            // display width in cells
  uint16_t editPosition;     // kEditNone, kEditHidden, else the place in the edit order
  uint16_t file, fileField;  // bound file field (0 when none)
  uint16_t flags;            // fieldflag
  TextSpan items[static_cast<int>(FieldItem::Count)];
  uint16_t offset;       // of its value in the record buffers
  char type;             // type letter ('A', 'N', '1'..'9', 'L', 'S', ...)
  WinHandle control;     // nullptr when it has none
  uint16_t labelRow;     // where its label goes; labelColumn 0: the label
  uint16_t labelColumn;  // ends just before the field's column
};

struct ScreenDef {
  uint16_t openCount;
  uint16_t fieldCount;
  uint16_t groupFirst, groupLast;  // BOUNDS$ as field numbers; 0 when no group
  uint16_t beginField;             // BEGINFLD% - 1
  uint16_t contextItems;
  uint16_t recordLength;
  uint16_t file;  // bound file number, 0 for none
  uint16_t indexFlags;
  uint16_t layoutVariant;  // given to ScreenSetWin
  uint16_t keyMap;
  uint8_t* valueBlock;  // registered block: FieldDefs, texts
  uint32_t valueSize;
  FieldDef* fields;                    // fieldCount entries, field f at fields[f - 1]
  StrRef options;                      // with the FD$ entry in front when it was added
  StrRef formName;                     // at most 8 characters
  uint16_t setPos, ik1Pos, reloptPos;  // positions in `options`, kNotFound when absent
  ColourPair colours[4];               // labels, edit boxes, buttons, unused
  uint16_t attrCount;                  // MAX_IDS_ATTR%
  uint16_t* attrControls;              // attrCount control numbers
  ColourPair* attrColours;             // attrCount pairs
};

// An action callback: gets an action word, gives the action result.
using FormActionFn = uint16_t (*)(uint16_t actionWord);
// A chaining callback: gets the ScreenWin number, the current field and the
// action word; gives the next action word, or -1 to stop.
using FormChainFn = int32_t (*)(uint16_t formNumber, uint16_t field, uint16_t actionWord);
// A final callback: gets the action number, gives the action result.
using FormFinalFn = uint16_t (*)(uint16_t action);

// State flags of a ScreenWin.
namespace winstate {
constexpr uint16_t NoCallbacks = 0x80;  // callbacks are not stored and ScreenAction runs only moves
}  // namespace winstate

struct ScreenWin {
  uint16_t def;           // ScreenDef number
  uint16_t file;          // bound file number
  uint32_t cellSize;      // packed size in pixels
  uint16_t currentField;  // 0 when none
  uint16_t keyNumber;     // INDEX%, at least 1
  uint16_t viewMode;      // 0xFFFF normal
  uint16_t state;         // winstate
  WinHandle window;
  FormActionFn action;
  FormChainFn chain;
  FormFinalFn final;
  uint8_t* valueBlock;  // registered block holding the buffers below
  char* record;         // current record buffer, recordLength bytes (blank-filled)
  char* saved;          // the values as they were loaded
  char* key;            // two key buffers of keyLength bytes
  char* keySaved;
  uint16_t keyLength;
  uint16_t* listOf;     // per field: drop-down table entry, kNoList
  uint16_t* chooserOf;  // per field: chooserkind, kNoList
};

// What RunForm gives. `values` and `condition` are pushed on the temporary
// stack, values first; the caller releases them with its own mark. Both are
// empty texts when there is nothing to give.
struct FormResult {
  uint16_t lastKey;
  StrRef values;
  StrRef condition;
  RunCode code;
};

// ---- Access to the records (ui/formtypes.cpp)

// The current ScreenWin and its number; nullptr (kNoForm) when no form is
// current. The current ScreenDef is the current ScreenWin's, or the form
// parsed last while its window is not made yet.
ScreenWin* ScreenWinCurrent();
uint16_t ScreenWinCurrentNumber();
ScreenDef* ScreenDefCurrent();
uint16_t ScreenDefCurrentNumber();
// Records by number; nullptr for a number that holds none.
ScreenWin* ScreenWinAt(uint16_t number);
ScreenDef* ScreenDefAt(uint16_t number);
// The ScreenWin whose window is `window`, kNoForm when none.
uint16_t ScreenWinOfWindow(WinHandle window);
// Makes another ScreenWin current: the bound file's key is kept in the key
// buffer of the form being left and _KEYMAP follows the new form. 163 for a
// number that holds none.
RunCode ScreenWinMakeCurrent(uint16_t number);

// Field f (1-based) of the current form, nullptr when out of range or no form.
FieldDef* FormField(uint16_t field);
// The field whose control number is `control` (fields 2000 up, drop-down
// lists 3500 up through the ScreenWin's table, chooser buttons 3800 up), 0
// when none.
uint16_t FormFieldOfControl(int control);
// The field whose FD$ name is `name` (exact), 0 when none.
uint16_t FormFieldByName(const ScreenDef& def, StrRef name);
// A field's option item (view into the value block; empty when it has none).
StrRef FieldText(const ScreenDef& def, const FieldDef& field, FieldItem which);
// Field f's bytes in the current (or saved) record buffer of a ScreenWin: a
// view of storedLength bytes, empty for a bad field.
StrRef FieldValue(const ScreenWin& win, uint16_t field);
StrRef FieldSavedValue(const ScreenWin& win, uint16_t field);
// The value of option `paramNumber` (formopt) in the form's options copy, as
// paramGet reads it (unquoted, upper case unless quoted); pushed.
StrRef FormOption(const ScreenDef& def, uint16_t paramNumber);

// ---- Field input, defined by the field-input module (ui/field*.cpp)
// The form build and the window procedures call these.

// Stores and shows a value in field f (flags 0x76 for user input, 0x74 to
// show again, 0x676 for chooser results).
RunCode FieldStore(uint16_t flags, uint16_t field, StrRef value);
// Reads a control's content back into its field.
RunCode FieldReadBack(int control);
// The next field in edit order after `current` (0: before the first) by
// step +1 or -1; -1 when there is none.
int FieldNext(int current, int step);
// Handles one event or action word of a form control or the form window;
// gives the action result (results of 122 and above have been shown).
uint16_t ScreenControlEvent(WinHandle control, uint16_t eventWord);
// The default action callback that RunForm registers.
uint16_t ScreenActionDefault(uint16_t actionWord);
// The keyboard rules of an edit box for wm::KeyDown, wm::KeyUp and wm::Char
// (wParam the virtual key or the character); true when the key is consumed.
bool FieldEditKey(WinHandle edit, uint32_t message, uintptr_t wParam);
// The key code of a virtual key (the key table; 4 for any other key) and
// the action word the current key map gives for a key code.
uint16_t KeyCodeOf(uint16_t virtualKey);
uint16_t KeyMapAction(uint16_t keyCode);
// The form window got the focus: the first-focus logic (tag, action 95 the
// first time, 91 later, the trace line). Gives the action result.
uint16_t FormWindowActivated(WinHandle form);
// Builds the FormResult from the current form and releases it (FormRelease).
FormResult FormCollect(uint16_t keyCode, StrRef formText, uint16_t flags);

// ---- Form lifecycle, defined by the form build (ui/formrun.cpp)

// Releases the current form after its result was collected: its drop-down
// lists, FormGeometry, the ScreenWin (the previous one becomes current) and,
// when its open count reaches 0, the ScreenDef.
void FormRelease();
