/*
 * Helpers for the display tests. BlockColour gives each 16 x 16 block of a picture one YUV colour,
 * and WriteBlocks stores that picture in a locked surface in its FourCC layout. ToRgb gives the
 * RGB a test expects back, compared with ChannelDistance. MakeSurface builds a surface from a few
 * description fields, and ReadBack locks a surface, copies it out as 32-bit RGB and unlocks it.
 */
#pragma once

#include "platform/IDisplay.h"
#include "platform/SurfaceDesc.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace displaytest {

// A picture of 16 x 16 blocks, each of one YUV colour: what the FourCC tests write into
// surfaces and expect back as RGB.
struct Yuv
{
    int y, u, v;
};

inline Yuv BlockColour(int x, int y)
{
    const int bx = x / 16;
    const int by = y / 16;
    // Example: pixel (40, 20) is block (2, 1), giving y = 40 + 135 % 180 = 175, u = 60 + 123 % 140
    // = 183 and v = 70 + 101 % 120 = 171; the values stay within 40-219, 60-199 and 70-189.
    return {40 + (bx * 37 + by * 61) % 180, 60 + (bx * 53 + by * 17) % 140, 70 + (bx * 29 + by * 43) % 120};
}

// Studio-range BT.601 to RGB, as a display converts it.
inline QColor ToRgb(const Yuv& c)
{
    // Luma is stretched upward from 16 by 1.164 and chroma is centred on 128, so (16, 128, 128)
    // gives black.
    const double y = 1.164 * (c.y - 16);
    const double u = c.u - 128;
    const double v = c.v - 128;
    // The bounds are long literals because std::lround returns long and std::clamp needs a single
    // type.
    auto clamp = [](double value) {
        return int(std::clamp(std::lround(value), 0L, 255L));
    };
    return QColor(clamp(y + 1.596 * v), clamp(y - 0.392 * u - 0.813 * v), clamp(y + 2.017 * u));
}

// Writes the block picture into a locked FourCC surface in its layout.
inline void WriteBlocks(const platform::LockedSurface& s)
{
    const int w = s.width;
    const int h = s.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Yuv c = BlockColour(x, y);
            // YV12 holds the Y plane, then a V plane and a U plane, each of half width and height
            // with half the pitch; a 2 x 2 pixel group shares one chroma byte, and the even block
            // size keeps that group one colour.
            if (s.fourCC == platform::kFourCCYV12) {
                s.bits[y * s.pitch + x] = std::uint8_t(c.y);
                std::uint8_t* cr = s.bits + s.pitch * h;
                std::uint8_t* cb = cr + (s.pitch / 2) * (h / 2);
                cr[(y / 2) * (s.pitch / 2) + x / 2] = std::uint8_t(c.v);
                cb[(y / 2) * (s.pitch / 2) + x / 2] = std::uint8_t(c.u);
            } else if (s.fourCC == platform::kFourCCNV12) {
                s.bits[y * s.pitch + x] = std::uint8_t(c.y);
                std::uint8_t* uv = s.bits + s.pitch * h + (y / 2) * s.pitch + (x / 2) * 2;
                uv[0] = std::uint8_t(c.u);
                uv[1] = std::uint8_t(c.v);
            } else {
                // Any other FourCC is packed two pixels to four bytes: YUY2 as Y0 U Y1 V,
                // otherwise as U Y0 V Y1. For YUY2, pixel 5 writes its Y at byte 10 of the row.
                std::uint8_t* pair = s.bits + y * s.pitch + (x / 2) * 4;
                const bool yuy2 = s.fourCC == platform::kFourCCYUY2;
                pair[yuy2 ? (x % 2) * 2 : 1 + (x % 2) * 2] = std::uint8_t(c.y);
                pair[yuy2 ? 1 : 0] = std::uint8_t(c.u);
                pair[yuy2 ? 3 : 2] = std::uint8_t(c.v);
            }
        }
}

inline int ChannelDistance(QRgb a, QColor b)
{
    return std::max(
        {std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// Reads an RGB surface back as an image (a deep copy).
inline QImage ReadBack(platform::IDisplaySurface& surface)
{
    platform::LockedSurface locked;
    // A failed lock gives a null image.
    if (platform::DisplayFailed(surface.Lock(locked)))
        return {};
    // The QImage constructor only wraps the locked bits, so the copy is taken before Unlock.
    QImage copy = QImage(locked.bits, locked.width, locked.height, locked.pitch, QImage::Format_RGB32).copy();
    surface.Unlock();
    return copy;
}

inline std::shared_ptr<platform::IDisplaySurface>
MakeSurface(platform::IDisplay& display, int w, int h, std::uint32_t fourCC = 0,
            platform::SurfaceMemory memory = platform::SurfaceMemory::Display)
{
    platform::SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.fourCC = fourCC;
    desc.memory = memory;
    std::shared_ptr<platform::IDisplaySurface> surface;
    display.CreateSurface(desc, surface);
    return surface;
}

} // namespace displaytest
