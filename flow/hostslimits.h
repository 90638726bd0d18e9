// The largest hosts text a run handles: the file, the new text and both copies.
#pragma once

#include <cstddef>

inline constexpr size_t kHostsTextMax = 64u << 20;
