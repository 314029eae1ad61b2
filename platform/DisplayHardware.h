#pragma once

#include "platform/SurfaceDesc.h"

#include <QSize>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

// What the display "hardware" behind one display object offers and how it fails. The
// renderer never sees this; whoever creates the display (a viewer, a test) sets it up, and
// tests change it while the display is in use to reach every path: the FourCC formats on
// offer, display memory running out, no hardware at all, the display object failing to
// come up, the cooperative-level test failing, surfaces being lost, restores failing, and
// calls answered with "still drawing". Safe from any thread.
class DisplayHardware
{
public:
    static constexpr std::int64_t kDefaultDisplayMemory = std::int64_t(256) << 20;

    DisplayHardware();
    DisplayHardware(const DisplayHardware&) = delete;
    DisplayHardware& operator=(const DisplayHardware&) = delete;

    // FourCC formats the hardware can hold and convert. Default: YV12, YUY2, UYVY, NV12.
    void SetOfferedFourCCs(std::vector<std::uint32_t> codes);
    bool OffersFourCC(std::uint32_t code) const;

    // Bytes of display memory; surfaces in display memory take from it while they live.
    void SetDisplayMemory(std::int64_t bytes) { m_displayMemory.store(bytes); }
    std::int64_t DisplayMemory() const { return m_displayMemory.load(); }
    std::int64_t DisplayMemoryInUse() const { return m_displayMemoryInUse.load(); }
    bool ReserveDisplayMemory(std::int64_t bytes);
    void ReturnDisplayMemory(std::int64_t bytes);

    // No display hardware: display memory requests fail with kNoDisplayHardware.
    void SetNoHardware(bool on) { m_noHardware.store(on); }
    bool NoHardware() const { return m_noHardware.load(); }

    // Creating a display object fails.
    void SetCreateFails(bool on) { m_createFails.store(on); }
    bool CreateFails() const { return m_createFails.load(); }

    // The cooperative-level test fails (another program owns the display).
    void SetCooperativeFails(bool on) { m_cooperativeFails.store(on); }
    bool CooperativeFails() const { return m_cooperativeFails.load(); }

    // Restoring a lost surface fails.
    void SetRestoreFails(bool on) { m_restoreFails.store(on); }
    bool RestoreFails() const { return m_restoreFails.load(); }

    // The next count surface operations (lock, device context, blit) answer "still drawing".
    void InjectStillDrawing(int count) { m_stillDrawing.fetch_add(count); }
    bool TakeStillDrawing();

    // Every surface that exists now is lost (as on a display mode change).
    void LoseAllSurfaces() { m_lossGeneration.fetch_add(1); }
    std::uint64_t LossGeneration() const { return m_lossGeneration.load(); }

    // The screen, as the primary surface covers it. Default: the desktop, but never smaller
    // than 1920 x 1080, so that the largest video area can always be composed off screen.
    void SetScreenSize(QSize size);
    QSize ScreenSize() const;

    // Called with the description of every surface as it is released (on the releasing
    // thread), so tests can see the order of a teardown.
    void SetReleaseObserver(std::function<void(const SurfaceDesc&)> observer);
    void NotifyReleased(const SurfaceDesc& desc) const;

private:
    mutable std::mutex m_mutex; // the offered formats, the screen size and the observer
    std::vector<std::uint32_t> m_fourCCs;
    QSize m_screenSize;
    std::function<void(const SurfaceDesc&)> m_releaseObserver;

    std::atomic<std::int64_t> m_displayMemory{kDefaultDisplayMemory};
    std::atomic<std::int64_t> m_displayMemoryInUse{0};
    std::atomic<bool> m_noHardware{false};
    std::atomic<bool> m_createFails{false};
    std::atomic<bool> m_cooperativeFails{false};
    std::atomic<bool> m_restoreFails{false};
    std::atomic<int> m_stillDrawing{0};
    std::atomic<std::uint64_t> m_lossGeneration{0};
};

} // namespace platform
