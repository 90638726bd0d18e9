// Numbered files: the dictionary of files, fields and keys, field references and access states.
#include "data/numfiles.h"

#include <cstring>

#include "core/context.h"
#include "core/errors.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/formatting.h"
#include "core/blocks.h"
#include "lang/variables.h"

namespace {

// The record buffer holds two records side by side, so the longest record is half of what a 16-bit
// length can count: 2 x 32767 = 65534, still below 65535.
constexpr uint32_t kMaxRecord = 32767;

struct FieldEntry {
  uint8_t file;
  uint16_t number;
  uint16_t offset;
  uint16_t width;
  char type;
  uint16_t flags;
  // An offset rather than a pointer, because the name store may move when it grows.
  uint32_t nameOffset;
  uint16_t nameLength;
};

struct KeyEntry {
  uint16_t segmentCount;
  uint16_t unique;
  // Held inline at the full size; entries from segmentCount on are zero and mean nothing.
  KeySegment segments[kMaxSegments];
};

struct FileEntry {
  uint8_t kind;
  // Index into dict.fields of this file's field 1. Its fields are contiguous there, so field f
  // sits at firstField + f - 1; firstKey works the same way for dict.keys.
  uint16_t firstField;
  uint16_t fieldCount;
  // Sum of the widths added so far, and therefore also the offset the next field will get.
  uint16_t recordLength;
  uint16_t firstKey;
  uint16_t keyCount;
  uint32_t nameOffset;
  uint16_t nameLength;
  uint32_t locationOffset;
  uint16_t locationLength;
  FileAccessState state;
  char* buffer;  // 2 x recordLength bytes once opened
};

struct Dictionary {
  FileEntry files[kMaxFiles + 1];  // [0] unused
  uint8_t fileCount;
  // The highest file number that has a key, 0 before the first one. It never goes back except by a
  // reset, which keeps each file's keys contiguous in the shared key table.
  uint8_t lastKeyed;
  FieldEntry* fields;
  uint32_t fieldCapacity;
  uint16_t fieldTotal;
  KeyEntry* keys;
  uint32_t keyCapacity;
  uint16_t keyTotal;
  char* names;
  uint32_t nameCapacity;
  uint32_t nameUsed;
};

Dictionary dict;

// File numbers start at 1, so 0 is refused like a number beyond the count. The accessors rely on
// this test before they index dict.files.
bool isFile(uint16_t file) { return file >= 1 && file <= dict.fileCount; }

// Grows a block to hold at least `needed` elements of `size` bytes (doubling).
template <typename T>
bool reserve(T*& items, uint32_t& capacity, uint32_t needed) {
  // On failure both the pointer and the capacity stay as they were, so the caller's table remains
  // usable. On success the block may have moved: take references to elements only after this call.
  if (needed <= capacity) return true;
  // For example, a capacity of 16 with 100 needed goes 32, 64, 128; an empty table starts at 16.
  uint32_t grown = capacity ? capacity * 2 : 16;
  while (grown < needed) grown *= 2;
  uint8_t* block = BlockGrow(blockTag::Dictionary, reinterpret_cast<uint8_t*>(items),
                             capacity * uint32_t{sizeof(T)}, grown * uint32_t{sizeof(T)});
  if (block == nullptr) return false;
  items = reinterpret_cast<T*>(block);
  capacity = grown;
  return true;
}

// Copies a name into the name store; its offset, or 0xFFFFFFFF when no memory.
uint32_t storeName(StrRef name) {
  // A name taken from the store itself must survive the store's growth.
  bool inside = dict.names != nullptr && name.ptr >= dict.names && name.ptr < dict.names + dict.nameCapacity;
  // The distance from the start is kept, since the pointer itself would be stale once reserve
  // moves the block.
  uint32_t from = inside ? static_cast<uint32_t>(name.ptr - dict.names) : 0;
  // The extra byte makes even an empty first name ask for room, so a store exists afterwards.
  if (!reserve(dict.names, dict.nameCapacity, dict.nameUsed + name.len + 1)) return 0xFFFFFFFF;
  if (inside) name.ptr = dict.names + from;
  uint32_t offset = dict.nameUsed;
  if (name.len) std::memmove(dict.names + offset, name.ptr, name.len);
  // Names lie back to back without terminators: "ab" then "cde" get offsets 0 and 2, and only the
  // stored length tells where a name ends.
  dict.nameUsed += name.len;
  return offset;
}

StrRef nameAt(uint32_t offset, uint16_t length) {
  if (length == 0 || dict.names == nullptr) return kEmpty;
  return StrRef{dict.names + offset, length};
}

// The pointer goes straight into the field table and is valid only until the next addField, which
// may move that table. Field numbers count from 1, hence the - 1.
FieldEntry* fieldEntry(uint16_t file, uint16_t field) {
  if (!isFile(file) || field == 0 || field > dict.files[file].fieldCount) return nullptr;
  return &dict.fields[dict.files[file].firstField + field - 1];
}

const KeyEntry* keyEntry(uint16_t file, uint16_t key) {
  if (!isFile(file) || key == 0 || key > dict.files[file].keyCount) return nullptr;
  return &dict.keys[dict.files[file].firstKey + key - 1];
}

bool allDigits(StrRef s) {
  if (s.len == 0) return false;
  for (uint16_t i = 0; i < s.len; ++i)
    if (s.ptr[i] < '0' || s.ptr[i] > '9') return false;
  return true;
}

// The decimal value of a digit text, held at 65535; 0 for anything else.
uint16_t decimal(StrRef s) {
  if (!allDigits(s)) return 0;
  uint32_t v = 0;
  // Stopping as soon as the value passes 65535 keeps the 32-bit sum from wrapping on long texts:
  // "700001" stops at 70000 and yields 65535.
  for (uint16_t i = 0; i < s.len && v <= 0xFFFF; ++i) v = v * 10 + static_cast<uint32_t>(s.ptr[i] - '0');
  return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

RunCode appendKey(uint8_t file, uint16_t segmentCount, const KeySegment* segments) {
  FileEntry& entry = dict.files[file];
  // Room is made before anything is changed, so running out of memory leaves the counts and
  // lastKeyed untouched.
  if (!reserve(dict.keys, dict.keyCapacity, uint32_t{dict.keyTotal} + 1)) return rc::OutOfMemory;
  // The first key fixes where the file's run starts. The value set by declareFile may be outdated
  // by now, because earlier files can have received keys since.
  if (entry.keyCount == 0) entry.firstKey = dict.keyTotal;
  KeyEntry& key = dict.keys[dict.keyTotal++];
  // Clears the unique mark as well; markLastKeyUnique sets it afterwards.
  key = KeyEntry{};
  key.segmentCount = segmentCount;
  for (uint16_t i = 0; i < segmentCount; ++i) key.segments[i] = segments[i];
  ++entry.keyCount;
  dict.lastKeyed = file;
  return 0;
}

RunCode fieldRefError(StrRef reference) {
  // The message text is built on the temp stack; mark and release leave the stack at the depth the
  // caller had.
  uint16_t mark = tempMark();
  errorDetail(rc::SyntaxError, strConcat("Field:"_sr, reference), false);
  tempRelease(mark);
  return rc::SyntaxError;
}

}  // namespace

// A type of 0, which fieldInfo gives for a missing field, is not numeric.
bool numericType(char type) { return type != 0 && std::memchr(kNumericTypes.ptr, type, kNumericTypes.len); }

// Drops the pointers without freeing the blocks, which belong to the context.
void numFilesReset() { dict = Dictionary{}; }

uint8_t numFileCount() { return dict.fileCount; }

RunCode declareFile(uint8_t kind, StrRef name, StrRef location) {
  if (RunCode code = strValid(name)) return code;
  if (RunCode code = strValid(location)) return code;
  if (dict.fileCount >= kMaxFiles) return rc::FileOutBound;
  // The tables live in context memory, so the dictionary must be forgotten when that memory goes;
  // otherwise its pointers would outlive their blocks.
  contextOnRelease(numFilesReset);
  uint16_t mark = tempMark();
  if (!sysBit(sysvar::AuxStat, auxBit::NamesExact)) name = strCase(name, caseMode::Lower);
  // strCase can fail too and reports it through its result, so the name is checked a second time.
  if (RunCode code = strValid(name)) {
    tempRelease(mark);
    return code;
  }
  uint32_t nameOffset = storeName(name);
  // A failed first store is passed on as the same mark, so one test below covers both names.
  uint32_t locationOffset = nameOffset == 0xFFFFFFFF ? nameOffset : storeName(location);
  // Only now may the temp stack be released, since the lower-cased name lives there until it is
  // stored. Its length is still read from the view later.
  tempRelease(mark);
  if (locationOffset == 0xFFFFFFFF) return rc::OutOfMemory;
  // The number is taken after everything that can fail, so an error leaves no half-declared file.
  uint8_t file = ++dict.fileCount;
  FileEntry& entry = dict.files[file];
  entry = FileEntry{};
  entry.kind = kind;
  entry.firstField = dict.fieldTotal;
  entry.firstKey = dict.keyTotal;
  entry.nameOffset = nameOffset;
  entry.nameLength = name.len;
  entry.locationOffset = locationOffset;
  entry.locationLength = location.len;
  resetAccessState(file);
  return 0;
}

RunCode addField(StrRef name, uint16_t width, char type, uint16_t flags) {
  if (RunCode code = strValid(name)) return code;
  if (dict.fileCount == 0 || dict.fileCount > kMaxFiles) return rc::FileOutBound;
  // Only the newest file takes fields, which is what keeps each file's fields contiguous. Widths
  // 10 and 5 give offsets 0 and 10 and a record length of 15.
  FileEntry& entry = dict.files[dict.fileCount];
  if (uint32_t{entry.recordLength} + width > kMaxRecord) {
    uint16_t mark = tempMark();
    errorDetail(rc::DataOutBound, strConcat("Field too wide: "_sr, name), false);
    tempRelease(mark);
    return rc::DataOutBound;
  }
  // The total is a 16-bit counter and would wrap to 0 with one more field.
  if (dict.fieldTotal == 0xFFFF) return rc::OutOfMemory;
  if (!reserve(dict.fields, dict.fieldCapacity, uint32_t{dict.fieldTotal} + 1)) return rc::OutOfMemory;
  uint32_t nameOffset = storeName(name);
  if (nameOffset == 0xFFFFFFFF) return rc::OutOfMemory;
  FieldEntry& field = dict.fields[dict.fieldTotal++];
  field = FieldEntry{dict.fileCount,
                     static_cast<uint16_t>(entry.fieldCount + 1),
                     entry.recordLength,
                     width,
                     type,
                     flags,
                     nameOffset,
                     name.len};
  ++entry.fieldCount;
  entry.recordLength = static_cast<uint16_t>(entry.recordLength + width);
  return 0;
}

RunCode registerKey(uint8_t file, uint16_t segmentCount, const KeySegment* segments) {
  if (!isFile(file) || file < dict.lastKeyed || segmentCount > kMaxSegments) return rc::BadInputData;
  if (segmentCount > 0 && segments == nullptr) return rc::BadInputData;
  // With lastKeyed 2 and file 5, files 3 and 4 get their default keys first, then the new key goes
  // to file 5. A file equal to lastKeyed simply gets one more key.
  if (file > dict.lastKeyed + 1) RETURN_IF_ERROR(defaultKeysUpTo(static_cast<uint8_t>(file - 1)));
  return appendKey(file, segmentCount, segments);
}

void markLastKeyUnique(uint8_t file) {
  if (isFile(file) && dict.files[file].keyCount > 0)
    dict.keys[dict.files[file].firstKey + dict.files[file].keyCount - 1].unique = 1;
}

bool keyUniqueNotNull(uint16_t file, uint16_t key) {
  const KeyEntry* entry = keyEntry(file, key);
  if (entry == nullptr || !entry->unique) return false;
  uint16_t fields[kMaxSegments];
  // Gives at most one field per segment, so the array of kMaxSegments is large enough.
  uint16_t count = keyFields(file, key, fields);
  for (uint16_t i = 0; i < count; ++i)
    if (!(fieldInfo(file, fields[i]).flags & fieldFlag::NotNull)) return false;
  return count > 0;
}

RunCode defaultKeysUpTo(uint8_t file) {
  if (file > dict.fileCount) file = dict.fileCount;
  // appendKey advances lastKeyed after each success, so a call repeated after an error resumes at
  // the file that failed.
  for (uint8_t n = static_cast<uint8_t>(dict.lastKeyed + 1); n <= file && n != 0; ++n) {
    uint16_t last = fieldNumber(n, "N_LINE"_sr);
    if (last == kNoField) last = 1;
    FieldInfo field = fieldInfo(n, last);
    // With N_LINE at offset 20 and width 6 the key covers bytes 0 to 25. A file without fields
    // gets a segment of width 0, since fieldInfo then returns zeros.
    KeySegment segment{0, static_cast<uint16_t>(field.offset + field.width)};
    RETURN_IF_ERROR(appendKey(n, 1, &segment));
  }
  return 0;
}

uint16_t fileNumber(StrRef text) {
  if (strValid(text)) return 0;
  if (text.len == 0) return static_cast<uint16_t>(sysInt(sysvar::CurFil));
  if (text.at(0) > 64) {
    uint16_t mark = tempMark();
    StrRef name = sysBit(sysvar::AuxStat, auxBit::NamesExact) ? text : strCase(text, caseMode::Lower);
    uint16_t found = 0;
    // A failed strCase keeps the loop from running, so the answer is 0 as for an unknown name.
    for (uint8_t n = 1; n <= dict.fileCount && strValid(name) == 0; ++n) {
      if (strEquals(fileName(n), name)) {
        found = n;
        break;
      }
    }
    tempRelease(mark);
    return found;
  }
  // The number is not compared with the file count; callers do that or pass it through
  // resolveFile.
  return decimal(text);
}

uint16_t resolveFile(uint16_t number) {
  // The fallback is returned as it stands and can be 0 or no file at all, so callers still have to
  // check it.
  return isFile(number) ? number : static_cast<uint16_t>(sysInt(sysvar::CurFil));
}

uint16_t selectFile(uint16_t number) {
  if (isFile(number)) sysIntSet(sysvar::CurFil, static_cast<int16_t>(number));
  return static_cast<uint16_t>(sysInt(sysvar::CurFil));
}

StrRef fileName(uint16_t file) {
  if (!isFile(file)) return kEmpty;
  return nameAt(dict.files[file].nameOffset, dict.files[file].nameLength);
}

StrRef fileNameList() {
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  for (uint8_t n = 1; n <= dict.fileCount; ++n) {
    if (n > 1) strBuildByte(build, ',');
    strBuildAdd(build, fileName(n));
  }
  return tempResult(mark, strBuildEnd(build));
}

uint16_t fieldCount(uint16_t file) { return isFile(file) ? dict.files[file].fieldCount : 0; }
uint16_t recordLength(uint16_t file) { return isFile(file) ? dict.files[file].recordLength : 0; }
uint16_t keyCount(uint16_t file) { return isFile(file) ? dict.files[file].keyCount : 0; }

uint16_t fieldNumber(uint16_t file, StrRef name) {
  if (!isFile(file) || strValid(name)) return kNoField;
  for (uint16_t f = 1; f <= dict.files[file].fieldCount; ++f) {
    const FieldEntry* field = fieldEntry(file, f);
    if (strEquals(nameAt(field->nameOffset, field->nameLength), name)) return f;
  }
  return kNoField;
}

FieldInfo fieldInfo(uint16_t file, uint16_t field) {
  const FieldEntry* entry = fieldEntry(file, field);
  if (entry == nullptr) return FieldInfo{0, 0, 0, 0, 0, kEmpty, 0};
  return FieldInfo{entry->file, entry->number, entry->offset, entry->width,
                   entry->type, nameAt(entry->nameOffset, entry->nameLength), entry->flags};
}

bool fieldFlagSet(uint16_t file, uint16_t field, uint16_t flag) {
  FieldEntry* entry = fieldEntry(file, field);
  // The test and the set together make a once-only switch: the first call gives true, later ones
  // false. With several bits in `flag`, one already set is enough for false.
  if (entry == nullptr || (entry->flags & flag)) return false;
  entry->flags = static_cast<uint16_t>(entry->flags | flag);
  return true;
}

RunCode checkFileField(uint16_t file, uint16_t field) {
  if (isFile(file) && (field == kNoField || (field >= 1 && field <= dict.files[file].fieldCount))) return 0;
  uint16_t mark = tempMark();
  errorDetail(rc::DataOutBound, formatText("(File:[%x], Field:[%x])"_sr, {file, field}), false);
  tempRelease(mark);
  return rc::DataOutBound;
}

RunCode checkKey(uint16_t file, uint16_t key) { return keyEntry(file, key) ? 0 : rc::DataOutBound; }

uint16_t keySegments(uint16_t file, uint16_t key, KeySegment* out) {
  const KeyEntry* entry = keyEntry(file, key);
  if (entry == nullptr) return 0;
  for (uint32_t i = 0; i < entry->segmentCount; ++i) out[i] = entry->segments[i];
  return static_cast<uint16_t>(entry->segmentCount);
}

uint16_t keyFields(uint16_t file, uint16_t key, uint16_t* out) {
  const KeyEntry* entry = keyEntry(file, key);
  if (entry == nullptr || entry->segmentCount > kMaxSegments) return 0;
  uint16_t count = 0;
  for (uint32_t i = 0; i < entry->segmentCount; ++i) {
    for (uint16_t f = 1; f <= dict.files[file].fieldCount; ++f) {
      const FieldEntry* field = fieldEntry(file, f);
      // With fields of widths 10, 5 and 8, a segment at offset 10 skips field 1, which ends at 10,
      // and takes field 2, which ends at 15. A segment beginning at or past the record's end adds
      // no field, so the count can be below the segment count.
      if (uint32_t{field->offset} + field->width > entry->segments[i].offset) {
        out[count++] = f;
        break;
      }
    }
  }
  return count;
}

uint16_t keyWidth(uint16_t file, uint16_t key, uint16_t count) {
  const KeyEntry* entry = keyEntry(file, key);
  if (entry == nullptr) return 0;
  // A count above the number of segments also means all. For widths 10, 5 and 8, count 2 gives 15,
  // while 0 or 7 gives 23.
  uint32_t n = (count == 0 || count == 0xFFFF || count > entry->segmentCount) ? entry->segmentCount : count;
  uint32_t width = 0;
  for (uint32_t i = 0; i < n; ++i) width += entry->segments[i].width;
  return static_cast<uint16_t>(width > 0xFFFF ? 0xFFFF : width);
}

RunCode parseFieldRef(StrRef reference, FieldInfo& out) {
  out = FieldInfo{0, 0, 0, 0, 0, kEmpty, 0};
  if (RunCode code = strValid(reference)) return code;
  uint16_t brace = 0xFFFF, stop = 0xFFFF;
  for (uint16_t i = 0; i < reference.len; ++i) {
    // The first brace counts but the last full stop, and a brace takes precedence over any stop.
    if (reference.ptr[i] == '{' && brace == 0xFFFF) brace = i;
    if (reference.ptr[i] == '.') stop = i;
  }
  StrRef fieldPart, filePart;
  if (brace != 0xFFFF) {
    if (reference.ptr[reference.len - 1] != '}') return fieldRefError(reference);
    fieldPart = StrRef{reference.ptr, brace};
    // "NAME{2}" has length 7 and its brace at 4, so the file part is 7 - 4 - 2 = 1 byte. The check
    // for a closing brace above guarantees that this cannot go below 0.
    filePart = StrRef{reference.ptr + brace + 1, static_cast<uint16_t>(reference.len - brace - 2)};
  } else if (stop != 0xFFFF) {
    fieldPart = StrRef{reference.ptr, stop};
    // "A.B.3" splits at the last stop into field "A.B" and file "3".
    filePart = StrRef{reference.ptr + stop + 1, static_cast<uint16_t>(reference.len - stop - 1)};
  } else {
    return fieldRefError(reference);
  }
  if (fieldPart.len == 0 || filePart.len == 0) return fieldRefError(reference);
  // A part such as "2x" is not all digits, becomes 0 and ends as FileOutBound below.
  uint16_t file = filePart.at(0) <= 64 ? decimal(filePart) : fileNumber(filePart);
  if (!isFile(file)) return rc::FileOutBound;
  uint16_t field = fieldNumber(file, fieldPart);
  // The name is tried first, so a field actually named "2" wins over the second field.
  if (field == kNoField) {
    uint16_t n = decimal(fieldPart);
    if (n >= 1 && n <= dict.files[file].fieldCount) field = n;
  }
  if (field == kNoField) return fieldRefError(reference);
  out = fieldInfo(file, field);
  return 0;
}

FileAccessState* fileState(uint16_t file) {
  if (!isFile(file)) {
    errorRecord(rc::DataOutBound, area::DataFileCtrl);
    return nullptr;
  }
  return &dict.files[file].state;
}

void resetAccessState(uint16_t file) {
  if (!isFile(file)) return;
  // Replaces the whole state, including the inexact-key mark; the record buffer is left alone.
  dict.files[file].state = FileAccessState{1, rc::EndOfFile, 0xFFFF, 0xFFFF, 0, false};
}

uint16_t setCurrentKey(uint16_t file, uint16_t key) {
  if (!isFile(file)) return 0;
  FileAccessState& state = dict.files[file].state;
  if (key == kKeepKey) {
    if (state.currentKey == 0) state.currentKey = 1;
  } else {
    state.currentKey = key;
  }
  return state.currentKey;
}

uint16_t currentKey(uint16_t file) { return isFile(file) ? dict.files[file].state.currentKey : 0xFFFF; }

char* recordBuffer(uint16_t file) { return isFile(file) ? dict.files[file].buffer : nullptr; }

RunCode openRecordBuffer(uint16_t file) {
  if (!isFile(file)) return rc::DataOutBound;
  FileEntry& entry = dict.files[file];
  // The size is fixed at the first open, so a file's fields have to be added before it.
  if (entry.buffer == nullptr) {
    // At least one byte, so that a file without fields still counts as opened.
    uint32_t size = uint32_t{entry.recordLength} * 2;
    auto* block = BlockNew(blockTag::Dictionary, size ? size : 1);
    if (block == nullptr) return rc::OutOfMemory;
    entry.buffer = reinterpret_cast<char*>(block);
  }
  // Runs for a kept buffer too, so reopening blanks both the current and the saved half.
  std::memset(entry.buffer, ' ', uint32_t{entry.recordLength} * 2);
  return 0;
}
