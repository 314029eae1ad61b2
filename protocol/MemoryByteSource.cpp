/*
 * Hands out a buffer held in memory through Receive, in slices no longer than the chosen limit,
 * moving an offset forward. Once every byte is out it returns 0, the same result a closed
 * connection gives.
 */
#include "MemoryByteSource.h"

#include <algorithm>
#include <cstring>

MemoryByteSource::MemoryByteSource(const std::uint8_t* data, std::size_t size, int maxSlice)
    : m_data(data), m_size(size), m_maxSlice(std::max(1, maxSlice))
{}

int MemoryByteSource::Receive(std::uint8_t* destination, int count, int& error)
{
    error = 0;
    // A negative count counts as 0, and every slice is bounded by both the request and what is
    // left.
    const std::size_t take = std::min({static_cast<std::size_t>(std::max(count, 0)), m_size - m_offset,
                                       static_cast<std::size_t>(m_maxSlice)});
    if (take == 0)
        return 0; // all handed out (closed in order, each time asked) or nothing asked for
    std::memcpy(destination, m_data + m_offset, take);
    m_offset += take;
    return static_cast<int>(take);
}
