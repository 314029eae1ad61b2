#pragma once

#include "video/PictureData.h"

#include <cstdint>
#include <vector>

namespace sim {

// A tightly packed planar YUV 4:2:0 picture: w*h luma, then (w/2)*(h/2) Cb, then as much Cr,
// the same layout the decoder's picture buffer has.
struct YuvPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    static YuvPicture Blank(int width, int height);

    std::uint8_t* Y() { return data.data(); }
    std::uint8_t* U() { return Y() + std::size_t(width) * height; }
    std::uint8_t* V() { return U() + std::size_t(width / 2) * (height / 2); }
    const std::uint8_t* Y() const { return data.data(); }
    const std::uint8_t* U() const { return Y() + std::size_t(width) * height; }
    const std::uint8_t* V() const { return U() + std::size_t(width / 2) * (height / 2); }
    int StrideY() const { return width; }
    int StrideUV() const { return width / 2; }

    // This picture as the renderer sees a decoded one.
    _PICTURE_DATA Describe() const;

    bool operator==(const YuvPicture& other) const = default;
};

} // namespace sim
