// Retry pauses: capped exponential backoff with a random part, so that many clients do not retry in step.
#pragma once

#include <chrono>
#include <cstdint>

// The pause before retry `attempt` (0 for the first): `first` doubled per
// attempt up to `longest`, of which a random half to the whole is taken.
std::chrono::milliseconds backoffDelay(uint32_t attempt, std::chrono::milliseconds first,
                                       std::chrono::milliseconds longest);
