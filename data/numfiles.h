// Numbered files: the dictionary of files, fields and keys, field references and access states.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Files are numbered 1 to 30 in declaration order; their fields lie side by
// side in the record (a field's offset is the record length when it was
// added) and their keys are byte ranges (segments) of the record. The
// dictionary is process-wide and only grows. Names handed out (fileName,
// FieldInfo::name) point into the dictionary and stay valid until the next
// declaration. Errors carry the codes named below; none is recorded unless
// a routine says so.

constexpr uint8_t kMaxFiles = 30;
constexpr uint16_t kMaxSegments = 5;
constexpr uint16_t kNoField = 0xFFFF;
constexpr uint16_t kKeepKey = 0xFFFF;

// Types whose values go to SQL unquoted.
inline constexpr StrRef kNumericTypes = "NLO123456789"_sr;
bool numericType(char type);

// Field flags.
namespace fieldFlag {
constexpr uint16_t NotNull = 1;    // the column holds no NULL (its key order needs no NULLS clause)
constexpr uint16_t CutLogged = 2;  // a value cut to the width was logged once
}  // namespace fieldFlag

struct FieldInfo {
  uint8_t file;
  uint16_t number;  // within its file, from 1
  uint16_t offset;  // in the record, from 0
  uint16_t width;
  char type;
  StrRef name;
  uint16_t flags;  // fieldFlag bits
};

struct KeySegment {
  uint16_t offset;
  uint16_t width;
};

// Open mode bits.
namespace openMode {
constexpr uint8_t Read = 1;
constexpr uint8_t Write = 2;
constexpr uint8_t ReadFirst = 8;
}  // namespace openMode

struct FileAccessState {
  uint16_t currentKey;  // 1 after reset
  uint16_t lastStatus;  // 2 after reset, so that a first previous-read reads the last record
  uint16_t walkSlot;    // slot of a duplicate walk, or 0xFFFF
  uint16_t walkRow;     // its current row, or 0xFFFF
  uint8_t openMode;     // 0 when closed
  // The saved record's key 1 was read with a replaced character or cut, so it
  // cannot name its row in a write.
  bool savedKeyInexact;
};

// ---- The dictionary
// A new file with the next number: 161 when 30 exist. Its name is kept in
// lower case unless bit 8 of _AUXSTAT is set; its access state is reset.
RunCode declareFile(uint8_t kind, StrRef name, StrRef location);
// Adds a field to the most recently declared file: 161 without a file; 168
// when the record would pass 32767 characters (its double buffer must stay
// a counted string).
RunCode addField(StrRef name, uint16_t width, char type, uint16_t flags = 0);
// Sets `flag` on the field; whether it was clear before (false for no field).
bool fieldFlagSet(uint16_t file, uint16_t field, uint16_t flag);
// Appends key `segments` to `file` after giving default keys to the files
// between the last keyed file and it. 163 for a file not declared, one
// before the last keyed file (keys are numbered file by file), or more than
// five segments.
RunCode registerKey(uint8_t file, uint16_t segmentCount, const KeySegment* segments);
// The default key (offset 0 up to the end of field "N_LINE", else of field
// 1) for every file after the last keyed one up to `file`.
RunCode defaultKeysUpTo(uint8_t file);
// Marks the last key of `file` as a unique index: no two rows share a value.
void markLastKeyUnique(uint8_t file);
// Whether the key is unique over NOT NULL fields, so that a key value stands
// for at most one row.
bool keyUniqueNotNull(uint16_t file, uint16_t key);
uint8_t numFileCount();
// Forgets the whole dictionary (its blocks belong to a context that is gone
// or about to go). For the end of the run and for tests.
void numFilesReset();

// ---- Files and fields by number and name
// Empty text: the current file (_CURFIL); a text beginning with a letter (code
// above 64): the file of that name (lower-cased unless bit 8 of _AUXSTAT), 0
// when none; otherwise the decimal number.
uint16_t fileNumber(StrRef text);
// `number` when it is a file, else _CURFIL.
uint16_t resolveFile(uint16_t number);
// Makes a valid `number` the current file; gives the current file.
uint16_t selectFile(uint16_t number);
// A view of the name, empty for a number that is no file.
StrRef fileName(uint16_t file);
// All names in number order joined by commas, pushed.
StrRef fileNameList();
uint16_t fieldCount(uint16_t file);
uint16_t recordLength(uint16_t file);
uint16_t keyCount(uint16_t file);
// The first field of `file` named exactly `name`, or kNoField.
uint16_t fieldNumber(uint16_t file, StrRef name);
// Field `field` of `file`; a zero width and empty name when there is none.
FieldInfo fieldInfo(uint16_t file, uint16_t field);
// 0 for a file 1..count and a field 1..fieldCount or kNoField (the file
// alone); otherwise 168 with the detail "(File:N, Field:N)".
RunCode checkFileField(uint16_t file, uint16_t field);
// 0 for a key 1..keyCount of the file, else 168.
RunCode checkKey(uint16_t file, uint16_t key);
// The key's segments into `out` (room for kMaxSegments); their number, 0 for
// no such key.
uint16_t keySegments(uint16_t file, uint16_t key, KeySegment* out);
// The key's field list into `out` (room for kMaxSegments): for each segment
// the first field whose end lies beyond its offset. Their number.
uint16_t keyFields(uint16_t file, uint16_t key, uint16_t* out);
// Sum of the widths of the first `count` segments (all for 0 or 0xFFFF).
uint16_t keyWidth(uint16_t file, uint16_t key, uint16_t count);

// "field.file" (the last full stop separates) or "field{file}" (the brace
// closing at the end). The file part is a number when it begins with a byte
// of code 64 or below, else a name; the field part a field name of that file
// or else its decimal number. 147 with the detail "Field:" and the reference
// for a wrong form or a missing field; 161 for a file 0 or beyond the count.
RunCode parseFieldRef(StrRef reference, FieldInfo& out);

// ---- Access state
// The file's state; nullptr (168 recorded in area DataFileCtrl) for a number
// that is no file.
FileAccessState* fileState(uint16_t file);
// Current key 1, last status 2, no walk, closed.
void resetAccessState(uint16_t file);
// Stores `key` (kKeepKey keeps the current one, 0 becoming 1) and gives it;
// 0 for a number that is no file.
uint16_t setCurrentKey(uint16_t file, uint16_t key);
// The stored key number; 0xFFFF for a number that is no file.
uint16_t currentKey(uint16_t file);

// The record buffer (both halves, 2 x record length) or nullptr before the
// file was first opened. For the record routines.
char* recordBuffer(uint16_t file);
// Allocates the blank double buffer (kept when the file already has one).
// 145 when no memory.
RunCode openRecordBuffer(uint16_t file);
