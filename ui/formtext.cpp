// Form text syntax: the field list and its options, field items and their parts, position prefixes.
#include "ui/formtext.h"

#include "core/bytes.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// A signed number of a prefix item: blanks around it are ignored. `sign`
// receives +1 for a leading "+", -1 for "-", 0 for none.
int32_t prefixNumber(StrRef item, int& sign) {
  // Reading stops at the first character that is no digit: "12x" gives 12 and "x" gives 0.
  item = strTrimView(item, isBlank);
  uint16_t at = 0, end = item.len;
  sign = 0;
  if (at < end && (item.ptr[at] == '+' || item.ptr[at] == '-')) {
    sign = item.ptr[at] == '+' ? 1 : -1;
    ++at;
  }
  int32_t value = 0;
  while (at < end && isDigit(item.ptr[at])) {
    // Digits beyond the sixth significant one are skipped, not added, so the value can't overflow:
    // "12345678" gives 123456.
    if (value < 100000) value = value * 10 + (item.ptr[at] - '0');
    ++at;
  }
  return value;
}

// With a default of 5, "+2" gives 7, "-2" gives 3, "2" gives 2, and an empty item or "0" keeps 5.
// A signed zero counts as not given as well.
int32_t applyPrefixNumber(StrRef item, int32_t fallback, bool* given) {
  int sign = 0;
  int32_t value = prefixNumber(item, sign);
  if (given) *given = value != 0;
  if (value == 0) return fallback;
  if (sign == 1) return fallback + value;
  if (sign == -1) return fallback - value;
  return value;
}

}  // namespace

FormWalk FormWalkStart(StrRef list, char sep) {
  // Position 1 already lies past a text of length 0, so the first FormWalkNext gives false. An
  // invalid list is walked as an empty one.
  if (strValid(list) || list.len == 0) return FormWalk{strMake("", 0), 1, sep};
  return FormWalk{list, 0, sep};
}

bool FormWalkNext(FormWalk& walk, StrRef& item) {
  // A position equal to the length is still valid: it is the empty item after a trailing
  // separator. "a," gives "a" and then an empty item, while "a" alone ends with the position at 2,
  // past its length of 1.
  if (walk.pos > walk.text.len) return false;
  uint32_t start = walk.pos;
  char quote = 0;
  uint32_t at = start;
  for (; at < walk.text.len; ++at) {
    char c = walk.text.ptr[at];
    // Only the same quote character closes a quotation; separators and other quote characters
    // inside it are plain text. The quotes stay in the item.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == walk.sep) {
      break;
    }
  }
  // Steps over the separator, or past the end after the last item. The position is 32 bits wide,
  // so this can't wrap even for a text of 65535 bytes.
  walk.pos = at + 1;
  item = strMake(walk.text.ptr + start, static_cast<uint16_t>(at - start));
  return true;
}

// "A;N;5" becomes "A:N:5", while "A;N" and "A:N;5;6" stay as they are. The count and the
// replacement take in characters inside quotes too. The result is a pushed text even when nothing
// changes.
StrRef FormApplySemicolons(StrRef form) {
  if (RunCode code = strValid(form)) return strError(code);
  uint16_t mark = tempMark();
  bool hasColon = false;
  uint16_t semicolons = 0;
  for (uint16_t i = 0; i < form.len; ++i) {
    if (form.ptr[i] == ':') hasColon = true;
    if (form.ptr[i] == ';') ++semicolons;
  }
  if (hasColon || semicolons < 2) return tempResult(mark, form);
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < form.len; ++i) strBuildByte(build, form.ptr[i] == ';' ? ':' : form.ptr[i]);
  return tempResult(mark, strBuildEnd(build));
}

FormTextParts FormSplit(StrRef form) {
  if (strValid(form)) return FormTextParts{form, form};
  uint16_t at = strFindText(form, " /"_sr, false);
  // Without options the empty view still points at the end of the form text. Otherwise 2 skips the
  // " /" itself: "A:N /X" splits at 3 into "A:N" and "X".
  if (at == kNotFound) return FormTextParts{form, strMake(form.ptr + form.len, 0)};
  return FormTextParts{strMake(form.ptr, at),
                       strMake(form.ptr + at + 2, static_cast<uint16_t>(form.len - at - 2))};
}

uint16_t FormFieldCount(StrRef fields) {
  uint16_t count = 0;
  StrRef item;
  // Empty items are skipped here exactly as in FormFieldItem, so both number fields alike: "A,,B"
  // has two fields and field 2 is "B".
  for (FormWalk walk = FormWalkStart(fields, ','); FormWalkNext(walk, item);)
    if (item.len != 0 && count < 0xFFFF) ++count;
  return count;
}

StrRef FormFieldItem(StrRef fields, uint16_t field) {
  if (RunCode code = strValid(fields)) return strError(code);
  uint16_t count = 0;
  StrRef item;
  // The count is raised before it is compared, so field 0 matches nothing and gives the empty
  // item.
  for (FormWalk walk = FormWalkStart(fields, ','); FormWalkNext(walk, item);)
    if (item.len != 0 && ++count == field) return item;
  return strMake(fields.ptr + fields.len, 0);
}

StrRef FormStripRowCol(StrRef item, RowColMarks* marks) {
  if (RunCode code = strValid(item)) return strError(code);
  if (marks) *marks = RowColMarks{0, 0};
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  char quote = 0;
  for (uint32_t at = 0; at < item.len;) {
    char c = item.ptr[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      // The text must have room for all four characters of the mark, which also keeps the
      // three-byte view inside the item. Only upper-case words match.
      quote = c;
    } else if (c == '/' && at + 4 <= item.len) {
      std::string_view word(item.ptr + at + 1, 3);
      bool isRow = word == "ROW", isCol = word == "COL";
      if (isRow || isCol) {
        uint32_t digits = at + 4;
        uint32_t value = 0;
        while (digits < item.len && isDigit(item.ptr[digits])) {
          if (value < 10000) value = value * 10 + static_cast<uint32_t>(item.ptr[digits] - '0');
          ++digits;
        }
        // A mark without digits is removed from the text but leaves the stored number alone.
        // "A/ROW12:N" gives "A:N" and row 12; a later "/ROW" with digits would replace the 12.
        if (marks && digits > at + 4) (isRow ? marks->row : marks->column) = static_cast<uint16_t>(value);
        at = digits;
        continue;
      }
    }
    strBuildByte(build, c);
    ++at;
  }
  return tempResult(mark, strBuildEnd(build));
}

// Empty parts count, unlike empty fields, because a part's position gives its meaning: "A::5" has
// three parts, with 5 as the third.
uint16_t FormPartCount(StrRef item) {
  uint16_t count = 0;
  StrRef piece;
  for (FormWalk walk = FormWalkStart(item, ':'); FormWalkNext(walk, piece);)
    if (count < 0xFFFF) ++count;
  return count;
}

StrRef FormPart(StrRef item, uint16_t part) {
  if (RunCode code = strValid(item)) return strError(code);
  uint16_t count = 0;
  StrRef piece;
  for (FormWalk walk = FormWalkStart(item, ':'); FormWalkNext(walk, piece);)
    if (++count == part) return piece;
  return strMake(item.ptr + item.len, 0);
}

LabelPrefix FormLabelPrefix(StrRef label, int32_t defaultRow, int32_t defaultColumn) {
  LabelPrefix result{false, defaultRow, defaultColumn, false, label, label};
  // The brace must be the very first byte. Without it, or without a closing one, the label is all
  // text and the defaults stand.
  if (strValid(label) || label.len == 0 || label.ptr[0] != '{') return result;
  uint16_t close = strFindChar(label, 1, '}', true);
  if (close == kNotFound) return result;
  // For "{3,10}Name" the closing brace is at 5, so the inside is the 4 bytes "3,10"; the comma at
  // 1 splits it into row 3 and column 10. Without a comma the column item is empty and keeps its
  // default.
  StrRef inside = strMake(label.ptr + 1, static_cast<uint16_t>(close - 1));
  uint16_t comma = strFindChar(inside, 0, ',', true);
  StrRef rowItem = comma == kNotFound ? inside : strMake(inside.ptr, comma);
  StrRef columnItem = comma == kNotFound
                          ? strMake(inside.ptr + inside.len, 0)
                          : strMake(inside.ptr + comma + 1, static_cast<uint16_t>(inside.len - comma - 1));
  result.present = true;
  result.row = applyPrefixNumber(rowItem, defaultRow, nullptr);
  result.column = applyPrefixNumber(columnItem, defaultColumn, &result.columnGiven);
  result.afterPrefix = strMake(label.ptr + close + 1, static_cast<uint16_t>(label.len - close - 1));
  // Differs from the first brace when more follow: "{1,2}{3,4}X" leaves "{3,4}X" after the prefix
  // but only "X" visible.
  uint16_t last = strFindLast(label, "}"_sr, lastKind::Byte, true);
  result.visible = strMake(label.ptr + last + 1, static_cast<uint16_t>(label.len - last - 1));
  return result;
}
