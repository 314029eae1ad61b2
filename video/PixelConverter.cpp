/*
 * Moves a planar 4:2:0 picture into YV12, NV12, YUY2, UYVY or RGB24 memory. This code walks the
 * planes and rows and does every size check, then hands each row, or each pair of rows sharing a
 * chroma row, to the kernel table the converter holds, so the kernels get only pointers and
 * counts. Best gives one shared converter built on the fastest table.
 */
#include "video/PixelConverter.h"

#include <cstddef>
#include <cstring>

namespace {

// One memcpy covers the plane when both strides equal the row length, since the rows are then
// contiguous; otherwise the copy goes row by row and leaves any padding between rows untouched.
void CopyPlane(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
               int rowBytes, int rows)
{
    if (rowBytes <= 0 || rows <= 0)
        return;
    if (dstStride == rowBytes && srcStride == rowBytes) {
        std::memcpy(dst, src, std::size_t(rowBytes) * std::size_t(rows));
        return;
    }
    for (int row = 0; row < rows; ++row)
        std::memcpy(dst + row * dstStride, src + row * srcStride, std::size_t(rowBytes));
}

bool HasPicture(const _PICTURE_DATA& picture)
{
    return picture.pY && picture.pU && picture.pV && picture.nWidth > 0 && picture.nHeight > 0;
}

} // namespace

const PixelConverter& PixelConverter::Best()
{
    // Built once, on first use. BestPixelIsa falls back to Scalar, and PixelKernelsFor never
    // returns null for Scalar, so the dereference holds.
    static const PixelConverter best(*PixelKernelsFor(BestPixelIsa()));
    return best;
}

void PixelConverter::CopyToYV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch) const
{
    if (!HasPicture(picture) || dst == nullptr)
        return;
    const int w = picture.nWidth;
    const int h = picture.nHeight;
    CopyPlane(dst, pitch, picture.pY, picture.nStrideY, w, h);
    std::uint8_t* cr = dst + std::ptrdiff_t(h) * pitch;
    // Example: w 640, h 480 and pitch 640 put Cr at byte 307200, Cb at 307200 + 240 * 320 = 384000
    // and the end at 460800; h/2, w/2 and pitch/2 round down.
    std::uint8_t* cb = cr + std::ptrdiff_t(h / 2) * (pitch / 2);
    CopyPlane(cr, pitch / 2, picture.pV, picture.nStrideUV, w / 2, h / 2);
    CopyPlane(cb, pitch / 2, picture.pU, picture.nStrideUV, w / 2, h / 2);
}

void PixelConverter::CopyToNV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch) const
{
    if (!HasPicture(picture) || dst == nullptr)
        return;
    const int w = picture.nWidth;
    const int h = picture.nHeight;
    CopyPlane(dst, pitch, picture.pY, picture.nStrideY, w, h);
    // Only the W/2 pairs the chroma planes hold: rounding a row up to a group of 8 would
    // read past the end of the planes and write past the end of the surface.
    std::uint8_t* chroma = dst + std::ptrdiff_t(h) * pitch;
    const std::uint8_t* u = picture.pU;
    const std::uint8_t* v = picture.pV;
    // Each chroma row is written at full pitch because a pair takes two bytes; u and v each step
    // by nStrideUV.
    for (int row = 0; row < h / 2; ++row) {
        m_kernels.interleaveUV(u, v, chroma, w / 2);
        chroma += pitch;
        u += picture.nStrideUV;
        v += picture.nStrideUV;
    }
}

void PixelConverter::Pack422(PackRow pack, std::uint8_t* dst, int pitchPixels, const std::uint8_t* y,
                             const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideUV,
                             int width, int height) const
{
    // Width 20 gives 2 groups, so 16 pixels and 32 bytes per row are written and the last 4 pixels
    // stay untouched; an odd last row is skipped as well.
    if (width < 8 || height < 2 || dst == nullptr)
        return;
    const int groups = width / 8;
    // Every destination row starts at its pitch, also when the width leaves a partial group.
    const std::ptrdiff_t rowBytes = 2 * std::ptrdiff_t(pitchPixels);
    for (int pair = 0; pair < height / 2; ++pair) {
        std::uint8_t* upper = dst + 2 * pair * rowBytes;
        pack(y, u, v, upper, groups);
        // The lower row reuses the pair's u and v because both rows share one chroma row.
        pack(y + strideY, u, v, upper + rowBytes, groups);
        y += 2 * std::ptrdiff_t(strideY);
        u += strideUV;
        v += strideUV;
    }
}

void PixelConverter::PackYUY2(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y,
                              const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideUV,
                              int width, int height) const
{
    Pack422(m_kernels.packYuy2, dst, pitchPixels, y, u, v, strideY, strideUV, width, height);
}

void PixelConverter::PackUYVY(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y,
                              const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideUV,
                              int width, int height) const
{
    Pack422(m_kernels.packUyvy, dst, pitchPixels, y, u, v, strideY, strideUV, width, height);
}

void PixelConverter::ConvertToRGB24(std::uint8_t* dst, int rowLength, const std::uint8_t* y,
                                    const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideUV,
                                    int width, int height) const
{
    if (width < 8 || height < 2 || dst == nullptr)
        return;
    const int groups = width / 8;
    // Exactly 3 bytes per converted pixel: the byte after a row's last pixel is not
    // touched, so the last row ends inside the caller's buffer.
    const std::ptrdiff_t rowBytes = 3 * std::ptrdiff_t(rowLength);
    for (int pair = 0; pair < height / 2; ++pair) {
        std::uint8_t* upper = dst + 2 * pair * rowBytes;
        // One call per pair lets a kernel derive the chroma terms once for both rows. Width 1920
        // gives 240 groups and 5760 bytes per row.
        m_kernels.rgb24RowPair(y, y + strideY, u, v, upper, upper + rowBytes, groups);
        y += 2 * std::ptrdiff_t(strideY);
        u += strideUV;
        v += strideUV;
    }
}
