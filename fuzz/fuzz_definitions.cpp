// Fuzz target: definition files with "#include" lines, and the parameter blocks made of them.
//
// Input: two bytes of flags (low byte first), then up to three files
// separated by zero bytes: "a.def" and "b.def" in the working folder and
// "c.def" in the application folder, so that "#include" TAB "b.def" or
// "c.def" (or "a.def", which includes itself) resolves. "a.def" is loaded
// into the line queue, then "a.def,b.def" as a parameter block whose values
// are looked up; the flags are the block's flags and a parameter number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/lists.h"
#include "core/tempstack.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/fuzz_scratch.h"
#include "lang/definitions.h"

namespace {

// Writes the zero-separated files of the input; "c.def" goes to the
// application folder (the scratch "temp" folder).
void writeFiles(const uint8_t* data, size_t size) {
  const char* names[] = {"a.def", "b.def", "../temp/c.def"};
  const char* bytes = reinterpret_cast<const char*>(data);
  for (const char* name : names) {
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    size_t length = zero ? static_cast<size_t>(zero - bytes) : size;
    fuzzScratchWrite(name, StrRef{bytes, static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length)});
    if (zero == nullptr) return;
    size -= length + 1;
    bytes = zero + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
  std::string folder = (fuzzScratch() / "temp").string();
  writeFiles(data + 2, size - 2);
  {
    FuzzRun run;
    StrRef folders{folder.data(), static_cast<uint16_t>(folder.size())};
    if (run.ready && listSet(list::Environment, env::AppFolders, folders) == 0) {
      uint16_t mark = tempMark();
      uint16_t lines = loadFileLines("a.def"_sr);
      if (lines != kNoLines) fuzzCheckResult(mark, linesJoin(lines, ":"_sr));
      if (tempMark() != mark) __builtin_trap();
      RunCode loaded = paramBlockLoad("a.def,b.def"_sr, flags & 0xFF);
      if (loaded == 0 || loaded == rc::UndefWarning) {
        for (StrRef name : {"HOST"_sr, "a"_sr, "#include"_sr}) fuzzCheckResult(mark, paramGet(name));
        fuzzCheckResult(mark, paramName(flags >> 8));
        paramBlockPop();
      }
      if (tempMark() != mark) __builtin_trap();
    }
  }
  fuzzScratchClear();
  return 0;
}
