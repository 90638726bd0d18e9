// Numbered variable arrays: the context's generic store of fixed-size elements.
#include "core/vararrays.h"

#include <cstring>

#include "core/context.h"
#include "core/errors.h"
#include "core/blocks.h"

namespace {

VarArrayTable& table() { return currentContext().arrays; }

VarArray* findArray(uint16_t array) {
  VarArrayTable& t = table();
  if (t.entries == nullptr || array >= t.count) return nullptr;
  VarArray* a = &t.entries[array];
  return a->elements ? a : nullptr;
}

// Makes room for descriptor `array`: the table grows to array + array / 2
// entries (at least array + 1), the new descriptors empty.
RunCode ensureDescriptor(uint16_t array) {
  VarArrayTable& t = table();
  if (t.entries == nullptr) return rc::InternalError;
  if (array < t.count) return 0;
  if (array == 0xFFFF) return rc::DataOutBound;
  uint32_t wanted = uint32_t{array} + array / 2;
  if (wanted <= array) wanted = uint32_t{array} + 1;
  if (wanted > 0xFFFF) wanted = 0xFFFF;
  auto* grown = BlockGrow(blockTag::Arrays, reinterpret_cast<uint8_t*>(t.entries),
                          uint32_t{t.count} * sizeof(VarArray), wanted * sizeof(VarArray));
  if (grown == nullptr) return rc::OutOfMemory;
  t.entries = reinterpret_cast<VarArray*>(grown);
  t.count = static_cast<uint16_t>(wanted);
  return 0;
}

// Replaces the element block by one of exactly `count` elements, the old
// elements copied and the new ones zero. The array is kept on failure.
RunCode resize(VarArray& a, uint16_t elementSize, uint32_t count) {
  uint8_t* grown = BlockNew(blockTag::Arrays, count * elementSize);
  if (grown == nullptr) return rc::OutOfMemory;
  if (a.elements) {
    std::memcpy(grown, a.elements, uint32_t{a.count} * elementSize);
    // A damaged guard stays recorded; the array lives on in its new block.
    errorRecord(BlockFree(blockTag::Arrays, a.elements), area::VarStruct);
  }
  a.elements = grown;
  a.elementSize = elementSize;
  a.count = static_cast<uint16_t>(count);
  return 0;
}

RunCode setElement(uint16_t array, uint16_t n, const void* bytes, uint16_t size) {
  if (bytes == nullptr || size == 0) return rc::BadInputData;
  RETURN_IF_ERROR(ensureDescriptor(array));
  VarArray& a = table().entries[array];
  if (a.elements && a.elementSize != size) return rc::DimStructError;
  const auto* source = static_cast<const uint8_t*>(bytes);
  if (a.elements == nullptr || n >= a.count) {
    if (n == 0xFFFF) return rc::DataOutBound;
    // The source may be an element of this very array, whose block moves.
    const uint8_t* oldStart = a.elements;
    bool inside = oldStart && source >= oldStart && source < oldStart + uint32_t{a.count} * size;
    size_t offset = inside ? static_cast<size_t>(source - oldStart) : 0;
    RETURN_IF_ERROR(resize(a, size, uint32_t{n} + 1));
    if (inside) source = a.elements + offset;
  }
  std::memmove(a.elements + uint32_t{n} * size, source, size);
  return 0;
}

}  // namespace

StrRef arrayGet(uint16_t array, uint16_t n) {
  VarArray* a = findArray(array);
  if (a == nullptr || n >= a->count) return kEmpty;
  return StrRef{reinterpret_cast<const char*>(a->elements) + uint32_t{n} * a->elementSize, a->elementSize};
}

RunCode arraySet(uint16_t array, uint16_t n, const void* bytes, uint16_t size) {
  return errorRecord(setElement(array, n, bytes, size), area::VarStruct);
}

RunCode arrayDelete(uint16_t array, uint16_t n) {
  VarArray* a = findArray(array);
  if (a == nullptr || n >= a->count) return 0;
  uint32_t size = a->elementSize;
  uint8_t* at = a->elements + n * size;
  std::memmove(at, at + size, (uint32_t{a->count} - n - 1) * size);
  std::memset(a->elements + (uint32_t{a->count} - 1) * size, 0, size);
  --a->count;
  return 0;
}

uint16_t arrayInfo(uint16_t array, int which) {
  VarArray* a = findArray(array);
  if (a == nullptr) return 0;
  if (which == kArrayCount) return a->count;
  if (which == kArrayElementSize) return a->elementSize;
  return 0;
}
