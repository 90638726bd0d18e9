// Language texts and label translation: the installed language text, the label dictionary and its index tables.
#include "core/language.h"

#include <cstring>

#include "core/bytes.h"
#include "core/context.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/tempstack.h"

namespace {

// Finds message records by code in one text of list 9 and translates labels word by word through
// another. Messages are found by a text search for a zero byte and the code. Labels go through a
// small set of index tables that indexRegister fills and indexSpan searches by halving. labelText
// calls translateLabel, which looks up each word in table 13, so that table has to be registered
// first; otherwise the label falls back to blanks for underscores. The span functions return views
// into the searched text, and their public counterparts push the result on the temporary stack.
struct IndexTable {
  const IndexEntry* entries;  // nullptr: the slot is free
  uint16_t count;
  // The entry probed last, whether or not it matched; kNotFound from registration until the first
  // probe.
  uint16_t position;
  uint8_t number;
};

IndexTable gTables[kIndexTables];

IndexTable* findTable(uint8_t number) {
  for (IndexTable& t : gTables) {
    // A free slot has number 0, so testing the number alone would match it when table 0 is asked
    // for.
    if (t.entries != nullptr && t.number == number) return &t;
  }
  return nullptr;
}

// Byte order over the shorter length, then the shorter first: <0, 0, >0.
int compareKeys(StrRef a, StrRef b) {
  uint16_t n = a.len < b.len ? a.len : b.len;
  for (uint16_t i = 0; i < n; ++i) {
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i) ? -1 : 1;
  }
  return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
}

// The value of `key` in a table, as a view into `text`; 163 as for indexLookup.
StrRef indexSpan(uint8_t number, StrRef text, StrRef key) {
  IndexTable* table = findTable(number);
  if (table == nullptr) return strError(rc::BadInputData);
  uint16_t low = 0, high = table->count;
  while (low < high) {
    uint16_t middle = static_cast<uint16_t>((low + high) / 2);
    // Stored before the checks below, so indexPosition also tells where a failed search stopped.
    // An empty table leaves it as it was.
    table->position = middle;
    const IndexEntry& e = table->entries[middle];
    // Lengths of 0x0503 mean a key of 3 bytes and a value of 5.
    uint16_t keyLength = e.lengths & 0xFF, valueLength = e.lengths >> 8;
    // The sum is kept in 32 bits because a 16-bit offset plus a length could wrap and pass the
    // bounds check.
    uint32_t keyEnd = uint32_t{e.offset} + keyLength;
    if (keyEnd > text.len) return strError(rc::BadInputData);
    int order = compareKeys(key, StrRef{text.ptr + e.offset, keyLength});
    if (order == 0) {
      // With offset 10, key length 3 and value length 5, the key is at 10 to 12, the separator at
      // 13 and the value at 14 to 18, so the text needs at least 19 bytes.
      uint32_t valueStart = keyEnd + 1;
      if (valueStart + valueLength > text.len) return strError(rc::BadInputData);
      return StrRef{text.ptr + valueStart, valueLength};
    }
    if (order < 0) {
      high = middle;
    } else {
      low = static_cast<uint16_t>(middle + 1);
    }
  }
  return strError(rc::BadInputData);
}

constexpr bool isWordSeparator(uint8_t c) { return c == '/' || c == '.' || c == ':' || c == ' '; }
constexpr bool isWordTrailer(uint8_t c) { return c == ' ' || c == '.' || c == ':'; }

// Builds the translation of `label` (leading blanks already removed) after
// `lead`; false when a word has no translation.
bool translateLabel(StrBuild& build, StrRef lead, StrRef label, StrRef dictionary) {
  strBuildAdd(build, lead);
  bool dotLeader = label.len >= 2 && label.at(label.len - 1) == '.' && label.at(label.len - 2) == '.';
  uint16_t dotsCopied = 0;
  // The length a dot leader is filled to, leading blanks included. With 2 blanks and a label of 10
  // bytes it is 12: a build of 9 bytes after its second dot gets 3 more dots, a build of 12 or
  // more gets none.
  uint32_t fullLength = uint32_t{lead.len} + label.len;
  // Copies a byte that is not part of a translation; after the second dot of
  // a dot-leader label the rest is dots up to the label's own length.
  auto copyByte = [&](uint8_t c) {
    strBuildByte(build, static_cast<char>(c));
    if (c == '.' && dotLeader && ++dotsCopied == 2) {
      if (build.len < fullLength) strBuildFill(build, '.', fullLength - build.len);
      return false;
    }
    return true;
  };
  uint16_t pos = 0;
  while (pos < label.len) {
    uint16_t end = pos;
    // Only an underscore followed by a separator ends a word. "_Invoice_ _Date" gives "_Invoice"
    // and "_Date", each keeping its leading underscore as part of the key.
    while (end < label.len && !(label.at(end) == '_' && end + 1 < label.len && isWordSeparator(label.at(end + 1))))
      ++end;
    StrRef word{label.ptr + pos, static_cast<uint16_t>(end - pos)};
    uint16_t core = word.len;
    while (core > 0 && isWordTrailer(word.at(core - 1))) --core;
    // An index entry stores its key length in one byte, so a longer word cannot match; the limit
    // also keeps the word inside `lowered`. One word that fails gives up the whole label.
    if (core == 0 || core > 255) return false;
    char lowered[255];
    for (uint16_t i = 0; i < core; ++i) lowered[i] = static_cast<char>(lower(word.at(i)));
    StrRef value = indexSpan(kLabelIndex, dictionary, StrRef{lowered, core});
    if (strValid(value)) return false;
    // A value whose first non-blank byte is below "a" is already cased.
    uint16_t first = 0;
    while (first < value.len && value.at(first) == ' ') ++first;
    uint16_t style = labelCase(StrRef{word.ptr, core});
    if (first == value.len || value.at(first) < 'a') style = 0;
    for (uint16_t i = 0; i < value.len; ++i) {
      uint8_t c = value.at(i);
      if (style == 3 || (style == 1 && i == first)) c = upper(c);
      strBuildByte(build, static_cast<char>(c));
    }
    // The trailing blanks, dots and colons were left out of the key and are put back here. When
    // copyByte completes the dot leader, the label is finished.
    for (uint16_t i = core; i < word.len; ++i) {
      if (!copyByte(word.at(i))) return true;
    }
    if (end >= label.len) break;
    // The "_" that ends the word goes; the separators after it stay.
    pos = static_cast<uint16_t>(end + 1);
    while (pos < label.len && isWordSeparator(label.at(pos))) {
      if (!copyByte(label.at(pos++))) return true;
    }
  }
  return true;
}

}  // namespace

StrRef langRecord(StrRef code) {
  if (RunCode c = strValid(code)) return strError(c);
  StrRef language = listGet(list::Language, lang9::LanguageText);
  if (language.len <= 1) return strError(rc::UndefWarning);
  char pattern[16];
  if (code.len >= sizeof pattern) return kEmpty;  // no record has a code that long
  pattern[0] = '\0';
  // The zero byte in front ties the match to the start of a record, so the same digits inside a
  // message are not taken for its code.
  std::memcpy(pattern + 1, code.ptr, code.len);
  uint16_t at = strFindText(language, StrRef{pattern, static_cast<uint16_t>(code.len + 1)}, true);
  if (at == kNotFound) return kEmpty;
  // For a match at 100 and a four-byte code, the zero byte is at 100, the code at 101 to 104, the
  // separator at 105 and the message starts at 106.
  uint32_t start = uint32_t{at} + code.len + 2;
  if (start >= language.len) return kEmpty;
  uint16_t end = strFindChar(language, static_cast<uint16_t>(start), '\0', true);
  // The last record may end with the text instead of a zero byte.
  if (end == kNotFound) end = language.len;
  return StrRef{language.ptr + start, static_cast<uint16_t>(end - start)};
}

StrRef langLookup(StrRef code) {
  uint16_t mark = tempMark();
  return tempResult(mark, langRecord(code));
}

// "_invoice" gives 0, "_Invoice" gives 1, "_INVOICE" and "_X" give 3.
uint16_t labelCase(StrRef word) {
  uint16_t k = 0;
  while (k < word.len && word.at(k) == '_') ++k;
  if (k >= word.len) return 0;
  uint8_t first = word.at(k);
  if (isSmall(first)) return 0;
  if (k + 1 >= word.len || isCapital(word.at(k + 1))) return 3;
  return 1;
}

StrRef labelText(StrRef text) {
  if (RunCode c = strValid(text)) return strError(c);
  uint16_t mark = tempMark();
  uint16_t lead = 0;
  while (lead < text.len && text.at(lead) == ' ') ++lead;
  StrRef label{text.ptr + lead, static_cast<uint16_t>(text.len - lead)};
  // The length test comes first, so reading the second byte stays inside the label.
  if (label.len <= 3 || label.at(0) != '_' || label.at(1) == '_') return tempResult(mark, text);
  StrRef dictionary = listGet(list::Language, lang9::LabelDictionary);
  if (dictionary.len <= 1) return tempResult(mark, text);

  StrBuild build = strBuildStart();
  if (translateLabel(build, StrRef{text.ptr, lead}, label, dictionary)) {
    return tempResult(mark, strBuildEnd(build));
  }

  bool hasUnderscore = strFindChar(text, 0, '_', true) != kNotFound;
  uint16_t category = text.len > 0 && text.at(0) == '_' ? trace::Labels : trace::Structure;
  if (traceOn(hasUnderscore ? rc::OutOfData : 0, category)) {
    StrRef line = strConcat("LangResText: "_sr, text);
    if (strValid(line) == 0) logWrite(line);
    tempRelease(mark);
  }
  // From here on the whole text is used again, not the partly built translation, so leading blanks
  // survive.
  if (strFindText(text, "__"_sr, true) != kNotFound) return tempResult(mark, text);
  StrBuild readable = strBuildStart();
  for (uint16_t i = 0; i < text.len; ++i) strBuildByte(readable, text.at(i) == '_' ? ' ' : text.ptr[i]);
  return tempResult(mark, strBuildEnd(readable));
}

StrRef indexLookup(uint8_t table, StrRef text, StrRef key) {
  if (RunCode c = strValid(text)) return strError(c);
  if (RunCode c = strValid(key)) return strError(c);
  uint16_t mark = tempMark();
  StrRef value = indexSpan(table, text, key);
  return tempResult(mark, value);
}

uint16_t indexPosition(uint8_t table) {
  IndexTable* t = findTable(table);
  return t ? t->position : kNotFound;
}

RunCode indexRegister(uint8_t table, const IndexEntry* entries, uint16_t count) {
  IndexTable* slot = findTable(table);
  if (entries == nullptr) {
    if (slot) *slot = IndexTable{};
    return 0;
  }
  // A number already registered reuses its slot, so replacing a table works even when every slot
  // is taken and no number occurs twice.
  if (slot == nullptr) {
    for (IndexTable& t : gTables) {
      if (t.entries == nullptr) {
        slot = &t;
        break;
      }
    }
  }
  if (slot == nullptr) return rc::BadInputData;
  *slot = IndexTable{entries, count, kNotFound, table};
  // The entries usually lie in the context: the tables go with it.
  contextOnRelease(indexUnregisterAll);
  return 0;
}

void indexUnregisterAll() {
  for (IndexTable& t : gTables) t = IndexTable{};
}
