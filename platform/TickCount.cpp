/*
 * Truncates steady_clock milliseconds to 32 bits, so readings wrap every 2^32 ms, about 49.7 days.
 */
#include "TickCount.h"

#include <chrono>

namespace platform {

std::uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace platform
