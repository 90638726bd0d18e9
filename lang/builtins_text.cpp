// Built-in functions on texts: lengths, pieces, searches, list items, trimming, changes and escapes.
#include "lang/builtins_text.h"

#include "core/bytes.h"
#include "core/strconvert.h"
#include "core/stritems.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/numbers.h"

namespace {

constexpr StrRef kTrimModes = "LEFTTRIM,RIGHTRIM,BOTHTRIM,FIT,CHOP"_sr;
constexpr StrRef kChangeOps = "UCASE,LCASE,TCASE,CLEAN,FILTER"_sr;

namespace trimMode {
constexpr uint16_t Left = 1, Right = 2, Both = 3, Fit = 4, Chop = 5;
}
namespace changeOp {
constexpr uint16_t Upper = 1, Lower = 2, Title = 3, Clean = 4, Filter = 5;
}

RunCode pushed(StrRef result) { return strValid(result); }

// A character code as a byte; 163 outside 0..255 (Latin-1 has no more).
RunCode byteOfCode(int64_t code, char* out) {
  if (code < 0 || code > 255) return rc::BadInputData;
  *out = static_cast<char>(code);
  return 0;
}

// A mode word: an empty text takes the default too.
StrRef modeWord(const FunctionCall& call, uint16_t n, StrRef defaultWord) {
  StrRef word = ArgText(call, n, defaultWord);
  if (strValid(word) == 0 && word.len == 0) {
    if (RunCode code = tempPush(defaultWord)) return strError(code);
    return tempTop();
  }
  return word;
}

// "FN#SLEN"(text): its length.
RunCode textLength(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 1));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  return builtinPushWhole(text.len);
}

// "FN$MIDS"(text; start; [length = -1]): start 1.. from the left, -1.. from
// the right (clamped at the first character), 0 the last character alone; a
// negative length or one past the end takes the rest.
RunCode textMiddle(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 2, 3));
  int64_t length = -1, start = 0;
  RETURN_IF_ERROR(ArgWhole(call, 3, -1, &length));
  RETURN_IF_ERROR(ArgWhole(call, 2, 0, &start));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  int64_t size = text.len;
  int64_t pos;
  if (start > 0) {
    pos = start - 1;
  } else if (start < 0) {
    pos = size + start < 0 ? 0 : size + start;
  } else {
    pos = size > 0 ? size - 1 : 0;
    length = 1;
  }
  if (pos >= size) return tempPush(kEmpty);
  int64_t count = (length < 0 || length > size - pos) ? size - pos : length;
  return tempPush(strMake(text.ptr + pos, static_cast<uint16_t>(count)));
}

// "INDEXOF"(text; what; [inside quotes = 0]; [from the end = 0]): the
// 0-based position, or -1.
RunCode textIndexOf(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 2, 4));
  int64_t fromEnd = 0, everywhere = 0;
  RETURN_IF_ERROR(ArgWhole(call, 4, 0, &fromEnd));
  RETURN_IF_ERROR(ArgWhole(call, 3, 0, &everywhere));
  FETCH_TEXT(what, ArgText(call, 2, kEmpty));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  bool plain = everywhere != 0;
  uint16_t at;
  if (what.len == 1) {
    at = fromEnd ? strFindLast(text, what, lastKind::Byte, plain) : strFindChar(text, 0, what.ptr[0], plain);
  } else {
    at = fromEnd ? strFindLast(text, what, lastKind::Text, plain) : strFindText(text, what, plain);
  }
  return builtinPushWhole(at == kNotFound ? -1 : at);
}

// "FN$PARM"(list; [item = -1]; [separator code = 44]): item n, 0 the first,
// a negative n counted from the end.
RunCode textListItem(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  int64_t sepCode = ',', item = -1;
  RETURN_IF_ERROR(ArgWhole(call, 3, ',', &sepCode));
  RETURN_IF_ERROR(ArgWhole(call, 2, -1, &item));
  FETCH_TEXT(list, ArgText(call, 1, kEmpty));
  char sep;
  RETURN_IF_ERROR(byteOfCode(sepCode, &sep));
  if (item == 0) item = 1;
  if (item < 0) item += int64_t{strItemCount(list, sep)} + 1;
  if (item < 1 || item > 0xFFFF) return tempPush(kEmpty);
  return tempPush(strItemSpan(list, sep, static_cast<uint16_t>(item)));
}

// Standard decimal integer reading from `at`: blanks, one sign, digits
// (saturating). `digits` tells whether any digit was read.
int64_t readWhole(StrRef s, uint16_t* at, bool* digits) {
  uint16_t i = *at;
  while (i < s.len && isBlank(s.ptr[i])) ++i;
  bool negative = false;
  if (i < s.len && (s.ptr[i] == '-' || s.ptr[i] == '+')) negative = s.ptr[i++] == '-';
  uint64_t value = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  *digits = false;
  while (i < s.len && isDigit(s.ptr[i])) {
    *digits = true;
    value = value > (kLimit - 9) / 10 ? kLimit : value * 10 + static_cast<uint64_t>(s.ptr[i] - '0');
    ++i;
  }
  *at = i;
  if (negative) return value >= kLimit ? INT64_MIN : -static_cast<int64_t>(value);
  return value >= kLimit ? INT64_MAX : static_cast<int64_t>(value);
}

// The 1-based number of the first comma item that is `value` or a range
// "a-b" holding it; 0 when none. Items without digits match nothing.
uint16_t firstRangeHolding(StrRef list, int64_t value) {
  uint16_t count = strItemCount(list, ',');
  for (uint16_t n = 1; n <= count; ++n) {
    StrRef item = strItemSpan(list, ',', n);
    uint16_t at = 0;
    bool digits = false;
    int64_t low = readWhole(item, &at, &digits);
    if (!digits) continue;
    int64_t high = low;
    if (at < item.len && item.ptr[at] == '-') {
      ++at;
      high = readWhole(item, &at, &digits);
      if (!digits) continue;
    }
    if (low <= value && value <= high) return n;
  }
  return 0;
}

// "FN#PARM"(list; [x]; [y]): see the cases below.
RunCode numberListItem(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 3));
  AnyArgument y{0, 0, true, kEmpty};
  if (call.count >= 3) {
    y = builtinArgAny(call, 3);
    RETURN_IF_ERROR(y.code);
  }
  if (call.count == 1) {
    FETCH_TEXT(list, ArgText(call, 1, kEmpty));
    return builtinPushWhole(strItemCount(list, ','));
  }
  if (y.absent) {
    // Position of x in the list.
    FETCH_TEXT(x, builtinArgAnyText(call, 2));
    FETCH_TEXT(list, ArgText(call, 1, kEmpty));
    return builtinPushWhole(strItemFind(list, x, ','));
  }
  if (y.type == 1) {
    // The item of y at x's position (the first when x is absent).
    FETCH_TEXT(x, builtinArgAnyText(call, 2));
    FETCH_TEXT(list, ArgText(call, 1, kEmpty));
    uint16_t at = strItemFind(list, x, ',');
    return PushNum(TextToNum(strItemSpan(y.value, ',', at ? at : 1)));
  }
  int64_t mode = NumToInt(numFromValue(y.value));
  if (mode == 1) {
    // The first item (number or range) that holds x.
    FETCH_TEXT(x, builtinArgAnyText(call, 2));
    FETCH_TEXT(list, ArgText(call, 1, kEmpty));
    uint16_t at = 0;
    bool digits = false;
    int64_t value = readWhole(x, &at, &digits);
    return builtinPushWhole(firstRangeHolding(list, value));
  }
  // The item count for the separator whose code is x.
  int64_t sepCode = ',';
  RETURN_IF_ERROR(ArgWhole(call, 2, ',', &sepCode));
  FETCH_TEXT(list, ArgText(call, 1, kEmpty));
  char sep;
  RETURN_IF_ERROR(byteOfCode(sepCode, &sep));
  return builtinPushWhole(strItemCount(list, sep));
}

// The "FIT" form: trimmed, then unquoted; upper case when neither removed
// anything.
StrRef fitText(StrRef text) {
  TempScope scope;
  StrRef trimmed = strTrim(text, kEmpty, trimSide::Both);
  StrRef inner = strUnquote(trimmed);
  if (RunCode code = strValid(inner)) return strError(code);
  if (inner.len == text.len) return scope.result(strCase(inner, caseMode::Upper));
  return scope.result(inner);
}

// "FN$TRIM"(any; [mode = "BOTHTRIM"]).
RunCode textTrim(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  FETCH_TEXT(mode, modeWord(call, 2, "BOTHTRIM"_sr));
  FETCH_TEXT(text, builtinArgAnyText(call, 1));
  switch (strItemFind(kTrimModes, mode, ',')) {
    case trimMode::Left: return pushed(strTrim(text, kEmpty, trimSide::Left));
    case trimMode::Right: return pushed(strTrim(text, kEmpty, trimSide::Right));
    case trimMode::Both: return pushed(strTrim(text, kEmpty, trimSide::Both));
    case trimMode::Fit: return pushed(fitText(text));
    case trimMode::Chop: return pushed(strTrimLines(text));
    default: return rc::SyntaxError;
  }
}

// "FN$CHNG"(text; op; [third]; [fourth]): a case change, a squeeze of
// blanks, a filter or translation of characters, or a replacement.
RunCode textChange(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 2, 4));
  AnyArgument fourth = builtinArgAny(call, 4);
  RETURN_IF_ERROR(fourth.code);
  FETCH_TEXT(third, ArgText(call, 3, kEmpty));
  FETCH_TEXT(op, ArgText(call, 2, kEmpty));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  switch (strItemFind(kChangeOps, op, ',')) {
    case changeOp::Upper: return pushed(strCase(text, caseMode::Upper));
    case changeOp::Lower: return pushed(strCase(text, caseMode::Lower));
    case changeOp::Title: return pushed(strCase(text, caseMode::Title));
    case changeOp::Clean: return pushed(strSqueeze(text, ' ', false));
    case changeOp::Filter:
      if (fourth.absent) return pushed(strKeep(text, third, false));
      if (fourth.type != 1) return rc::TypeMismatch;
      return pushed(strTranslate(text, third, fourth.value));
    default: {
      bool everywhere = !fourth.absent && fourth.type == 0 && numFromValue(fourth.value) != 0;
      return pushed(strReplace(text, op, third, everywhere));
    }
  }
}

// "FN$CHRS"(any; [count = 1]): the character of a code, or a text, repeated.
RunCode textRepeat(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  int64_t count = 1;
  RETURN_IF_ERROR(ArgWhole(call, 2, 1, &count));
  AnyArgument what = builtinArgAny(call, 1);
  RETURN_IF_ERROR(what.code);
  char byte[1];
  StrRef piece = what.value;
  if (what.type == 0) {
    RETURN_IF_ERROR(byteOfCode(NumToInt(numFromValue(what.value)), &byte[0]));
    piece = strMake(byte, 1);
  }
  if (count <= 0 || piece.len == 0) return tempPush(kEmpty);
  if (count > 0xFFFF / piece.len) return rc::OutOfMemory;  // no text is longer
  return pushed(strRepeat(piece, static_cast<uint16_t>(count)));
}

// "ENVELOP$"(text; [character code = 39]).
RunCode textEnvelop(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, 2));
  int64_t code = '\'';
  RETURN_IF_ERROR(ArgWhole(call, 2, '\'', &code));
  FETCH_TEXT(text, ArgText(call, 1, kEmpty));
  char open;
  RETURN_IF_ERROR(byteOfCode(code, &open));
  return pushed(strWrap(text, open));
}

// The byte an escape letter stands for, or 0 for a letter that is none.
char escapedByte(char c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case '\'': return '\'';
    case '"': return '"';
    case '?': return '?';
    default: return 0;
  }
}

// "$$"(text; ...): escapes resolved, the texts joined by zero bytes.
RunCode textEscapes(const FunctionCall& call) {
  RETURN_IF_ERROR(ArgCount(call, 1, kMaxArguments));
  StrRef texts[kMaxArguments];
  for (uint16_t n = call.count; n >= 1; --n) {
    RunCode type = ArgValue(call, n, kEmpty, 1);
    if (isError(type)) return type;
    if (type != 1) return rc::SyntaxError;
    texts[n - 1] = tempTop();
  }
  StrBuild build = strBuildStart();
  for (uint16_t n = 0; n < call.count; ++n) {
    if (n > 0) strBuildByte(build, '\0');
    StrRef t = texts[n];
    for (uint16_t i = 0; i < t.len; ++i) {
      char replaced = t.ptr[i] == '\\' && i + 1 < t.len ? escapedByte(t.ptr[i + 1]) : 0;
      if (replaced) {
        strBuildByte(build, replaced);
        ++i;
      } else {
        strBuildByte(build, t.ptr[i]);
      }
    }
  }
  return pushed(strBuildEnd(build));
}

}  // namespace

AnyArgument builtinArgAny(const FunctionCall& call, uint16_t n) {
  RunCode type = ArgValue(call, n, kEmpty, 0);
  if (isError(type)) return AnyArgument{type, 0, true, kEmpty};
  StrRef value = tempTop();
  return AnyArgument{0, type, type == 0 && value.len == 0, value};
}

StrRef builtinArgAnyText(const FunctionCall& call, uint16_t n) {
  AnyArgument a = builtinArgAny(call, n);
  if (a.code) return strError(a.code);
  if (a.type == 1) return a.value;
  return NumToText(numFromValue(a.value));
}

RunCode builtinPushWhole(int64_t value) { return PushNum(IntToNum(value)); }

void builtinsTextInstall() {
  functionSetBuiltin(fn::SLen, textLength);
  functionSetBuiltin(fn::Mids, textMiddle);
  functionSetBuiltin(fn::IndexOf, textIndexOf);
  functionSetBuiltin(fn::TextParm, textListItem);
  functionSetBuiltin(fn::NumParm, numberListItem);
  functionSetBuiltin(fn::Trim, textTrim);
  functionSetBuiltin(fn::Chng, textChange);
  functionSetBuiltin(fn::Chrs, textRepeat);
  functionSetBuiltin(fn::Envelop, textEnvelop);
  functionSetBuiltin(fn::Escapes, textEscapes);
}
