// Language texts and label translation: the installed language text, the label dictionary and its index tables.
#pragma once

#include <cstdint>

#include "core/strref.h"

// The installation supplies both texts in list 9 (string 12 the language
// text, string 13 the label dictionary) and the dictionary's index table
// (number 13); this module only reads them. Results are pushed as one new
// string on the temporary stack (mark / tempResult convention); an invalid
// input passes its code on, a full stack gives 145.

// One entry of an index table: the offset of an entry in the indexed text,
// the key length in the low byte of `lengths` and the value length in its
// high byte. The key stands at the offset, the value after the key and one
// separator byte. A table is sorted by key (unsigned bytes, then length).
struct IndexEntry {
  uint16_t offset;
  uint16_t lengths;
};

constexpr uint8_t kLabelIndex = 13;
constexpr uint16_t kIndexTables = 4;

constexpr uint16_t indexLengths(uint8_t keyLength, uint8_t valueLength) {
  return static_cast<uint16_t>(keyLength | valueLength << 8);
}

// The message of a four-digit code from the language text: the record that
// follows a zero byte and the code, after one separator byte, up to the next
// zero byte. The empty text when the code is missing; strError(124) when no
// language text is present (string 12 of list 9 has one byte or none).
StrRef langLookup(StrRef code);
// langLookup without the push: a view into the language text.
StrRef langRecord(StrRef code);

// The display text of a label. Only a text that (after leading blanks)
// begins with "_", is longer than three bytes and has no "_" second is
// translated, and only while a label dictionary is present; anything else
// comes back as given. Each word is looked up in lower case in index table
// 13 over the dictionary and takes the word's case style. When a word has no
// translation the label comes back with every "_" as a blank (unchanged when
// it holds "__"), and the trace may log "LangResText: " and the label.
StrRef labelText(StrRef text);

// The case style of a label word: 0 when its first letter after leading "_"
// is lower case; else 3 for a single letter or a capital second letter, else 1.
uint16_t labelCase(StrRef word);

// Searches index table `table` over `text` by halving; the value of the entry
// whose key equals `key`, pushed. 163 when the table is not registered, the
// key is not there, or an entry points beyond `text`.
StrRef indexLookup(uint8_t table, StrRef text, StrRef key);
// The entry position the last search of a table reached (65535 for none).
uint16_t indexPosition(uint8_t table);

// Registers `count` sorted entries under a one-byte number, replacing a table
// of that number; nullptr removes it. The entries belong to the caller and
// must stay valid while registered. 163 when four other tables are registered.
RunCode indexRegister(uint8_t table, const IndexEntry* entries, uint16_t count);
// Removes every table (shutdown, tests).
void indexUnregisterAll();
