#pragma once

#include "sim/video/YuvPicture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Decodes a sequence of H.264 access units with plain libavcodec and its default settings,
// independently of the program's decoder: what a viewer should show for them.
class ReferenceDecoder
{
public:
    // One picture per picture the stream yields, in output order, tightly packed 4:2:0.
    // Empty with a reason when the decoder fails.
    static std::vector<YuvPicture> DecodeAll(const std::vector<std::vector<std::uint8_t>>& accessUnits,
                                             std::string* error = nullptr);
};

} // namespace sim
