// Object cache: platform fonts and brushes created once and kept for the process.
#include "ui/objcache.h"

#include <cstring>

#include "core/context.h"
#include "core/vararrays.h"

namespace {

struct CacheRecord {
  uint16_t kind;
  GdiHandle handle;
  uint64_t key;
};

// Gives false and leaves the record untouched when the stored length differs, so callers must test
// the result before reading any field.
bool recordAt(uint16_t n, CacheRecord& record) {
  StrRef bytes = arrayGet(kObjectTable, n);
  if (bytes.len != sizeof(CacheRecord)) return false;
  std::memcpy(&record, bytes.ptr, sizeof record);
  return true;
}

uint16_t recordCount() { return arrayInfo(kObjectTable, kArrayCount); }

}  // namespace

GdiHandle cacheFind(uint16_t kind, uint64_t key) {
  CacheRecord record;
  for (uint16_t n = 0, count = recordCount(); n < count; ++n) {
    // The handle test keeps freed records out: they are all zero and would otherwise match kind
    // Font with key 0.
    if (recordAt(n, record) && record.handle != nullptr && record.kind == kind && record.key == key)
      return record.handle;
  }
  return nullptr;
}

// Takes ownership: after a failed store the object is already deleted and must not be used. No
// search for an existing record is made here; with duplicates cacheFind returns the
// lowest-numbered one.
GdiHandle cacheStore(uint16_t kind, uint64_t key, GdiHandle object) {
  if (object == nullptr) return nullptr;
  contextOnRelease(cacheRelease);
  uint16_t count = recordCount();
  uint16_t slot = count;
  CacheRecord record;
  for (uint16_t n = 0; n < count; ++n) {
    if (recordAt(n, record) && record.handle == nullptr) {
      slot = n;
      break;
    }
  }
  CacheRecord fresh{};  // zeroed padding: records compare by fields only, but keep bytes tidy
  fresh.kind = kind;
  fresh.handle = object;
  fresh.key = key;
  // Slot 0xFFFF is reached when 65535 records exist and none is free.
  if (slot == 0xFFFF || arraySet(kObjectTable, slot, &fresh, sizeof fresh) != 0) {
    objectRelease(objkind::Gdi, object);
    return nullptr;
  }
  return object;
}

void cacheRelease() {
  CacheRecord record;
  for (uint16_t n = 0, count = recordCount(); n < count; ++n) {
    if (!recordAt(n, record) || record.handle == nullptr) continue;
    objectRelease(objkind::Gdi, record.handle);
    // Zeroing the record after the deletion keeps cacheFind from returning a dead handle and lets
    // cacheStore reuse the slot.
    CacheRecord empty{};
    arraySet(kObjectTable, n, &empty, sizeof empty);
  }
}

void objectRelease(int kind, void* object) {
  if (object == nullptr) return;
  if (const PlatformOps* ops = platform()) ops->deleteObject(kind, object);
}
