// Checks of the table's rows before they become hosts lines: host names, addresses, blanks and case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `s` without the blanks and TABs at both ends.
std::string_view hostsTrim(std::string_view s);

// The longest host name.
inline constexpr size_t kHostNameMax = 253;

// Why `name` cannot be a host name, or nullptr when it can: labels of ASCII
// letters, digits, "-" and "_", each 1 to 63 bytes, separated by ".",
// kHostNameMax bytes at most (so it can never start a comment or hold a
// blank).
const char* hostsNameProblem(std::string_view name);
// Why `address` is no IPv4 or IPv6 address, or nullptr when it is one.
const char* hostsAddressProblem(std::string_view address);

// Whether two names are the same to the resolver: ASCII case aside.
bool hostsSameName(std::string_view a, std::string_view b);
// Appends `name` in ASCII lower case to `out`.
void hostsFoldAppend(std::string& out, std::string_view name);
