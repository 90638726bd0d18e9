// Expression evaluator: scanning, operands, operators and lists of expressions.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Token class bits. Bit 0 is the operand's type (0 numeric, 1 string); the
// class codes are combinations: 0 number literal or dot constant, 1 string
// literal, 2 integer variable (or a call without suffix), 3 string name,
// 6 numeric name, 8 brace reference (9 a string field), 64 parenthesised group.
namespace tokenClass {
constexpr uint16_t String = 1;
constexpr uint16_t Variable = 2;
constexpr uint16_t Numeric = 4;
constexpr uint16_t Brace = 8;
constexpr uint16_t Element = 16;  // name followed by "(" that is not in the function table
constexpr uint16_t Call = 32;     // name followed by "(" that is a function
constexpr uint16_t Group = 64;    // empty token followed by "("
}  // namespace tokenClass

// Operator indexes are 1-based positions in "*,/,!,%,\xf7,+,-,=,>,<,==,>=,<=,<>,&,|,@,&&,||,@@"
// (see numop in lang/numbers.h); 8 is the assignment.
constexpr uint16_t kAssignOperator = 8;

// The scanner's state, a small value copied between the steps. Positions are
// offsets into `text`.
struct ScanState {
  StrRef text;
  uint16_t length;
  uint16_t op;           // operator after the current token; 0 when the token ends the expression
  uint16_t flags;        // class bits of the token; after evaluation bit 0 is the value's type
  uint16_t tokenStart;
  uint16_t tokenLength;  // for a call or element, the name before "(" only
  uint16_t next;         // where scanning goes on
  uint16_t groupLength;  // characters between a token's "(" and its matching ")"
  uint16_t precedence;   // of `op`
  RunCode code;          // 0 while all is well
  uint16_t function;     // function-table index of a call token (class bit 32), else 0
};

// A state over `text` before its first token (nothing scanned, nothing pushed).
// The text must stay in place while the state is used: a text on the stack
// below the caller's mark does; a list string may move when a list changes.
ScanState scanOver(StrRef text);
// The token's characters and, for a call or element, the text inside its
// parentheses. Views into the state's text; nothing is pushed.
StrRef scanToken(const ScanState& s);
StrRef scanGroup(const ScanState& s);
// Whether the current token was empty (no characters and no group).
bool scanEmpty(const ScanState& s);

// Removes the spaces outside quotes in place; gives the new length.
uint16_t compactExpression(char* bytes, uint16_t len);
// Spaces outside quotes removed, the "_ACCEPT#(x)" and "_ACCEPT$(x)"
// shorthands rewritten, pushed. 129 when "(" and ")" outside quotes differ in
// number; 145 when the result does not fit.
StrRef PrepareExpression(StrRef text);
// Scans the token at `next`: its class, the operator after it, the group of a
// name followed by "(" (a call when the name is in the function table). A
// state with a code of 128 or above comes back unchanged; a lower code is
// cleared first. Hook slot 31 may reclassify tokens of class 2 and 8 (its
// answer 163 keeps the class; other answers of 128 and above become the code).
ScanState ScanToken(ScanState s);
// The class code of a token by its characters (see tokenClass).
uint16_t ClassifyToken(StrRef token);

// Scans and evaluates the next operand after `s`, pushing its value (one
// string above the entry top) unless the returned code is 128 or above, when
// nothing is left pushed. A token followed by "=" is an assignment target: it
// is not evaluated and an empty placeholder is pushed. An empty operand pushes
// numeric 0 with code 123.
ScanState EvalOperand(ScanState s);
// Applies the operators after the operand of `s`, whose value is on top,
// while their precedence is at least `minPrecedence`. Leaves the one result in
// the operand's place (bit 0 of flags its type); on a code of 128 or above the
// operand's value is removed too.
ScanState ApplyOperators(ScanState s, uint16_t minPrecedence);
// EvalOperand then ApplyOperators with precedence 0: one expression, up to
// its ";" or ",". Its value on top unless the code is 128 or above.
ScanState EvalNext(ScanState s);
// Scans, without evaluating anything, to the end of the current expression.
ScanState SkipExpression(ScanState s);

// Evaluates a list of expressions and leaves the value of the last one as
// the one new string on the stack: 0 numeric, 1 string, otherwise the code
// (121..127 warnings, 128 and above errors, recorded with area ExpExec and the
// failing expression in the error detail; the value is then the empty string).
RunCode Evaluate(StrRef text);
// 1 for an empty text; a numeric result: 1 when not zero, else 0; a string
// result, a status or a warning below 122: 0; codes of 122 and above as they
// are. Nothing is left pushed.
RunCode EvalCondition(StrRef text);
// NumToInt of a numeric result; -32768 for an error, 0 for a string result or
// a warning. Nothing is left pushed.
int16_t EvalInteger(StrRef text);
// The result as text, pushed: NumToText of a number, a string as it is; a
// code of 121 or above carried instead (nothing pushed).
StrRef EvalText(StrRef text);
// The code when it is 128 or above, else 0. Nothing is left pushed.
RunCode EvalStatus(StrRef text);

// Prepares `text` (the prepared copy may be pushed: release to your mark when
// done with the state) and scans its first token. A preparation failure is
// the state's code.
ScanState ScanFirst(StrRef text);
// The first token of `text` from `start` (a call's name): a view, nothing pushed.
StrRef TokenText(StrRef text, uint16_t start);
// The n-th (1-based) expression of a ";" or "," list, unevaluated: a view,
// empty when there is none. Separators inside quotes or parentheses do not count.
StrRef ArgumentText(StrRef text, uint16_t n);

// Pushes `text` converted to kind 2 (integer), 3 (string) or 6 (numeric); 147
// for any other kind.
RunCode PushValueOfKind(uint16_t kind, StrRef text);
// name "=" value, pushed, ready for Evaluate: a string name's value quoted
// with a quote that does not occur in it (163 when both do); an empty value of
// a numeric name becomes "0". 163 for an empty name.
StrRef AssignmentText(StrRef name, StrRef value);
