// Retry pauses: capped exponential backoff with a random part, so that many clients do not retry in step.
#include "core/backoff.h"

#include <sys/random.h>

#include <algorithm>

std::chrono::milliseconds backoffDelay(uint32_t attempt, std::chrono::milliseconds first,
                                       std::chrono::milliseconds longest) {
  std::chrono::milliseconds base = std::min(first * (int64_t{1} << std::min(attempt, 20u)), longest);
  uint32_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random = 0;
  return base / 2 + std::chrono::milliseconds(random % (base.count() / 2 + 1));
}
