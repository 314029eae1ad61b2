#pragma once

#include <algorithm>
#include <cstdint>

// BT.601 studio-range YCbCr to full-range 8-bit BGR in 6-bit fixed point, in signed 16-bit
// arithmetic that saturates. The vector kernels compute exactly this, lane by lane.
namespace PixelFormula {

struct Bgr
{
    std::uint8_t b, g, r;
};

constexpr int Saturate16(int value)
{
    return std::clamp(value, -32768, 32767);
}

constexpr std::uint8_t Clamp8(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

constexpr Bgr YuvToBgr(int y, int cb, int cr)
{
    const int yd = y - 16;
    const int ud = cb - 128;
    const int vd = cr - 128;
    const int y74 = 74 * yd;
    const int r = Saturate16(y74 + 102 * vd) >> 6;
    const int g = Saturate16(y74 - Saturate16(25 * ud + 52 * vd)) >> 6;
    const int b = Saturate16(y74 + 129 * ud) >> 6;
    return Bgr{Clamp8(b), Clamp8(g), Clamp8(r)};
}

} // namespace PixelFormula
