#pragma once

#include "platform/SurfaceBase.h"

namespace platform {

// The screen. It holds no pixels of its own: a blit to it is shown in its clip window, the
// part of the target rectangle (in screen coordinates) that the window covers.
class PrimarySurface : public SurfaceBase
{
public:
    PrimarySurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc);

    DisplayResult SetClipWindow(std::shared_ptr<VideoWindowLink> window) override;

protected:
    DisplayResult LockBits(LockedSurface& locked) override;
    DisplayResult BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect) override;
    void ClearContent() override {}

private:
    std::mutex m_clipMutex;
    std::shared_ptr<VideoWindowLink> m_clip;
};

} // namespace platform
