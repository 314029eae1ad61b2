/*
 * Implements the RGB32 offscreen surface over a QImage. Create fills the image black and takes its
 * line length as the pitch. BlitInto copies RGB sources row by row when the sizes match and the
 * target lies inside; it draws through QPainter when they do not, and lets the FourCC surface
 * convert YUV sources.
 */
#include "platform/RgbSurface.h"

#include "platform/FourCCSurface.h"

#include <QPainter>
#include <cstring>

namespace platform {

std::shared_ptr<RgbSurface> RgbSurface::Create(std::shared_ptr<DisplayHardware> hardware, SurfaceDesc desc,
                                               std::int64_t displayBytes)
{
    QImage image(desc.width, desc.height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    image.fill(Qt::black);
    // fourCC 0 marks an RGB surface, and the pitch is whatever line length QImage chose.
    desc.fourCC = 0;
    desc.pitch = int(image.bytesPerLine());
    return std::shared_ptr<RgbSurface>(
        new RgbSurface(std::move(hardware), desc, displayBytes, std::move(image)));
}

RgbSurface::RgbSurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc,
                       std::int64_t displayBytes, QImage image)
    : SurfaceBase(std::move(hardware), desc, displayBytes), m_image(std::move(image))
{}

DisplayResult RgbSurface::LockBits(LockedSurface& locked)
{
    locked.bits = m_image.bits();
    locked.pitch = int(m_image.bytesPerLine());
    locked.width = m_image.width();
    locked.height = m_image.height();
    locked.fourCC = 0;
    return kDisplayOk;
}

DisplayResult RgbSurface::BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect)
{
    // Only a target wholly inside the image may use the direct paths; the QPainter paths clip.
    const bool inside = m_image.rect().contains(target);
    if (const QImage* from = source.RgbImage()) {
        if (inside && target.size() == sourceRect.size()) {
            const std::size_t bytes = std::size_t(target.width()) * 4;
            // Within one surface a copy downwards must take the rows from the bottom up.
            const bool upwards = from == &m_image && target.y() > sourceRect.y();
            for (int i = 0; i < target.height(); ++i) {
                const int row = upwards ? target.height() - 1 - i : i;
                std::memmove(m_image.scanLine(target.y() + row) + std::size_t(target.x()) * 4,
                             from->constScanLine(sourceRect.y() + row) + std::size_t(sourceRect.x()) * 4,
                             bytes);
            }
            return kDisplayOk;
        }
        QPainter painter(&m_image);
        // Source mode replaces pixels instead of blending, so the result matches the raw row copy.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target), *from, QRectF(sourceRect));
        return kDisplayOk;
    }
    if (FourCCSurface* yuv = source.AsFourCC()) {
        if (inside)
            return yuv->ConvertInto(m_image, target, sourceRect);
        // Partly outside: convert at full size, keep the part that lands on the surface.
        QImage whole(target.size(), QImage::Format_RGB32);
        if (whole.isNull())
            return kOutOfMemory;
        const DisplayResult result = yuv->ConvertInto(whole, whole.rect(), sourceRect);
        if (DisplayFailed(result))
            return result;
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(target.topLeft(), whole);
        return kDisplayOk;
    }
    return kUnsupported;
}

} // namespace platform
