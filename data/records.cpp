// Record buffers: the current and saved record of a numbered file, its fields, key values and rows.
#include "data/records.h"

#include <cstring>

#include "core/errors.h"
#include "core/log.h"
#include "core/strshape.h"
#include "core/tempstack.h"
#include "data/numfiles.h"
#include "data/sqlvalue.h"
#include "lang/formatting.h"

namespace {

// The buffer of an opened file and its record length, or the failing code.
struct Buffer {
  // Start of the current half; null whenever `code` is not 0, so callers test `code` before using
  // it.
  char* bytes;
  // Length of one half; the whole buffer is twice as long.
  uint16_t length;
  RunCode code;
};

Buffer bufferOf(uint16_t file) {
  // Checked before the buffer is asked for, so that a refused file number is told apart from a
  // file that has no buffer yet.
  if (checkFileField(file, kNoField)) return Buffer{nullptr, 0, rc::DataOutBound};
  char* bytes = recordBuffer(file);
  if (bytes == nullptr) return Buffer{nullptr, 0, rc::FileNotInit};
  return Buffer{bytes, recordLength(file), 0};
}

// With a record length of 100, Current is bytes 0 to 99, Saved is 100 to 199 and Both is all 200.
// Any other value of `which` gives the current half.
StrRef half(const Buffer& b, uint8_t which) {
  if (which == recordHalf::Saved) return StrRef{b.bytes + b.length, b.length};
  if (which == recordHalf::Both) return StrRef{b.bytes, static_cast<uint16_t>(2 * b.length)};
  return StrRef{b.bytes, b.length};
}

// A cell in the form its field stores: a date without its "-", a boolean as
// 1 or 0, a text longer than the field cut to it (logged once a field, with
// the table and column). Unchanged fields are never written back, so a cut
// value stays whole in the table.
StrRef fieldForm(uint16_t file, uint16_t field, StrRef cell) {
  FieldInfo info = fieldInfo(file, field);
  if (info.type == 'D') return strKeep(cell, "-"_sr, true);
  if (info.type == 'L' && cell.len == 1 && (cell.ptr[0] == 't' || cell.ptr[0] == 'f'))
    return cell.ptr[0] == 't' ? "1"_sr : "0"_sr;
  // Numbers pass uncut whatever their length, since dropping digits would change the value;
  // setField brings them to their stored form later.
  if (numericType(info.type) || cell.len <= info.width) return cell;
  if (fieldFlagSet(file, field, fieldFlag::CutLogged)) {
    uint16_t mark = tempMark();
    logWrite(formatText("Table [$], column [$]: a value of [%i] characters is read cut to [%i]"_sr,
                        {fileName(file), info.name, static_cast<int64_t>(cell.len), info.width}));
    tempRelease(mark);
  }
  // A view of the cell's first bytes, not a copy, so it lasts only as long as the cell does.
  return StrRef{cell.ptr, info.width};
}

// Whether the text fields of key 1 hold row `row` of `slot` whole (trailing
// blanks aside): no character replaced, nothing cut. Only such a saved record
// can name its row in a write.
bool keyHeldWhole(uint16_t file, uint32_t row, uint16_t slot) {
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(file, 1, fields);
  for (uint16_t i = 0; i < count; ++i) {
    FieldInfo info = fieldInfo(file, fields[i]);
    // A date, for one, has lost its "-" on the way in, so comparing it with the cell would report
    // a difference where nothing was cut.
    if (numericType(info.type) || info.type == 'D' || info.type == 'F') continue;
    // Reads the current half, so the row must still be there: loadRow calls this before it puts
    // the kept record back.
    StrRef value = fieldText(file, fields[i], recordHalf::Current);
    if (!sqlCellEquals(row, static_cast<uint16_t>(fields[i] - 1), slot, value, true)) return false;
  }
  return true;
}

// For a file whose buffer bufferOf found.
void setSavedKeyInexact(uint16_t file, bool inexact) { fileState(file)->savedKeyInexact = inexact; }

}  // namespace

StrRef recordText(uint16_t file, uint8_t which) {
  Buffer b = bufferOf(file);
  if (b.code) return strError(b.code);
  return half(b, which);
}

RunCode clearRecord(uint16_t file) {
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  // The halves are adjacent, so one fill blanks both, and recordChanged is false afterwards.
  std::memset(b.bytes, ' ', 2 * uint32_t{b.length});
  setSavedKeyInexact(file, false);
  return 0;
}

RunCode setRecord(uint16_t file, uint8_t which, StrRef text) {
  if (RunCode code = strValid(text)) return code;
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  StrRef target = half(b, which);
  // memmove, because `text` may be a view into this same buffer. A shorter text is not padded: 3
  // characters put into a record of 100 leave the other 97 as they were.
  std::memmove(const_cast<char*>(target.ptr), text.ptr, text.len < target.len ? text.len : target.len);
  return 0;
}

RunCode saveRecord(uint16_t file) {
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  std::memmove(b.bytes + b.length, b.bytes, b.length);
  // The saved half now mirrors the current record instead of a loaded row, so a note left by an
  // earlier loadRow no longer applies.
  setSavedKeyInexact(file, false);
  return 0;
}

RunCode restoreRecord(uint16_t file) {
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  // Edits in the current half are lost. The saved half does not change, so its savedKeyInexact
  // note stays as it is.
  std::memmove(b.bytes, b.bytes + b.length, b.length);
  return 0;
}

bool recordChanged(uint16_t file) {
  Buffer b = bufferOf(file);
  return b.code == 0 && std::memcmp(b.bytes, b.bytes + b.length, b.length) != 0;
}

StrRef fieldText(uint16_t file, uint16_t field, uint8_t which) {
  if (field == kNoField) field = 0;
  if (RunCode code = checkFileField(file, field)) return strError(errorRecord(code, area::BufferFld));
  Buffer b = bufferOf(file);
  if (b.code) return strError(b.code);
  FieldInfo info = fieldInfo(file, field);
  // A field has one slice in each half, so Both is taken as Current here.
  StrRef record = half(b, which == recordHalf::Saved ? recordHalf::Saved : recordHalf::Current);
  return StrRef{record.ptr + info.offset, info.width};
}

bool fieldChanged(uint16_t file, uint16_t field) {
  StrRef current = fieldText(file, field, recordHalf::Current);
  StrRef saved = fieldText(file, field, recordHalf::Saved);
  // A field that cannot be read in either half counts as unchanged.
  return strValid(current) == 0 && strValid(saved) == 0 && !strEquals(current, saved);
}

RunCode setField(uint16_t file, uint16_t field, StrRef value) {
  if (RunCode code = strValid(value)) return code;
  if (field == kNoField) field = 0;
  if (RunCode code = checkFileField(file, field)) return errorRecord(code, area::BufferFld);
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  FieldInfo info = fieldInfo(file, field);
  TempScope scope;
  // Temporaries made while formatting are released by `scope` on every return, after the bytes
  // have been copied into the record.
  StrRef stored = storeValue(info.type, value, info.width);
  if (strValid(stored)) return errorRecord(rc::BadFileNumber, area::BufferFld);
  char* target = b.bytes + info.offset;
  uint16_t n = stored.len < info.width ? stored.len : info.width;
  std::memmove(target, stored.ptr, n);
  // Blanks fill the rest so that nothing of the old value shows through: "AB" in a field of width
  // 5 is stored as "AB" and three blanks.
  if (n < info.width) std::memset(target + n, ' ', info.width - n);
  return 0;
}

RunCode assignFieldRef(StrRef reference, StrRef value) {
  FieldInfo info;
  if (RunCode code = parseFieldRef(reference, info)) return code;
  return setField(info.file, info.number, value);
}

StrRef keyValue(uint16_t file, uint16_t key, StrRef text) {
  if (RunCode code = strValid(text)) return strError(code);
  KeySegment segments[kMaxSegments];
  uint16_t count = keySegments(file, key, segments);
  uint16_t mark = tempMark();
  StrBuild build = strBuildStart();
  for (uint16_t i = 0; i < count; ++i) {
    // A short text ends the key early. With segments at offset 0 width 4 and offset 10 width 3, a
    // text of 12 characters gives 4 + 2 = 6 characters, and one of 10 gives only the first 4.
    if (segments[i].offset >= text.len) break;
    uint16_t room = static_cast<uint16_t>(text.len - segments[i].offset);
    strBuildAdd(build,
                StrRef{text.ptr + segments[i].offset, segments[i].width < room ? segments[i].width : room});
  }
  return tempResult(mark, strBuildEnd(build));
}

StrRef currentKeyValue(uint16_t file, uint16_t key) {
  StrRef record = recordText(file, recordHalf::Current);
  if (RunCode code = strValid(record)) return strError(code);
  return keyValue(file, key, record);
}

RunCode putKeyValue(uint16_t file, uint16_t key, StrRef value) {
  if (RunCode code = strValid(value)) return code;
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(file, key, fields);
  uint16_t offset = 0;
  for (uint16_t i = 0; i < count && offset < value.len; ++i) {
    uint16_t width = fieldInfo(file, fields[i]).width;
    uint16_t room = static_cast<uint16_t>(value.len - offset);
    StrRef part{value.ptr + offset, width < room ? width : room};
    // Fields stored before a failure keep their new value. With widths 4 and 3, a value of 6
    // characters puts 4 into the first field and 2 into the second, which setField pads; key
    // fields beyond the end of the value are not touched.
    RETURN_IF_ERROR(setField(file, fields[i], part));
    offset = static_cast<uint16_t>(offset + part.len);
  }
  return 0;
}

RunCode presetKey(uint16_t file, StrRef value, uint16_t options) {
  if (!(options & 1)) return 0;
  if (RunCode code = strValid(value)) return code;
  RETURN_IF_ERROR(clearRecord(file));
  // The value may lie in the record just cleared: work on a copy.
  uint16_t mark = tempMark();
  RunCode code = tempPush(value);
  if (code == 0) code = putKeyValue(file, currentKey(file), tempTop());
  tempRelease(mark);
  return code;
}

RunCode loadRow(uint16_t file, uint16_t options, uint32_t row, uint16_t slot) {
  Buffer b = bufferOf(file);
  if (b.code) return b.code;
  uint16_t mark = tempMark();
  // setField writes only to the current half, so every row passes through it; unless the row is to
  // stay there, the current record is set aside first.
  bool keep = !(options & rowOpt::IntoCurrent);
  if (keep) {
    if (RunCode code = tempPush(StrRef{b.bytes, b.length})) return code;
  }
  StrRef kept = tempTop();
  // Taken above the kept copy, so the release after each field drops that cell's temporaries but
  // not the copy.
  uint16_t fieldMark = tempMark();
  RunCode code = 0;
  for (uint16_t f = 1; f <= fieldCount(file) && code == 0; ++f) {
    StrRef cell = sqlValue(row, static_cast<uint16_t>(f - 1), slot);
    code = strValid(cell);
    if (code == 0) cell = fieldForm(file, f, cell);
    if (code == 0) code = strValid(cell);
    if (code == 0) code = setField(file, f, cell);
    tempRelease(fieldMark);
  }
  // The saved half changes only once every field has loaded; after a failure it still holds its
  // earlier row and note.
  if (code == 0 && (options & rowOpt::IntoSaved)) {
    std::memmove(b.bytes + b.length, b.bytes, b.length);
    setSavedKeyInexact(file, !keyHeldWhole(file, row, slot));
  }
  // Runs after a failure too, so a half-loaded row does not replace the edits. With IntoCurrent
  // nothing was kept, and the fields loaded before the failure remain.
  if (keep) std::memmove(b.bytes, kept.ptr, b.length);
  tempRelease(mark);
  return code;
}
