// Lines of a hosts file as the resolver reads them: line ends, fields, comments and the host of a line.
#include "flow/hostsline.h"

#include <cstring>

#include "core/bytes.h"

std::string_view hostsLineNext(std::string_view text, size_t& at) {
  // The next LF, then a CR before it (CR LF, or a lone CR ending the line).
  const char* start = text.data() + at;
  size_t left = text.size() - at;
  const void* lf = std::memchr(start, '\n', left);
  size_t span = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : left;
  const void* cr = std::memchr(start, '\r', span);
  size_t end = at + (cr ? static_cast<size_t>(static_cast<const char*>(cr) - start) : span);
  std::string_view line = text.substr(at, end - at);
  at = end;
  if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  while (!line.empty() && line.back() == '\x1a') line.remove_suffix(1);
  return line;
}

std::string_view hostsLineHost(std::string_view line) {
  line = line.substr(0, line.find('#'));
  size_t i = 0;
  // Two fields: the address, then the host.
  for (int field = 0; field < 2; ++field) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (field == 1) return line.substr(start, i - start);
  }
  return {};
}
