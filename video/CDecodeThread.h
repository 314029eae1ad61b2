#pragma once

#include "protocol/CustomDeque.h"
#include "video/FlowData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class CH264Decoder;
class IPictureDrawer;

// A live viewer's frame queue and decode thread. The live connection hands frames over on
// its receive thread (PushFrame: a copy appended to the queue); the decode thread takes
// them out in hand-over order, decodes each with the viewer's decoder and has the renderer
// draw the picture. The decoder and the renderer outlive the thread: the owner stops it
// before it releases either.
//
// Live video must not lag: when decoding falls behind and more than kLagBound frames are
// waiting, the waiting frames before the newest frame whose sequence number is a multiple
// of 30 (where the decoder resynchronises) are dropped. Otherwise every frame is decoded
// once, in order.
//
// A picture that stops must not pass for live: once a first picture was decoded, a spell
// without a new one (kNoVideoAfter) has the renderer say so, with the time of the last
// picture, until the next one comes. The thread notices it when its wait for frames times
// out or a frame yields no picture, so flowing pictures cost only a look at the clock each.
class CDecodeThread
{
public:
    // Two seconds at 25 frames per second.
    static constexpr std::size_t kLagBound = 50;
    // The decode threads' name (at most 15 characters).
    static constexpr const char* kThreadName = "viewer-decode";
    static constexpr std::chrono::milliseconds kNoVideoAfter{3000};

    CDecodeThread(CH264Decoder& decoder, IPictureDrawer& drawer);
    ~CDecodeThread(); // stops the thread and frees what is queued
    CDecodeThread(const CDecodeThread&) = delete;
    CDecodeThread& operator=(const CDecodeThread&) = delete;

    // Whether the viewer's window exists; the thread ends on its own once it does not.
    void SetWindowExists(bool exists)
    {
        m_windowExists.store(exists);
        Wake();
    }

    // Running flag true, then the thread. A thread still held from before is waited for
    // first, so there is never more than one.
    void Start();
    // Running flag false; then, if a thread was started, waits until it has exited (the UI
    // thread keeps serving sent calls meanwhile) and joins it, also when it had not yet
    // begun to run.
    void Stop();

    // Receive thread: copies the frame and queues it; dropped uncopied while not running.
    void PushFrame(const std::uint8_t* frame, std::uint32_t length);

    // How long without a new picture counts as stopped (kNoVideoAfter unless set).
    void SetNoVideoAfter(std::chrono::milliseconds after) { m_noVideoAfterMs.store(after.count()); }

    // Frees every queued frame. Teardown, after Stop.
    void ClearQueue();

    std::size_t QueueSize() const { return m_queue.Size(); }
    bool IsRunning() const { return m_running.load(); }
    bool HasExited() const { return m_exited.load(); }
    bool HasThread() const { return m_thread.joinable(); }
    // Frames taken from the queue and drawn since the start.
    std::uint64_t DrawnCount() const { return m_drawnCount.load(); }

    // Frame copies alive in this process (queued or being decoded), for tests.
    static long LiveFrameCopies() { return s_liveCopies.load(); }

private:
    static unsigned DecodeThreadProc(CDecodeThread* self);
    // Decode thread: drops what the lag bound says, then takes the next frame.
    bool TakeNext(_FLOW_DATA& record);
    static void Free(_FLOW_DATA& record);
    // Wakes the decode thread if it waits for a frame.
    void Wake();

    CH264Decoder& m_decoder;
    IPictureDrawer& m_drawer;
    CCustomDeque<_FLOW_DATA> m_queue;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_exited{true};
    std::atomic<bool> m_windowExists{false};
    std::atomic<std::chrono::milliseconds::rep> m_noVideoAfterMs{kNoVideoAfter.count()};
    std::thread m_thread;
    // An idle decode thread waits here for the next frame, for the running flag to fall or
    // for the window to go, instead of waking a thousand times a second to look.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    // Hand-over numbers: frames are numbered as they are queued, so the decode thread
    // knows how far behind it is and where the newest resynchronisation frame stands.
    std::mutex m_pushMutex; // numbering and queueing of one frame happen together
    std::atomic<std::uint64_t> m_queuedCount{0};
    std::atomic<std::uint64_t> m_newestResync{kNoResync};
    std::atomic<std::uint64_t> m_drawnCount{0};
    std::uint64_t m_takenCount = 0; // decode thread (and teardown, after the thread)
    static constexpr std::uint64_t kNoResync = ~std::uint64_t(0);

    static std::atomic<long> s_liveCopies;
};
