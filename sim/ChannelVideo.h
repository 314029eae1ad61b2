#pragma once

#include "sim/video/VideoLoop.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// The live video of a DVR's 16 channels: each channel's loop is encoded when it is first
// asked for, and again when the picture settings change.
class ChannelVideo
{
public:
    static constexpr int kChannels = 16;

    // The media frame (16-byte header and one access unit) of a channel (0 to 15) for a
    // sequence number; empty when the channel is out of range or its video can not be made.
    std::vector<std::uint8_t> MediaFrame(int channel, int sequence, int width, int height, int frameRate,
                                         int loopFrames);

private:
    struct Slot
    {
        std::mutex mutex; // held while the loop is encoded
        std::unique_ptr<VideoLoop> loop;
        VideoLoopOptions options;
        bool failed = false;
    };
    std::array<Slot, kChannels> m_slots;
};

} // namespace sim
