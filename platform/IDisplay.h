#pragma once

#include "platform/DisplayResult.h"
#include "platform/IDisplaySurface.h"
#include "platform/SurfaceDesc.h"

#include <memory>

namespace platform {

class DisplayHardware;
class VideoWindowLink;

// A display object: the program's access to the display for one window. It makes
// surfaces, tells whether the display can be drawn to, and restores lost surfaces. Safe
// from any thread.
class IDisplay
{
public:
    virtual ~IDisplay() = default;

    // Windowed ("normal") use of the display for this window.
    virtual DisplayResult SetCooperativeLevel(std::shared_ptr<VideoWindowLink> window) = 0;
    // kDisplayOk while the display can be drawn to.
    virtual DisplayResult TestCooperativeLevel() = 0;

    // A surface as desc describes it, or a failure among which kOutOfVideoMemory and
    // kNoDisplayHardware mean that system memory may still serve.
    virtual DisplayResult CreateSurface(const SurfaceDesc& desc,
                                        std::shared_ptr<IDisplaySurface>& surface) = 0;

    // Restores every lost surface of this display object.
    virtual DisplayResult RestoreAllSurfaces() = 0;
};

// Creates a display object on the given hardware (a default one when null).
DisplayResult CreateDisplay(std::shared_ptr<DisplayHardware> hardware, std::shared_ptr<IDisplay>& display);

} // namespace platform
