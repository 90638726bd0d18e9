// Object cache: platform fonts and brushes created once and kept for the process.
#pragma once

#include <cstdint>

#include "ui/platform/platform.h"

// Records live in the context's object table (variable array 12): {kind,
// handle, key}; a record with a null handle is free.
namespace cachekind {
constexpr uint16_t Font = 0;
constexpr uint16_t Brush = 2;
}  // namespace cachekind
constexpr uint16_t kObjectTable = 12;

// The handle of the record of that kind and key, or nullptr.
GdiHandle cacheFind(uint16_t kind, uint64_t key);
// Stores a new object in the first free record (or a new one). When the table
// cannot take it the object is deleted at once and nullptr is the result.
GdiHandle cacheStore(uint16_t kind, uint64_t key, GdiHandle object);
// Deletes every cached object and frees its record (shutdown, tests).
void cacheRelease();
// Deletes a platform object by kind (objkind: 0 font or brush, 1 cursor,
// 2 icon, 3 drawing surface). Nothing happens without a backend.
void objectRelease(int kind, void* object);
