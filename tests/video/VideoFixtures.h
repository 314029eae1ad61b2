#pragma once

#include "sim/video/ReferenceDecoder.h"
#include "sim/video/VideoLoop.h"

#include <cstdint>
#include <vector>

namespace videotest {

// Streams made once per test program: a loop encoded by libx264 and its decode by plain
// libavcodec.
struct EncodedStream
{
    sim::VideoLoop loop;
    std::vector<sim::YuvPicture> reference; // one per frame of the loop
};

// Channel 1, 352 x 240, 60 frames, main profile.
const EncodedStream& Cif();
// Channel 2, 160 x 120, 60 frames, baseline profile.
const EncodedStream& Small();

// The NAL units in front of the first slice of an access unit (SPS, PPS, SEI): a buffer that
// decodes without yielding a picture.
std::vector<std::uint8_t> HeadersOnly(const std::vector<std::uint8_t>& accessUnit);

} // namespace videotest
