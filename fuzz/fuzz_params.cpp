// Fuzz target: parameter lookup in outside text (command lines, parameter blocks).
//
// Input: two bytes of flags (low byte first), then the name; a zero byte,
// when present, ends the name and starts the parameter text. Each lookup
// must leave exactly its result on the stack, or nothing on failure.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "core/params.h"
#include "core/runtime.h"
#include "core/tempstack.h"

namespace {

void check(uint16_t mark, StrRef result) {
  if (result.ptr != nullptr ? tempMark() != mark + 1 : tempMark() != mark) __builtin_trap();
  tempRelease(mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = systemInit() == 0;
  if (!ready || size < 2) return 0;
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  size_t length = size - 2;
  const char* zero = static_cast<const char*>(std::memchr(bytes, 0, length));
  size_t nameLength = zero ? static_cast<size_t>(zero - bytes) : length;
  size_t textLength = zero ? length - nameLength - 1 : 0;
  if (nameLength > 0xFFFF) nameLength = 0xFFFF;
  if (textLength > 0xFFFF) textLength = 0xFFFF;
  StrRef name{bytes, static_cast<uint16_t>(nameLength)};
  StrRef text{zero ? zero + 1 : bytes, static_cast<uint16_t>(textLength)};

  uint16_t mark = tempMark();
  check(mark, paramValue(text, name, flags));
  check(mark, paramValueAnyCase(text, name));
  errorRecord(0, 0);
  return 0;
}
