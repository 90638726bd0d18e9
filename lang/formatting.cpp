// Field values by type: stored, input and display forms, logical values, language items and links.
#include "lang/formatting.h"

#include <cstring>

#include "core/bytes.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/stritems.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

// The second item begins with a comma so that its first word, the unset one, is empty;
// storedToDisplay and parseLogical both count on "no" being word 2 and "yes" word 3.
constexpr StrRef kBuiltinItems = "NY;,NO,YES"_sr;
constexpr uint16_t kLanguageMessage = 19;

bool isDigitType(char type) { return type >= '1' && type <= '9'; }
bool isTextType(char type) { return std::memchr("ABCPST", type, 6) != nullptr && type != 0; }
bool isNumericLike(char type) { return type != 0 && std::memchr("NLO123456789", type, 12) != nullptr; }

StrRef blanks(uint16_t n) {
  if (RunCode code = tempReserve(n, ' ')) return strError(code);
  return tempTop();
}

// Cut to `width`, padded with blanks on the right or (alignRight) the left.
StrRef fitWidth(StrRef value, uint16_t width, bool alignRight) {
  // Bytes beyond the width are lost from the right end even when aligning right; padValue
  // therefore sends numbers that are too long to roundToWidth instead.
  uint16_t len = value.len < width ? value.len : width;
  StrBuild build = strBuildStart();
  if (alignRight) strBuildFill(build, ' ', width - len);
  strBuildAdd(build, StrRef{value.ptr, len});
  if (!alignRight) strBuildFill(build, ' ', width - len);
  return strBuildEnd(build);
}

bool equalsUpper(StrRef a, StrRef b) {
  if (a.len != b.len) return false;
  for (uint16_t i = 0; i < a.len; ++i)
    if (upper(a.ptr[i]) != upper(b.ptr[i])) return false;
  return true;
}

// A numeric-like value too long for its width, rounded to the decimals that fit.
StrRef roundToWidth(StrRef value, uint16_t width) {
  uint16_t point = strFindChar(value, 0, '.', true);
  // A leading "-" counts as part of the integer length, so room for the sign is kept as well.
  uint16_t intLen = point == kNotFound ? value.len : point;
  if (intLen > width) return strError(rc::DataOutBound);
  uint16_t mark = tempMark();
  StrRef mask = numberMask('N', width, true);
  if (RunCode code = strValid(mask)) return strError(code);
  // The mask starts as all "#", and the point is written straight into it, which works because the
  // mask is the top string of the stack. For "123.4567" in width 6, decimals is 6 - 3 - 1 = 2 and
  // the point goes to index 3: "###.##" gives "123.46". With no room for a point and one decimal,
  // the mask stays whole and the value is rounded to an integer.
  if (width > intLen + 1) {
    uint16_t decimals = static_cast<uint16_t>(width - intLen - 1);
    tempTopBytes()[width - decimals - 1] = '.';
  }
  return tempResult(mark, applyMask(mask, value, true));
}

void addEscaped(StrBuild& build, StrRef part, bool location) {
  for (uint16_t i = 0; i < part.len; ++i) {
    char c = part.ptr[i];
    // In a location, a backslash would start an RTF control word and a quote would end the quoted
    // link target, so both are replaced. Braces in a location still reach the last branch and are
    // escaped there.
    if (location && c == '\\') {
      strBuildByte(build, '/');
    } else if (location && c == '"') {
      strBuildAdd(build, "%22"_sr);
    } else {
      if (c == '\\' || c == '{' || c == '}') strBuildByte(build, '\\');
      strBuildByte(build, c);
    }
  }
}

}  // namespace

StrRef padValue(char type, StrRef value, uint16_t width) {
  if (RunCode code = strValid(value)) return strError(code);
  if ((type == 'D' || type == 'F')) {
    // Skips the two century digits: "20240315" becomes "240315".
    if (width == 6 && value.len == 8) return fitWidth(StrRef{value.ptr + 2, 6}, width, false);
    return fitWidth(value, width, false);
  }
  if (isTextType(type)) return fitWidth(value, width, false);
  if (isNumericLike(type)) {
    // Blanks are trimmed before the length test, so padding around a number that fits does not
    // cause it to be rounded.
    StrRef trimmed = strTrimView(value, isBlank);
    if (trimmed.len <= width) return fitWidth(trimmed, width, true);
    return roundToWidth(trimmed, width);
  }
  return blanks(width);
}

StrRef storeValue(char type, StrRef value, uint16_t width) {
  if (RunCode code = strValid(value)) return strError(code);
  if (!isDigitType(type)) return padValue(type, value, width);
  uint16_t mark = tempMark();
  StrRef mask = numberMask(type, width, true);
  if (RunCode code = strValid(mask)) return strError(code);
  return tempResult(mark, applyMask(mask, value, true));
}

StrRef inputToStored(char type, StrRef input, uint16_t width) {
  if (RunCode code = strValid(input)) return strError(code);
  uint16_t mark = tempMark();
  StrRef converted = input;
  switch (type) {
    case 'B':
    case 'C': {
      StrRef kept = strKeep(input, "0123456789 "_sr, false);
      if (RunCode code = strValid(kept)) return strError(code);
      // strKeep's result is the top string of the stack, so the bytes of kept are changed in
      // place. Blanks that padValue adds later stay blanks: "1 2" in width 5 becomes "102" and two
      // blanks.
      if (type == 'C')
        for (uint16_t i = 0; i < kept.len; ++i)
          if (kept.ptr[i] == ' ') tempTopBytes()[i] = '0';
      converted = kept;
      break;
    }
    case 'D':
    case 'F':
      // A blank F must not reach parseDate, which can turn empty input into today's date.
      converted = (type == 'F' && strTrimView(input, isBlank).len == 0) ? kEmpty : parseDate(input);
      break;
    case 'L': {
      // Indexed by parseLogical's result: 0 (not recognised) stores a blank, 1 (no) "0" and 2
      // (yes) "1". Unknown input is therefore stored as unset, not reported.
      static const StrRef stored[3] = {" "_sr, "0"_sr, "1"_sr};
      converted = stored[parseLogical(input)];
      break;
    }
    case 'N': converted = numberInput(input); break;
    // The comparison is case-sensitive; any other input, empty included, is stored as blanks.
    case 'O': converted = input.len > 0 && input.ptr[0] == 'V' ? "1"_sr : kEmpty; break;
    case 'T': converted = WholeToText(textToTime(input), true); break;
    // Returns before the common padValue step, which would replace a link with blanks.
    case 'R': return tempResult(mark, input);
    default:
      if (isDigitType(type)) {
        StrRef number = numberInput(input);
        if (RunCode code = strValid(number)) return strError(code);
        StrRef mask = numberMask(type, width, true);
        if (strValid(mask)) return tempResult(mark, mask);
        converted = applyMask(mask, number, true);
      }
      break;
  }
  // A failed conversion keeps its own code and skips the padding.
  if (strValid(converted)) return tempResult(mark, converted);
  return tempResult(mark, padValue(type, converted, width));
}

StrRef storedToDisplay(char type, StrRef stored, uint16_t width) {
  if (RunCode code = strValid(stored)) return strError(code);
  uint16_t mark = tempMark();
  switch (type) {
    case 'D':
    case 'F': {
      bool empty = strTrimView(stored, isBlank).len == 0;
      // dateDisplay shows today for a blank date, so the cases that must look empty are answered
      // here first.
      if ((width != 8 && width != 10) || (empty && (type == 'F' || sysBit(sysvar::AuxStat, auxBit::KeepEmptyDates))))
        return blanks(width);
      return dateDisplay(stored, width == 8 ? dateStyle::ShortYear : dateStyle::LongYear);
    }
    case 'L': {
      StrRef trimmed = strTrimView(stored, isBlank);
      // Positions in the word list: 1 for a blank value, 3 for one that strIsYes accepts, 2 for
      // the rest.
      uint16_t position = trimmed.len == 0 ? 1 : strIsYes(trimmed) ? 3 : 2;
      StrRef words = languageItem(langItem::Words);
      if (RunCode code = strValid(words)) return strError(code);
      StrRef word = strItemSpan(words, ',', position);
      // At width 16 the word is returned without trailing blanks instead of being padded.
      if (width == 16) {
        while (word.len > 0 && word.ptr[word.len - 1] == ' ') --word.len;
        return tempResult(mark, word);
      }
      // A word as wide as the field or wider is returned whole; only shorter ones go through
      // fitWidth.
      return tempResult(mark, word.len >= width ? word : fitWidth(word, width, false));
    }
    // Only the first byte decides. A blank sorts below "0", so an unset value shows "X" just as
    // "0" does.
    case 'O': return tempResult(mark, stored.len > 0 && stored.at(0) > '0' ? "V"_sr : "X"_sr);
    case 'R': return linkDisplay(stored);
    case 'T': {
      // A blank time gives an empty text, with no padding, rather than being read as 0 and shown
      // as midnight.
      if (strTrimView(stored, isBlank).len == 0) return tempResult(mark, kEmpty);
      StrRef time = timeToText(strToInt(strTrimView(stored, isBlank)), timeOpt::Separators);
      if (RunCode code = strValid(time)) return strError(code);
      // Cutting the view's length drops bytes from the right: "10:30" in width 4 shows "10:3".
      if (time.len > width) time.len = width;
      return tempResult(mark, time);
    }
    default:
      if (type == 'N' || isDigitType(type)) {
        StrRef mask = numberMask(type, width, false);
        if (RunCode code = strValid(mask)) return strError(code);
        return tempResult(mark, formatWithMask(mask, stored, maskMode::Display));
      }
      if (stored.len == width) return tempResult(mark, stored);
      return fitWidth(stored, width, false);
  }
}

uint16_t parseLogical(StrRef text) {
  if (strValid(text)) return 0;
  StrRef t = strTrimView(text, isBlank);
  if (t.len == 0) return 0;
  uint16_t mark = tempMark();
  uint16_t result = 0;
  if (t.len == 1) {
    // The letters of the language in use, then those of the messages' own
    // language and the built-in ones, so that a form asking "(S/N)" takes
    // its own letters and Y and N too; "0" and "1" in every language.
    const StrRef sets[] = {languageItem(langItem::Letters), strItemSpan(msgText(kLanguageMessage), ';', 1),
                           strItemSpan(kBuiltinItems, ';', 1), "01"_sr};
    // The first set with a match wins, so the order of the sets is their priority, and an invalid
    // set is passed over. The index gives the answer: if the first two sets hold "NJ", a typed "y"
    // is found only in the built-in "NY" at index 1, which makes 2, yes.
    for (StrRef letters : sets)
      for (uint16_t i = 0; result == 0 && strValid(letters) == 0 && i < letters.len && i < 2; ++i)
        if (upper(letters.ptr[i]) == upper(t.ptr[0])) result = static_cast<uint16_t>(i + 1);
  } else {
    StrRef words = languageItem(langItem::Words);
    uint16_t count = strItemCount(words, ',');
    // Starts at 2 because word 1 stands for unset. In ",NO,YES" a typed "yes" equals word 3 and
    // gives 2.
    for (uint16_t i = 2; i <= count; ++i)
      if (equalsUpper(strTrimView(strItemSpan(words, ',', i), isBlank), t)) {
        result = static_cast<uint16_t>(i - 1);
        break;
      }
  }
  // The answer is a plain number, so all the texts pushed while looking it up can go.
  tempRelease(mark);
  return result;
}

StrRef languageItem(uint16_t n) {
  StrRef loaded = listGet(list::Environment, 0);
  StrRef item = kEmpty;
  if (n >= 1 && n <= strItemCount(loaded, '\0')) item = strItemSpan(loaded, '\0', n);
  // An item that is loaded but empty also falls back to the built-in one, so a language message
  // may leave items out.
  if (strValid(item) || item.len == 0) item = strItemSpan(kBuiltinItems, ';', n);
  if (strValid(item)) item = kEmpty;
  // The mark is taken here, so nothing the caller holds is released. Pushing the item gives the
  // caller a text that no longer depends on the list, whose views end when it changes.
  return tempResult(tempMark(), item);
}

RunCode languageItemsLoad() {
  uint16_t mark = tempMark();
  StrRef message = msgText(kLanguageMessage);
  // languageItem splits at zero bytes, hence the replacement. The length 1 is given explicitly
  // because a zero byte cannot be measured as a C string.
  StrRef items = strReplace(message, ";"_sr, StrRef{"\0", 1}, true);
  RunCode code = strValid(items);
  // The list is written only after the replacement succeeded; on a failure before that, the items
  // already loaded stay in use.
  if (code == 0) code = listSet(list::Environment, 0, items);
  tempRelease(mark);
  return code;
}

StrRef linkDisplay(StrRef stored) {
  if (RunCode code = strValid(stored)) return strError(code);
  // Only the first semicolon splits: "a;b;c" has the caption "a" and the location "b;c". Without
  // one the whole text is the caption and the link target is empty.
  uint16_t semicolon = strFindChar(stored, 0, ';', true);
  StrRef caption = stored;
  StrRef location = kEmpty;
  if (semicolon != kNotFound) {
    caption.len = semicolon;
    location = StrRef{stored.ptr + semicolon + 1, static_cast<uint16_t>(stored.len - semicolon - 1)};
  }
  StrBuild build = strBuildStart();
  // The fixed parts must keep the braces balanced: this one opens four groups, the middle one
  // closes two and opens two, and the last closes four.
  strBuildAdd(build, "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \""_sr);
  addEscaped(build, location, true);
  strBuildAdd(build, "\" }}{\\fldrslt{"_sr);
  addEscaped(build, caption, false);
  strBuildAdd(build, "}}}}"_sr);
  return strBuildEnd(build);
}
