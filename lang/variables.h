// Variables and system variables: the named store of integers, numbers and texts.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/strref.h"
#include "lang/numbers.h"
#include "core/sysvars.h"
#include "core/vararrays.h"

// Kinds, taken from the name alone: "@" none (looked up among the integers,
// never assignable), then "(" array element, "$" string, "#" numeric, else
// integer.
namespace varkind {
constexpr uint16_t NoStore = 0;
constexpr uint16_t Integer = 2;
constexpr uint16_t String = 3;
constexpr uint16_t Numeric = 6;
constexpr uint16_t ArrayElement = 16;
}  // namespace varkind

struct VarRef {
  uint16_t kind;
  uint16_t number;  // 65535 when the variable does not exist
};
constexpr uint16_t kNoVar = 0xFFFF;

uint16_t varKind(StrRef name);
// Names are compared byte for byte (case-sensitive).
VarRef varFind(StrRef name);
// Appends the name to its kind's name list; its number, or 65535 when the
// list is full or the name cannot be listed (empty, or holding a comma or a
// quote) or the kind has no list.
uint16_t varAdd(StrRef name, uint16_t kind);

// Pushes the value: 8 bytes for integers (scaled) and numbers, the text for
// strings; a missing variable reads as 0 or the empty text. 147 for a kind
// that holds no value; the code of a hook.
RunCode varGet(StrRef name);
// Assigns `value` (creating the variable) and leaves it pushed as the one
// result. 157 when a new name cannot be added, 147 for a kind that holds no
// value, 145 for no room; errors are recorded with area VARNMASSIGN.
RunCode varSet(StrRef name, StrRef value);
// Pushes `n` and assigns it; the number stays pushed on success.
RunCode varSetNumber(StrRef name, NumValue n);
// Pushes `text` converted to `kind`: integer (read as a 16-bit integer or a
// yes/no word, scaled), numeric, or string; 147 for another kind.
RunCode varPushTyped(uint16_t kind, StrRef text);

// Creates the system variables with their defaults at their fixed numbers;
// running it again restores the defaults. The first failing code; 141 when
// earlier variables keep a system variable from its number.
RunCode sysVarsCreate();
