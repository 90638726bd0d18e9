// Form text syntax: the field list and its options, field items and their parts, position prefixes.
#pragma once

#include <cstdint>

#include "core/strref.h"

// A form text is a field list, optionally followed by " /" and the options.
// Field items are separated by "," and parts by ":" (outside quotes); every
// non-empty item is one field. A form text with no ":" but more than one ";"
// uses ";" as the part separator.

constexpr uint16_t kFormParts = 5;
namespace formpart {
constexpr uint16_t Label = 1, Type = 2, Target = 3, Default = 4, Variable = 5;
}  // namespace formpart

// The form text with the semicolon rule applied (every ";" becomes ":" when
// the text holds no ":" and more than one ";"), pushed; the code of an
// invalid text.
StrRef FormApplySemicolons(StrRef form);

// The field list and the options of a form text that already had the
// semicolon rule applied: views into it, split at the first " /" outside
// quotes (the options are empty when there is none).
struct FormTextParts {
  StrRef fields;
  StrRef options;
};
FormTextParts FormSplit(StrRef form);

// Walks the items of a list in one pass (split at `sep` outside quotes; an
// unclosed quote keeps the rest in one item). An empty list has no items.
struct FormWalk {
  StrRef text;
  uint32_t pos;
  char sep;
};
FormWalk FormWalkStart(StrRef list, char sep);
// The next item (a view) and true, or false after the last one.
bool FormWalkNext(FormWalk& walk, StrRef& item);

// Number of fields (non-empty items) of a field list.
uint16_t FormFieldCount(StrRef fields);
// The item of field `field` (1-based, counting non-empty items only): a view
// into `fields`; empty when there is no such field.
StrRef FormFieldItem(StrRef fields, uint16_t field);

// What "/ROW" and "/COL" set in an item (0 when absent).
struct RowColMarks {
  uint16_t row;
  uint16_t column;
};
// The item with every "/ROW" and "/COL" (outside quotes) and the digits after
// it removed, pushed; `marks` (when given) receives the last numbers found.
StrRef FormStripRowCol(StrRef item, RowColMarks* marks);

// Number of ":"-separated parts of an item (quote-aware).
uint16_t FormPartCount(StrRef item);
// Part `part` (1 to 5) of an item: a view, empty when absent.
StrRef FormPart(StrRef item, uint16_t part);

// A position prefix at the start of a label text: "{" row "," column "}".
// Each number may be empty or 0 (keep the default), begin with "+" or be
// negative (relative to the default), else absolute.
struct LabelPrefix {
  bool present;
  int32_t row;  // resulting row and column, defaults applied
  int32_t column;
  bool columnGiven;    // the column item was non-zero
  StrRef afterPrefix;  // the text after the first "}" (view)
  StrRef visible;      // the text after the last "}" (view)
};
// Reads the prefix of `label` against the default row and column. Without a
// prefix `visible` and `afterPrefix` are the whole label.
LabelPrefix FormLabelPrefix(StrRef label, int32_t defaultRow, int32_t defaultColumn);
