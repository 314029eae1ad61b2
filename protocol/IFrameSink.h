#pragma once

#include <cstdint>

// Where the live connection delivers the frames of one channel (the live viewer). Both calls
// come from the live connection's receive thread, under the record's link mutex, so a sink
// detached under that mutex receives nothing afterwards. They must be short.
class IFrameSink
{
public:
    virtual ~IFrameSink() = default;
    // The channel's state number (ChannelImageNumber), stored before each frame.
    virtual void SetDisplayState(int code) = 0;
    // One media frame (16-byte media frame header, then the coded data); copied by the sink.
    virtual void PushFrame(const std::uint8_t* frame, std::uint32_t length) = 0;
};
