// Rows read ahead: one query serves a run of next (or previous) reads along a unique key.
#include "data/readahead.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstring>

#include "core/tempstack.h"
#include "data/connection.h"
#include "data/numfiles.h"
#include "data/records.h"
#include "data/sqlvalue.h"

namespace {

constexpr uint16_t kFirstSize = 16;
constexpr uint16_t kLargestSize = 4096;
constexpr uint16_t kKeyRoom = 1024;
constexpr auto kTrusted = std::chrono::seconds(1);

struct Kept {
  uint16_t file;
  uint16_t key;
  bool descending;
  uint16_t slot;  // kNoSlot: nothing kept
  PGresult* result;
  uint32_t row;  // the row served last
  std::chrono::steady_clock::time_point fetched;
  uint16_t keyLength;
  char keyValue[kKeyRoom];
};

Kept kept{0, 0, false, kNoSlot, nullptr, 0, {}, 0, {}};
// The walk whose batch was used up, and the size its next fetch asks for.
struct Grown {
  uint16_t file, key;
  bool descending;
  uint16_t size;
} grown{0, 0, false, kFirstSize};

// Whether the key fields of the record, loaded from `row`, give back exactly
// the stored values, so that a query from the record's key value would start
// right after that row.
bool exactKey(uint32_t row) {
  uint16_t fields[kMaxSegments];
  uint16_t count = keyFields(kept.file, kept.key, fields);
  bool exact = count > 0;
  for (uint16_t i = 0; i < count && exact; ++i) {
    FieldInfo info = fieldInfo(kept.file, fields[i]);
    StrRef value = fieldText(kept.file, fields[i], recordHalf::Current);
    while (value.len > 0 && value.ptr[value.len - 1] == ' ') --value.len;
    if (numericType(info.type))
      while (value.len > 0 && value.ptr[0] == ' ') ++value.ptr, --value.len;
    exact = sqlCellEquals(row, static_cast<uint16_t>(fields[i] - 1), kept.slot, value, false);
  }
  return exact;
}

// Remembers the record's key value as that of the row served last; false
// when it cannot stand for its row.
bool noteServed(uint32_t row) {
  kept.row = row;
  uint16_t mark = tempMark();
  StrRef value = currentKeyValue(kept.file, kept.key);
  bool fits = strValid(value) == 0 && value.len <= kKeyRoom && exactKey(row);
  if (fits) {
    std::memcpy(kept.keyValue, value.ptr, value.len);
    kept.keyLength = value.len;
  }
  tempRelease(mark);
  return fits;
}

}  // namespace

uint16_t readAheadSize(uint16_t file, uint16_t key, bool descending) {
  bool same = grown.file == file && grown.key == key && grown.descending == descending;
  return same ? grown.size : kFirstSize;
}

void readAheadKeep(uint16_t file, uint16_t key, bool descending, uint16_t slot) {
  readAheadDrop();
  if (slot >= kSqlSlots || sqlSlot(slot).result == nullptr) return;
  kept.file = file;
  kept.key = key;
  kept.descending = descending;
  kept.slot = slot;
  kept.result = sqlSlot(slot).result;
  kept.fetched = std::chrono::steady_clock::now();
  if (!noteServed(0)) readAheadDrop();
}

bool readAheadServe(uint16_t file, uint16_t key, bool descending) {
  if (kept.slot == kNoSlot) return false;
  bool same = kept.file == file && kept.key == key && kept.descending == descending &&
              sqlSlot(kept.slot).result == kept.result &&
              std::chrono::steady_clock::now() - kept.fetched < kTrusted;
  uint16_t mark = tempMark();
  StrRef value = same ? currentKeyValue(file, key) : kEmpty;
  same = same && strValid(value) == 0 && value.len == kept.keyLength &&
         std::memcmp(value.ptr, kept.keyValue, value.len) == 0;
  tempRelease(mark);
  uint32_t next = kept.row + 1;
  // Only a result still kept in its slot may be looked at.
  uint32_t rows = same ? static_cast<uint32_t>(PQntuples(kept.result)) : 0;
  if (same && next >= rows) {
    // Used up: the walk goes on with a larger batch.
    uint16_t size = readAheadSize(file, key, descending);
    grown = Grown{file, key, descending,
                  static_cast<uint16_t>(size >= kLargestSize / 4 ? kLargestSize : size * 4)};
  }
  if (!same || next >= rows || loadRow(file, rowOpt::IntoCurrent | rowOpt::IntoSaved, next, kept.slot) != 0) {
    readAheadDrop();
    return false;
  }
  if (!noteServed(next)) readAheadDrop();
  return true;
}

void readAheadDrop() {
  if (kept.slot == kNoSlot) return;
  if (sqlSlot(kept.slot).result == kept.result) sqlReleaseResult(kept.slot);
  kept.slot = kNoSlot;
  kept.result = nullptr;
}
