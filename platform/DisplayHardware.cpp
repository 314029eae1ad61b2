/*
 * Holds the settings and counters of the simulated display hardware that the surfaces of one
 * display share. A mutex guards the format list, the screen size and the release observer. The
 * memory budget, the failure switches, the still-drawing count and the loss generation are
 * lock-free atomics, so tests can change them while surfaces use them.
 */
#include "platform/DisplayHardware.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>

namespace platform {

DisplayHardware::DisplayHardware() : m_fourCCs{kFourCCYV12, kFourCCYUY2, kFourCCUYVY, kFourCCNV12} {}

void DisplayHardware::SetOfferedFourCCs(std::vector<std::uint32_t> codes)
{
    std::lock_guard lock(m_mutex);
    m_fourCCs = std::move(codes);
}

bool DisplayHardware::OffersFourCC(std::uint32_t code) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_fourCCs.begin(), m_fourCCs.end(), code) != m_fourCCs.end();
}

bool DisplayHardware::ReserveDisplayMemory(std::int64_t bytes)
{
    std::int64_t inUse = m_displayMemoryInUse.load();
    // A failed exchange reloads inUse and repeats the budget test, so a reservation lands only if
    // it fits the current total; e.g. with a 256 MiB budget, 200 in use and 64 asked, it fails.
    do {
        if (inUse + bytes > m_displayMemory.load())
            return false;
    } while (!m_displayMemoryInUse.compare_exchange_weak(inUse, inUse + bytes));
    return true;
}

void DisplayHardware::ReturnDisplayMemory(std::int64_t bytes)
{
    m_displayMemoryInUse.fetch_sub(bytes);
}

bool DisplayHardware::TakeStillDrawing()
{
    int pending = m_stillDrawing.load();
    // A failed exchange refreshes pending, and the loop stops at zero, so this never takes the
    // count below zero.
    while (pending > 0)
        if (m_stillDrawing.compare_exchange_weak(pending, pending - 1))
            return true;
    return false;
}

void DisplayHardware::SetScreenSize(QSize size)
{
    std::lock_guard lock(m_mutex);
    m_screenSize = size;
}

QSize DisplayHardware::ScreenSize() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_screenSize.isValid() && !m_screenSize.isEmpty())
            return m_screenSize;
    }
    // With no valid size set, the default is 1920 x 1080, widened in each dimension to the virtual
    // desktop's size.
    QSize desktop(1920, 1080);
    // The screens are only asked on the UI thread; the primary surface is made there.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            desktop = desktop.expandedTo(screen->virtualGeometry().size());
    return desktop;
}

void DisplayHardware::SetReleaseObserver(std::function<void(const SurfaceDesc&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_releaseObserver = std::move(observer);
}

void DisplayHardware::NotifyReleased(const SurfaceDesc& desc) const
{
    // The observer is copied under the lock and called outside it, so an observer that calls back
    // into this object cannot deadlock on the mutex.
    std::function<void(const SurfaceDesc&)> observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_releaseObserver;
    }
    if (observer)
        observer(desc);
}

} // namespace platform
