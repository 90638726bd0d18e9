// Fuzz target: the new hosts text from a hosts file and table rows (hosts lines, names, addresses).
//
// Input: two bytes of flags (low byte first), then the table's rows, one a
// line as "name TAB address"; a zero byte, when present, ends them and
// starts the hosts file. Flags bits 0-1 choose the pattern. The build must
// leave the stack as it found it, and a second build from its own text must
// give that text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/lists.h"
#include "core/tempstack.h"
#include "flow/hostsline.h"
#include "flow/hostsrows.h"
#include "flow/hostsupdate.h"
#include "flow/runtime.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bad rows are logged: into nothing, never the runner's own log.
  static const bool ready = systemInit() == 0 && listSet(list::Language, lang9::LogPath, "/dev/null"_sr) == 0;
  FuzzInput input;
  if (!ready || !fuzzInputSplit(data, size, &input)) return 0;
  const StrRef patterns[] = {"*"_sr, "*.nick.lan"_sr, "pc1.nick.lan"_sr, "srv.x,pc?.*.lan"_sr};
  StrRef pattern = patterns[input.flags & 3];

  HostsRows rows;
  std::string_view table = input.first.view();
  for (size_t at = 0; at < table.size();) {
    std::string_view line = hostsLineNext(table, at);
    size_t tab = line.find('\t');
    hostsRowsAdd(rows, line.substr(0, tab), tab == std::string_view::npos ? "" : line.substr(tab + 1), false);
  }
  uint16_t mark = tempMark();
  std::string text, again;
  RunCode code = hostsTextFromRows(input.second.view(), pattern, rows, text);
  if (tempMark() != mark) __builtin_trap();
  if (code == 0 && (hostsTextFromRows(text, pattern, rows, again) != 0 || again != text)) __builtin_trap();
  errorRecord(0, 0);
  return 0;
}
