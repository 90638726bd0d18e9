// Translation of conditions: expressions of the language as SQL conditions over a numbered file's table.
#include "data/translate.h"

#include <cstring>

#include "core/errors.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "data/recordactions.h"
#include "data/sqlvalue.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

constexpr StrRef kSqlOperators = "*,/,!,%,\xf7,+,-,=,>,<,=,>=,<=,<>,AND,OR,OR,AND,OR,OR"_sr;
// Groups nest; the bound keeps a hostile text from exhausting the machine stack.
constexpr uint16_t kMaxDepth = 64;

constexpr bool arithmetic(uint16_t op) { return op >= numop::Mul && op <= numop::Sub; }
constexpr bool connective(uint16_t op) { return op >= numop::And; }
constexpr bool closesParentheses(uint16_t op) { return op == 0 || op >= numop::BitAnd; }

// The current term and the kept terms, strings on the stack above `mark`,
// compacted after every change so that a long condition needs few slots.
struct Texts {
  uint16_t mark;
  StrRef result;
  StrRef term;
  StrRef field;  // the quoted column the term begins with, empty when none
  StrRef value;  // the literal of the value being written
  RunCode code;
};

void keep(Texts& t) {
  if (t.code == 0) t.code = tempKeep(t.mark, {&t.result, &t.term, &t.field, &t.value});
}

void setTerm(Texts& t, StrRef text) {
  if (t.code) return;
  if (RunCode code = strValid(text)) {
    t.code = code;
    return;
  }
  t.term = text;
  keep(t);
}

void addTerm(Texts& t, StrRef piece) {
  if (t.code) return;
  if (RunCode code = strValid(piece)) {
    t.code = code;
    return;
  }
  if (piece.len > 0) setTerm(t, strConcat(t.term, piece));
}

// Closes the term: a kept term joins the result with the connective that
// followed the previous kept term.
void endTerm(Texts& t, bool kept, uint16_t* pending, uint16_t op) {
  if (t.code) return;
  if (kept && t.term.len > 0) {
    StrRef joined = t.result.len == 0
                        ? t.term
                        : strJoin(t.result, strConcat(strConcat(" "_sr, sqlOperatorItem(*pending)), " "_sr), t.term);
    if (RunCode code = strValid(joined)) {
      t.code = code;
      return;
    }
    t.result = joined;
    *pending = op;
  } else if (t.result.len == 0) {
    *pending = op;
  }
  t.term = kEmpty;
  t.field = kEmpty;
  keep(t);
}

// Where the token (with its parenthesised part) ends in the scanned text.
uint16_t tokenEnd(const ScanState& s) {
  uint32_t end = uint32_t{s.tokenStart} + s.tokenLength;
  if (s.flags & (tokenClass::Call | tokenClass::Element | tokenClass::Group)) end += uint32_t{s.groupLength} + 2;
  return static_cast<uint16_t>(end > s.length ? s.length : end);
}

bool plainOperand(const ScanState& s) {
  return !(s.flags & (tokenClass::Call | tokenClass::Element | tokenClass::Group));
}

// The value of `text`, evaluated now, as an SQL literal for a comparison
// with `comparison` in the term `t`. Pushes the literal; `widen` asks for the
// IS NULL widening and `pattern` for ILIKE.
StrRef valueLiteral(StrRef text, uint16_t comparison, char fieldType, bool* widen, bool* pattern) {
  *widen = false;
  *pattern = false;
  TempScope scope;
  RunCode type = Evaluate(text);
  if (type != 0 && type != 1) return strError(rc::SyntaxError);
  StrRef value = tempTop();
  StrRef literal;
  if (type == 0) {
    NumValue n = numFromValue(value);
    literal = NumToText(n);
    if (strValid(literal) == 0 && literal.len == 0) literal = "0"_sr;
    *widen = comparison == numop::Equal && n == 0;
  } else if (value.len == 0) {
    // The empty text is what a NULL column holds: "==" '' matches both.
    bool field = fieldType != 0;
    *widen = comparison == numop::Equal && field;
    literal = !*widen ? "NULL"_sr : numericType(fieldType) ? "0"_sr : "''"_sr;
  } else {
    literal = sqlPatternLiteral(value, comparison, pattern);
  }
  return scope.result(literal);
}

// Replaces the " = " at the end of the term by " ILIKE ".
void likeOperator(Texts& t) {
  constexpr StrRef kEquals = " = "_sr;
  if (t.code || t.term.len < kEquals.len) return;
  if (std::memcmp(t.term.ptr + t.term.len - kEquals.len, kEquals.ptr, kEquals.len) != 0) return;
  setTerm(t, strConcat(StrRef{t.term.ptr, static_cast<uint16_t>(t.term.len - kEquals.len)}, " ILIKE "_sr));
}

StrRef translate(uint16_t file, StrRef text, uint16_t depth);

// The operand at the start of a term: a group translated in turn, or a
// field of the file as its quoted column. `kept` false leaves the term out.
RunCode termStart(Texts& t, uint16_t file, const ScanState& s, uint16_t depth, bool* kept, char* fieldType,
                  uint16_t* owed) {
  *kept = false;
  if (s.flags & tokenClass::Group) {
    StrRef inner = translate(file, scanGroup(s), depth + 1);
    if (RunCode code = strValid(inner)) return code;
    if (inner.len == 0) return 0;
    *kept = true;
    addTerm(t, strWrap(inner, '('));
  } else if (plainOperand(s)) {
    FieldInfo info;
    RunCode found = recognizeFieldRef(scanToken(s), info);
    if (isError(found)) return found;
    if (found == 0 || info.file != file || info.number == 0) return 0;
    *kept = true;
    *fieldType = info.type;
    t.field = sqlQuoteIdent(info.name);
    keep(t);
    if (t.code) return t.code;
    if (s.op == numop::Less || s.op == numop::LessEq) {
      // NULL orders first: a NULL column is below every value.
      StrBuild build = strBuildStart();
      strBuildByte(build, '(');
      strBuildAdd(build, t.field);
      strBuildAdd(build, " IS NULL OR "_sr);
      strBuildAdd(build, t.field);
      addTerm(t, strBuildEnd(build));
      ++*owed;
    } else {
      addTerm(t, t.field);
    }
  }
  if (*kept && arithmetic(s.op)) return rc::SyntaxError;  // a computed column cannot be translated
  return t.code;
}

StrRef translate(uint16_t file, StrRef text, uint16_t depth) {
  if (depth > kMaxDepth) return strError(rc::LoopFailure);
  Texts t{tempMark(), kEmpty, kEmpty, kEmpty, kEmpty, 0};
  ScanState s = scanOver(text);
  uint16_t previous = numop::And;  // a term starts before the first token
  uint16_t pending = 0;
  uint16_t comparison = 0;
  uint16_t owed = 0;
  bool skip = false;
  char fieldType = 0;
  while (t.code == 0 && s.next < s.length) {
    if (previous == 0) {
      t.code = rc::SyntaxError;  // a second expression after ";" or ","
      break;
    }
    ScanState token = ScanToken(s);
    if (isError(token.code)) {
      t.code = token.code;
      break;
    }
    if (connective(previous)) {
      skip = false;
      owed = 0;
      comparison = 0;
      fieldType = 0;
      bool kept = false;
      t.code = termStart(t, file, token, depth, &kept, &fieldType, &owed);
      skip = !kept;
    } else if (arithmetic(previous)) {
      // Only inside a term that is left out (a kept one fails at its start).
    } else {
      // A value: the run of operands joined by arithmetic operators, as the
      // language binds them before the comparison.
      uint16_t start = token.tokenStart;
      while (!isError(token.code) && arithmetic(token.op) && token.next < token.length) token = ScanToken(token);
      if (isError(token.code)) {
        t.code = token.code;
        break;
      }
      if (arithmetic(token.op)) {
        t.code = rc::SyntaxError;  // an operator without its operand at the end
        break;
      }
      uint16_t end = tokenEnd(token);
      if (!skip) {
        if (end <= start) {
          t.code = rc::SyntaxError;
          break;
        }
        bool widen = false, pattern = false;
        StrRef literal = valueLiteral(StrRef{text.ptr + start, static_cast<uint16_t>(end - start)}, comparison,
                                      t.field.len > 0 ? fieldType : 0, &widen, &pattern);
        if (RunCode code = strValid(literal)) {
          t.code = code;
          break;
        }
        t.value = literal;
        keep(t);
        if (widen && t.field.len > 0) {
          bool widened = false;
          setTerm(t, widenIsNull(t.term, t.field, comparison, &widened));
          if (widened) ++owed;
        }
        if (pattern) likeOperator(t);
        addTerm(t, t.value);
        t.value = kEmpty;
      }
    }
    if (t.code) break;
    if (!skip) {
      if (closesParentheses(token.op)) {
        for (; owed > 0; --owed) addTerm(t, ")"_sr);
      }
      if (token.op != 0 && !connective(token.op)) {
        addTerm(t, strConcat(strConcat(" "_sr, sqlOperatorItem(token.op)), " "_sr));
        comparison = token.op;
      }
    }
    if (token.op == 0 || connective(token.op)) endTerm(t, !skip, &pending, token.op);
    previous = token.op;
    s = token;
  }
  if (t.code == 0 && previous != 0 && !connective(previous) && s.length > 0) t.code = rc::SyntaxError;
  if (t.code == 0 && connective(previous) && s.length > 0 && s.next >= s.length) t.code = rc::SyntaxError;
  if (t.code) {
    tempRelease(t.mark);
    return strError(t.code);
  }
  return tempResult(t.mark, t.result);
}

}  // namespace

StrRef sqlOperatorItem(uint16_t op) {
  if (op < 1 || op > 20) return kEmpty;
  return strItemSpan(kSqlOperators, ',', op);
}

StrRef widenIsNull(StrRef condition, StrRef quotedField, uint16_t op, bool* widened) {
  *widened = false;
  if (RunCode code = strValid(condition)) return strError(code);
  if (RunCode code = strValid(quotedField)) return strError(code);
  uint16_t mark = tempMark();
  StrRef item = sqlOperatorItem(op);
  uint32_t endingLength = uint32_t{quotedField.len} + item.len + 2;
  StrRef result = condition;
  if (quotedField.len > 0 && item.len > 0 && condition.len >= endingLength) {
    const char* ending = condition.ptr + condition.len - endingLength;
    bool same = std::memcmp(ending, quotedField.ptr, quotedField.len) == 0 && ending[quotedField.len] == ' ' &&
                std::memcmp(ending + quotedField.len + 1, item.ptr, item.len) == 0 &&
                ending[endingLength - 1] == ' ';
    if (same) {
      StrBuild build = strBuildStart();
      strBuildAdd(build, StrRef{condition.ptr, static_cast<uint16_t>(condition.len - endingLength)});
      strBuildByte(build, '(');
      strBuildAdd(build, quotedField);
      strBuildAdd(build, " IS NULL OR "_sr);
      strBuildAdd(build, quotedField);
      strBuildByte(build, ' ');
      strBuildAdd(build, item);
      strBuildByte(build, ' ');
      result = strBuildEnd(build);
      *widened = strValid(result) == 0;
    }
  }
  return tempResult(mark, result);
}

StrRef sqlPatternLiteral(StrRef text, uint16_t op, bool* pattern) {
  *pattern = false;
  if (RunCode code = strValid(text)) return strError(code);
  if (op != numop::Equal || std::memchr(text.ptr, '*', text.len) == nullptr) return sqlQuoteText(text);
  uint16_t mark = tempMark();
  uint16_t len = text.len;
  while (len > 0 && text.ptr[len - 1] == ' ') --len;
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < len; ++i) {
    char c = text.ptr[i];
    if (c == '*') {
      strBuildByte(build, '%');
      continue;
    }
    // The other pattern bytes of LIKE match themselves, as in the language.
    if (c == '%' || c == '_' || c == '\\') strBuildByte(build, '\\');
    strBuildByte(build, c);
  }
  StrRef built = strBuildEnd(build);
  if (RunCode code = strValid(built)) return strError(code);
  *pattern = true;
  return tempResult(mark, sqlQuoteText(built));
}

StrRef exprToSql(uint16_t file, StrRef expression) {
  if (RunCode code = strValid(expression)) return strError(code);
  TempScope scope;
  if (sysBit(sysvar::AuxStat, auxBit::PassThrough)) return scope.result(expression);
  RunCode code = checkFileField(file, kNoField);
  StrRef result = strError(code);
  if (code == 0) {
    StrRef prepared = PrepareExpression(expression);
    result = strValid(prepared) ? prepared : translate(file, prepared, 0);
  }
  if (RunCode failed = strValid(result)) return strError(errorFail(failed, area::ExpExec, expression));
  return scope.result(result);
}
