#pragma once

#include <cstdint>

namespace protocol {

// Bits of a channel's flag word.
inline constexpr std::uint32_t kFlagMaskB = 0x01;   // channel in mask B of the channel list
inline constexpr std::uint32_t kFlagMaskA = 0x02;   // channel in mask A of the channel list
inline constexpr std::uint32_t kFlagMissing = 0x04; // absent from a mask, or event 0x07030001
inline constexpr std::uint32_t kFlagEvent08 = 0x08;
inline constexpr std::uint32_t kFlagEvent10 = 0x10;
inline constexpr std::uint32_t kFlagEvent20 = 0x20;
inline constexpr std::uint32_t kFlagEvent40 = 0x40;
inline constexpr std::uint32_t kFlagEvent80 = 0x80;

// The channel's state number 0 to 7: the first set bit in the order
// 0x02, 0x01, 0x10, 0x08, 0x20, 0x40, 0x80; 2 when none is set. 0x04 takes no part.
inline int ChannelImageNumberOf(std::uint32_t flags)
{
    if (flags & kFlagMaskA)
        return 1;
    if (flags & kFlagMaskB)
        return 0;
    if (flags & kFlagEvent10)
        return 4;
    if (flags & kFlagEvent08)
        return 3;
    if (flags & kFlagEvent20)
        return 5;
    if (flags & kFlagEvent40)
        return 6;
    if (flags & kFlagEvent80)
        return 7;
    return 2;
}

} // namespace protocol
