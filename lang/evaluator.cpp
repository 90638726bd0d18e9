// Expression evaluator: scanning, operands, operators and lists of expressions.
#include "lang/evaluator.h"

#include <cstring>

#include "core/bytes.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/functions.h"
#include "core/hooks.h"
#include "lang/numbers.h"
#include "lang/procedures.h"
#include "lang/variables.h"

namespace {

// Operands nest through groups, calls and the routines that evaluate; the
// bound keeps a hostile text from exhausting the machine stack.
constexpr uint16_t kMaxDepth = 200;
// The failing text put into the error detail is cut to this length.
constexpr uint16_t kDetailLength = 160;
constexpr char kDivisionSign = '\xf7';

// Shared by EvalOperand and ApplyOperators and carried on by an evaluation that starts while
// another is running, so one bound covers the whole chain of calls.
uint16_t depth = 0;

// Counts up even when the bound is passed, and the destructor counts down in both cases, so an
// early return on a false ok leaves depth balanced. The 200th nested guard is accepted and the
// 201st is not.
struct DepthGuard {
  bool ok;
  DepthGuard() : ok(++depth <= kMaxDepth) {}
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Keeps the value type (1 string, 0 number) apart from the code, since Evaluate returns both
// through one number. The code may also be a warning, in which case evalList still leaves a value.
struct Outcome {
  RunCode code;
  uint16_t type;
};

bool isDelimiter(char c) {
  switch (c) {
    case '*': case '/': case '!': case '%': case kDivisionSign: case '+': case '-': case '(': case ';':
    case ',': case ':': case ')': case '=': case '>': case '<': case '&': case '@': case '|':
      return true;
    default:
      return false;
  }
}

bool isSecondOperatorChar(char c) {
  return c == '=' || c == '>' || c == '<' || c == '&' || c == '@' || c == '|';
}

// The operator index of one or two characters (second 0 for one), 0 for none.
uint16_t operatorIndex(char first, char second) {
  if (second == 0) {
    switch (first) {
      case '*': return 1;
      case '/': return 2;
      case '!': return 3;
      case '%': return 4;
      case kDivisionSign: return 5;
      case '+': return 6;
      case '-': return 7;
      case '=': return 8;
      case '>': return 9;
      case '<': return 10;
      case '&': return 15;
      case '|': return 16;
      case '@': return 17;
      default: return 0;
    }
  }
  if (first == '=' && second == '=') return 11;
  if (first == '>' && second == '=') return 12;
  if (first == '<' && second == '=') return 13;
  if (first == '<' && second == '>') return 14;
  if (first == '&' && second == '&') return 18;
  if (first == '|' && second == '|') return 19;
  if (first == '@' && second == '@') return 20;
  return 0;
}

// A larger number binds tighter, so "|" (5) comes before multiplication (4), and a single "="
// (index 8) falls through to 0, the loosest. Index 0 gives 0 as well, so ApplyOperators tests the
// operator itself to find the end of an expression.
uint16_t operatorPrecedence(uint16_t op) {
  if (op >= 1 && op <= 5) return 4;
  if (op == 6 || op == 7) return 3;
  if (op >= 9 && op <= 14) return 2;
  if (op == 16) return 5;
  if (op == 15 || op >= 17) return 1;
  return 0;
}

// The position after a quoted section opened at `at`, or `len` when unclosed.
uint16_t skipQuote(const char* p, uint16_t at, uint16_t len) {
  // There is no escape character: a doubled quote closes one section and opens the next at once.
  // After an unclosed quote the rest of the text counts as quoted, so later delimiters are not
  // seen.
  const void* close = std::memchr(p + at + 1, p[at], len - at - 1u);
  return close ? static_cast<uint16_t>(static_cast<const char*>(close) - p + 1) : len;
}

// First delimiter at or after `from` outside quotes; `len` when none.
uint16_t findDelimiter(const char* p, uint16_t from, uint16_t len) {
  uint16_t i = from;
  while (i < len) {
    char c = p[i];
    if (isQuote(c)) {
      i = skipQuote(p, i, len);
    } else if (isDelimiter(c)) {
      return i;
    } else {
      ++i;
    }
  }
  return len;
}

// The ")" that closes the "(" at `open`, nesting counted outside quotes;
// `len` when it is unmatched.
uint16_t matchParen(const char* p, uint16_t open, uint16_t len) {
  // The parenthesis at open is already counted. In "F(a(b)c)" with open 1 the level goes to 2 at
  // index 3, back to 1 at 5 and to 0 at 7, the result.
  uint16_t level = 1;
  uint16_t i = open + 1;
  while (i < len) {
    char c = p[i];
    if (isQuote(c)) {
      i = skipQuote(p, i, len);
      continue;
    }
    if (c == '(') ++level;
    if (c == ')' && --level == 0) return i;
    ++i;
  }
  return len;
}

// Text above writePtr has been released and fails the test even though its bytes are still in the
// storage, so prepare copies it before a later push can overwrite it.
bool onTempStack(StrRef s) {
  const TempStrStack& t = currentContext().temp;
  return t.storage && s.ptr >= t.storage && s.ptr + s.len <= t.writePtr;
}

// Texts that need no preparation and already lie on the stack are used where
// they are; anything else (list buffers move when a list changes) is copied.
bool needsPreparation(StrRef text, bool* balanced) {
  uint32_t opens = 0, closes = 0;
  bool change = false;
  const char* p = text.ptr;
  uint16_t i = 0;
  while (i < text.len) {
    char c = p[i];
    if (isQuote(c)) {
      i = skipQuote(p, i, text.len);
      continue;
    }
    if (c == ' ') change = true;
    if (c == '(') ++opens;
    if (c == ')') ++closes;
    // Nine characters must remain because the test reads up to p[i + 8], the parenthesis after
    // "_ACCEPT#" or "_ACCEPT$".
    if (c == '_' && text.len - i >= 9 && std::memcmp(p + i, "_ACCEPT", 7) == 0 &&
        (p[i + 7] == '#' || p[i + 7] == '$') && p[i + 8] == '(')
      change = true;
    ++i;
  }
  *balanced = opens == closes;
  return change;
}

// One pass of the shorthand rewriting for `pattern` over `text`, built in
// the free area and pushed. `changed` tells whether any call was rewritten.
StrRef rewriteShorthand(StrRef text, StrRef pattern, StrRef before, StrRef after, bool* changed) {
  StrBuild build = strBuildStart();
  uint16_t from = 0;
  *changed = false;
  while (from < text.len) {
    uint16_t at = strFindTextFrom(text, from, pattern, false);
    if (at == kNotFound) break;
    // The pattern ends in "(", so its last character is the parenthesis to match: a nine-character
    // pattern found at 0 gives open 8.
    uint16_t open = at + pattern.len - 1;
    uint16_t close = matchParen(text.ptr, open, text.len);
    if (close == text.len) break;  // an unmatched call stays for the count to reject
    strBuildAdd(build, strMake(text.ptr + from, at - from));
    strBuildAdd(build, before);
    strBuildAdd(build, strMake(text.ptr + open + 1, close - open - 1));
    strBuildAdd(build, after);
    from = close + 1;
    *changed = true;
  }
  strBuildAdd(build, strMake(text.ptr + from, text.len - from));
  return strBuildEnd(build);
}

// Prepares `text`; gives it unchanged (nothing pushed) when that is safe,
// else the pushed prepared copy.
StrRef prepare(StrRef text, bool alwaysPush) {
  if (RunCode code = strValid(text)) return strError(code);
  bool balanced = true;
  bool change = needsPreparation(text, &balanced);
  if (!balanced) return strError(rc::LoopFailure);
  if (!change && !alwaysPush && onTempStack(text)) return text;
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  if (build.room < text.len) {
    build.code = rc::OutOfMemory;
  } else {
    std::memmove(build.bytes, text.ptr, text.len);  // the text may lie in released stack storage
    build.len = compactExpression(build.bytes, text.len);
  }
  StrRef current = strBuildEnd(build);
  if (strValid(current)) return current;
  // Hash form first, then the dollar form; a pass leaves nested calls in
  // its arguments for the next pass.
  static constexpr StrRef kForms[2] = {"_ACCEPT#("_sr, "_ACCEPT$("_sr};
  static constexpr StrRef kBefore[2] = {"FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);"_sr,
                                        "FN$TRIM(FN$PARM(_$(.envvar;.dialog);"_sr};
  static constexpr StrRef kAfter[2] = {");'FIT'))"_sr, ");'FIT')"_sr};
  for (int form = 0; form < 2; ++form) {
    // Each rewrite removes one "_ACCEPT" and the inserted text holds none, so the passes come to
    // an end; a pass that changes nothing ends them too. "_ACCEPT$(x)" becomes
    // "FN$TRIM(FN$PARM(_$(.envvar;.dialog);x);'FIT')".
    bool changed = true;
    while (changed) {
      if (strFindText(current, kForms[form], false) == kNotFound) break;
      StrRef next = rewriteShorthand(current, kForms[form], kBefore[form], kAfter[form], &changed);
      if (RunCode code = strValid(next)) {
        tempRelease(mark);
        return strError(code);
      }
      current = tempReleasePush(mark, next);
    }
  }
  return current;
}

void reportFailure(RunCode code, StrRef text, uint16_t from) {
  errorRecord(code, area::ExpExec);
  if (strValid(text)) return;
  uint16_t length = text.len > from ? text.len - from : 0;
  if (length > kDetailLength) length = kDetailLength;
  errorDetail(code, strMake(text.ptr + from, length), true);
}

// Pushes a literal token: the text between matching quotes, else the whole
// token in upper case.
RunCode pushLiteral(StrRef token) {
  StrRef trimmed = strTrimView(token, isBlank);
  // At least two characters are required, so that a lone quote is not taken as both the opening
  // and the closing one.
  if (trimmed.len >= 2 && isQuote(trimmed.ptr[0]) && trimmed.ptr[trimmed.len - 1] == trimmed.ptr[0])
    return tempPush(strMake(trimmed.ptr + 1, trimmed.len - 2));
  return strValid(strCase(trimmed, caseMode::Upper));
}

bool upperEqual(const char* a, const char* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// "==" with a pattern on the right: a "*" after k characters compares those
// k in upper case; a leading "*" searches the text up to the next "*".
bool wildcardEqual(StrRef left, StrRef right) {
  const void* star = std::memchr(right.ptr, '*', right.len);
  if (!star) return false;
  uint16_t k = static_cast<uint16_t>(static_cast<const char*>(star) - right.ptr);
  if (k > 0) return left.len >= k && upperEqual(left.ptr, right.ptr, k);
  const char* needle = right.ptr + 1;
  const void* nextStar = std::memchr(needle, '*', right.len - 1u);
  uint16_t n = nextStar ? static_cast<uint16_t>(static_cast<const char*>(nextStar) - needle) : right.len - 1;
  // A right side of "*" or "**" leaves nothing to search for and matches any text, the empty one
  // included.
  if (n == 0) return true;
  // The 32-bit index keeps i + n from wrapping past 65535, and a left text shorter than the needle
  // ends the loop at once. "*BC" is found in "xabc" at i = 2.
  for (uint32_t i = 0; i + n <= left.len; ++i)
    if (upperEqual(left.ptr + i, needle, n)) return true;
  return false;
}

// The string form of an operator: pushes the result; gives its type or a code.
Outcome stringOperator(uint16_t op, StrRef left, StrRef right) {
  if (op == numop::Add) return Outcome{tempConcat(left, right), 1};
  if (op < numop::Greater || op > numop::NotEqual) return Outcome{rc::SyntaxError, 0};
  uint16_t order = strCompare(left, right);  // 1 greater, 0 equal, 65535 less
  // Patterns are tried only for "==", after the plain comparison has found a difference and while
  // the NoPatterns bit is off. "<>" compares the literal text, so 'ABC' differs from 'A*' there
  // although "==" finds them equal.
  if (op == numop::Equal && order != 0 && !sysBit(sysvar::AuxStat, auxBit::NoPatterns) && wildcardEqual(left, right))
    order = 0;
  bool truth = false;
  switch (op) {
    case numop::Greater: truth = order == 1; break;
    case numop::Less: truth = order == 0xFFFF; break;
    case numop::Equal: truth = order == 0; break;
    case numop::GreaterEq: truth = order != 0xFFFF; break;
    case numop::LessEq: truth = order != 1; break;
    default: truth = order != 0; break;
  }
  return Outcome{PushNum(truth ? IntToNum(1) : 0), 0};
}

// Applies `s.op` to the left value and the right value (on top); pushes the
// result above them.
Outcome binaryOperator(const ScanState& s, const ScanState& r, StrRef left) {
  StrRef right = tempTop();
  // Two strings go to stringOperator and two numbers to numApply. Mixed types end in TypeMismatch
  // with the right token in the error detail, except for a string to the right of a numeric brace
  // token, which is converted.
  uint16_t leftType = s.flags & tokenClass::String;
  uint16_t rightType = r.flags & tokenClass::String;
  if (leftType && rightType) return stringOperator(s.op, left, right);
  NumValue v;
  if (!leftType && !rightType) {
    v = numFromValue(right);
  } else if (!leftType && (s.flags & tokenClass::Brace)) {
    v = TextToNum(right);  // a numeric field takes the text it is given
  } else {
    return Outcome{errorFail(rc::TypeMismatch, area::ExpExec, scanToken(r), true), 0};
  }
  return Outcome{PushNum(numApply(s.op, numFromValue(left), v)), 0};
}

// Evaluates a prepared list of expressions, leaving the last value as one
// new string, or nothing on a code of 128 and above (reported when asked).
Outcome evalList(StrRef text, bool report) {
  uint16_t mark = tempMark();
  ScanState s = scanOver(text);
  Outcome outcome{0, 0};
  bool haveValue = false;
  // The body runs at least once, so an empty text is evaluated as one missing operand: 0 is pushed
  // with NullExpression, which is cleared before the return. An empty list is thus the number 0.
  do {
    uint16_t exprStart = s.next;
    s.op = 0;
    ScanState r = EvalNext(s);
    if (isError(r.code)) {
      tempRelease(mark);
      if (report) reportFailure(r.code, text, exprStart);
      return Outcome{r.code, 0};
    }
    if (haveValue) tempReleasePush(mark, tempTop());
    haveValue = true;
    outcome = Outcome{r.code, static_cast<uint16_t>(r.flags & tokenClass::String)};
    s = r;
  } while (s.next < s.length && outcome.code != rc::UserCanceled);
  if (outcome.code == rc::TypeWarning && outcome.type == 1) {
    tempReleasePush(mark, kEmpty);
    outcome.code = 0;
  }
  if (outcome.code == rc::NullExpression) outcome.code = 0;
  return outcome;
}

// Evaluate with the type kept apart from the code; the value (the empty
// string after an error) is the one new string.
Outcome evaluateTyped(StrRef text) {
  uint16_t mark = tempMark();
  StrRef prepared = prepare(text, false);
  if (RunCode code = strValid(prepared)) {
    if (isError(code)) reportFailure(code, text, 0);
    tempRelease(mark);
    // Even a failed evaluation leaves one string here, so callers can read or release the top
    // without asking whether it worked.
    tempPush(kEmpty);
    return Outcome{code, 0};
  }
  Outcome outcome = evalList(prepared, true);
  if (isError(outcome.code)) {
    tempRelease(mark);
    tempPush(kEmpty);
    return outcome;
  }
  // Removes the prepared copy that may lie below the value, so that the value is the one string
  // above the mark.
  if (RunCode code = strValid(tempReleasePush(mark, tempTop()))) return Outcome{code, 0};
  return outcome;
}

}  // namespace

// Works in place: out never passes i, so no byte is overwritten before it is read. Only blanks
// outside quotes go; tabs stay, and so does the other kind of quote inside a section. "A + 'x y'"
// shrinks from 9 to 7 bytes as "A+'x y'".
uint16_t compactExpression(char* bytes, uint16_t len) {
  uint16_t out = 0;
  char quote = 0;
  for (uint16_t i = 0; i < len; ++i) {
    char c = bytes[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == ' ') {
      continue;
    }
    bytes[out++] = c;
  }
  return out;
}

ScanState scanOver(StrRef text) {
  ScanState s{};
  s.text = strValid(text) ? kEmpty : text;
  s.length = s.text.len;
  if (RunCode code = strValid(text)) s.code = code;
  return s;
}

StrRef scanToken(const ScanState& s) {
  if (s.tokenStart >= s.length) return strMake(s.text.ptr + s.length, 0);
  uint16_t n = s.tokenLength;
  if (n > s.length - s.tokenStart) n = s.length - s.tokenStart;
  return strMake(s.text.ptr + s.tokenStart, n);
}

StrRef scanGroup(const ScanState& s) {
  uint32_t start = uint32_t{s.tokenStart} + s.tokenLength + 1;
  if (!(s.flags & (tokenClass::Call | tokenClass::Element | tokenClass::Group)) || start > s.length)
    return strMake(s.text.ptr + s.length, 0);
  uint32_t n = s.groupLength;
  if (start + n > s.length) n = s.length - start;
  return strMake(s.text.ptr + start, static_cast<uint16_t>(n));
}

bool scanEmpty(const ScanState& s) { return s.tokenLength == 0 && !(s.flags & tokenClass::Group); }

StrRef PrepareExpression(StrRef text) {
  uint16_t mark = tempMark();
  StrRef prepared = prepare(text, true);
  if (RunCode code = strValid(prepared)) return strError(code);
  return tempResult(mark, prepared);
}

uint16_t ClassifyToken(StrRef token) {
  if (strValid(token) || token.len == 0) return 0;
  // The order of the tests matters. Quotes come first, so a "$" or "#" inside a literal does not
  // turn it into a variable, and "$" wins over "#" in a token that holds both.
  if (std::memchr(token.ptr, '\'', token.len) || std::memchr(token.ptr, '"', token.len)) return 1;
  if (std::memchr(token.ptr, '$', token.len)) return 3;
  if (std::memchr(token.ptr, '#', token.len)) return 6;
  if (std::memchr(token.ptr, '{', token.len)) return 8;
  if (std::memchr(token.ptr, '(', token.len)) return 16;
  // In ASCII the digits and "." come before 'A', so "12.5" is class 0 and goes to
  // constantOrNumber, while a letter or "_" at the start gives class 2, a name.
  return token.at(0) >= 'A' ? 2 : 0;
}

ScanState ScanToken(ScanState s) {
  if (isError(s.code)) return s;
  // Clears what the previous token left; text, length and next carry the scan forward. In "A$+B;C"
  // the first call gives "A$", operator 6 and next 3, the second gives "B", operator 0 and next 5.
  s.code = 0;
  s.flags = 0;
  s.function = 0;
  s.groupLength = 0;
  s.op = 0;
  s.precedence = 0;
  const char* p = s.text.ptr;
  uint16_t len = s.length;
  uint16_t start = s.next < len ? s.next : len;
  s.tokenStart = start;
  uint16_t d = findDelimiter(p, start, len);
  s.tokenLength = d - start;
  StrRef token = strMake(p + start, s.tokenLength);
  uint16_t callBits = 0;
  bool ended = d == len;
  if (!ended && p[d] == '(') {
    uint16_t close = matchParen(p, d, len);
    s.groupLength = close - d - 1;
    if (token.len == 0) {
      callBits = tokenClass::Group;
    } else if (uint16_t index = FindFunction(token)) {
      callBits = tokenClass::Call;
      s.function = index;
    } else {
      callBits = tokenClass::Element;
    }
    ended = close == len;
    if (!ended) {
      d = findDelimiter(p, close + 1, len);
      ended = d == len;
    }
  }
  if (ended) {
    s.next = len;
  } else if (p[d] == ';' || p[d] == ',') {
    s.next = d + 1;
  } else {
    char second = d + 1 < len && isSecondOperatorChar(p[d + 1]) ? p[d + 1] : 0;
    // ":" and ")" are delimiters without an operator index, so they give 0 and end the expression
    // as a separator does.
    s.op = operatorIndex(p[d], second);
    s.precedence = operatorPrecedence(s.op);
    s.next = d + (second ? 2 : 1);
  }
  uint16_t base = callBits == tokenClass::Group ? 0 : ClassifyToken(token);
  // The hook is asked only about bare names and brace tokens. kHookNotMine keeps the class, an
  // error code goes into the state, and another answer becomes the class itself.
  if ((base == 2 || base == 8) && hookGet(hook::TokenClass)) {
    RunCode answer = hookCall(hook::TokenClass, HookCall{token, kEmpty, 0, base});
    if (answer == kHookNotMine) {
      // keeps its class
    } else if (isError(answer)) {
      s.code = answer;
    } else {
      base = answer;
    }
  }
  s.flags = base | callBits;
  return s;
}

// Reads one token and pushes its value. Unless it fails, exactly one string is added, however many
// the called routine pushed; ApplyOperators relies on this to keep the left value directly below
// the right one. After an error nothing is left.
ScanState EvalOperand(ScanState s) {
  uint16_t before = s.op;
  ScanState r = ScanToken(s);
  if (r.code != 0) return r;
  DepthGuard guard;
  if (!guard.ok) {
    r.code = rc::LoopFailure;
    return r;
  }
  if (r.op == kAssignOperator) {
    r.code = tempPush(kEmpty);  // placeholder: the target is not evaluated
    return r;
  }
  uint16_t mark = tempMark();
  StrRef token = scanToken(r);
  RunCode code;
  if (r.flags & tokenClass::Group) {
    // The failure is left to the outer evalList, which reports the expression as a whole, so one
    // error is not recorded again for each level of parentheses.
    Outcome inner = evalList(scanGroup(r), false);
    code = inner.code;
    if (!isError(code) && (code == 0 || code == rc::NullExpression)) {
      r.flags = static_cast<uint16_t>((r.flags & ~tokenClass::String) | inner.type);
      code = 0;
    }
  } else if (scanEmpty(r)) {
    // A missing operand counts as 0 with a warning, which makes a leading sign work: "-5" is 0
    // minus 5.
    code = PushNum(0);
    if (code == 0) code = rc::NullExpression;
  } else if (r.flags & tokenClass::Element) {
    code = systemArrayRead(r);
  } else if (r.flags & tokenClass::Call) {
    code = CallFunction(r);
  } else if (r.flags & tokenClass::Brace) {
    code = braceRead(r);
  } else if (r.flags & tokenClass::Variable) {
    code = varGet(token);
  } else if (r.flags & tokenClass::String) {
    code = pushLiteral(token);
  } else if (r.flags == 0) {
    code = constantOrNumber(token);
  } else {
    code = rc::SyntaxError;
  }
  // To the right of "=" the warning becomes an error, so the assignment is not carried out.
  if (code == rc::TypeWarning && before == kAssignOperator) code = rc::TypeMismatch;
  if (isError(code)) {
    tempRelease(mark);
  } else if (tempMark() == mark) {
    if (RunCode pushed = tempPush(kEmpty)) code = pushed;
  } else if (tempMark() > mark + 1) {
    if (RunCode kept = strValid(tempReleasePush(mark, tempTop()))) code = kept;
  }
  r.code = code;
  return r;
}

ScanState ApplyOperators(ScanState s, uint16_t minPrecedence) {
  if (isError(s.code)) return s;
  // The left value must already be on top of the stack; base is the mark below it, so a release to
  // base drops left and right together.
  uint16_t base = tempMark() - 1;
  DepthGuard guard;
  if (!guard.ok) {
    tempRelease(base);
    s.code = rc::LoopFailure;
    return s;
  }
  while (!isError(s.code) && s.op != 0 && s.precedence >= minPrecedence) {
    StrRef left = tempTop();
    ScanState r = EvalOperand(s);
    if (isError(r.code)) {
      tempRelease(base);
      s = r;
      break;
    }
    bool empty = scanEmpty(r);
    // An empty right operand becomes a syntax error after a string or when another operator
    // follows, as in "2*-3"; "2*(-3)" works because the group starts an expression of its own.
    if (r.code == rc::NullExpression && ((s.flags & tokenClass::String) || r.op != 0)) r.code = rc::SyntaxError;
    // Tighter operators bind first; "=" after "=" assigns from the right.
    while (!isError(r.code) &&
           (r.precedence > s.precedence || empty || (s.op == kAssignOperator && r.op == kAssignOperator))) {
      if (r.op == 0) {
        r.code = rc::SyntaxError;
        break;
      }
      // For "2+3*4" the right operand 3 is followed by "*" (4 against 3), so 3*4 is worked out
      // first and 2+12 gives 14. Equal precedence does not recurse, except for "=", hence "8-3-2"
      // is 5-2.
      r = ApplyOperators(r, r.precedence);
      empty = false;
    }
    if (isError(r.code)) {
      tempRelease(base);
      s = r;
      break;
    }
    if (r.code != 0) {
      // A warning: the right value stands in place of the result.
      if (RunCode code = strValid(tempReleasePush(base, tempTop()))) r.code = code;
      s = r;
      continue;
    }
    Outcome result;
    if (s.op == kAssignOperator) {
      result = Outcome{assignTarget(s, r), static_cast<uint16_t>(r.flags & tokenClass::String)};
    } else {
      result = binaryOperator(s, r, left);
    }
    if (!isError(result.code)) {
      if (RunCode code = strValid(tempReleasePush(base, tempTop()))) result.code = code;
    }
    if (isError(result.code)) {
      tempRelease(base);
      s = r;
      s.code = result.code;
      break;
    }
    // Position and pending operator come from the right operand; without them the loop would apply
    // the same operator again.
    s = r;
    s.code = result.code;
    s.flags = static_cast<uint16_t>((r.flags & ~tokenClass::String) | result.type);
  }
  s.flags &= tokenClass::String;
  return s;
}

ScanState EvalNext(ScanState s) { return ApplyOperators(EvalOperand(s), 0); }

// Scans without evaluating, so no value is pushed and no assignment happens. A group is stepped
// over together with its token; "A+B;C" stops with next at 4.
ScanState SkipExpression(ScanState s) {
  do {
    s = ScanToken(s);
  } while (!isError(s.code) && s.op != 0 && s.next < s.length);
  return s;
}

RunCode Evaluate(StrRef text) {
  Outcome outcome = evaluateTyped(text);
  return outcome.code == 0 ? outcome.type : outcome.code;
}

RunCode EvalCondition(StrRef text) {
  if (strValid(text) == 0) {
    uint16_t i = 0;
    while (i < text.len && text.ptr[i] == ' ') ++i;
    if (i == text.len) return 1;
  }
  uint16_t mark = tempMark();
  Outcome outcome = evaluateTyped(text);
  RunCode result = 0;
  // Codes below UserCanceled leave the result at 0, so such a warning makes the condition false,
  // as does a string value.
  if (outcome.code >= rc::UserCanceled) {
    result = outcome.code;
  } else if (outcome.code == 0 && outcome.type == 0) {
    result = TopNum() != 0 ? 1 : 0;
  }
  tempRelease(mark);
  return result;
}

int16_t EvalInteger(StrRef text) {
  uint16_t mark = tempMark();
  Outcome outcome = evaluateTyped(text);
  int16_t result = 0;
  if (isError(outcome.code)) {
    // -32768 stands for an error; strings and warnings give 0.
    result = -32768;
  } else if (outcome.code == 0 && outcome.type == 0) {
    result = static_cast<int16_t>(NumToInt(TopNum()));
  }
  tempRelease(mark);
  return result;
}

StrRef EvalText(StrRef text) {
  uint16_t mark = tempMark();
  Outcome outcome = evaluateTyped(text);
  // The limit here is below that of isError, so warnings from 121 up also give an error text
  // instead of the value.
  if (outcome.code >= 121) {
    tempRelease(mark);
    return strError(outcome.code);
  }
  StrRef value = tempTop();
  if (outcome.type == 0) return tempResult(mark, NumToText(numFromValue(value)));
  return value;
}

RunCode EvalStatus(StrRef text) {
  uint16_t mark = tempMark();
  Outcome outcome = evaluateTyped(text);
  // The value is dropped and only the code is read, which suits expressions run for their effect.
  // Warnings count as 0.
  tempRelease(mark);
  return isError(outcome.code) ? outcome.code : 0;
}

ScanState ScanFirst(StrRef text) {
  // The prepared copy, if one was pushed, stays on the stack because the returned state points
  // into it; the caller must not release it while scanning.
  StrRef prepared = prepare(text, false);
  ScanState s = scanOver(prepared);
  return ScanToken(s);
}

StrRef TokenText(StrRef text, uint16_t start) {
  if (strValid(text)) return text;
  if (start >= text.len) return strMake(text.ptr + text.len, 0);
  uint16_t d = findDelimiter(text.ptr, start, text.len);
  return strMake(text.ptr + start, d - start);
}

StrRef ArgumentText(StrRef text, uint16_t n) {
  if (strValid(text)) return text;
  uint16_t item = 1, start = 0, level = 0, i = 0;
  while (i < text.len) {
    char c = text.ptr[i];
    if (isQuote(c)) {
      i = skipQuote(text.ptr, i, text.len);
      continue;
    }
    if (c == '(') ++level;
    // Without the test an extra ")" would take the unsigned level from 0 to 65535 and hide the
    // separators after it.
    if (c == ')' && level > 0) --level;
    if ((c == ';' || c == ',') && level == 0) {
      // Items are numbered from 1. For "a;F(b,c);d" item 2 is "F(b,c)", since its comma lies at
      // level 1.
      if (item == n) return strMake(text.ptr + start, i - start);
      ++item;
      start = i + 1;
    }
    ++i;
  }
  if (item == n) return strMake(text.ptr + start, text.len - start);
  return strMake(text.ptr + text.len, 0);
}

RunCode PushValueOfKind(uint16_t kind, StrRef text) { return varPushTyped(kind, text); }

StrRef AssignmentText(StrRef name, StrRef value) {
  if (RunCode code = strValid(name)) return strError(code);
  if (RunCode code = strValid(value)) return strError(code);
  if (name.len == 0) return strError(rc::BadInputData);
  TempScope scope;
  StrRef shown = value;
  // The name decides the form: "A$" with abc gets 'abc' in single quotes, while a numeric name
  // with an empty value gets 0, so the assignment has a right side to evaluate.
  if (ClassifyToken(name) & tokenClass::String) {
    shown = strQuote(value, '\'');
  } else if (value.len == 0) {
    shown = "0"_sr;
  }
  if (RunCode code = strValid(shown)) return strError(code);
  return scope.result(strPair(name, shown));
}
