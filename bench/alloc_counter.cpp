// Counts heap allocations made by the process, for the benchmarks.
// C++ allocations go through the replaced operator new; C allocations of
// the statically linked code through the linker's --wrap of malloc.
#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
uint64_t allocations = 0;
}

uint64_t allocationCount() { return allocations; }

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* old, size_t size);
void* __wrap_malloc(size_t size) {
  ++allocations;
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  ++allocations;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* old, size_t size) {
  ++allocations;
  return __real_realloc(old, size);
}
}

void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
