#pragma once

#include "platform/DisplayHardware.h"
#include "platform/IDisplay.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class SurfaceBase;

// The display object of this platform: surfaces in memory, FourCC conversion and scaling
// by libswscale, the primary surface shown through video windows. Its hardware (offered
// formats, display memory, faults) is a DisplayHardware of its own or shared.
class SoftwareDisplay : public IDisplay
{
public:
    explicit SoftwareDisplay(std::shared_ptr<DisplayHardware> hardware);

    DisplayResult SetCooperativeLevel(std::shared_ptr<VideoWindowLink> window) override;
    DisplayResult TestCooperativeLevel() override;
    DisplayResult CreateSurface(const SurfaceDesc& desc, std::shared_ptr<IDisplaySurface>& surface) override;
    DisplayResult RestoreAllSurfaces() override;

    const std::shared_ptr<DisplayHardware>& Hardware() const { return m_hardware; }

private:
    DisplayResult CreateFourCC(const SurfaceDesc& desc, std::shared_ptr<SurfaceBase>& surface);
    DisplayResult CreateRgb(const SurfaceDesc& desc, std::shared_ptr<SurfaceBase>& surface);

    const std::shared_ptr<DisplayHardware> m_hardware;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<SurfaceBase>> m_surfaces; // for RestoreAllSurfaces
    std::shared_ptr<VideoWindowLink> m_window;
};

// Makes one surface lose its memory, as a display mode change makes all of them lose it.
void SimulateSurfaceLoss(IDisplaySurface& surface);

} // namespace platform
