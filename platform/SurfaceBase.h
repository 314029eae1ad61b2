#pragma once

#include "platform/DisplayHardware.h"
#include "platform/IDisplaySurface.h"

#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class FourCCSurface;

// What every surface of the software display shares: its description, loss and restore,
// the display memory it takes, and the access rules of IDisplaySurface (one mutex per
// surface, held from Lock to Unlock and from GetDC to ReleaseDC by the calling thread, and
// for the length of a blit on both surfaces).
class SurfaceBase : public IDisplaySurface
{
public:
    ~SurfaceBase() override;

    DisplayResult GetSurfaceDesc(SurfaceDesc& desc) const override;
    DisplayResult Lock(LockedSurface& locked) override;
    DisplayResult Unlock() override;
    DisplayResult GetDC(QPainter*& dc) override;
    DisplayResult ReleaseDC(QPainter* dc) override;
    DisplayResult Blt(const QRect& target, IDisplaySurface* source, const QRect& sourceRect,
                      int flags) override;
    DisplayResult IsLost() const override;
    DisplayResult Restore() override;
    DisplayResult SetClipWindow(std::shared_ptr<VideoWindowLink> window) override;

    // This one surface loses its memory.
    void MarkLost() { m_lost.store(true); }

    // For blits between surfaces: what a source offers. Called with the source's mutex held.
    virtual const QImage* RgbImage() const { return nullptr; }
    virtual FourCCSurface* AsFourCC() { return nullptr; }

protected:
    // displayBytes: what the surface took from display memory (returned when it goes).
    SurfaceBase(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc,
                std::int64_t displayBytes);

    // The kinds of surface fill these in; each runs with this surface's mutex held.
    virtual DisplayResult LockBits(LockedSurface& locked) = 0;
    virtual QImage* DeviceImage() { return nullptr; }
    virtual DisplayResult BlitInto(const QRect& target, SurfaceBase& source, const QRect& sourceRect) = 0;
    virtual void ClearContent() = 0;
    // Whether target is a rectangle this surface accepts blits to.
    virtual bool AcceptsTarget(const QRect& target) const;

    const SurfaceDesc m_desc;
    const std::shared_ptr<DisplayHardware> m_hardware;

private:
    bool LostNow() const;
    bool HeldHere() const { return m_holder.load() == std::this_thread::get_id(); }

    mutable std::mutex m_mutex;
    std::atomic<std::thread::id> m_holder{};
    bool m_locked = false;          // under m_mutex
    std::unique_ptr<QPainter> m_dc; // under m_mutex
    std::atomic<bool> m_lost{false};
    std::atomic<std::uint64_t> m_generation; // the hardware's loss generation it was made or restored in
    const std::int64_t m_displayBytes;
};

} // namespace platform
