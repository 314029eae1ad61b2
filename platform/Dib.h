#pragma once

#include <cstdint>

class QPainter;

namespace platform {

// A device-independent bitmap as the drawing functions read it: rows of pixels in memory,
// each row padded to a whole multiple of 4 bytes; with a positive height the first row in
// memory is the bottom row of the picture (bottom-up), with a negative height the top row.
// Only uncompressed 24-bit (B G R) and 32-bit (B G R X) bitmaps.
struct BitmapInfoHeader
{
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0; // uncompressed only
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};

inline constexpr std::uint32_t kBitmapRgb = 0;

// Bytes of one row in memory, padding included.
constexpr int DibRowBytes(int width, int bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// Draws the source rectangle of the bitmap onto the destination rectangle of dc, stretching
// by repeating or dropping pixels, and mirroring where the signs of the source and the
// destination extents differ. Source y counts from the bottom row for a bottom-up bitmap
// and from the top row for a top-down one; the parts of the source rectangle outside the
// bitmap are not drawn. Returns the number of source rows drawn, 0 on failure.
int StretchDIBits(QPainter& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BitmapInfoHeader& info);

} // namespace platform
