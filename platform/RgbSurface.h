#pragma once

#include "platform/SurfaceBase.h"

#include <QImage>

namespace platform {

// An offscreen plain surface in the display's RGB format (32 bits, B G R X), in display or
// system memory. It is the only kind that offers a device context.
class RgbSurface : public SurfaceBase
{
public:
    // Null when the memory cannot be had.
    static std::shared_ptr<RgbSurface> Create(std::shared_ptr<DisplayHardware> hardware, SurfaceDesc desc,
                                              std::int64_t displayBytes);

    // Bytes a surface of this size takes.
    static std::int64_t BytesFor(int width, int height) { return std::int64_t(width) * height * 4; }

    const QImage* RgbImage() const override { return &m_image; }

protected:
    DisplayResult LockBits(LockedSurface& locked) override;
    QImage* DeviceImage() override { return &m_image; }
    DisplayResult BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect) override;
    void ClearContent() override { m_image.fill(Qt::black); }

private:
    RgbSurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc, std::int64_t displayBytes,
               QImage image);

    QImage m_image; // never shared: other threads only see it under the surface's mutex
};

} // namespace platform
