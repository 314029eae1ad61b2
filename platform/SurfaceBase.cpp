/*
 * Gives every surface kind a shared access discipline. Lock and GetDC take a per-surface mutex and
 * leave it held until Unlock or ReleaseDC. The holding thread is recorded, so a second call from
 * that thread reports kSurfaceBusy instead of deadlocking. A surface counts as lost when it is
 * marked, or when the hardware's loss generation has moved past the one it was made or last
 * restored in. The subclass hooks for bits, device image, blit and clearing all run with the mutex
 * held.
 */
#include "platform/SurfaceBase.h"

#include <QPainter>

namespace platform {

// Capturing the current loss generation here means that a surface made after a mode change starts
// out not lost.
SurfaceBase::SurfaceBase(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc,
                         std::int64_t displayBytes)
    : m_desc(desc), m_hardware(std::move(hardware)), m_generation(m_hardware->LossGeneration()),
      m_displayBytes(displayBytes)
{}

SurfaceBase::~SurfaceBase()
{
    if (m_displayBytes > 0)
        m_hardware->ReturnDisplayMemory(m_displayBytes);
    m_hardware->NotifyReleased(m_desc);
}

bool SurfaceBase::LostNow() const
{
    // For example, a surface made at generation 3 is lost once the hardware reaches 4, until
    // Restore records 4.
    return m_lost.load() || m_generation.load() != m_hardware->LossGeneration();
}

DisplayResult SurfaceBase::GetSurfaceDesc(SurfaceDesc& desc) const
{
    desc = m_desc;
    return kDisplayOk;
}

DisplayResult SurfaceBase::Lock(LockedSurface& locked)
{
    // The busy check must come before locking, because m_mutex is not recursive and a second Lock
    // from the holder would deadlock.
    if (HeldHere())
        return kSurfaceBusy;
    if (m_hardware->TakeStillDrawing())
        return kWasStillDrawing;
    std::unique_lock lock(m_mutex);
    if (LostNow())
        return kSurfaceLost;
    // The bits go to a local first, so the caller's struct is left untouched on failure.
    LockedSurface bits;
    const DisplayResult result = LockBits(bits);
    if (DisplayFailed(result))
        return result;
    locked = bits;
    m_locked = true;
    m_holder.store(std::this_thread::get_id());
    // release() gives up ownership without unlocking, so the mutex stays held after this function
    // returns.
    lock.release(); // held until Unlock
    return kDisplayOk;
}

DisplayResult SurfaceBase::Unlock()
{
    // Only the locking thread may unlock. m_locked tells a Lock apart from a GetDC, which holds
    // the same mutex.
    if (!HeldHere() || !m_locked)
        return kNotLocked;
    m_locked = false;
    m_holder.store(std::thread::id());
    m_mutex.unlock();
    return kDisplayOk;
}

DisplayResult SurfaceBase::GetDC(QPainter*& dc)
{
    if (HeldHere())
        return kSurfaceBusy;
    if (m_hardware->TakeStillDrawing())
        return kWasStillDrawing;
    std::unique_lock lock(m_mutex);
    // The device image is checked before loss, so a kind without one reports kUnsupported even
    // when it is lost.
    QImage* image = DeviceImage();
    if (image == nullptr)
        return kUnsupported;
    if (LostNow())
        return kSurfaceLost;
    m_dc = std::make_unique<QPainter>(image);
    if (!m_dc->isActive()) {
        m_dc.reset();
        return kDisplayFail;
    }
    dc = m_dc.get();
    m_holder.store(std::this_thread::get_id());
    lock.release(); // held until ReleaseDC
    return kDisplayOk;
}

DisplayResult SurfaceBase::ReleaseDC(QPainter* dc)
{
    // The painter must be the one GetDC handed out. Destroying it ends painting before the mutex
    // is released.
    if (!HeldHere() || !m_dc || dc != m_dc.get())
        return kInvalidParams;
    m_dc.reset();
    m_holder.store(std::thread::id());
    m_mutex.unlock();
    return kDisplayOk;
}

bool SurfaceBase::AcceptsTarget(const QRect& target) const
{
    return !target.isEmpty();
}

DisplayResult SurfaceBase::Blt(const QRect& target, IDisplaySurface* source, const QRect& sourceRect,
                               int flags)
{
    auto* from = dynamic_cast<SurfaceBase*>(source);
    if (from == nullptr)
        return kInvalidParams;
    if (HeldHere() || from->HeldHere())
        return kSurfaceBusy;
    if (m_hardware->TakeStillDrawing())
        return kWasStillDrawing;
    // std::lock takes both mutexes without deadlock when two threads blit between the same pair in
    // opposite directions. A self-blit locks only once, because the mutex cannot be locked twice.
    std::unique_lock<std::mutex> mine(m_mutex, std::defer_lock);
    std::unique_lock<std::mutex> theirs(from->m_mutex, std::defer_lock);
    if (from == this)
        mine.lock();
    else
        std::lock(mine, theirs);
    if (LostNow() || from->LostNow())
        return kSurfaceLost;
    // The source rectangle must lie wholly inside the source. On a 320×240 source, (0,0,320,240)
    // passes but (10,0,320,240) fails.
    const QRect sourceBounds(0, 0, from->m_desc.width, from->m_desc.height);
    if (sourceRect.isEmpty() || !sourceBounds.contains(sourceRect) || !AcceptsTarget(target))
        return kInvalidRect;
    return BlitInto(target, *from, sourceRect);
}

DisplayResult SurfaceBase::IsLost() const
{
    return LostNow() ? kSurfaceLost : kDisplayOk;
}

// Only a lost surface is touched. Recording the current generation clears a MarkLost and any
// number of generation changes at once.
DisplayResult SurfaceBase::Restore()
{
    if (HeldHere())
        return kSurfaceBusy;
    std::lock_guard lock(m_mutex);
    if (!LostNow())
        return kDisplayOk;
    if (m_hardware->RestoreFails())
        return kWrongMode;
    // Display memory was handed to someone else meanwhile: what it held is gone.
    if (m_desc.memory == SurfaceMemory::Display)
        ClearContent();
    m_generation.store(m_hardware->LossGeneration());
    m_lost.store(false);
    return kDisplayOk;
}

// Returns kUnsupported unless a surface kind overrides it.
DisplayResult SurfaceBase::SetClipWindow(std::shared_ptr<VideoWindowLink>)
{
    return kUnsupported;
}

} // namespace platform
