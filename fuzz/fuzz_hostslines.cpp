// Fuzz target: the lines of a hosts file as the hosts updater reads and rebuilds them.
//
// Input: two bytes of flags (unused), the host pattern, a zero byte, then the
// hosts text (not cut to 16 bits). Every line is split (hostsLineNext,
// hostsLineHost); each line with a host also gives a table row (its host as
// the name, the text before the host as the address), and the new text is
// built from the current one and those rows. Kept thin: it only hands the
// text to the public entries of the line reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/tempstack.h"
#include "flow/hostsline.h"
#include "flow/hostsrows.h"
#include "flow/hostsupdate.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size - 2));
  if (zero == nullptr || zero - bytes > 0xFFFF) return 0;
  StrRef pattern{bytes, static_cast<uint16_t>(zero - bytes)};
  std::string_view current(zero + 1, size - 2 - static_cast<size_t>(zero + 1 - bytes));
  FuzzRun run;
  if (!run.ready) return 0;

  HostsRows rows;
  for (size_t at = 0; at < current.size();) {
    size_t before = at;
    std::string_view line = hostsLineNext(current, at);
    if (at <= before || line.size() > current.size()) __builtin_trap();
    std::string_view host = hostsLineHost(line);
    if (host.empty()) continue;
    if (host.data() < line.data() || host.data() + host.size() > line.data() + line.size()) __builtin_trap();
    hostsRowsAdd(rows, host, line.substr(0, static_cast<size_t>(host.data() - line.data())), false);
  }
  uint16_t mark = tempMark();
  std::string text;
  hostsTextFromRows(current, pattern, rows, text);
  if (tempMark() != mark) __builtin_trap();
  return 0;
}
