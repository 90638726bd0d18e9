// Checks of the table's rows before they become hosts lines: host names, addresses, blanks and case.
#include "flow/hostsvalid.h"

#include <arpa/inet.h>

#include <cstring>

#include "core/bytes.h"

namespace {

constexpr size_t kLabelMax = 63;

bool nameByte(char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '_'; }

}  // namespace

std::string_view hostsTrim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // A byte other than blank or TAB exists here, so the last search cannot fail: " a b " gives
  // first 1, last 3 and length 3.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

const char* hostsNameProblem(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.size() > kHostNameMax) return "name longer than 253 bytes";
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return "empty label in the name";
      label = 0;
    } else if (!nameByte(c)) {
      return "name with a byte other than letters, digits, \"-\", \"_\" and \".\"";
    } else if (++label > kLabelMax) {
      return "label longer than 63 bytes";
    }
  }
  // A final "." has just reset the count, so "a.b." ends with 0 and is refused like "a..b".
  return label == 0 ? "empty label in the name" : nullptr;
}

const char* hostsAddressProblem(std::string_view address) {
  if (address.empty()) return "empty address";
  // inet_pton reads a zero-terminated text; no address is longer than this.
  char text[INET6_ADDRSTRLEN];
  if (address.size() >= sizeof text || address.find('\0') != std::string_view::npos) return "bad address";
  std::memcpy(text, address.data(), address.size());
  text[address.size()] = '\0';
  // Sized for IPv6, so the shorter IPv4 result fits too; only the return values are used.
  unsigned char binary[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, text, binary) == 1 || inet_pton(AF_INET6, text, binary) == 1) return nullptr;
  return "bad address";
}

bool hostsSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

void hostsFoldAppend(std::string& out, std::string_view name) {
  // Folding starts at the old end, leaving names already gathered by renewRows untouched.
  size_t at = out.size();
  out.append(name);
  for (size_t i = at; i < out.size(); ++i) out[i] = lower(out[i]);
}
