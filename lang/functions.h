// Function calls: the function table, dispatch, argument lists and argument access.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"

// The table is environment item 8: the names separated by zero bytes,
// created on first use from the 30 built-in names. Indexes are 1-based
// positions; 31..62 are extension functions registered at run time.
inline constexpr StrRef kBuiltinFunctions =
    "_#,FN#FLEN,FN#SLEN,FN#PARM,FN#VALN,FN#ACUM,CHK#,FN$CHNG,FN$CHRS,FN$DATE,FN$FLDS,FN$MASK,FN$MIDS,"
    "FN$PARM,FN$TRIM,ENVELOP$,CHK$,SORT$,EXEC$,READ$,WRITE,MACRO$,ENVRON$,_$,TIME$,EXP$,SQLCHILD,ERR,$$,"
    "INDEXOF"_sr;
namespace fn {
constexpr uint16_t ArrayHash = 1, FLen = 2, SLen = 3, NumParm = 4, ValN = 5, Acum = 6, ChkNum = 7;
constexpr uint16_t Chng = 8, Chrs = 9, Date = 10, Flds = 11, Mask = 12, Mids = 13, TextParm = 14;
constexpr uint16_t Trim = 15, Envelop = 16, ChkText = 17, Sort = 18, Exec = 19, Read = 20, Write = 21;
constexpr uint16_t Macro = 22, Environ = 23, ListItem = 24, Time = 25, ExpText = 26, SqlChild = 27;
constexpr uint16_t Err = 28, Escapes = 29, IndexOf = 30;
constexpr uint16_t BuiltinCount = 30;
constexpr uint16_t FirstExtension = 31, LastExtension = 62;
}  // namespace fn

// Argument specs: how many arguments are evaluated before the routine runs.
namespace argSpec {
constexpr int16_t All = -1;   // every argument, at most 16
constexpr int16_t None = 0;   // the routine reads the argument texts itself
constexpr int16_t First = 1;  // only the first; the routine goes on from call.args
}  // namespace argSpec

constexpr uint16_t kMaxArguments = 16;
// An empty argument is stored on list 35 as this one byte; it reads back empty.
constexpr char kEmptyArgument = 27;
// The call frames of extension routines: the caller's ScanState on list 30.
constexpr uint16_t kCallFrameList = 30;

// One call as its routine sees it. Arguments 1..count were evaluated in order
// onto list 35; `types` holds one 16-bit entry (0 numeric, 1 string) per
// argument. When the evaluation of an argument failed, only "ERR" runs: its
// `types` then carries that code and `count` is 65535.
struct FunctionCall {
  uint16_t index;
  uint16_t count;
  StrRef types;
  uint16_t argBase;    // length of list 35 before the call
  ScanState* args;     // scanner over the argument text, where the evaluation stopped
  const ScanState* call;  // the call token (name and group) in the caller's text
  int16_t savedCurRow;  // "SQLCHILD": _CURROW and _IER before the call
  int16_t savedIer;
  uint16_t sqlSlot;     // "SQLCHILD": the slot hook 27 answered (its code) when asked with number 0
};

// A routine pushes its value and returns 0, a status or a code; a routine
// that pushes nothing gives the empty string (numeric 0). Whatever it leaves
// on the stack or on list 35 beyond its one value is removed after it.
using FunctionFn = RunCode (*)(const FunctionCall&);

// Plugs in the routine of built-in function `index` (1..30); other indexes
// are ignored. A built-in without routine gives 148 when called.
void functionSetBuiltin(uint16_t index, FunctionFn fn);
FunctionFn functionBuiltin(uint16_t index);

// With a text: replaces the table (its "," become zero bytes); the code of the
// store. Without: the table (a view into list 0, valid until the lists
// change), created from the built-in names when empty.
RunCode FunctionTable(StrRef names);
StrRef FunctionTable();
// The index of `name` (exact match first, then its upper-case form), or 0.
uint16_t FindFunction(StrRef name);
// Appends an extension function: 0; 124 when the name is already in the
// table; 168 when 32 extensions exist; 163 for an empty name or one holding a
// zero byte or a comma. `spec` as argSpec, or n for at most n (up to 16).
RunCode RegisterFunction(StrRef name, FunctionFn fn, int16_t spec);
// The argument spec of a function index (-1 for indexes without a function).
int16_t functionSpec(uint16_t index);

// Calls the function of a call token (class bit 32, `function` set): its
// code, its value as the one new string on the stack (nothing on a code of
// 128 or above, which is recorded with the call's text). List 35 is restored
// to its length before the call in every case.
RunCode CallFunction(const ScanState& call);
// Evaluates up to `spec` (at most 16) arguments of the call's group onto list
// 35 (an empty one as kEmptyArgument) and fills `types` (2 bytes each, at
// least 32 bytes of room). `after` is the scanner where it stopped. Gives the
// argument count, or a code of 128 or above for a failed argument (its
// arguments so far stay on list 35).
struct ArgTypes {
  char bytes[2 * kMaxArguments];
  uint16_t count;
};
RunCode EvalArguments(const ScanState& call, int16_t spec, ArgTypes& types, ScanState& after);

// Argument access. Arguments are numbered from 1 and taken off list 35 from
// the last to the first: each fetch removes argument n (and any later one
// still there). An argument beyond the count, already taken, or empty and
// numeric reads as the default.

// 147 when the count lies outside min..max (always for a failed evaluation).
RunCode ArgCount(const FunctionCall& call, uint16_t min, uint16_t max);
// The type of argument n (0 numeric, 1 string), `wanted` when it is absent.
uint16_t ArgType(const FunctionCall& call, uint16_t n, uint16_t wanted);
// Pushes argument n, or `defaultValue` (a value of type `wanted`); gives the
// argument's type (`wanted` when the default was pushed), or a code of 128
// and above (145) with nothing pushed.
RunCode ArgValue(const FunctionCall& call, uint16_t n, StrRef defaultValue, uint16_t wanted);
// A number through NumToInt (16 or 64 bits) or as it is; 128 for a string.
RunCode ArgInt(const FunctionCall& call, uint16_t n, int16_t defaultValue, int16_t* out);
RunCode ArgWhole(const FunctionCall& call, uint16_t n, int64_t defaultValue, int64_t* out);
RunCode ArgNumber(const FunctionCall& call, uint16_t n, NumValue defaultValue, NumValue* out);
// The text of argument n, pushed (`defaultValue` when absent or empty);
// carries 128 for a number, 145 when the stack is full.
StrRef ArgText(const FunctionCall& call, uint16_t n, StrRef defaultValue);
// Takes every argument from the last to the first into the slot of its
// position: numbers through NumToInt into integers[], texts (pushed) into
// texts[]; slots of absent or empty arguments keep what the caller put there.
// 147 for more than `max` arguments or an argument whose type has no slots
// (nullptr), 145 when the stack is full.
RunCode ArgAll(const FunctionCall& call, int32_t* integers, StrRef* texts, uint16_t max);

// The frame of the running extension routine: the caller's call state from
// the top of list 30. False when there is none.
bool callFrame(ScanState* out);
