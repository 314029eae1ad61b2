#pragma once

#include <cstdint>

// Where a connection's receive loop takes its bytes from: the socket, or a byte buffer when
// the framing and dispatch are driven without a network (fuzzers, tests).
class IByteSource
{
public:
    virtual ~IByteSource() = default;
    // recv() rules: the number of bytes read (1 to count), 0 when the peer has closed in
    // order, or -1 with error set (EWOULDBLOCK/EAGAIN counts as "nothing yet").
    virtual int Receive(std::uint8_t* destination, int count, int& error) = 0;
};
