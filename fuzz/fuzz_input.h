// Fuzz inputs: the layout the fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/strref.h"

// Two bytes of flags (low byte first), then a first text; a zero byte, when
// present, ends it and starts a second text. Texts are kept to 65535 bytes.
struct FuzzInput {
  uint16_t flags;
  StrRef first;
  StrRef second;
};

// False for an input shorter than the two flag bytes.
inline bool fuzzInputSplit(const uint8_t* data, size_t size, FuzzInput* input) {
  if (size < 2) return false;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  size_t length = size - 2;
  const char* zero = static_cast<const char*>(std::memchr(bytes, 0, length));
  size_t firstLength = zero ? static_cast<size_t>(zero - bytes) : length;
  size_t secondLength = zero ? length - firstLength - 1 : 0;
  auto clip = [](size_t n) { return static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n); };
  input->flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  input->first = StrRef{bytes, clip(firstLength)};
  input->second = StrRef{zero ? zero + 1 : bytes, clip(secondLength)};
  return true;
}
