// Size limits of the hosts texts: the file read, the new text, and their copies.
#pragma once

#include <cstddef>

// The most a hosts text may hold (a blocklist hosts file is a few MiB). A
// text beyond it ends the run with 145 and a detail that names the limit.
inline constexpr size_t kHostsTextMax = 64u << 20;
