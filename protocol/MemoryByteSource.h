#pragma once

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>

// A byte stream held in memory, handed out in slices of at most a chosen size (so reads
// that take several calls are exercised), then reported as closed in order.
class MemoryByteSource : public IByteSource
{
public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size, int maxSlice = 1 << 30);
    int Receive(std::uint8_t* destination, int count, int& error) override;
    std::size_t Remaining() const { return m_size - m_offset; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    int m_maxSlice;
};
