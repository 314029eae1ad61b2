#pragma once

#include <cstdint>

namespace platform {

// A four-character code as the display names YUV layouts: first character in the low byte.
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// Luma plane, then the Cr plane and the Cb plane at half the pitch.
inline constexpr std::uint32_t kFourCCYV12 = MakeFourCC('Y', 'V', '1', '2');
// Y0 U0 Y1 V0 per pair of pixels.
inline constexpr std::uint32_t kFourCCYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
// U0 Y0 V0 Y1 per pair of pixels.
inline constexpr std::uint32_t kFourCCUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
// Luma plane, then rows of Cb Cr pairs at the full pitch.
inline constexpr std::uint32_t kFourCCNV12 = MakeFourCC('N', 'V', '1', '2');

enum class SurfaceKind
{
    Primary,       // the screen, shown through the window its clipper names
    OffscreenPlain // memory the program draws into and blits from
};

enum class SurfaceMemory
{
    DriverChoice, // display memory while it lasts, else system memory
    Display,
    System
};

// What a surface is asked to be, and what GetSurfaceDesc reports about it. A fourCC of 0
// means the display's own RGB format: 32 bits per pixel, B G R X in memory.
struct SurfaceDesc
{
    SurfaceKind kind = SurfaceKind::OffscreenPlain;
    SurfaceMemory memory = SurfaceMemory::DriverChoice;
    int width = 0;  // ignored when creating the primary surface: it is the screen's size
    int height = 0; // ignored when creating the primary surface
    std::uint32_t fourCC = 0;
    int pitch = 0; // reported only: bytes from one row (of the first plane) to the next
};

// Direct access to a locked surface's memory.
struct LockedSurface
{
    std::uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    std::uint32_t fourCC = 0;
};

} // namespace platform
