// Procedure files, assignment targets, array variables, dot constants and number literals.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "lang/evaluator.h"

// Flags of runProcedureFile.
namespace procFlag {
constexpr uint16_t MustExist = 1;  // a missing or empty file gives 164
}  // namespace procFlag

// Array descriptors are the elements of variable array 6, numbered by the
// array's position among the kind-16 names ("A(" integers, "A#(" numbers,
// "A$(" texts of a fixed size). Elements lie in row-major order in one block.
constexpr uint16_t kArrayDescriptors = 6;
constexpr uint16_t kMaxDimensions = 4;

// Runs a procedure file: the path expanded, found as it is or by its file
// name in the application folders (environment item 5), read with its line
// ends made ";", every `prefix` + "." outside quotes removed, and evaluated.
// 0 or a code of 128 and above (lower codes count as 0). An empty text gives
// 0, or 164 with the path in the error detail under procFlag::MustExist.
RunCode runProcedureFile(StrRef path, uint16_t flags, StrRef prefix);

// The operator "=": stores the value on top of the stack into the target of
// `left` (variable, array element, "_#" element, brace reference through hook
// slot 30), `right` being the state of the value. The value stays on top as
// the result (a hook may replace it). 147 for a target that is not a
// variable, 128 when the value's type does not fit, 149 for a missing array.
RunCode assignTarget(const ScanState& left, const ScanState& right);

// Element access through a token followed by "(" (`element`): its group holds
// the indexes, evaluated as function arguments. `name` ends in "(".
// arrayRead pushes the element (an integer as a number), creating a missing
// array with the indexes as the highest indexes of its dimensions; for a text
// array a string argument before the indexes gives the element size and the
// initial value. 168 beyond the array's total (positions are computed in 32
// bits and never wrap; an index below 0 or above 65535 is beyond every
// array), 149 for more than four indexes.
RunCode arrayRead(StrRef name, const ScanState& element);
// Writes `value` into an existing element and pushes it again; 149 when the
// array does not exist. Integers are truncated at _PRECIS decimals.
RunCode arrayWrite(StrRef name, const ScanState& element, StrRef value);
// The same by linear position (row-major), for built-in functions.
RunCode arrayReadAt(StrRef name, uint16_t position);
RunCode arrayWriteAt(StrRef name, uint16_t position, StrRef value);
// Creates the storage of array `number` (its name already listed): each
// dimension is its index value + 1; kind 2, 6 or 3 (text elements take the
// size and initial bytes of `textInit`). 149 for more than four indexes, 128
// for another kind, 147 for a total of 1 or an element size of 0, 145 for a
// total above 65535 elements or when no memory. Arrays are never resized.
RunCode arrayCreate(uint16_t number, uint16_t kind, uint16_t indexCount, const uint16_t* indexValues,
                    StrRef textInit);
// Writes `value` into `count` elements from linear position `first` (65535:
// up to the end); 168 for a missing array.
RunCode arrayFill(StrRef name, StrRef value, uint16_t first, uint16_t count);
// The number of an array's name among the kind-16 names and whether it has
// storage; 65535 when the name is not listed.
uint16_t arrayNumber(StrRef name);
bool arrayHasStorage(uint16_t number);
// Total element count of an array with storage, else 0.
uint16_t arrayTotal(StrRef name);

// Class-16 operand: names beginning with "_" go to hook slot 2 (name and the
// first index; its text pushed converted to the name's kind; the empty text
// without the hook); other names are arrays (arrayRead with the name + "(").
RunCode systemArrayRead(const ScanState& element);
// Class-8 operand through hook slot 29 (token, mode 1, number = the class);
// the text it pushes is read with TextToNum when the class is numeric. 148
// with the token as error detail when the slot is empty.
RunCode braceRead(const ScanState& token);
// Class-0 operand: a dot constant (".top" is 36) or a number literal, pushed.
RunCode constantOrNumber(StrRef token);
// The value of a dot constant's name (after the "."), or -1 when it is none.
int32_t dotConstant(StrRef name);
