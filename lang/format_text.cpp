// Bracket formatter: fills the typed placeholders of the system's own log and message patterns.
#include <cstring>

#include "core/strshape.h"
#include "core/tempstack.h"
#include "lang/formatting.h"

namespace {

// None marks inner text that is no known placeholder; formatText copies it through without using
// up an argument.
enum class Slot { None, Text, Byte, Short, Int, Long };

Slot slotOf(StrRef inner) {
  std::string_view v = inner.view();
  if (v == "$" || v == "%s" || v == "%p") return Slot::Text;
  if (v == "%c") return Slot::Byte;
  if (v == "%x") return Slot::Short;
  if (v == "%i") return Slot::Int;
  if (v == "%n") return Slot::Long;
  return Slot::None;
}

void addDecimal(StrBuild& build, int64_t value) {
  char digits[21];
  int n = 0;
  // Negating after the cast to unsigned keeps the lowest int64_t correct, where negating the
  // signed value would overflow.
  uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits come out lowest first and are written back in reverse. The body runs once even for 0,
  // so 0 gives "0".
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) strBuildByte(build, '-');
  while (n > 0) strBuildByte(build, digits[--n]);
}

int64_t numberOf(const FormatArg* arg) {
  if (arg == nullptr) return 0;
  return arg->isText ? strToInt(arg->text) : arg->number;
}

}  // namespace

StrRef formatText(StrRef pattern, std::initializer_list<FormatArg> args) {
  return formatText(pattern, args.begin(), static_cast<uint16_t>(args.size()));
}

StrRef formatText(StrRef pattern, const FormatArg* args, uint16_t count) {
  // Every text argument is checked before the build starts, even one that no placeholder reaches,
  // so an invalid one ends the call with nothing half built.
  if (RunCode code = strValid(pattern)) return strError(code);
  for (uint16_t i = 0; i < count; ++i)
    if (args[i].isText)
      if (RunCode code = strValid(args[i].text)) return strError(code);
  StrBuild build = strBuildStart();
  uint16_t next = 0;
  uint32_t i = 0;
  while (i < pattern.len) {
    const char* open = static_cast<const char*>(std::memchr(pattern.ptr + i, '[', pattern.len - i));
    if (open == nullptr) break;
    uint32_t at = static_cast<uint32_t>(open - pattern.ptr);
    const char* close = static_cast<const char*>(std::memchr(open, ']', pattern.len - at));
    if (close == nullptr) break;
    uint32_t end = static_cast<uint32_t>(close - pattern.ptr);
    // For "a[%i]b", at is 1 and end is 4: "a" is copied here, the inner text has 4 - 1 - 1 = 2
    // bytes, and the scan goes on at 5.
    strBuildAdd(build, StrRef{pattern.ptr + i, static_cast<uint16_t>(at - i)});
    Slot slot = slotOf(StrRef{open + 1, static_cast<uint16_t>(end - at - 1)});
    const FormatArg* arg = nullptr;
    if (slot != Slot::None && next < count) arg = &args[next];
    if (slot != Slot::None) ++next;
    switch (slot) {
      case Slot::None: strBuildAdd(build, StrRef{open, static_cast<uint16_t>(end - at + 1)}); break;
      case Slot::Text:
        if (arg == nullptr) break;
        if (arg->isText) strBuildAdd(build, arg->text);
        else addDecimal(build, arg->number);
        break;
      // The casts cut a number to the size its placeholder names: 300 through "%c" writes 44, and
      // -1 through "%x" writes 65535.
      case Slot::Byte: addDecimal(build, static_cast<uint8_t>(numberOf(arg))); break;
      case Slot::Short: addDecimal(build, static_cast<uint16_t>(numberOf(arg))); break;
      case Slot::Int: addDecimal(build, static_cast<int32_t>(numberOf(arg))); break;
      case Slot::Long: addDecimal(build, numberOf(arg)); break;
    }
    i = end + 1;
  }
  // Copies what follows the last closed pair, including a "[" that has no "]" after it; without a
  // pair this is the whole pattern.
  strBuildAdd(build, StrRef{pattern.ptr + i, static_cast<uint16_t>(pattern.len - i)});
  return strBuildEnd(build);
}
