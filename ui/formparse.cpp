// Form parsing: a form text and its options become a ScreenDef with fields, names, edit order and layout.
#include "ui/formparse.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/params.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "core/blocks.h"
#include "lang/brackets.h"
#include "lang/definitions.h"
#include "lang/evaluator.h"
#include "core/hooks.h"
#include "core/vararrays.h"
#include "lang/variables.h"
#include "ui/formtext.h"
#include "ui/geometry.h"

namespace {

constexpr uint16_t kMaxAttr = 1024;
// The width sizeForm starts from, so it is a floor for what the fields ask for; a positive first
// item of the screen size option replaces it and may go below.
constexpr uint16_t kMinFormCols = 25;
constexpr uint16_t kFormNameMax = 8;
constexpr uint16_t kLastValuesName = 6;  // items of list 9
constexpr uint16_t kLastValues = 7;

// Texts of the ScreenDef, appended into one registered block that grows.
// Spans stay valid across growth; views are taken only when it is complete.
struct Arena {
  uint8_t* block;
  uint32_t size;
  uint32_t used;
  // The first failure sticks: later arenaAdd calls do nothing and give an empty span, so a caller
  // may add several texts and test code once afterwards.
  RunCode code;
};

// Appends a copy of text and returns its place as an offset, not a pointer, because growing may
// move the block. An empty text takes no room and may leave the arena without a block.
TextSpan arenaAdd(Arena& arena, StrRef text) {
  if (arena.code) return TextSpan{0, 0};
  if (RunCode code = strValid(text)) {
    arena.code = code;
    return TextSpan{0, 0};
  }
  if (text.len == 0) return TextSpan{arena.used, 0};
  if (arena.used + text.len > arena.size) {
    // Room starts at 512 and doubles until the text fits: with 500 bytes used, a text of 100 needs
    // 600, so 512 becomes 1024.
    uint32_t size = arena.size ? arena.size : 512;
    while (size < arena.used + text.len) size *= 2;
    // A text that lies in the arena itself must be read from the new block.
    bool inside = arena.block && text.ptr >= reinterpret_cast<const char*>(arena.block) &&
                  text.ptr < reinterpret_cast<const char*>(arena.block) + arena.used;
    // The offset has to be taken before the block grows, since the old address may no longer hold
    // the text afterwards. readOptions can hand in such texts, as it looks up option values in a
    // view of the arena.
    uint32_t insideAt =
        inside ? static_cast<uint32_t>(text.ptr - reinterpret_cast<const char*>(arena.block)) : 0;
    uint8_t* grown =
        arena.block ? BlockGrow(blockTag::Screens, arena.block, arena.size, size) : BlockNew(blockTag::Screens, size);
    if (grown == nullptr) {
      arena.code = rc::OutOfMemory;
      return TextSpan{0, 0};
    }
    arena.block = grown;
    arena.size = size;
    if (inside) text.ptr = reinterpret_cast<const char*>(grown) + insideAt;
  }
  std::memmove(arena.block + arena.used, text.ptr, text.len);
  TextSpan span{arena.used, text.len};
  arena.used += text.len;
  return span;
}

// The view holds until the next arenaAdd that grows the block. An empty span gives kEmpty itself,
// whose pointer AcceptWinSelect compares against.
StrRef arenaView(const Arena& arena, TextSpan span) {
  if (arena.block == nullptr || span.len == 0) return kEmpty;
  return strMake(reinterpret_cast<const char*>(arena.block) + span.offset, span.len);
}

// What the first pass learns of a field for the layout pass.
struct FieldTemp {
  // Counts the empty items too, so it can be larger than the field's own number; layFields passes
  // it on to FormLabelPrefix.
  uint16_t itemNumber;  // among all items of the field list
  RowColMarks marks;
  TextSpan label;  // the whole label text, position prefix included
};

RunCode itemFailure(RunCode code, StrRef item) {
  return errorFail(code, area::Screens, item, true);
}

// Limits a signed number to 0..65535: -3 gives 0 and 70000 gives 65535. Besides lengths it also
// serves rows, columns and file numbers.
uint16_t clampLength(int32_t v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

// The type letter and length of a type text; a V type takes those of its
// variable "_V<number>$".
RunCode readType(StrRef typeText, StrRef item, FieldDef& field) {
  if (typeText.len == 0) return itemFailure(rc::BadInputData, item);
  char type = upper(typeText.ptr[0]);
  StrRef rest = strMake(typeText.ptr + 1, static_cast<uint16_t>(typeText.len - 1));
  // A type V3 looks up the variable _V3$; if that holds A20, the field becomes type A with length
  // 20. The lookup goes one step deep: a value that starts with V again is refused with
  // BadInputData.
  if (type == 'V') {
    uint16_t mark = tempMark();
    StrRef name = strFormat(64, "_V%s$"_sr, {rest});
    if (RunCode code = strValid(name)) return itemFailure(code, item);
    if (varFind(name).number == kNoVar) {
      tempRelease(mark);
      return itemFailure(formcode::VariableMissing, item);
    }
    RunCode got = varGet(name);
    StrRef value = tempTop();
    if (isError(got) || value.len == 0 || upper(value.ptr[0]) == 'V') {
      tempRelease(mark);
      return itemFailure(isError(got) ? got : rc::BadInputData, item);
    }
    type = upper(value.ptr[0]);
    // The length is read before tempRelease, because value is a view of the temp stack entry that
    // the release drops.
    int32_t length = strToInt(strMake(value.ptr + 1, static_cast<uint16_t>(value.len - 1)));
    tempRelease(mark);
    field.type = type;
    field.inputLength = clampLength(length);
  } else {
    field.type = type;
    field.inputLength = clampLength(strToInt(rest));
  }
  field.storedLength = field.inputLength;
  // Only the stored length is cut: D10 keeps an input length of 10 but takes 8 bytes in the
  // record.
  if (field.type == 'D' && field.storedLength > 8) field.storedLength = 8;
  if (field.type == 'R' && hookGet(hook::RichText) == nullptr) {
    return errorFail(rc::InternalError, area::Screens, item, true);
  }
  return 0;
}

// First pass over one field item: parts, label, type, marks and prefix.
RunCode readItem(StrRef item, uint16_t itemNumber, FieldDef& field, FieldTemp& temp, Arena& arena) {
  uint16_t mark = tempMark();
  temp.itemNumber = itemNumber;
  StrRef stripped = FormStripRowCol(item, &temp.marks);
  if (RunCode code = strValid(stripped)) return itemFailure(code, item);
  uint16_t parts = FormPartCount(stripped);
  RunCode code = 0;
  if (parts > kFormParts || parts <= 1) {
    // One part names a file field, which nothing resolves without a dictionary.
    code = itemFailure(rc::BadInputData, item);
  } else if (FormPart(stripped, formpart::Label).len == 0 && FormPart(stripped, formpart::Target).len == 0) {
    code = itemFailure(rc::BadInputData, item);
  }
  if (code == 0) {
    StrRef label = EvalText(FormPart(stripped, formpart::Label));
    if (RunCode bad = strValid(label)) {
      code = itemFailure(bad, item);
    } else {
      // Copied while the temp entry still exists. The position prefix stays in the text because
      // layFields needs it later.
      temp.label = arenaAdd(arena, label);
      if (arena.code) code = arena.code;
    }
  }
  if (code == 0) {
    StrRef typeText = EvalText(FormPart(stripped, formpart::Type));
    code = strValid(typeText) ? itemFailure(strValid(typeText), item) : readType(typeText, item, field);
  }
  tempRelease(mark);
  field.status = code;
  return code;
}

// Spans of the items of an option value held in the arena, one per field.
void itemSpans(Arena& arena, TextSpan list, FieldDef* fields, uint16_t count, FieldItem which, bool unquote) {
  StrRef view = arenaView(arena, list);
  FormWalk walk = FormWalkStart(view, ',');
  StrRef item;
  for (uint16_t f = 0; f < count && FormWalkNext(walk, item); ++f) {
    if (unquote && item.len >= 2 && isQuote(item.ptr[0]) &&
        item.ptr[item.len - 1] == item.ptr[0]) {
      item = strMake(item.ptr + 1, static_cast<uint16_t>(item.len - 2));
    }
    // The distance inside the view is added to the list's own offset. With a list at offset 40 and
    // a quoted item of 5 characters starting 6 bytes in, unquoting moves the start to 7, which
    // gives offset 47 and length 3.
    uint32_t offset = list.offset + static_cast<uint32_t>(item.ptr - view.ptr);
    fields[f].items[static_cast<int>(which)] = TextSpan{offset, item.len};
  }
}

// Looks up an option by its parameter number. The result replaces the temporaries made here as one
// temp entry, so the caller keeps its own mark and releases it; a parameter without a name gives
// an empty text.
StrRef optionOf(StrRef options, uint16_t paramNumber) {
  uint16_t mark = tempMark();
  StrRef name = paramName(paramNumber);
  if (RunCode code = strValid(name)) return strError(code);
  return tempResult(mark,
                    name.len ? paramValue(options, name, paramFlag::Unquote | paramFlag::Clean) : kEmpty);
}

bool optionPresent(StrRef options, StrRef name) {
  uint16_t mark = tempMark();
  // Presence is judged by the code of the result and not by its length, so an entry with an empty
  // value still counts as present.
  StrRef value = paramValue(options, name, paramFlag::MissingCode);
  bool present = strValid(value) == 0;
  tempRelease(mark);
  return present;
}

// The fallback stands in for an error or an empty value. A written 0 is a value and is returned as
// 0.
int32_t optionNumber(StrRef options, uint16_t paramNumber, int32_t fallback) {
  uint16_t mark = tempMark();
  StrRef value = optionOf(options, paramNumber);
  int32_t n = strValid(value) || value.len == 0 ? fallback : strToInt(value);
  tempRelease(mark);
  return n;
}

// The position counts within the very text passed in, so it can be used with that text alone.
uint16_t optionPosition(StrRef options, uint16_t paramNumber) {
  uint16_t mark = tempMark();
  StrRef name = paramName(paramNumber);
  uint16_t at = strValid(name) || name.len == 0 ? kNotFound : strFindText(options, name, false);
  tempRelease(mark);
  return at;
}

// Decides the ending of a generated name: the listed types get "$", the others "#". The length 7
// keeps the terminating zero out of the search.
bool typeIsText(char type) { return type != 0 && std::memchr("ABCDFPS", type, 7) != nullptr; }

// The FD$ entry for fields that have no names: "_SCRF<i>$" or "_SCRF<i>#"
// by type, joined with ",", written as FD$="..." in front of the options.
StrRef namedOptions(StrRef options, const FieldDef* fields, uint16_t count) {
  uint16_t mark = tempMark();
  StrRef name = paramName(formopt::Fd);
  if (RunCode code = strValid(name)) return strError(code);
  StrRef names = kEmpty;
  for (uint16_t f = 1; f <= count; ++f) {
    StrRef one = strFormat(16, typeIsText(fields[f - 1].type) ? "_SCRF%i$"_sr : "_SCRF%i#"_sr, {f});
    names = strJoin(names, ',', one);
    if (RunCode code = strValid(names)) {
      tempRelease(mark);
      return strError(code);
    }
    // Drops the intermediate texts of this round and keeps the two still needed, so the temp stack
    // does not grow with the number of fields. They are passed by address so that tempKeep can
    // update them.
    tempKeep(mark, {&name, &names});
  }
  // For two fields of types A and N the result starts with FD$="_SCRF1$,_SCRF2#", followed by ":"
  // and the given options.
  StrRef entry = strConcat(strConcat(name, "=\""_sr), strConcat(names, "\""_sr));
  return tempResult(mark, strJoin(entry, ':', options));
}

// Null pointers are skipped, so it serves both a parse that failed early and a finished ScreenDef.
void blocksFree(uint8_t* fieldsBlock, uint8_t* arenaBlock, uint8_t* defBlock) {
  if (fieldsBlock) BlockFree(blockTag::Screens, fieldsBlock);
  if (arenaBlock) BlockFree(blockTag::Screens, arenaBlock);
  if (defBlock) BlockFree(blockTag::Screens, defBlock);
}

// Everything AcceptWinSelect works on.
struct Parse {
  StrRef fields;   // the field list (view into the pushed form text)
  StrRef options;  // as given
  uint16_t flags;
  // Equal to parsed when there is a field list, otherwise the number of names in the FD$ option.
  // Just the first parsed entries of table have a matching entry in temps.
  uint16_t count;   // fields in the table
  uint16_t parsed;  // fields in the field list
  FieldDef* table;
  uint8_t* tableBlock;
  Arena arena;
  FieldTemp temps[kMaxFormFields];
  TextSpan optionsSpan, nameSpan;
  ScreenDef def;
};

// Fills table and temps in step, one entry for each item that is not empty. It does no bounds
// check, so AcceptWinSelect must have counted the items and sized the table first.
RunCode readFields(Parse& p) {
  uint16_t itemNumber = 0, field = 0;
  StrRef item;
  for (FormWalk walk = FormWalkStart(p.fields, ','); FormWalkNext(walk, item);) {
    if (itemNumber < 0xFFFF) ++itemNumber;
    // An empty item uses up an item number but no field: if the second of three items is empty,
    // the third becomes field 2 with itemNumber 3.
    if (item.len == 0) continue;
    RETURN_IF_ERROR(readItem(item, itemNumber, p.table[field], p.temps[field], p.arena));
    if (RunCode code = p.table[field].status) return code;
    ++field;
  }
  return 0;
}

// The visible part of a field's label (after its last "}") as a span.
TextSpan visibleSpan(const Arena& arena, TextSpan label) {
  StrRef view = arenaView(arena, label);
  StrRef visible = FormLabelPrefix(view, 0, 0).visible;
  return TextSpan{label.offset + static_cast<uint32_t>(visible.ptr - view.ptr), visible.len};
}

// Rows, columns, widths and label places (the layout in cells).
void layFields(Parse& p) {
  bool flowing = (p.flags & formflag::Flowing) != 0;
  // For a flowing form this is the running column; otherwise it is fixed below, one past the
  // longest visible label, so labels of 4 and 7 characters put the controls in column 8.
  int32_t column = 1;
  for (uint16_t f = 0; f < p.parsed; ++f)
    p.table[f].items[static_cast<int>(FieldItem::Label)] = visibleSpan(p.arena, p.temps[f].label);
  if (!flowing) {
    uint16_t longest = 0;
    for (uint16_t f = 0; f < p.parsed; ++f)
      longest = std::max(longest, p.table[f].items[static_cast<int>(FieldItem::Label)].len);
    column = 1 + longest;
  }
  int32_t cols = FormCols();
  int32_t left = GeomValue(geom::FormGeometry, geom::Left);
  int32_t spacing = GeomValue(geom::FormGeometry, geom::Spacing);
  for (uint16_t f = 0; f < p.parsed; ++f) {
    FieldDef& field = p.table[f];
    const FieldTemp& temp = p.temps[f];
    // Needs the label with its prefix, hence temp.label and not the visible span stored above.
    LabelPrefix prefix = FormLabelPrefix(arenaView(p.arena, temp.label), temp.itemNumber, column);
    int32_t row = prefix.row, at = column;
    int32_t labelRow = 0, labelColumn = 0;
    if (prefix.present && prefix.columnGiven) {
      labelRow = row;
      labelColumn = prefix.column < 1 ? 1 : prefix.column;
      // Unless the form flows, the control starts behind its label: a prefix column of 10 with 5
      // characters after the prefix puts the label at 10 and the control at 15.
      at = flowing ? prefix.column : prefix.column + prefix.afterPrefix.len;
    }
    // Marks from the item override both the prefix and the computed column. They move the control,
    // while a label column set by the prefix stays as it is.
    if (temp.marks.row) row = temp.marks.row;
    if (temp.marks.column) at = temp.marks.column;
    if (row < 1) row = 1;
    if (at < 1) at = 1;
    field.row = clampLength(row);
    field.column = clampLength(at);
    field.labelRow = clampLength(labelColumn ? (labelRow < 1 ? 1 : labelRow) : row);
    // 0 means that the prefix gave no label column; a given one is raised to at least 1 above, so
    // the two cases stay apart. Without one the label takes the control's row.
    field.labelColumn = clampLength(labelColumn);
    int32_t width =
        field.type == 'R' ? field.items[static_cast<int>(FieldItem::Label)].len : field.inputLength;
    // Cells left after the left margin and the spacing. With 80 columns, left 2, spacing 1 and a
    // control at column 20 there are 57, so an input length of 100 shows in 57 cells; inputLength
    // itself is unchanged.
    int32_t room = cols - left - spacing - at;
    if (field.type != 'R' && room < width) width = room;
    // Type R skips the limit above, so this one keeps it within the last column. A control that
    // starts beyond the form gives a negative width, which becomes 0.
    if (width > cols - at + 1) width = cols - at + 1;
    if (width < 0) width = 0;
    field.width = clampLength(width);
    // One empty cell between neighbours: with no prefixes or marks, widths 10 and 5 put three
    // controls at columns 1, 12 and 18.
    if (flowing) column += width + 1;
  }
}

// Needs the types from readFields for generated names and leaves names, group and file bindings
// for settleFields. From the copy in the arena onwards, every lookup uses that copy and not
// p.options.
RunCode readOptions(Parse& p) {
  ScreenDef& def = p.def;
  uint16_t mark = tempMark();
  StrRef fdName = paramName(formopt::Fd);
  if (RunCode code = strValid(fdName)) return code;
  StrRef given = paramValue(p.options, fdName, paramFlag::Unquote | paramFlag::Clean);
  // Names are generated for the whole form when FD$ is missing or empty; a list that is merely too
  // short is completed field by field further down.
  StrRef options = given.len == 0 ? namedOptions(p.options, p.table, p.count) : p.options;
  if (RunCode code = strValid(options)) {
    tempRelease(mark);
    return code;
  }
  // The text must be in the arena before the release below, as generated options exist only on the
  // temp stack.
  p.optionsSpan = arenaAdd(p.arena, options);
  tempRelease(mark);
  if (p.arena.code) return p.arena.code;

  struct PerField {
    uint16_t param;
    FieldItem which;
    bool unquote;
  };
  constexpr PerField perField[] = {
      {formopt::Fd, FieldItem::Name, false},
      {formopt::Assign, FieldItem::Assign, false},
      {formopt::Alarm, FieldItem::Alarm, false},
      {formopt::Perform, FieldItem::Perform, false},
      {formopt::UpdFields, FieldItem::UpdFields, false},
      {formopt::Windows, FieldItem::Windows, false},
      {formopt::Menu, FieldItem::Menu, true},
      {formopt::FldButtons, FieldItem::Buttons, false},
  };
  TextSpan fdSpan{0, 0};
  for (const PerField& item : perField) {
    uint16_t itemMark = tempMark();
    // The view is taken anew in each round because the arenaAdd of the previous round may have
    // moved the block.
    StrRef value = optionOf(arenaView(p.arena, p.optionsSpan), item.param);
    if (RunCode code = strValid(value)) return code;
    TextSpan span = arenaAdd(p.arena, value);
    tempRelease(itemMark);
    if (p.arena.code) return p.arena.code;
    if (item.which == FieldItem::Name) fdSpan = span;
    itemSpans(p.arena, span, p.table, p.count, item.which, item.unquote);
  }
  // Fields beyond the given FD$ names get the generated name of their number.
  for (uint16_t f = 1; f <= p.count; ++f) {
    FieldDef& field = p.table[f - 1];
    // Covers empty items as well as missing ones: with two names for three fields, a third field
    // of type A becomes _SCRF3$. These names go into the field table and not into the FD$ text of
    // the options copy.
    if (field.items[static_cast<int>(FieldItem::Name)].len != 0) continue;
    uint16_t nameMark = tempMark();
    StrRef generated = strFormat(16, typeIsText(field.type) ? "_SCRF%i$"_sr : "_SCRF%i#"_sr, {f});
    field.items[static_cast<int>(FieldItem::Name)] = arenaAdd(p.arena, generated);
    tempRelease(nameMark);
  }
  if (p.arena.code) return p.arena.code;

  // No arenaAdd follows in this function, so this view may be kept to its end.
  StrRef copy = arenaView(p.arena, p.optionsSpan);
  int32_t begin = optionNumber(copy, formopt::BeginFld, 1);
  // The option counts from 1 and is stored one lower: 3 becomes 2, while 1, anything smaller or a
  // missing option gives 0.
  def.beginField = static_cast<uint16_t>(begin > 1 ? (begin > 0xFFFF ? 0xFFFF : begin) - 1 : 0);
  def.keyMap = static_cast<uint16_t>(optionNumber(copy, formopt::KeyMap, sysInt(sysvar::KeyMap)));
  def.indexFlags =
      optionNumber(copy, formopt::UnicNdx, 0) != 0 || optionNumber(copy, formopt::AutoNdx, 0) != 0;
  // The three positions are taken in the copy, since an FD$ entry put in front shifts everything
  // behind it.
  def.setPos = optionPosition(copy, formopt::Set);
  def.ik1Pos = optionPosition(copy, formopt::Ik1);
  def.reloptPos = optionPosition(copy, formopt::RelOpt);

  // Group: the FD$ positions of the two BOUNDS$ names.
  uint16_t groupMark = tempMark();
  StrRef bounds = optionOf(copy, formopt::Bounds);
  StrRef fd = arenaView(p.arena, fdSpan);
  if (!strValid(bounds) && bounds.len) {
    uint16_t first = strItemFind(fd, strItemSpan(bounds, ',', 1), ',');
    uint16_t last = strItemFind(fd, strItemSpan(bounds, ',', 2), ',');
    // Both names must be found in FD$ and lie within the table, otherwise the group is left unset.
    // The order does not matter: with fields A$,B$,C$ the bounds C$,A$ give the group 1 to 3.
    if (first && last && first <= p.count && last <= p.count) {
      def.groupFirst = first < last ? first : last;
      def.groupLast = first < last ? last : first;
    }
  }
  tempRelease(groupMark);
  // Comes after the bounds on purpose: in a flowing form the group is the whole form, whatever the
  // option says.
  if (p.flags & formflag::Flowing && p.count) {
    def.groupFirst = 1;
    def.groupLast = p.count;
  }

  // File binding: "file;field" items of FILEDEF$; the item after the last
  // field's is the form's file.
  uint16_t fileMark = tempMark();
  StrRef fileDef = optionOf(copy, formopt::FileDef);
  if (!strValid(fileDef) && fileDef.len) {
    // With two fields, "1;3,1;4,1" binds field 1 to file 1 field 3 and field 2 to file 1 field 4,
    // and the third item makes file 1 the form's file. An item needs both numbers above zero to
    // bind its field.
    def.file = clampLength(strToInt(strItemSpan(fileDef, ',', static_cast<uint16_t>(p.count + 1))));
    for (uint16_t f = 1; f <= p.count; ++f) {
      StrRef item = strItemSpan(fileDef, ',', f);
      int32_t file = strToInt(strItemSpan(item, ';', 1)), number = strToInt(strItemSpan(item, ';', 2));
      if (file > 0 && number > 0) {
        p.table[f - 1].file = clampLength(file);
        p.table[f - 1].fileField = clampLength(number);
      }
    }
  }
  tempRelease(fileMark);
  return 0;
}

// Edit positions, flags and offsets of every field.
RunCode settleFields(Parse& p) {
  ScreenDef& def = p.def;
  TempScope scope;
  StrRef copy = arenaView(p.arena, p.optionsSpan);
  StrRef hidden = optionOf(copy, formopt::Hidden);
  StrRef noEdit = optionOf(copy, formopt::NoEdit);
  if (!strValid(noEdit) && noEdit.len) noEdit = ExpandBrackets(noEdit, 0, kEmpty);
  StrRef edit = optionOf(copy, formopt::Edit);
  StrRef clear = optionOf(copy, formopt::Clear);
  for (StrRef s : {hidden, noEdit, edit, clear}) {
    if (RunCode code = strValid(s)) return code;
  }
  uint32_t offset = 0;
  for (uint16_t f = 1; f <= p.count; ++f) {
    FieldDef& field = p.table[f - 1];
    StrRef name = arenaView(p.arena, field.items[static_cast<int>(FieldItem::Name)]);
    // A field bound to a file other than the form's does not get an edit position through the
    // ordinary rule below.
    bool ownFile = field.file == 0 || field.file == def.file;
    // The order of the cases matters: types R and O get no edit position even when listed as
    // hidden, and hidden wins over the edit and no-edit lists.
    if (field.type == 'R' || field.type == 'O') {
      field.editPosition = kEditNone;
    } else if (name.len && strItemFind(hidden, name, ',')) {
      field.editPosition = kEditHidden;
    } else if (name.len == 0) {
      field.editPosition = f;
    } else if ((!strItemFind(noEdit, name, ',') && ownFile) || f == def.beginField) {
      // The place in the edit list becomes the position: with the list C$,A$,B$ the field B$ gets
      // 3. A field that is not listed uses its own number.
      uint16_t listed = strItemFind(edit, name, ',');
      field.editPosition = listed ? listed : f;
    } else {
      field.editPosition = kEditNone;
    }
    uint16_t flags = 0;
    if (strToInt(strItemSpan(clear, ',', f)) == 0) flags |= fieldflag::Format;
    if (field.file) flags |= fieldflag::Bound;
    // The test for a nonzero file keeps an unbound field from matching a form that has no file,
    // where both numbers are 0.
    if (field.file && field.file == def.file) flags |= fieldflag::FormFile;
    if (field.items[static_cast<int>(FieldItem::Assign)].len) flags |= fieldflag::Assign;
    if (field.items[static_cast<int>(FieldItem::Perform)].len) flags |= fieldflag::Perform;
    if (field.items[static_cast<int>(FieldItem::UpdFields)].len) flags |= fieldflag::UpdFields;
    if (field.items[static_cast<int>(FieldItem::Alarm)].len) flags |= fieldflag::Alarm;
    // A windows item alone is not enough: the options must also hold an entry named after the
    // field with "$" added, so NAME$ needs NAME$$.
    if (field.items[static_cast<int>(FieldItem::Windows)].len && name.len) {
      uint16_t windowMark = tempMark();
      StrRef windowName = strConcat(name, "$"_sr);
      if (!strValid(windowName) && optionPresent(copy, windowName)) flags |= fieldflag::Window;
      tempRelease(windowMark);
    }
    if (field.editPosition != kEditNone && field.editPosition != kEditHidden) flags |= fieldflag::Editable;
    field.flags = flags;
    // Stored lengths of 20, 8 and 5 give offsets 0, 20 and 28 and a record of 33 bytes. The sum is
    // kept in 32 bits and tested after each field, so the cast here does not cut anything off.
    field.offset = static_cast<uint16_t>(offset);
    offset += field.storedLength;
    if (offset > 0xFFFF) return errorRecord(rc::OutOfMemory, area::Screens);
  }
  def.recordLength = static_cast<uint16_t>(offset);
  return 0;
}

// With SizeFromFields: the rightmost field end and the last row, then the
// SCREENSIZE$ items.
void sizeForm(Parse& p) {
  int32_t cols = kMinFormCols, rows = 1;
  for (uint16_t f = 0; f < p.count; ++f) {
    const FieldDef& field = p.table[f];
    if (field.column + field.width - 1 > cols) cols = field.column + field.width - 1;
    if (field.row > rows) rows = field.row;
  }
  uint16_t mark = tempMark();
  StrRef size = optionOf(arenaView(p.arena, p.optionsSpan), formopt::ScreenSize);
  uint16_t items = strValid(size) ? 0 : strItemCount(size, ',');
  // A missing item reads as 0, and since only values above 0 are applied below, a short list and a
  // written 0 both leave the setting alone.
  auto item = [&](uint16_t n) { return n <= items ? strToInt(strItemSpan(size, ',', n)) : 0; };
  if (item(1) > 0) cols = item(1);
  if (item(2) > 0) rows = item(2);
  auto small = [](int32_t v) { return static_cast<int16_t>(v > 0x7FFF ? 0x7FFF : v); };
  FormGeometrySet(geom::Cols, small(cols));
  FormGeometrySet(geom::Rows, small(rows));
  if (items > 2) {
    constexpr int margins[] = {geom::Left, geom::Top, geom::Right, geom::Bottom, geom::Spacing};
    // Items 3 to 7 are left, top, right, bottom and spacing, in the order of the array.
    for (uint16_t n = 3; n <= 7; ++n)
      if (item(n) > 0) FormGeometrySet(margins[n - 3], small(item(n)));
  }
  tempRelease(mark);
}

// Copies the finished definition from the stack into its own block and stores the pointer in the
// table. On failure it frees just that block; the field table and the texts remain the caller's to
// free.
RunCode registerDef(Parse& p, uint16_t& number) {
  auto* record = reinterpret_cast<ScreenDef*>(BlockNew(blockTag::Screens, sizeof(ScreenDef)));
  if (record == nullptr) return errorRecord(rc::OutOfMemory, area::Screens);
  *record = p.def;
  number = arrayInfo(formtable::ScreenDefs, kArrayCount);
  // Takes the first entry that ScreenDefFree left empty; if there is none, number stays at the
  // count and the entry is appended.
  for (uint16_t n = 0; n < number; ++n) {
    if (ScreenDefAt(n) == nullptr) {
      number = n;
      break;
    }
  }
  if (RunCode code = arraySet(formtable::ScreenDefs, number, &record, sizeof record)) {
    BlockFree(blockTag::Screens, record);
    return errorRecord(code, area::Screens);
  }
  return 0;
}

}  // namespace

StrRef FormNameOf(const StrRef* labels, uint16_t count) {
  uint16_t mark = tempMark();
  if (count == 0) return tempResult(mark, kEmpty);
  uint16_t each = kFormNameMax / count;
  // With more than 8 labels the division gives 0, so each adds one character until the name is
  // full. Three labels give 2 each: Name, Street and City make NaStCi.
  if (each < 1) each = 1;
  char name[kFormNameMax];
  uint16_t length = 0;
  for (uint16_t f = 0; f < count && length < kFormNameMax; ++f) {
    for (uint16_t i = 0; i < each && i < labels[f].len && length < kFormNameMax; ++i)
      name[length++] = labels[f].ptr[i];
  }
  return tempResult(mark, strMake(name, length));
}

RunCode AcceptWinSelect(StrRef form, uint16_t flags) {
  if (RunCode code = strValid(form)) return code;
  uint16_t mark = tempMark();
  StrRef text = FormApplySemicolons(form);
  if (RunCode code = strValid(text)) return code;
  FormTextParts parts = FormSplit(text);
  if (RunCode code = listPush(list::ParamBlocks, parts.options)) {
    tempRelease(mark);
    return errorRecord(code, area::Screens);
  }
  // The height just after the push. finish pops only when the list is back at this height, so that
  // it removes the entry pushed here and not another one.
  uint16_t blocks = listCount(list::ParamBlocks);
  // Every exit from here on must go through finish or fail. The field list and options are views
  // of text, which is held on the temp stack until this release.
  auto finish = [&](RunCode code) {
    if (listCount(list::ParamBlocks) == blocks) listPop(list::ParamBlocks);
    tempRelease(mark);
    return code;
  };

  // Zeroed so that fail can be used before the arena has a block.
  Parse p{};
  p.fields = parts.fields;
  p.options = parts.options;
  p.flags = flags;
  p.parsed = FormFieldCount(parts.fields);
  // Has to precede the parse: temps and labels have room for kMaxFormFields entries and are
  // indexed without a further check.
  if (p.parsed > kMaxFormFields)
    return finish(itemFailure(rc::BadInputData, FormFieldItem(parts.fields, kMaxFormFields + 1)));
  uint16_t fdCount = 0;
  if (p.parsed == 0) {
    uint16_t fdMark = tempMark();
    StrRef fd = optionOf(parts.options, formopt::Fd);
    fdCount = strValid(fd) ? 0 : strItemCount(fd, ',');
    tempRelease(fdMark);
    // Unlike a field list that is too long, surplus names are cut off here without an error.
    if (fdCount > kMaxFormFields) fdCount = kMaxFormFields;
  }
  p.count = p.parsed ? p.parsed : fdCount;
  int32_t attr = optionNumber(parts.options, formopt::MaxIdsAttr, 0);
  uint16_t attrCount = static_cast<uint16_t>(attr < 0 ? 0 : attr > kMaxAttr ? kMaxAttr : attr);

  // One block holds the field table, the attribute control numbers and their colour pairs, each
  // part starting at a multiple of 8. A table of 100 bytes with 3 attributes puts the numbers at
  // 104 and the pairs at 112. The table comes first, so freeing def.fields frees all three.
  uint32_t tableBytes = uint32_t{p.count} * sizeof(FieldDef);
  uint32_t attrAt = (tableBytes + 7) & ~uint32_t{7};
  uint32_t pairsAt = (attrAt + uint32_t{attrCount} * sizeof(uint16_t) + 7) & ~uint32_t{7};
  uint32_t blockBytes = pairsAt + uint32_t{attrCount} * sizeof(ColourPair);
  p.tableBlock = BlockNew(blockTag::Screens, blockBytes ? blockBytes : 8);
  if (p.tableBlock == nullptr) return finish(errorRecord(rc::OutOfMemory, area::Screens));
  p.table = reinterpret_cast<FieldDef*>(p.tableBlock);
  for (uint16_t f = 0; f < p.count; ++f) {
    p.table[f] = FieldDef{};
    // Fields known only by their FD$ name keep these defaults, one below the other in column 1,
    // because layFields handles parsed fields alone.
    p.table[f].type = 'A';
    p.table[f].row = f + 1;
    p.table[f].column = 1;
  }
  auto fail = [&](RunCode code) {
    blocksFree(p.tableBlock, p.arena.block, nullptr);
    return finish(code);
  };

  // The order is fixed: labels and types first, then the layout that uses them, then options that
  // need the types for names, and last the edit positions and flags that need names and file
  // bindings.
  if (RunCode code = readFields(p)) return fail(code);
  layFields(p);

  // Form name from the visible labels.
  StrRef labels[kMaxFormFields];
  for (uint16_t f = 0; f < p.parsed; ++f)
    labels[f] = arenaView(p.arena, p.table[f].items[static_cast<int>(FieldItem::Label)]);
  uint16_t nameMark = tempMark();
  StrRef formName = FormNameOf(labels, p.parsed);
  // The labels are views and may be stale once this call has grown the arena, so the name is built
  // from them beforehand.
  p.nameSpan = arenaAdd(p.arena, formName);
  tempRelease(nameMark);
  if (p.arena.code) return fail(p.arena.code);

  if (RunCode code = readOptions(p)) return fail(code);
  if (RunCode code = settleFields(p)) return fail(code);
  // Makes sure that there is a value block even if no text was added, since the pointers below
  // refer to it.
  if (p.arena.block == nullptr && arenaAdd(p.arena, " "_sr).len == 0) return fail(rc::OutOfMemory);

  ScreenDef& def = p.def;
  def.fieldCount = p.count;
  def.fields = p.table;
  def.valueBlock = p.arena.block;
  def.valueSize = p.arena.used;
  // Plain views are allowed from here on because the arena no longer grows; they share the
  // lifetime of valueBlock.
  def.options = arenaView(p.arena, p.optionsSpan);
  if (def.options.ptr == kEmpty.ptr) def.options = strMake(reinterpret_cast<const char*>(p.arena.block), 0);
  def.formName = arenaView(p.arena, p.nameSpan);
  def.attrCount = attrCount;
  def.attrControls = reinterpret_cast<uint16_t*>(p.tableBlock + attrAt);
  def.attrColours = reinterpret_cast<ColourPair*>(p.tableBlock + pairsAt);
  for (uint16_t a = 0; a < attrCount; ++a) def.attrColours[a] = ColourPair{kNoColour, kNoColour};
  for (ColourPair& pair : def.colours) pair = ColourPair{kNoColour, kNoColour};

  // The layout is already settled at this point, so the new size and margins do not change the
  // widths and columns computed by layFields.
  if (flags & formflag::SizeFromFields) sizeForm(p);

  // A different form forgets the values last confirmed in another.
  if (!strEquals(listGet(list::Language, kLastValuesName), def.formName)) {
    listSet(list::Language, kLastValues, kEmpty);
    listSet(list::Language, kLastValuesName, def.formName);
  }
  def.openCount = 1;

  uint16_t number = kNoForm;
  if (RunCode code = registerDef(p, number)) return fail(code);
  // Only the definition changes; the current window number is passed back as it was. From here the
  // blocks belong to the registered ScreenDef, hence finish and not fail.
  formCurrentSet(ScreenWinCurrentNumber(), number);
  return finish(0);
}

void ScreenDefFree(uint16_t number) {
  ScreenDef* def = ScreenDefAt(number);
  if (def == nullptr) return;
  // The block addresses are read from def before the call, so def itself can be freed last. Until
  // the entry is removed or cleared below, the table still holds the old pointer.
  blocksFree(reinterpret_cast<uint8_t*>(def->fields), def->valueBlock, reinterpret_cast<uint8_t*>(def));
  uint16_t count = arrayInfo(formtable::ScreenDefs, kArrayCount);
  if (number + 1 == count) {
    arrayDelete(formtable::ScreenDefs, number);
    // Trailing empty entries go too, so numbers are taken again from the end.
    while ((count = arrayInfo(formtable::ScreenDefs, kArrayCount)) > 0 && ScreenDefAt(count - 1) == nullptr)
      arrayDelete(formtable::ScreenDefs, count - 1);
  } else {
    // An entry in the middle is set to null and not deleted, so the later definitions keep their
    // numbers; registerDef fills the gap again.
    ScreenDef* none = nullptr;
    arraySet(formtable::ScreenDefs, number, &none, sizeof none);
  }
}
