#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The 16 bytes in front of the coded data of every media frame a DVR sends on its live
// connection. Multi-byte fields are big-endian. This is the only place that knows the
// layout: the decoder reads frames through Parse, the simulator builds them with Write.
struct MediaFrameHeader
{
    static constexpr std::size_t kSize = 16;
    static constexpr std::uint8_t kMarker = 1;

    std::uint8_t marker = kMarker; // offset 0
    std::uint8_t byte1 = 0;        // offset 1, not used by the decoder
    std::uint8_t sequence = 0;     // offset 2, 0..255, wraps
    std::uint8_t byte3 = 0;        // offset 3, not used by the decoder
    std::uint32_t codedLength = 0; // offset 4, bytes of coded data after the header
    std::uint32_t value8 = 0;      // offset 8, kept but not used for decoding
    std::uint32_t value12 = 0;     // offset 12, kept but not used for decoding

    // Reads a header from the first 16 of size bytes; nothing when fewer are present.
    // The marker is returned as found, not checked.
    static std::optional<MediaFrameHeader> Parse(const std::uint8_t* data, std::size_t size);

    // Writes the 16 header bytes to out.
    void Write(std::uint8_t* out) const;
};
