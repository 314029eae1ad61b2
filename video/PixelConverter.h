#pragma once

#include "video/PictureData.h"
#include "video/PixelKernels.h"

#include <cstdint>

// The five routines that move a planar 4:2:0 picture into the renderer's surface layouts,
// bound to one table of kernels. PixelConvert.h offers them with the fastest table; tests
// and benchmarks pick a table here.
//
// Layouts: YV12 is luma, Cr, Cb; NV12 luma then rows of Cb Cr pairs; YUY2 Y0 U0 Y1 V0;
// UYVY U0 Y0 V0 Y1; RGB24 rows of B G R with no padding. Two picture rows share one chroma
// row. The packers and the RGB conversion handle whole groups of 8 pixels and leave the
// rest of a row, a picture narrower than 8 or shorter than 2 rows, untouched. Nothing is
// written outside the rows described and nothing allocated.
class PixelConverter
{
public:
    explicit PixelConverter(const PixelKernels& kernels) : m_kernels(kernels) {}

    // The fastest kernels this processor runs.
    static const PixelConverter& Best();

    // Destination: H rows at pitch, then H/2 rows of Cr and H/2 rows of Cb at pitch/2.
    void CopyToYV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch) const;

    // Destination: H rows at pitch, then H/2 rows of W/2 Cb Cr pairs at pitch.
    void CopyToNV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch) const;

    // Destination rows start 2 * pitchPixels bytes apart.
    void PackYUY2(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
                  const std::uint8_t* v, int strideY, int strideUV, int width, int height) const;
    void PackUYVY(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
                  const std::uint8_t* v, int strideY, int strideUV, int width, int height) const;

    // Destination rows are 3 * rowLength bytes, top row first.
    void ConvertToRGB24(std::uint8_t* dst, int rowLength, const std::uint8_t* y, const std::uint8_t* u,
                        const std::uint8_t* v, int strideY, int strideUV, int width, int height) const;

private:
    using PackRow = void (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                             int);
    void Pack422(PackRow pack, std::uint8_t* dst, int pitchPixels, const std::uint8_t* y,
                 const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideUV, int width,
                 int height) const;

    const PixelKernels& m_kernels;
};
