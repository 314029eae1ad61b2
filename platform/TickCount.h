#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the tick counts it stands for.
// Differences of two readings are correct across the wrap when taken as unsigned.
std::uint32_t TickCount();

} // namespace platform
