#pragma once

#include "platform/SurfaceBase.h"

#include <cstdint>
#include <memory>

struct SwsContext;

namespace platform {

// An offscreen plain surface in one of the YUV FourCC layouts, always in display memory.
// The display "hardware" converts it to RGB and scales it when it is blitted: libswscale
// plays that part. Layouts, with the pitch of the first plane:
//   YV12: height rows of luma, then height/2 rows of Cr and height/2 rows of Cb at pitch/2;
//   NV12: height rows of luma, then height/2 rows of Cb Cr pairs at pitch;
//   YUY2, UYVY: height rows of packed pairs of pixels.
// A new or restored surface is black.
class FourCCSurface : public SurfaceBase
{
public:
    static bool IsKnown(std::uint32_t fourCC);
    // Pitch and bytes of a surface of this format and size.
    static int PitchFor(std::uint32_t fourCC, int width);
    static std::int64_t BytesFor(std::uint32_t fourCC, int width, int height);

    // Null when the memory cannot be had.
    static std::shared_ptr<FourCCSurface> Create(std::shared_ptr<DisplayHardware> hardware, SurfaceDesc desc,
                                                 std::int64_t displayBytes);
    ~FourCCSurface() override;

    FourCCSurface* AsFourCC() override { return this; }

    // Converts sourceRect of this surface to RGB32 and scales it onto targetRect of target,
    // which lies inside target. The caller holds this surface's mutex.
    DisplayResult ConvertInto(QImage& target, const QRect& targetRect, const QRect& sourceRect);

protected:
    DisplayResult LockBits(LockedSurface& locked) override;
    DisplayResult BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect) override;
    void ClearContent() override;

private:
    FourCCSurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc,
                  std::int64_t displayBytes, std::unique_ptr<std::uint8_t[]> bits, std::size_t size);

    std::unique_ptr<std::uint8_t[]> m_bits;
    std::size_t m_size;
    SwsContext* m_scaler = nullptr; // kept between blits of the same geometry
};

} // namespace platform
