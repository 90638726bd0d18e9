// Hosts-file updater: the host pattern, host matching and the new hosts text built from the table "hosts".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strref.h"
#include "flow/hostsrows.h"

// Settings of the installation, fixed when it is built: the label every
// ordinary user's pattern must end with, and the database user whose
// pattern is not restricted.
struct HostsSettings {
  StrRef domainLabel;
  StrRef maintenanceUser;
};
HostsSettings hostsSettings();

// The nickname files, in the user's configuration folder.
inline constexpr StrRef kNicknameFile = "config.txt"_sr;
inline constexpr StrRef kNicknameAnswerFile = "hostsconfig.txt"_sr;

// The host pattern, pushed: the "host" setting, else "*". For the
// maintenance user (item 3 of environment item 11) it is returned as it is.
// Otherwise, without a "host" setting, the nickname (unless the flag
// "reset": config.txt, else hostsconfig.txt, where the form's answer is
// kept; else asked with the form "'Nick:':'A20'" and written to
// hostsconfig.txt) makes it "*.<nickname>.<domain label>". A pattern with a
// wildcard must then, in each of its comma items that has one, end with the
// domain label and keep wildcards out of the segment before it: else 175,
// recorded, with the detail "wilcard 1 (Check quotes):" and the pattern, or
// "wilcard 2:" and the segment.
StrRef hostPattern();

// Whether `host` or "." followed by `host` matches a comma item of `pattern`
// (nameMatches), both taken in ASCII lower case as the resolver compares
// names. False for invalid inputs.
bool hostMatches(StrRef pattern, StrRef host);

// The new hosts text from `rows` (the table's rows in key order, read with
// hostsTableRead or any walk that gives the same rows) for the current text
// and `pattern`. Fresh lines: "address TAB name LF" for every row whose name
// (blanks and TABs at its ends trimmed) matches the pattern, or with a
// pattern without wildcard equals it (ASCII case aside); such a row with a
// name that is no valid host name or an address that is no IPv4 or IPv6
// address is left out and logged with the reason. Lines of `current` (read
// as hostsLineNext and hostsLineHost do) stay, each followed by LF, unless
// their host (ASCII case aside) gets a fresh line; the fresh lines follow in
// row order. 163 with the pattern as detail when a pattern without wildcard
// has no row; 145 (recorded) when the text would pass kHostsTextMax.
RunCode hostsTextFromRows(std::string_view current, StrRef pattern, const HostsRows& rows, std::string& text);

// The new hosts text for the current one: the host pattern, the rows it can
// match read in one query (hostsTableRead), then hostsTextFromRows. The
// status window is shown while the table is read. 0, or the code of the
// pattern, of the read, of hostsTextFromRows, or 163 when the database has
// no table "hosts" or it has fewer than two columns. `text` is replaced;
// nothing is left on the stack.
RunCode buildHostsText(std::string_view current, std::string& text);
