/*
 * Creates the software display and its surfaces. CreateDisplay builds a SoftwareDisplay over a
 * DisplayHardware. CreateSurface checks a description and dispatches it to a primary, FourCC or
 * RGB surface. Display memory is reserved from the hardware before a surface is built and handed
 * back here if building fails. Each created surface is remembered as a weak pointer, so
 * RestoreAllSurfaces reaches those still alive without keeping any of them alive.
 */
#include "platform/SoftwareDisplay.h"

#include "platform/FourCCSurface.h"
#include "platform/PrimarySurface.h"
#include "platform/RgbSurface.h"

#include <algorithm>

namespace platform {
namespace {

// Larger than any screen; keeps sizes far from overflowing.
constexpr int kMaxSurfaceSide = 16384;

} // namespace

// With no hardware given, a DisplayHardware of the display's own is made. Hardware that reports
// CreateFails yields kNoDisplayHardware and leaves display untouched.
DisplayResult CreateDisplay(std::shared_ptr<DisplayHardware> hardware, std::shared_ptr<IDisplay>& display)
{
    if (!hardware)
        hardware = std::make_shared<DisplayHardware>();
    if (hardware->CreateFails())
        return kNoDisplayHardware;
    display = std::make_shared<SoftwareDisplay>(std::move(hardware));
    return kDisplayOk;
}

// Only this display's surfaces derive from SurfaceBase, so any other IDisplaySurface is ignored.
// MarkLost flags just this surface, while a change of the hardware's loss generation makes every
// surface see itself as lost.
void SimulateSurfaceLoss(IDisplaySurface& surface)
{
    if (auto* base = dynamic_cast<SurfaceBase*>(&surface))
        base->MarkLost();
}

SoftwareDisplay::SoftwareDisplay(std::shared_ptr<DisplayHardware> hardware) : m_hardware(std::move(hardware))
{}

// The window is only stored, under the mutex, and any window, null included, returns success.
DisplayResult SoftwareDisplay::SetCooperativeLevel(std::shared_ptr<VideoWindowLink> window)
{
    std::lock_guard lock(m_mutex);
    m_window = std::move(window);
    return kDisplayOk;
}

DisplayResult SoftwareDisplay::TestCooperativeLevel()
{
    return m_hardware->CooperativeFails() ? kNotCooperative : kDisplayOk;
}

// A primary surface ignores the requested size, memory and format and takes the screen's. An
// offscreen surface needs each side in 1..kMaxSurfaceSide, so that BytesFor stays far from
// overflow: 16384 × 16384 × 4 is 1 GiB.
DisplayResult SoftwareDisplay::CreateSurface(const SurfaceDesc& desc,
                                             std::shared_ptr<IDisplaySurface>& surface)
{
    std::shared_ptr<SurfaceBase> made;
    DisplayResult result = kDisplayOk;
    if (desc.kind == SurfaceKind::Primary) {
        SurfaceDesc primary = desc;
        const QSize screen = m_hardware->ScreenSize();
        primary.width = screen.width();
        primary.height = screen.height();
        primary.memory = SurfaceMemory::Display;
        primary.fourCC = 0;
        // The pitch is four bytes per pixel, so a 1920-wide screen gives 7680 bytes per row.
        primary.pitch = primary.width * 4;
        made = std::make_shared<PrimarySurface>(m_hardware, primary);
    } else if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSurfaceSide ||
               desc.height > kMaxSurfaceSide) {
        result = kInvalidParams;
    } else if (desc.fourCC != 0) {
        // A nonzero fourCC selects a YUV layout; zero means the display's RGB format.
        result = CreateFourCC(desc, made);
    } else {
        result = CreateRgb(desc, made);
    }
    if (DisplayFailed(result))
        return result;

    // A surface is registered only on success. Expired entries are pruned first, so the list grows
    // only with live surfaces.
    std::lock_guard lock(m_mutex);
    std::erase_if(m_surfaces, [](const std::weak_ptr<SurfaceBase>& s) { return s.expired(); });
    m_surfaces.push_back(made);
    surface = std::move(made);
    return kDisplayOk;
}

// The checks run in this order: the format must be known and offered, the memory must not be
// system memory, hardware must be present, and the memory must be reserved. So a bad format
// reports kInvalidPixelFormat even when there is no hardware.
DisplayResult SoftwareDisplay::CreateFourCC(const SurfaceDesc& desc, std::shared_ptr<SurfaceBase>& surface)
{
    if (!FourCCSurface::IsKnown(desc.fourCC) || !m_hardware->OffersFourCC(desc.fourCC))
        return kInvalidPixelFormat;
    // Only the hardware converts these layouts, so they live in display memory only.
    if (desc.memory == SurfaceMemory::System)
        return kInvalidPixelFormat;
    if (m_hardware->NoHardware())
        return kNoDisplayHardware;
    const std::int64_t bytes = FourCCSurface::BytesFor(desc.fourCC, desc.width, desc.height);
    // The reservation is taken before the surface exists and is handed back here only when Create
    // fails.
    if (!m_hardware->ReserveDisplayMemory(bytes))
        return kOutOfVideoMemory;
    auto made = FourCCSurface::Create(m_hardware, desc, bytes);
    if (!made) {
        m_hardware->ReturnDisplayMemory(bytes);
        return kOutOfMemory;
    }
    surface = std::move(made);
    return kDisplayOk;
}

// desc.memory decides whether display memory is required, tried or skipped. displayBytes records
// what was actually reserved (0 for system memory), so the failure path returns exactly that
// amount. For example, 640×480 takes 1,228,800 bytes.
DisplayResult SoftwareDisplay::CreateRgb(const SurfaceDesc& desc, std::shared_ptr<SurfaceBase>& surface)
{
    const std::int64_t bytes = RgbSurface::BytesFor(desc.width, desc.height);
    SurfaceDesc placed = desc;
    std::int64_t displayBytes = 0;
    switch (desc.memory) {
    case SurfaceMemory::Display:
        if (m_hardware->NoHardware())
            return kNoDisplayHardware;
        if (!m_hardware->ReserveDisplayMemory(bytes))
            return kOutOfVideoMemory;
        displayBytes = bytes;
        break;
    case SurfaceMemory::DriverChoice:
        // Display memory while it lasts, then system memory, without a word.
        if (!m_hardware->NoHardware() && m_hardware->ReserveDisplayMemory(bytes)) {
            // The description handed to the surface names where it landed, Display or System,
            // rather than DriverChoice.
            placed.memory = SurfaceMemory::Display;
            displayBytes = bytes;
        } else {
            placed.memory = SurfaceMemory::System;
        }
        break;
    case SurfaceMemory::System:
        break;
    }
    auto made = RgbSurface::Create(m_hardware, placed, displayBytes);
    if (!made) {
        if (displayBytes > 0)
            m_hardware->ReturnDisplayMemory(displayBytes);
        return kOutOfMemory;
    }
    surface = std::move(made);
    return kDisplayOk;
}

// Surfaces are collected under the mutex and restored outside it, because Restore blocks on each
// surface's own mutex while another thread has that surface locked. Creation would otherwise stall
// behind it. Every surface is tried, and the first failure is the one reported.
DisplayResult SoftwareDisplay::RestoreAllSurfaces()
{
    std::vector<std::shared_ptr<SurfaceBase>> surfaces;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_surfaces)
            if (auto surface = weak.lock())
                surfaces.push_back(std::move(surface));
    }
    DisplayResult result = kDisplayOk;
    for (const auto& surface : surfaces) {
        const DisplayResult restored = surface->Restore();
        if (DisplayFailed(restored) && DisplaySucceeded(result))
            result = restored;
    }
    return result;
}

} // namespace platform
