#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace soak {

// Posts a heartbeat to the UI thread every second from a thread of its own. A heartbeat not
// served within hangLimit counts one hang; one not served within abortLimit dumps the UI
// thread's stack to stderr and aborts, so whoever runs the soak sees it fail.
// Construct on the UI thread; stop before the UI thread stops running its event loop.
class UiWatchdog
{
public:
    UiWatchdog(std::chrono::seconds hangLimit, std::chrono::seconds abortLimit);
    ~UiWatchdog();
    UiWatchdog(const UiWatchdog&) = delete;
    UiWatchdog& operator=(const UiWatchdog&) = delete;

    void Stop();
    int Hangs() const { return m_hangs.load(); }
    // The longest a heartbeat waited for the UI thread so far, from its posting to its serving
    // (or to now, for one still waiting).
    std::chrono::milliseconds LongestWait() const
    {
        return std::chrono::milliseconds(std::max(m_longestMs.load(), m_beat->longestMs.load()));
    }

private:
    void Run();
    void CheckWait(std::chrono::steady_clock::duration waited);
    [[noreturn]] void DumpAndAbort(std::chrono::steady_clock::duration waited);

    const std::chrono::seconds m_hangLimit;
    const std::chrono::seconds m_abortLimit;
    pthread_t m_uiThread;
    std::atomic<int> m_hangs{0};
    std::atomic<long> m_longestMs{0};
    // The heartbeat in flight: posted at m_postedAt, served when served catches up with
    // m_posted. Each heartbeat measures its own wait when it is served.
    struct Beat
    {
        std::atomic<std::uint64_t> served{0};
        std::atomic<long> longestMs{0};
    };
    std::atomic<std::uint64_t> m_posted{0};
    // Shared with the heartbeats in flight, which may outlive the watchdog.
    std::shared_ptr<Beat> m_beat = std::make_shared<Beat>();
    std::chrono::steady_clock::time_point m_postedAt; // watchdog thread only
    bool m_hangCounted = false;                       // watchdog thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace soak
