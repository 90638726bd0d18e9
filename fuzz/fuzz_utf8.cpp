// Fuzz target: server values read as Latin-1 (UTF-8 of any shape, valid or not).
//
// Input: the bytes of one value as the server sends it. The Latin-1 text is
// never longer than the input, leaves exactly itself on the stack, and sent
// back as UTF-8 reads as the same text again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/tempstack.h"
#include "data/encoding.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  FuzzRun run;
  if (!run.ready) return 0;
  uint16_t mark = tempMark();
  StrRef text = latin1FromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  if (strValid(text) || text.len > size || tempMark() != mark + 1) __builtin_trap();
  RunCode code = 0;
  const char* wide = utf8Z(text, code);
  if (code == 0 && wide != nullptr) {
    StrRef again = latin1FromUtf8(wide, static_cast<uint32_t>(std::strlen(wide)));
    // A zero byte ends the UTF-8 text: compare up to the first one.
    const void* zero = std::memchr(text.ptr, 0, text.len);
    uint16_t whole = zero ? static_cast<uint16_t>(static_cast<const char*>(zero) - text.ptr) : text.len;
    if (strValid(again) || again.len != whole || std::memcmp(again.ptr, text.ptr, whole) != 0)
      __builtin_trap();
  }
  tempRelease(mark);
  return 0;
}
