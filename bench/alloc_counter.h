// Counts heap allocations made by the process, for the benchmarks.
#pragma once

#include <cstdint>

uint64_t allocationCount();
