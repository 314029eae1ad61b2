#include "video/CDecodeThread.h"

#include "platform/UiCall.h"
#include "video/CH264Decoder.h"
#include "video/IPictureDrawer.h"
#include "video/MediaFrameHeader.h"

#include <QTime>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <pthread.h>
#include <system_error>

std::atomic<long> CDecodeThread::s_liveCopies{0};

CDecodeThread::CDecodeThread(CH264Decoder& decoder, IPictureDrawer& drawer)
    : m_decoder(decoder), m_drawer(drawer)
{
    m_queue.Clear();
}

CDecodeThread::~CDecodeThread()
{
    Stop();
    ClearQueue();
}

void CDecodeThread::Start()
{
    Stop();
    m_running.store(true);
    try {
        m_thread = std::thread(&CDecodeThread::DecodeThreadProc, this);
    } catch (const std::system_error&) {
        // No thread: take no frames that nobody would decode.
        m_running.store(false);
    }
}

void CDecodeThread::Wake()
{
    // Taken so that a thread between its look at the queue and its wait still sees the change.
    {
        std::lock_guard lock(m_wakeMutex);
    }
    m_wake.notify_all();
}

void CDecodeThread::Stop()
{
    m_running.store(false);
    Wake();
    if (!m_thread.joinable())
        return;
    platform::UiWaitUntil([this] { return m_exited.load(); }, std::chrono::milliseconds(10));
    // Also covers a thread that had not begun when the flag was looked at.
    m_thread.join();
}

void CDecodeThread::Free(_FLOW_DATA& record)
{
    delete[] record.pData;
    record.pData = nullptr;
    record.nLength = 0;
    s_liveCopies.fetch_sub(1);
}

void CDecodeThread::PushFrame(const std::uint8_t* frame, std::uint32_t length)
{
    if (!m_running.load())
        return;
    if (frame == nullptr && length > 0)
        return;
    _FLOW_DATA record;
    record.pData = new (std::nothrow) std::uint8_t[length > 0 ? length : 1];
    if (record.pData == nullptr)
        return;
    if (length > 0)
        std::memcpy(record.pData, frame, length);
    record.nLength = length;
    s_liveCopies.fetch_add(1);

    const auto header = MediaFrameHeader::Parse(frame, length);
    const bool resync = header && header->marker == MediaFrameHeader::kMarker && header->sequence % 30 == 0;
    std::lock_guard lock(m_pushMutex);
    m_queue.Push(record);
    const std::uint64_t number = m_queuedCount.load(std::memory_order_relaxed);
    if (resync)
        m_newestResync.store(number, std::memory_order_release);
    m_queuedCount.store(number + 1, std::memory_order_release);
    Wake();
}

bool CDecodeThread::TakeNext(_FLOW_DATA& record)
{
    const std::uint64_t queued = m_queuedCount.load(std::memory_order_acquire);
    // The taken count may run one ahead while a push has queued its frame but not yet its number.
    if (queued > m_takenCount && queued - m_takenCount > kLagBound) {
        // Frame number resync was queued before its number was published, so every frame
        // before it is in the queue now.
        const std::uint64_t resync = m_newestResync.load(std::memory_order_acquire);
        while (resync != kNoResync && m_takenCount < resync) {
            _FLOW_DATA dropped;
            if (!m_queue.Pop(dropped))
                break;
            Free(dropped);
            ++m_takenCount;
        }
    }
    if (!m_queue.Pop(record))
        return false;
    ++m_takenCount;
    return true;
}

void CDecodeThread::ClearQueue()
{
    _FLOW_DATA record;
    while (m_queue.Pop(record)) {
        Free(record);
        ++m_takenCount;
    }
}

unsigned CDecodeThread::DecodeThreadProc(CDecodeThread* self)
{
    // Named so that per-thread accounting (top -H, the viewer benchmark) tells decoding apart.
    pthread_setname_np(pthread_self(), kThreadName);
    self->m_exited.store(false);
    if (self->m_running.load()) {
        using Clock = std::chrono::steady_clock;
        // Lives as long as the thread: a refused frame draws the previous picture again.
        _PICTURE_DATA picture;
        // When the last new picture came (none before the first), and whether the renderer
        // says that pictures have stopped.
        std::uint64_t pictures = self->m_decoder.PictureCount();
        std::optional<Clock::time_point> lastPicture;
        bool noVideoShown = false;
        while (self->m_windowExists.load()) {
            _FLOW_DATA record;
            bool noNewPicture = false;
            if (self->TakeNext(record)) {
                self->m_decoder.DecodeFrame(record.pData, record.nLength, &picture);
                Free(record);
                const std::uint64_t decoded = self->m_decoder.PictureCount();
                noNewPicture = decoded == pictures;
                if (!noNewPicture) {
                    pictures = decoded;
                    lastPicture = Clock::now();
                    if (noVideoShown) {
                        noVideoShown = false;
                        self->m_drawer.SetNoVideoSince(QTime());
                    }
                }
                self->m_drawer.DrawPicture(picture);
                self->m_drawnCount.fetch_add(1, std::memory_order_relaxed);
            } else {
                std::unique_lock lock(self->m_wakeMutex);
                // Greater, not different: a frame popped before PushFrame stored its number
                // puts the taken count one ahead until it does. 64-bit counts do not wrap.
                noNewPicture = !self->m_wake.wait_for(lock, std::chrono::milliseconds(50), [self] {
                    return self->m_queuedCount.load(std::memory_order_acquire) > self->m_takenCount ||
                           !self->m_running.load() || !self->m_windowExists.load();
                });
            }
            if (!self->m_running.load())
                break;
            if (noNewPicture && lastPicture && !noVideoShown) {
                const auto since =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *lastPicture);
                if (since.count() >= self->m_noVideoAfterMs.load()) {
                    noVideoShown = true;
                    self->m_drawer.SetNoVideoSince(QTime::currentTime().addMSecs(-since.count()));
                }
            }
        }
    }
    self->m_exited.store(true);
    return 0;
}
