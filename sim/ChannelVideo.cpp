/*
 * Serves encoded frames of a looping video for each channel, caching one loop per channel slot
 * under that slot's own mutex; a loop is encoded on first use and again only when the requested
 * options change.
 */
#include "ChannelVideo.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace sim {

std::vector<std::uint8_t> ChannelVideo::MediaFrame(int channel, int sequence, int width, int height,
                                                   int frameRate, int loopFrames)
{
    if (channel < 0 || channel >= kChannels)
        return {};
    // The encoder's statistics on every loop are noise beside the simulator's own output.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
    Slot& slot = m_slots[static_cast<std::size_t>(channel)];
    std::lock_guard lock(slot.mutex);
    VideoLoopOptions options;
    // Channels are numbered from 1 in the loop options and in the error message.
    options.channel = channel + 1;
    options.width = width;
    options.height = height;
    options.frameRate = frameRate;
    options.frameCount = loopFrames;
    const bool same = slot.options.channel == options.channel && slot.options.width == options.width &&
                      slot.options.height == options.height && slot.options.frameRate == options.frameRate &&
                      slot.options.frameCount == options.frameCount;
    // Encodes on first use or when any option differs; a failed encode with unchanged options is
    // not retried, so its error prints once per change rather than on every frame.
    if (!same || (!slot.loop && !slot.failed)) {
        slot.options = options;
        slot.loop = std::make_unique<VideoLoop>();
        std::string error;
        slot.failed = !slot.loop->Encode(options, &error);
        if (slot.failed) {
            std::fprintf(stderr, "dvrsim: channel %d video: %s\n", channel + 1, error.c_str());
            slot.loop.reset();
        }
    }
    // A failed encode or an empty loop yields no frame.
    if (!slot.loop || slot.loop->FrameCount() == 0)
        return {};
    return slot.loop->MediaFrame(sequence);
}

} // namespace sim
