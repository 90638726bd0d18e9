// Hosts-file updater: the host pattern, host matching and the new hosts text built from the table "hosts".
#pragma once

#include <cstdint>

#include "core/strref.h"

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
// Otherwise, without a "host" setting, the nickname (config.txt, unless the
// flag "reset"; else asked with the form "'Nick:':'A20'" and written to
// hostsconfig.txt) makes it "*.<nickname>.<domain label>". A pattern with a
// wildcard must then, in each of its comma items that has one, end with the
// domain label and keep wildcards out of the segment before it: else 175,
// recorded, with the detail "wilcard 1 (Check quotes):" and the pattern, or
// "wilcard 2:" and the segment.
StrRef hostPattern();

// Whether `host` or "." followed by `host` matches a comma item of `pattern`
// (nameMatches). False for invalid inputs.
bool hostMatches(StrRef pattern, StrRef host);

// The new hosts text for the current one (lines ending in CR LF, LF or a lone
// CR): every comment line, every line whose host (the second TAB-separated
// item, trimmed) does not match the pattern or has no row in the table
// "hosts" (key 1), each followed by LF; then "address TAB name LF" for every
// row whose name matches (a pattern with a wildcard walks the table in key
// order; an exact one reads its row, 163 with the pattern as the detail when
// there is none). Rows whose name or address is empty, holds a blank or a
// control byte are left out (they would break or add lines) and logged. The
// status window is shown while the table is read. Pushed; the code of the
// pattern, of a table read, or 145 when the text passes 65535 bytes.
StrRef buildHostsText(StrRef current);
