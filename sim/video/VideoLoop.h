#pragma once

#include "sim/video/YuvPicture.h"
#include "video/MediaFrameHeader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct VideoLoopOptions
{
    int channel = 1; // 1-based, drawn on the picture
    int width = 352;
    int height = 240;
    int frameCount = 60; // rounded down to a multiple of 30, within 30..240
    int frameRate = 30;
    std::string preset = "veryfast";
    std::string profile = "main"; // "baseline" or "main"
};

// One channel's video, encoded once with libx264 into a loop that a simulated DVR plays
// over and over. Every frame is one complete Annex B access unit; the frames whose index is
// a multiple of 30 are IDR pictures that repeat SPS and PPS, and there are no B-frames.
//
// A DVR numbers its frames 0..255 and wraps. Because the loop's length is a multiple of 30,
// sequence number s plays frame s % length: every sequence number that is a multiple of 30
// (where a viewer resynchronises, and the wrap to 0) lands on an IDR picture.
class VideoLoop
{
public:
    static constexpr int kIdrInterval = 30;

    // Encodes the loop; false with a reason when libavcodec or libx264 fails.
    bool Encode(const VideoLoopOptions& options, std::string* error = nullptr);

    int FrameCount() const { return int(m_coded.size()); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Channel() const { return m_channel; }

    const std::vector<std::uint8_t>& CodedFrame(int index) const { return m_coded.at(std::size_t(index)); }
    const std::vector<std::vector<std::uint8_t>>& CodedFrames() const { return m_coded; }
    // The picture that went into the encoder for frame index.
    const YuvPicture& SourcePicture(int index) const { return m_sources.at(std::size_t(index)); }
    bool IsIdr(int index) const { return index % kIdrInterval == 0; }

    int IndexForSequence(int sequence) const { return (sequence & 0xFF) % FrameCount(); }
    // The media frame a DVR sends with this sequence number (taken modulo 256).
    std::vector<std::uint8_t> MediaFrame(int sequence) const;

    // A media frame: the header (its length field set to the data's size) and the data.
    static std::vector<std::uint8_t> WrapMediaFrame(MediaFrameHeader header,
                                                    std::span<const std::uint8_t> coded);
    static std::vector<std::uint8_t> WrapMediaFrame(int sequence, std::span<const std::uint8_t> coded);

    // The NAL unit types of an Annex B access unit, in order.
    static std::vector<int> NalTypes(std::span<const std::uint8_t> accessUnit);

private:
    int m_width = 0;
    int m_height = 0;
    int m_channel = 0;
    std::vector<std::vector<std::uint8_t>> m_coded;
    std::vector<YuvPicture> m_sources;
};

} // namespace sim
