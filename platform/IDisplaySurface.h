#pragma once

#include "platform/DisplayResult.h"
#include "platform/SurfaceDesc.h"

#include <QRect>
#include <memory>

class QPainter;

namespace platform {

class VideoWindowLink;

// Blit flags. Blits here always finish before they return; the flags say what the caller
// is prepared for.
enum BltFlags : int
{
    kBltWait = 0x1,  // wait while the surfaces are busy
    kBltAsync = 0x2, // the caller does not need the result at once
};

// One surface of a display: the screen (primary), or an offscreen plain surface in RGB or
// in a FourCC YUV layout, in display or system memory.
//
// Threads: every call may come from any thread. A surface locked, or whose device context
// is taken, is held by the calling thread until Unlock / ReleaseDC on that same thread;
// other threads' calls on it wait meanwhile, and the holding thread's own other calls on
// it fail with kSurfaceBusy.
class IDisplaySurface
{
public:
    virtual ~IDisplaySurface() = default;

    virtual DisplayResult GetSurfaceDesc(SurfaceDesc& desc) const = 0;

    // The whole surface's memory with its pitch and FourCC; waits while it is busy.
    virtual DisplayResult Lock(LockedSurface& locked) = 0;
    virtual DisplayResult Unlock() = 0;

    // A device context on an RGB surface: a painter on its memory until ReleaseDC.
    virtual DisplayResult GetDC(QPainter*& dc) = 0;
    virtual DisplayResult ReleaseDC(QPainter* dc) = 0;

    // Copies sourceRect of source onto target of this surface, stretching as needed and
    // converting FourCC sources to RGB. On the primary surface, target is in screen
    // coordinates and limited to the clip window.
    virtual DisplayResult Blt(const QRect& target, IDisplaySurface* source, const QRect& sourceRect,
                              int flags) = 0;

    // kSurfaceLost once the surface's memory has been taken away, until Restore().
    virtual DisplayResult IsLost() const = 0;
    // Gives a lost surface its memory back. Surfaces in display memory come back black.
    virtual DisplayResult Restore() = 0;

    // Primary surface only: the window blits are shown in and limited to.
    virtual DisplayResult SetClipWindow(std::shared_ptr<VideoWindowLink> window) = 0;
};

} // namespace platform
