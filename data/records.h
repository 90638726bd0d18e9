// Record buffers: the current and saved record of a numbered file, its fields, key values and rows.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Each file has one double buffer of 2 x its record length, blank when the
// file is first opened: the current record (fields are read and written
// there) followed by the saved record (the row as it was last read). Views
// handed out point into the buffer and stay valid for the run.

namespace recordHalf {
constexpr uint8_t Current = 1;
constexpr uint8_t Saved = 2;
constexpr uint8_t Both = 3;
}  // namespace recordHalf

// Options of loadRow.
namespace rowOpt {
constexpr uint16_t IntoCurrent = 1;  // the row stays in the current record
constexpr uint16_t IntoSaved = 2;    // ... and is copied into the saved record
}  // namespace rowOpt

// A view of the chosen half (or the whole buffer): 168 for a number that is
// no file, 169 before the file was opened.
StrRef recordText(uint16_t file, uint8_t which);
// Both halves blank. 168 or 169 as recordText.
RunCode clearRecord(uint16_t file);
// Copies `text` into the chosen half from its first character (cut to it).
RunCode setRecord(uint16_t file, uint8_t which, StrRef text);
RunCode saveRecord(uint16_t file);     // current into saved
RunCode restoreRecord(uint16_t file);  // saved into current
// Whether the two halves differ (false for a file that was never opened).
bool recordChanged(uint16_t file);

// The field's fixed-width slice of the chosen half, a view. A bad file or
// field gives the code of checkFileField, recorded in area BufferFld; 169
// before the file was opened.
StrRef fieldText(uint16_t file, uint16_t field, uint8_t which);
bool fieldChanged(uint16_t file, uint16_t field);
// Writes the stored form of `value` (storeValue for the field's type and
// width) into the current record. A value the formatter refuses: 151
// recorded in area BufferFld, the field unchanged.
RunCode setField(uint16_t file, uint16_t field, StrRef value);
// parseFieldRef, then setField.
RunCode assignFieldRef(StrRef reference, StrRef value);

// The concatenation of `text`'s slices at the key's segments, pushed.
StrRef keyValue(uint16_t file, uint16_t key, StrRef text);
// keyValue of the current record.
StrRef currentKeyValue(uint16_t file, uint16_t key);
// Cuts `value` into the key's fields by their widths and stores each with
// setField, up to the end of the value or the first failure.
RunCode putKeyValue(uint16_t file, uint16_t key, StrRef value);
// With bit 1 of `options`: clears the record and puts `value` into the
// fields of the file's current key. Otherwise nothing.
RunCode presetKey(uint16_t file, StrRef value, uint16_t options);

// Stores row `row` of the slot's result into the record, column i - 1 into
// field i (a D field loses its "-", so 2024-02-01 becomes 20240201; an L
// field takes t and f as 1 and 0; a text longer than its field is cut to it,
// logged once a field with the table and column); see
// rowOpt. 3 makes both halves the row; 2 puts it into the saved half only,
// the current record keeping its edits. Loading the saved half notes whether
// its key 1 holds the stored text whole (no replaced character, nothing cut;
// FileAccessState::savedKeyInexact), clearRecord and saveRecord clear the
// note. The first failing cell or field stops with its code.
RunCode loadRow(uint16_t file, uint16_t options, uint32_t row, uint16_t slot);
