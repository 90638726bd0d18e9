// Key conditions: SQL literals of field values, comparisons, key and range conditions, key order.
#include "data/conditions.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "data/selects.h"
#include "data/sqlvalue.h"
#include "lang/variables.h"

namespace {

// The item number is the cmpMode value, so the order here must match those constants: item 3 is
// ">=" and cmpMode::GreaterEqual is 3.
constexpr StrRef kOperators = "=,>,>=,<,<=,<>,IS,IS NOT"_sr;
constexpr StrRef kNull = "NULL"_sr;
constexpr uint16_t kOperatorCount = 8;

// One field of a key as the condition builders walk it.
struct KeyPart {
  StrRef name;
  char type;
  // The number of characters the field takes in a key value, where the fields follow each other
  // without a separator.
  uint16_t width;
  // Lets withLeadingBound add its plain bound, which would wrongly drop NULL rows of a nullable
  // field.
  bool notNull;
};

// Fills `parts` in key order and returns how many were filled; the caller's array must have room
// for kMaxSegments entries.
uint16_t keyParts(uint16_t file, uint16_t key, KeyPart* parts) {
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(file, key, fields);
  for (uint16_t i = 0; i < count; ++i) {
    FieldInfo info = fieldInfo(file, fields[i]);
    parts[i] = KeyPart{info.name, info.type, info.width, (info.flags & fieldFlag::NotNull) != 0};
  }
  return count;
}

// An exponent, an inner blank or a second point makes the text no plain number, so "1e5" ends up
// quoted. A sign or point without digits fails at the final digit count.
bool plainNumber(StrRef s) {
  uint16_t i = 0, digits = 0;
  bool point = false;
  if (i < s.len && (s.ptr[i] == '-' || s.ptr[i] == '+')) ++i;
  for (; i < s.len; ++i) {
    char c = s.ptr[i];
    if (isDigit(c)) {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

// Whether `word` stands in `text` outside quotes and parentheses.
bool standsOutside(StrRef text, StrRef word) {
  int depth = 0;
  char quote = 0;
  for (uint16_t i = 0; i < text.len; ++i) {
    char c = text.ptr[i];
    if (quote) {
      // A doubled quote inside a literal needs no case of its own: the first one closes the
      // literal and the second opens it again at once.
      if (c == quote) quote = 0;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && text.len - i >= word.len && std::memcmp(text.ptr + i, word.ptr, word.len) == 0) {
      return true;
    }
  }
  return false;
}

// AND binds tighter than OR in SQL, so a side holding the other connective needs parentheses to
// keep its meaning: a = 1 OR b = 2, joined by AND, becomes (a = 1 OR b = 2) AND the rest.
void addSide(StrBuild& build, StrRef side, StrRef other) {
  bool wrap = standsOutside(side, other);
  if (wrap) strBuildByte(build, '(');
  strBuildAdd(build, side);
  if (wrap) strBuildByte(build, ')');
}

// A view into `s`, not a copy. Both ends are clamped, so a start past the end gives an empty view
// and a count of 0xFFFF means the whole rest.
StrRef slice(StrRef s, uint16_t from, uint16_t count) {
  if (from >= s.len) return StrRef{s.ptr + s.len, 0};
  uint16_t room = static_cast<uint16_t>(s.len - from);
  return StrRef{s.ptr + from, count < room ? count : room};
}

// Leading blanks are part of a text value and stay; numbers lose the blanks on both sides. The cut
// at the zero byte comes first, so that blanks before it are trimmed too.
StrRef trimmedValue(StrRef value, char type) {
  const void* zero = std::memchr(value.ptr, 0, value.len);
  if (zero) value.len = static_cast<uint16_t>(static_cast<const char*>(zero) - value.ptr);
  return strTrim(value, " "_sr, numericType(type) ? trimSide::Both : trimSide::Right);
}

// Equality of one field; a D or F field given fewer digits than its width
// matches the dates that begin with them.
StrRef fieldEquality(const KeyPart& part, StrRef value) {
  uint16_t mark = tempMark();
  if (part.type == 'D' || part.type == 'F') {
    StrRef bare = trimmedValue(value, part.type);
    // For example, "202403" in a field of width 8 gives the bounds >= '202403' and <= '202403z'.
    // compareField widens the second with OR IS NULL, but NULL rows still stay out, because the
    // first bound is not true for them.
    if (strValid(bare) == 0 && bare.len > 0 && bare.len < part.width) {
      StrRef low = compareField(part.name, cmpMode::GreaterEqual, sqlQuoteText(bare), part.type);
      StrRef high =
          compareField(part.name, cmpMode::LessEqual, sqlQuoteText(strConcat(bare, "z"_sr)), part.type);
      if (RunCode code = strValid(low) ? strValid(low) : strValid(high)) {
        tempRelease(mark);
        return strError(code);
      }
      StrBuild build = strBuildStart();
      strBuildByte(build, '(');
      strBuildAdd(build, low);
      strBuildAdd(build, " AND "_sr);
      strBuildAdd(build, high);
      strBuildByte(build, ')');
      return tempResult(mark, strBuildEnd(build));
    }
  }
  return tempResult(
      mark, compareField(part.name, cmpMode::Equal, fieldLiteral(value, part.type, nullptr), part.type));
}

// `condition` (a comparison of the key from `part` on in `mode`) ANDed with
// the plain bound "name" >= v (<= v for the less-than modes) of its first
// field, so that the server can start an index scan there. Only for a NOT
// NULL field with a value, where the bound is implied by the condition, and
// only where the condition is more than one plain comparison.
StrRef withLeadingBound(const KeyPart& part, StrRef value, uint16_t mode, StrRef condition) {
  // A greater-than mode whose value fits in one field is a single comparison already. The
  // less-than modes are not plain even then, since compareField adds OR IS NULL to them.
  bool plain = (mode & 4) == 0 && uint32_t{part.width} >= value.len;
  if (!part.notNull || plain) return condition;
  TempScope scope;
  StrRef literal = fieldLiteral(slice(value, 0, part.width), part.type, nullptr);
  // A bound against NULL would be true for no row and, joined by AND, would empty the result, so
  // the condition goes back as it came.
  if (strValid(literal) == 0 && strEquals(literal, kNull)) return scope.result(condition);
  StrRef ident = sqlQuoteIdent(part.name);
  if (RunCode code = strValid(literal) ? strValid(literal) : strValid(ident)) return strError(code);
  StrBuild build = strBuildStart();
  strBuildAdd(build, ident);
  strBuildAdd(build, (mode & 4) ? " <= "_sr : " >= "_sr);
  strBuildAdd(build, literal);
  StrRef bound = strBuildEnd(build);
  // joinConditions puts `condition` in parentheses if it has an OR at its outer level; without
  // them the bound would apply to the first alternative alone.
  return scope.result(joinConditions(bound, Connective::And, condition));
}

// keyCondition over the parts from `first` on, `value` starting at that part.
StrRef partsCondition(const KeyPart* parts, uint16_t count, uint16_t first, StrRef value, uint16_t mode) {
  // Example with widths 3 and 2, value "ABC12" and mode 3: the first round gives a > 'ABC', the
  // second makes it a > 'ABC' OR (a = 'ABC' AND b >= '12'). An empty value gives the empty text.
  TempScope scope;
  StrRef result = kEmpty;
  uint16_t offset = 0;
  for (uint16_t i = first; i < count && offset < value.len; ++i) {
    const KeyPart& part = parts[i];
    StrRef piece = slice(value, offset, part.width);
    uint16_t end = static_cast<uint16_t>(offset + piece.len);
    StrRef term;
    if (mode == cmpMode::Equal) {
      term = fieldEquality(part, piece);
      if (strValid(term) == 0 && result.len > 0) term = strJoin(result, " AND "_sr, term);
    } else {
      bool last = uint32_t{offset} + part.width >= value.len;
      // Clearing bit 1 turns 3 into 2 and 5 into 4. Rows equal in an earlier field are left to the
      // alternative of the next field, which compares further.
      uint16_t own = last ? mode : static_cast<uint16_t>(mode & ~1u);
      StrRef compare = compareField(part.name, own, fieldLiteral(piece, part.type, nullptr), part.type);
      if (i == first) {
        term = compare;
      } else {
        // The fields before this one, as equalities. The prefix ends on a field boundary, because
        // the loop gets past a field only when the value filled it. The call goes one level deep,
        // as mode Equal does not come back here.
        StrRef before = partsCondition(parts, count, first, StrRef{value.ptr, offset}, cmpMode::Equal);
        StrRef inner = joinConditions(before, Connective::And, compare);
        // strValid gives a code, so non-zero means failure: a failed text passes on unwrapped and
        // its code is returned by the check below.
        StrRef wrapped = strValid(inner) ? inner : strWrap(inner, '(');
        term = joinConditions(result, Connective::Or, wrapped);
      }
    }
    if (RunCode code = strValid(term)) return strError(code);
    // Only the condition so far stays above the mark.
    if (RunCode code = tempKeep(scope.mark, {&term})) return strError(code);
    result = term;
    offset = end;
  }
  // Added once, after the loop, so that the bound stands outside all the OR alternatives.
  if (mode != cmpMode::Equal && result.len > 0) result = withLeadingBound(parts[first], value, mode, result);
  return scope.result(result);
}

}  // namespace

StrRef fieldLiteral(StrRef value, char type, uint8_t* nullCount) {
  if (RunCode code = strValid(value)) return strError(code);
  uint16_t mark = tempMark();
  StrRef bare = trimmedValue(value, type);
  if (RunCode code = strValid(bare)) return strError(code);
  if (bare.len == 0) {
    // Only empty texts are counted; an empty number gives NULL without touching the counter.
    if (nullCount && !numericType(type)) ++*nullCount;
    return tempResult(mark, kNull);
  }
  // A logical value is quoted: '1' and '0' are boolean input, unquoted 1 is not.
  if (numericType(type) && type != 'L' && plainNumber(bare)) return tempResult(mark, bare);
  // This also takes what a numeric field holds without being a plain number, such as "12abc": it
  // reaches the server as a literal, not as SQL.
  return tempResult(mark, sqlQuoteText(bare));
}

StrRef compareField(StrRef name, uint16_t mode, StrRef literal, char type) {
  if (RunCode code = strValid(name) ? strValid(name) : strValid(literal)) return strError(code);
  TempScope scope;
  if (literal.len == 0) return scope.result(kEmpty);
  // The unquoted word marks a missing value; a text field that holds the letters NULL arrives
  // quoted and does not match.
  bool wasNull = strEquals(literal, kNull);
  // A logical NULL compares as false: '0' is boolean input, 0 is not.
  StrRef value = wasNull ? (type == 'L' ? "'0'"_sr : numericType(type) ? "0"_sr : "''"_sr) : literal;
  // Mode 0 is read as "=" and modes above 8 as the last operator, so the item looked up exists.
  uint16_t item = mode == 0 ? 1 : (mode > kOperatorCount ? kOperatorCount : mode);
  StrRef op = strItemSpan(kOperators, ',', item);
  StrRef ident = sqlQuoteIdent(name);
  if (RunCode code = strValid(ident)) return strError(code);
  // Equality with an empty text gives ("n" = '' OR "n" IS NULL), and less than 'B' gives ("n" <
  // 'B' OR "n" IS NULL). The parentheses keep the OR from reaching into conditions joined later by
  // AND.
  bool widen = ((mode & 1) && wasNull) || ((mode & 4) && !wasNull);
  StrBuild build = strBuildStart();
  if (widen) strBuildByte(build, '(');
  strBuildAdd(build, ident);
  strBuildByte(build, ' ');
  strBuildAdd(build, op);
  strBuildByte(build, ' ');
  strBuildAdd(build, value);
  if (widen) {
    strBuildAdd(build, " OR "_sr);
    strBuildAdd(build, ident);
    strBuildAdd(build, " IS NULL)"_sr);
  }
  return scope.result(strBuildEnd(build));
}

StrRef joinConditions(StrRef left, Connective connective, StrRef right) {
  if (RunCode code = strValid(left) ? strValid(left) : strValid(right)) return strError(code);
  uint16_t mark = tempMark();
  // Dropping empty sides lets callers build a condition up from the empty text without testing for
  // the first term.
  if (left.len == 0) return tempResult(mark, right);
  if (right.len == 0) return tempResult(mark, left);
  bool both = connective == Connective::And;
  StrRef joint = both ? " AND "_sr : " OR "_sr;
  StrRef other = both ? " OR "_sr : " AND "_sr;
  StrBuild build = strBuildStart();
  addSide(build, left, other);
  strBuildAdd(build, joint);
  addSide(build, right, other);
  return tempResult(mark, strBuildEnd(build));
}

// Starts at the first field of the key; the result is empty when the value is empty or the key has
// no fields, and so adds nothing when joined.
StrRef keyCondition(StrRef keyValue, uint16_t file, uint16_t key, uint16_t mode) {
  if (RunCode code = strValid(keyValue)) return strError(code);
  KeyPart parts[kMaxSegments];
  uint16_t count = keyParts(file, key, parts);
  return partsCondition(parts, count, 0, keyValue, mode);
}

StrRef rangeCondition(uint16_t file, uint16_t key, StrRef start, StrRef limit, StrRef extra, uint16_t mode) {
  for (StrRef s : {start, limit, extra})
    if (RunCode code = strValid(s)) return strError(code);
  KeyPart parts[kMaxSegments];
  uint16_t count = keyParts(file, key, parts);
  // The fields that start and limit share are compared for equality.
  uint16_t shared = 0, consumed = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // The strict modes 2 and 4 keep the last field out of the shared ones: with start equal to
    // limit, an equality on every field would return the start row itself again.
    if (!(mode & 1) && i == count - 1) break;
    uint32_t end = uint32_t{consumed} + parts[i].width;
    // A field counts as shared only if both values hold it in full. With widths 3 and 2, "ABC12"
    // and "ABC15" share the first field, which leaves "12" and "15" to compare on the second.
    if (end > start.len || end > limit.len) break;
    if (std::memcmp(start.ptr, limit.ptr, end) != 0) break;
    consumed = static_cast<uint16_t>(end);
    shared = static_cast<uint16_t>(i + 1);
  }
  uint16_t mark = tempMark();
  StrRef result = partsCondition(parts, count, 0, StrRef{start.ptr, consumed}, cmpMode::Equal);
  if (start.len > consumed)
    result = joinConditions(result, Connective::And,
                            partsCondition(parts, count, shared, slice(start, consumed, 0xFFFF), mode));
  StrRef rest = slice(limit, consumed, 0xFFFF);
  // The 0xFF test looks at what is left after the shared fields: start "ABC12" with limit "ABC"
  // and 0xFF reads on to the end of the rows whose first field is 'ABC'.
  if (rest.len > 0 && !(rest.len == 1 && rest.at(0) == 0xFF)) {
    // Modes 2 and 3 read upwards, so the limit is an upper bound; mode 4 reads downwards and gets
    // a lower one. The limit itself belongs to the range in both directions.
    uint16_t bound = (mode & 2) ? cmpMode::LessEqual : cmpMode::GreaterEqual;
    result = joinConditions(result, Connective::And, partsCondition(parts, count, shared, rest, bound));
  }
  result = joinConditions(result, Connective::And, extra);
  return tempResult(mark, result);
}

StrRef orderByKey(uint16_t file, uint16_t key, bool descending, StrRef fields) {
  if (RunCode code = strValid(fields)) return strError(code);
  uint16_t numbers[64];
  uint16_t count = 0;
  TempScope scope;
  if (fields.len > 0) {
    uint16_t items = strItemCount(fields, ',');
    // Names after the 64th are ignored, as the array holds no more.
    for (uint16_t i = 1; i <= items && count < 64; ++i) {
      uint16_t number = fieldNumber(file, strItemSpan(fields, ',', i));
      if (number == kNoField) {
        errorDetail(rc::BadInputData, fields, false);
        return strError(rc::BadInputData);
      }
      numbers[count++] = number;
    }
  } else {
    count = keyFields(file, key, numbers);
    if (key == 1 && count == 1 && numbers[0] == 1) {
      // A file with fewer than three fields is ordered by those it has.
      count = fieldCount(file) < 3 ? fieldCount(file) : 3;
      for (uint16_t i = 0; i < count; ++i) numbers[i] = static_cast<uint16_t>(i + 1);
    }
  }
  bool compat = sysBit(sysvar::SysCompat, compatBit::NoNulls);
  StrRef result = kEmpty;
  for (uint16_t i = 0; i < count; ++i) {
    FieldInfo info = fieldInfo(file, numbers[i]);
    // A NOT NULL column orders the same without the clause, and so matches
    // the order of its index.
    bool bare = compat || (info.flags & fieldFlag::NotNull);
    // PostgreSQL sorts NULL as greater than every value, so both clauses turn its default round.
    // This agrees with compareField, where NULL comes before every value; reading on by key
    // depends on the two matching.
    StrRef suffix =
        descending ? (bare ? " DESC"_sr : " DESC NULLS LAST"_sr) : (bare ? kEmpty : " NULLS FIRST"_sr);
    StrRef term = strConcat(sqlQuoteIdent(info.name), suffix);
    result = strJoin(result, ","_sr, term);
    if (RunCode code = strValid(result)) return strError(code);
  }
  return scope.result(result);
}

StrRef countQuery(StrRef table, uint16_t key, StrRef start, StrRef limit, StrRef extra) {
  if (RunCode code = strValid(table)) return strError(code);
  // The name must belong to a declared file: 0 and numbers above the file count are refused before
  // any SQL is built.
  uint16_t file = fileNumber(table);
  if (table.len == 0 || file == 0 || file > numFileCount()) return strError(rc::BadInputData);
  TempScope scope;
  // Mode 3 counts the row equal to `start` as well and takes `limit` as an upper bound. With key 0
  // neither of the two is looked at.
  StrRef condition = key == 0 ? extra : rangeCondition(file, key, start, limit, extra, cmpMode::GreaterEqual);
  return scope.result(selectStatement(file, {kEmpty, "COUNT (*)"_sr, condition, kEmpty, ";"_sr}));
}
