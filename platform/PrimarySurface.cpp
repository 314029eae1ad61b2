/*
 * Implements the screen surface. Every blit is handed to the clip window's Compose, with a YUV
 * source first converted to an RGB32 image; locking the screen's memory is refused.
 */
#include "platform/PrimarySurface.h"

#include "platform/FourCCSurface.h"
#include "platform/VideoWindowLink.h"

namespace platform {

PrimarySurface::PrimarySurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc)
    : SurfaceBase(std::move(hardware), desc, 0)
{}

DisplayResult PrimarySurface::SetClipWindow(std::shared_ptr<VideoWindowLink> window)
{
    // BlitInto copies this pointer under the same mutex and keeps its own reference while it
    // blits.
    std::lock_guard lock(m_clipMutex);
    m_clip = std::move(window);
    return kDisplayOk;
}

DisplayResult PrimarySurface::LockBits(LockedSurface&)
{
    // The screen's memory is not handed out.
    return kUnsupported;
}

DisplayResult PrimarySurface::BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect)
{
    std::shared_ptr<VideoWindowLink> clip;
    {
        std::lock_guard lock(m_clipMutex);
        clip = m_clip;
    }
    if (!clip)
        return kNoClipWindow;
    if (const QImage* image = source.RgbImage())
        return clip->Compose(*image, sourceRect, target);
    if (FourCCSurface* yuv = source.AsFourCC()) {
        // Converting at the target's size lets libswscale do the stretch, so Compose gets an image
        // the size of target.
        QImage converted(target.size(), QImage::Format_RGB32);
        if (converted.isNull())
            return kOutOfMemory;
        const DisplayResult result = yuv->ConvertInto(converted, converted.rect(), sourceRect);
        if (DisplayFailed(result))
            return result;
        return clip->Compose(converted, converted.rect(), target);
    }
    return kUnsupported;
}

} // namespace platform
