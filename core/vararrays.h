// Numbered variable arrays: the context's generic store of fixed-size elements.
#pragma once

#include <cstdint>

#include "core/strref.h"

// Array numbers with a fixed owner here; the others belong to their users.
namespace vararray {
constexpr uint16_t IntegerVars = 7;  // 16-bit integer variables
constexpr uint16_t NumericVars = 8;  // 8-byte numeric variables
}  // namespace vararray

// What arrayInfo reports.
constexpr int kArrayCount = 0;
constexpr int kArrayElementSize = 1;

// The bytes of element `n` (elementSize bytes, pointing into the array's
// block: valid until the next write or delete of that array). A missing
// array or an element beyond the count gives the empty string.
StrRef arrayGet(uint16_t array, uint16_t n);

// Writes `size` bytes as element `n`. The first write creates the array with
// that element size; an element beyond the count enlarges the array to
// exactly n + 1 elements, the new ones zero. An array number at or beyond the
// table's size enlarges the table first. 149 for a size other than the
// array's, 163 for a size of 0 or no bytes, 168 for an element or array
// number that cannot be had (n = 65535), 145 when no memory (array kept).
RunCode arraySet(uint16_t array, uint16_t n, const void* bytes, uint16_t size);

// Removes element `n`; later elements move down and the count drops by one.
// A missing array or element changes nothing and gives 0.
RunCode arrayDelete(uint16_t array, uint16_t n);

// kArrayCount: number of elements; kArrayElementSize: element size; 0 for a
// missing array or another `which`.
uint16_t arrayInfo(uint16_t array, int which);
