// The one read of the table "hosts": name and address of the rows a host pattern can match, in key order.
#pragma once

#include <cstdint>

#include "core/strref.h"
#include "flow/hostsrows.h"

// The query of hostsTableRead, pushed: the file's first two fields (the name
// and the address) of the rows in the order of key 1, under a condition that
// every name matching `pattern` (hostMatches, blanks at the ends trimmed)
// meets: each comma item's text after its last wildcard segment, found in
// the name (at its end but for blanks), ASCII case aside. An item that gives
// no such text (or holds bytes the condition would not compare the same)
// leaves the condition out. Invalid inputs pass their code on.
StrRef hostsTableQuery(uint16_t file, StrRef pattern);

// Runs hostsTableQuery in one statement (one snapshot of the table) and
// appends its rows to `rows`; a NULL reads as the empty text. The result's
// slot is emptied and the current slot restored afterwards. 0 (also for no
// rows), or the code of the query (recorded, the server's message in the
// detail).
RunCode hostsTableRead(uint16_t file, StrRef pattern, HostsRows& rows);
