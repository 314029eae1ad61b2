#pragma once

#include <cstdint>

// Counts heap allocations of the whole process: every malloc-family call (ours and
// libavcodec's) and, separately, every C++ operator new. Benchmarks read the counts before
// and after their timed loop.
namespace allocations {

std::uint64_t HeapCalls();
std::uint64_t NewCalls();

} // namespace allocations
