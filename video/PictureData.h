#pragma once

#include <cstdint>

// The viewer's current decoded picture: planar YUV 4:2:0 (luma, then Cb, then Cr), as the
// decoder describes its picture buffer to the renderer. All null and zero until a picture
// has been sized.
struct _PICTURE_DATA
{
    const std::uint8_t* pY = nullptr;
    const std::uint8_t* pU = nullptr; // Cb
    const std::uint8_t* pV = nullptr; // Cr
    int nStrideY = 0;
    int nStrideUV = 0;
    int nWidth = 0;
    int nHeight = 0;
};
